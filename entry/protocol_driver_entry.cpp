// The protocol driver: gives a firmware that lacks them (or has gaps in its own)
// the standard device path protocols, on a handle of their own.
#include "entry/protocol_driver_entry.h"
#include "base/firmware.h"
#include "devpath/protocols.h"

extern "C" EFI_STATUS EFIAPI ProtocolDriverEntry(EFI_HANDLE ImageHandle,
                                                 EFI_SYSTEM_TABLE* SystemTable) {
  (void)ImageHandle;
  SaveFirmwareTables(SystemTable);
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
