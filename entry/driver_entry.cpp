// SPDX-License-Identifier: MIT
#include "entry/driver_entry.h"

EFI_HOB_GENERIC_HEADER* CachedHobList = nullptr;

constinit const EFI_GUID PayloadHobGuid = {
    0x992C52C8, 0xBC01, 0x4ECD, {0x20, 0xBF, 0xF9, 0x57, 0x16, 0x0E, 0x9E, 0xF7}};
constinit const EFI_GUID PayloadProtocolGuid = {
    0x02F5DD2D, 0xAD22, 0x4AD0, {0x83, 0x88, 0xD1, 0x26, 0x5E, 0xAB, 0xDC, 0xB7}};
constinit const EFI_GUID EFI_HOB_LIST_GUID = {
    0x7739F24C, 0x93D7, 0x11D4, {0x9A, 0x3A, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};

// Only a successful search is cached; after a failure the next call scans the table again.
EFI_HOB_GENERIC_HEADER* FindHobList() {
  if (CachedHobList != nullptr) return CachedHobList;
  for (UINTN Index = 0; Index < SavedSystemTable->NumberOfTableEntries; ++Index) {
    const EFI_CONFIGURATION_TABLE& Entry = SavedSystemTable->ConfigurationTable[Index];
    if (GuidEquals(Entry.VendorGuid, EFI_HOB_LIST_GUID)) {
      CachedHobList = static_cast<EFI_HOB_GENERIC_HEADER*>(Entry.VendorTable);
      return CachedHobList;
    }
  }
  return nullptr;
}

// Each step advances by the HOB's own length, so the list must be well formed and closed by an end
// HOB.
static EFI_HOB_GUID_TYPE* FindPayloadHob(EFI_HOB_GENERIC_HEADER* Hob) {
  for (; Hob->HobType != EFI_HOB_TYPE_END_OF_HOB_LIST;
       Hob = reinterpret_cast<EFI_HOB_GENERIC_HEADER*>(reinterpret_cast<UINT8*>(Hob) +
                                                       Hob->HobLength)) {
    if (Hob->HobType != EFI_HOB_TYPE_GUID_EXTENSION) continue;
    EFI_HOB_GUID_TYPE* GuidHob = reinterpret_cast<EFI_HOB_GUID_TYPE*>(Hob);
    if (GuidEquals(GuidHob->Name, PayloadHobGuid)) return GuidHob;
  }
  return nullptr;
}

extern "C" EFI_STATUS EFIAPI DriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  (void)ImageHandle;
  // Must come first: FindHobList and the installation use the saved pointers.
  SaveFirmwareTables(SystemTable);

  EFI_HOB_GENERIC_HEADER* HobList = FindHobList();
  EFI_HANDLE PayloadHandle = nullptr;
  // Without a HOB list there is nothing to walk; the image stays resident all the same.
  if (HobList == nullptr) return EFI_SUCCESS;

  EFI_HOB_GUID_TYPE* PayloadHob = FindPayloadHob(HobList);
  if (PayloadHob != nullptr) {
    // Points into the HOB itself, with no copy made, so that memory must outlive the protocol.
    void* PayloadInterface = reinterpret_cast<UINT8*>(PayloadHob) + PayloadInterfaceOffset;
    // The null handle asks the firmware for a new one, and the final nullptr ends the argument
    // list.
    SavedBootServices->InstallMultipleProtocolInterfaces(&PayloadHandle, &PayloadProtocolGuid,
                                                         PayloadInterface, nullptr);
  }
  return EFI_SUCCESS;
}
