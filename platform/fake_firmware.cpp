// SPDX-License-Identifier: MIT
#include "platform/fake_firmware.h"
#include <algorithm>
#include <cstdarg>
#include <cstdlib>

namespace {

// Stands in for UEFI boot services inside a normal process. The service functions carry no object
// argument, so they act on the FakeFirmware that Active points to, which must exist before one of
// them is called. The constructor wires the functions into the tables and makes the object active;
// StartImage makes it active again and hands the system table to an entry. The pool functions
// share LiveBlocks and the call counters, while the protocol functions share the Installs list,
// which FindInstalled searches from the oldest entry on.
FakeFirmware* Active = nullptr;

EFI_STATUS EFIAPI FakeAllocatePool(EFI_MEMORY_TYPE PoolType, UINTN Size, void** Buffer) {
  FakeFirmware* Fw = Active;
  // Counted before anything can fail, because FailAtCall is compared with this number; refused
  // calls use one up too.
  ++Fw->AllocationCalls;
  // The fault is only counted; the call still goes on and may return a block.
  if (PoolType != EfiBootServicesData) ++Fw->Faults; // only boot-services data is allowed
  // With FailAtCall 3, call 3 alone fails; with FailFromThenOn set as well, calls 3, 4, 5 and so
  // on fail.
  bool Fail = Fw->FailAtCall != 0 && (Fw->AllocationCalls == Fw->FailAtCall ||
                                      (Fw->FailFromThenOn && Fw->AllocationCalls > Fw->FailAtCall));
  if (Fail) return EFI_OUT_OF_RESOURCES;
  void* Block = std::malloc(Size);
  if (Block == nullptr) return EFI_OUT_OF_RESOURCES;
  Fw->LiveBlocks[Block] = Size;
  ++Fw->Allocations;
  *Buffer = Block;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFreePool(void* Buffer) {
  FakeFirmware* Fw = Active;
  auto Found = Fw->LiveBlocks.find(Buffer);
  // A null pointer ends up here too, as FakeAllocatePool never records one. The heap is not
  // touched, so a double free shows up as a fault.
  if (Found == Fw->LiveBlocks.end()) {
    ++Fw->Faults;
    return EFI_INVALID_PARAMETER;
  }
  Fw->LiveBlocks.erase(Found);
  std::free(Buffer);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeInstallMultipleProtocolInterfaces(EFI_HANDLE* Handle, ...) {
  FakeFirmware* Fw = Active;
  InstalledInterface Call;
  Call.HandleArgument = Handle;
  // Saved now because *Handle may be overwritten below. Handle itself must not be null.
  Call.HandleValue = *Handle;
  // The variadic arguments come in EFIAPI's convention: Microsoft x64's on x86-64, the
  // platform's own elsewhere.
#if defined(__x86_64__)
  __builtin_ms_va_list Args;
  __builtin_ms_va_start(Args, Handle);
#else
  va_list Args;
  va_start(Args, Handle);
#endif
  // The list is GUID, interface, GUID, interface, ended by a null GUID; no interface follows that
  // null, so it is tested before the second read. Only the GUID's address is kept, so the GUID
  // must outlive the record.
  for (;;) {
    const EFI_GUID* Guid = va_arg(Args, const EFI_GUID*);
    if (Guid == nullptr) break;
    void* Interface = va_arg(Args, void*);
    Call.Pairs.emplace_back(Guid, Interface);
  }
#if defined(__x86_64__)
  __builtin_ms_va_end(Args);
#else
  va_end(Args);
#endif
  // Shared by all instances; the first handle made is 0x1010, the next 0x1020.
  static UINTN NextHandle = 0x1000;
  Call.Handle = reinterpret_cast<EFI_HANDLE>(NextHandle += 0x10);
  if (*Handle == nullptr) *Handle = Call.Handle;
  // Failed attempts are recorded as well, but the lookups skip entries whose Installed is false.
  Call.Installed = Fw->InstallStatus == EFI_SUCCESS;
  Fw->Installs.push_back(Call);
  return Fw->InstallStatus;
}

// ByProtocol only: the handles of the successful installations that carry Protocol, in a
// pool block of this firmware's; EFI_NOT_FOUND, allocating nothing, when there are none.
EFI_STATUS EFIAPI FakeLocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE SearchType,
                                         const EFI_GUID* Protocol, void*, UINTN* NoHandles,
                                         EFI_HANDLE** Buffer) {
  FakeFirmware* Fw = Active;
  if (SearchType != ByProtocol || Protocol == nullptr || NoHandles == nullptr || Buffer == nullptr)
    return EFI_INVALID_PARAMETER;
  std::vector<EFI_HANDLE> Found;
  for (const InstalledInterface& Install : Fw->Installs)
    for (const auto& [Guid, Interface] : Install.Pairs)
      if (Install.Installed && GuidEquals(*Guid, *Protocol)) Found.push_back(Install.Handle);
  *NoHandles = 0;
  if (Found.empty()) return EFI_NOT_FOUND;
  void* Block = nullptr;
  // Taken from the same pool, so this call counts towards FailAtCall and the caller must release
  // the block with FreePool. On failure the count stays 0 and *Buffer is left alone.
  EFI_STATUS Status =
      FakeAllocatePool(EfiBootServicesData, Found.size() * sizeof(EFI_HANDLE), &Block);
  if (EfiError(Status)) return Status;
  std::copy(Found.begin(), Found.end(), static_cast<EFI_HANDLE*>(Block));
  *Buffer = static_cast<EFI_HANDLE*>(Block);
  *NoHandles = Found.size();
  return EFI_SUCCESS;
}

// The successful installation that carries Protocol on Handle (any handle when null).
InstalledInterface* FindInstalled(FakeFirmware* Fw, EFI_HANDLE Handle, const EFI_GUID* Protocol,
                                  void** Interface) {
  for (InstalledInterface& Install : Fw->Installs) {
    if (!Install.Installed || (Handle != nullptr && Install.Handle != Handle)) continue;
    for (auto& [Guid, Carried] : Install.Pairs)
      if (GuidEquals(*Guid, *Protocol)) {
        if (Interface != nullptr) *Interface = Carried;
        // Points into the Installs vector, so it must not be kept across a later push_back.
        return &Install;
      }
  }
  return nullptr;
}

EFI_STATUS EFIAPI FakeHandleProtocol(EFI_HANDLE Handle, const EFI_GUID* Protocol,
                                     void** Interface) {
  FakeFirmware* Fw = Active;
  if (Protocol == nullptr || Interface == nullptr) return EFI_INVALID_PARAMETER;
  // The image's own handle has no entry in Installs for this protocol, so it is answered here
  // before the search.
  if (Handle == Fw->ImageHandle && GuidEquals(*Protocol, EFI_LOADED_IMAGE_PROTOCOL_GUID)) {
    *Interface = &Fw->LoadedImage;
    return EFI_SUCCESS;
  }
  return FindInstalled(Fw, Handle, Protocol, Interface) != nullptr ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI FakeLocateProtocol(const EFI_GUID* Protocol, void*, void** Interface) {
  if (Protocol == nullptr || Interface == nullptr) return EFI_INVALID_PARAMETER;
  // The null handle matches every entry, so the oldest successful installation wins.
  return FindInstalled(Active, nullptr, Protocol, Interface) != nullptr ? EFI_SUCCESS
                                                                        : EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI FakeReinstallProtocolInterface(EFI_HANDLE Handle, const EFI_GUID* Protocol,
                                                 void* OldInterface, void* NewInterface) {
  FakeFirmware* Fw = Active;
  // EFI_NOT_FOUND stays the result when the handle lacks the protocol or carries an interface
  // other than OldInterface.
  ReinstallCall Call = {Handle, Protocol, OldInterface, NewInterface, EFI_NOT_FOUND};
  void* Carried = nullptr;
  InstalledInterface* Install = FindInstalled(Fw, Handle, Protocol, &Carried);
  if (Install != nullptr && Carried == OldInterface) {
    const bool Refused = std::find(Fw->RefuseReinstallOn.begin(), Fw->RefuseReinstallOn.end(),
                                   Handle) != Fw->RefuseReinstallOn.end();
    Call.Status = Refused ? Fw->ReinstallRefusal : EFI_SUCCESS;
    // A refused call leaves the old interface in place.
    if (!Refused)
      for (auto& [Guid, Interface] : Install->Pairs)
        if (GuidEquals(*Guid, *Protocol)) Interface = NewInterface;
  }
  // Every outcome is recorded, refusals and misses included.
  Fw->Reinstalls.push_back(Call);
  return Call.Status;
}

EFI_STATUS EFIAPI FakeOutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, const CHAR16* String) {
  Active->Console += String;
  return EFI_SUCCESS;
}

} // namespace

FakeFirmware* ActiveFakeFirmware() {
  return Active;
}

FakeFirmware::FakeFirmware() {
  BootServices.Hdr.Signature = 0x56524553544f4f42ULL; // "BOOTSERV"
  BootServices.Hdr.HeaderSize = sizeof(EFI_BOOT_SERVICES);
  BootServices.AllocatePool = FakeAllocatePool;
  BootServices.FreePool = FakeFreePool;
  BootServices.InstallMultipleProtocolInterfaces = FakeInstallMultipleProtocolInterfaces;
  BootServices.LocateHandleBuffer = FakeLocateHandleBuffer;
  BootServices.HandleProtocol = FakeHandleProtocol;
  BootServices.LocateProtocol = FakeLocateProtocol;
  BootServices.ReinstallProtocolInterface = FakeReinstallProtocolInterface;
  ConsoleOut.OutputString = FakeOutputString;
  // The tables point into this object, so it has to stay at one address; copying is deleted for
  // that reason.
  SystemTable.ConOut = &ConsoleOut;
  SystemTable.Hdr.Signature = 0x5453595320494249ULL; // "IBI SYST"
  SystemTable.Hdr.HeaderSize = sizeof(EFI_SYSTEM_TABLE);
  SystemTable.BootServices = &BootServices;
  Active = this;
  PublishConfiguration();
}

FakeFirmware::~FakeFirmware() {
  FreeAllLive();
  // An older instance does not become active again by itself; its StartImage does that.
  if (Active == this) Active = nullptr;
}

void FakeFirmware::PublishConfiguration() {
  SystemTable.NumberOfTableEntries = ConfigurationTable.size();
  // Points at the vector's own storage, which moves when the vector grows.
  SystemTable.ConfigurationTable = ConfigurationTable.empty() ? nullptr : ConfigurationTable.data();
}

EFI_STATUS FakeFirmware::StartImage(EFI_IMAGE_ENTRY_POINT Entry) {
  Active = this;
  PublishConfiguration();
  return Entry(ImageHandle, &SystemTable);
}

void FakeFirmware::SetLoadOptions(const std::vector<UINT8>& Bytes) {
  LoadOptions = Bytes;
  // Taken after the copy, since the assignment may move the storage; the caller's vector need not
  // live on.
  LoadedImage.LoadOptions = LoadOptions.empty() ? nullptr : LoadOptions.data();
  LoadedImage.LoadOptionsSize = static_cast<UINT32>(LoadOptions.size());
}

EFI_HANDLE FakeFirmware::AddFirmwareProtocol(const EFI_GUID* Protocol, void* Interface,
                                             EFI_HANDLE Handle) {
  // A known handle gets another pair in its existing entry, which keeps its place in the search
  // order.
  for (InstalledInterface& Install : Installs)
    if (Handle != nullptr && Install.Handle == Handle) {
      Install.Pairs.emplace_back(Protocol, Interface);
      return Handle;
    }
  static UINTN NextFirmwareHandle = 0xF000;
  InstalledInterface Install;
  Install.HandleArgument = nullptr;
  Install.HandleValue = nullptr;
  Install.Handle =
      Handle != nullptr ? Handle : reinterpret_cast<EFI_HANDLE>(NextFirmwareHandle += 0x10);
  Install.Installed = true;
  Install.Pairs.emplace_back(Protocol, Interface);
  Install.ByFirmware = true;
  Installs.push_back(Install);
  return Install.Handle;
}

void* FakeFirmware::InterfaceOn(EFI_HANDLE Handle, const EFI_GUID* Protocol) const {
  void* Interface = nullptr;
  // The cast only satisfies FindInstalled's signature; nothing is modified here.
  return FindInstalled(const_cast<FakeFirmware*>(this), Handle, Protocol, &Interface) != nullptr
             ? Interface
             : nullptr;
}

void FakeFirmware::FailAllocation(size_t K, bool AndEveryLaterOne) {
  // Turns a relative count into an absolute one: after 5 calls, K = 2 gives 7, so call 6 passes
  // and call 7 fails.
  FailAtCall = K == 0 ? 0 : AllocationCalls + K;
  FailFromThenOn = AndEveryLaterOne;
}

void FakeFirmware::FreeAllLive() {
  for (auto& Block : LiveBlocks)
    std::free(Block.first);
  // Emptied so that the destructor does not free the same blocks again.
  LiveBlocks.clear();
}
