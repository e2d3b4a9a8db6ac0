// SPDX-License-Identifier: MIT
#include "platform/hosted_firmware.h"
#include <cstdlib>

namespace {

// Runs an image entry on the host's C heap: StartHostedFirmware fills the static tables and passes
// them to the entry, whose pool calls then reach malloc and free. Failed allocations are counted
// per thread, for HostedPoolRefusals to report.
thread_local UINTN RefusedAllocations = 0;

EFI_STATUS EFIAPI HeapAllocatePool(EFI_MEMORY_TYPE, UINTN Size, void** Buffer) {
  // malloc(0) may return null, which would be counted as a refusal, so an empty request asks for
  // one byte.
  void* Block = std::malloc(Size == 0 ? 1 : Size);
  if (Block == nullptr) {
    ++RefusedAllocations;
    return EFI_OUT_OF_RESOURCES;
  }
  *Buffer = Block;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI HeapFreePool(void* Buffer) {
  std::free(Buffer);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI NoInstall(EFI_HANDLE*, ...) {
  return EFI_UNSUPPORTED;
}

EFI_BOOT_SERVICES HostedBootServices;
EFI_SYSTEM_TABLE HostedSystemTable;

} // namespace

EFI_STATUS StartHostedFirmware(EFI_IMAGE_ENTRY_POINT Entry) {
  HostedBootServices.Hdr.HeaderSize = sizeof(EFI_BOOT_SERVICES);
  HostedBootServices.AllocatePool = HeapAllocatePool;
  HostedBootServices.FreePool = HeapFreePool;
  HostedBootServices.InstallMultipleProtocolInterfaces = NoInstall;
  HostedSystemTable.Hdr.HeaderSize = sizeof(EFI_SYSTEM_TABLE);
  HostedSystemTable.BootServices = &HostedBootServices;
  HostedSystemTable.NumberOfTableEntries = 0;
  HostedSystemTable.ConfigurationTable = nullptr;
  return Entry(nullptr, &HostedSystemTable);
}

UINTN HostedPoolRefusals() {
  return RefusedAllocations;
}
