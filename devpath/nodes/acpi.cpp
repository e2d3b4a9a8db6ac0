// ACPI nodes: not built yet; every parser refuses and every printer appends nothing.
#include "devpath/nodes/handlers.h"

EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseAcpi(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParsePciRoot(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParsePcieRoot(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseFloppy(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseKeyboard(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseSerial(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseParallelPort(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseAcpiEx(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseAcpiExp(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseAcpiAdr(CHAR16*) { return nullptr; }
void EFIAPI PrintAcpi(TextBuffer*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
void EFIAPI PrintAcpiEx(TextBuffer*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
void EFIAPI PrintAcpiAdr(TextBuffer*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
