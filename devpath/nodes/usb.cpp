// USB nodes: not built yet; every parser refuses and every printer appends nothing.
#include "devpath/nodes/handlers.h"

EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsb(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbClass(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbAudio(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbCDCControl(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbHID(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbImage(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbPrinter(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbMassStorage(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbHub(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbCDCData(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbSmartCard(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbVideo(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbDiagnostic(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbWireless(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbDeviceFirmwareUpdate(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbIrdaBridge(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbTestAndMeasurement(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbWwid(CHAR16*) { return nullptr; }
void EFIAPI PrintUsb(TextBuffer*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
void EFIAPI PrintUsbWwid(TextBuffer*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
void EFIAPI PrintUsbClass(TextBuffer*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
