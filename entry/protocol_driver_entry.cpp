// The protocol driver: gives a firmware that lacks them (or has gaps in its own)
// the standard device path protocols, on a handle of their own.
#include "entry/protocol_driver_entry.h"
#include "base/firmware.h"
#include "base/memory.h"
#include "devpath/protocols.h"

namespace {

// A handle carries our marker already: the image was started before (loaded twice, or
// from a Driver#### option and by hand).
bool AlreadyStarted() {
  UINTN Count = 0;
  EFI_HANDLE* Handles = nullptr;
  if (EfiError(SavedBootServices->LocateHandleBuffer(ByProtocol, &DevicePathLibraryMarkerGuid,
                                                     nullptr, &Count, &Handles)))
    return false;
  if (Handles != nullptr) PoolFree(Handles);
  return Count != 0;
}

} // namespace

extern "C" EFI_STATUS EFIAPI ProtocolDriverEntry(EFI_HANDLE ImageHandle,
                                                 EFI_SYSTEM_TABLE* SystemTable) {
  (void)ImageHandle;
  SaveFirmwareTables(SystemTable);
  // One set of protocols: a second start installs nothing.
  if (AlreadyStarted()) return EFI_ALREADY_STARTED;
  EFI_HANDLE Handle = nullptr;
  // The firmware only reads the interfaces; the installation takes them as void*.
  return SavedBootServices->InstallMultipleProtocolInterfaces(
      &Handle, &EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID,
      const_cast<EFI_DEVICE_PATH_TO_TEXT_PROTOCOL*>(&DevicePathToTextInterface),
      &EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID,
      const_cast<EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL*>(&DevicePathFromTextInterface),
      &EFI_DEVICE_PATH_UTILITIES_PROTOCOL_GUID,
      const_cast<EFI_DEVICE_PATH_UTILITIES_PROTOCOL*>(&DevicePathUtilitiesInterface),
      &DevicePathLibraryMarkerGuid, static_cast<void*>(nullptr), static_cast<void*>(nullptr));
}
