// Storage bus nodes: not built yet; every parser refuses and every printer appends nothing.
#include "devpath/nodes/handlers.h"

EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseAta(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseScsi(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseFibre(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseFibreEx(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseI1394(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseI2O(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseSasEx(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseNvme(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUfs(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseSd(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseEmmc(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUnit(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseSata(CHAR16*) { return nullptr; }
void EFIAPI PrintAta(TextBuffer*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
void EFIAPI PrintScsi(TextBuffer*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
void EFIAPI PrintFibre(TextBuffer*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
void EFIAPI PrintFibreEx(TextBuffer*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
void EFIAPI PrintSasEx(TextBuffer*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
void EFIAPI PrintNvme(TextBuffer*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
void EFIAPI PrintUfs(TextBuffer*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
void EFIAPI PrintSd(TextBuffer*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
void EFIAPI PrintEmmc(TextBuffer*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
void EFIAPI PrintI1394(TextBuffer*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
void EFIAPI PrintUnit(TextBuffer*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
void EFIAPI PrintSata(TextBuffer*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
void EFIAPI PrintI2O(TextBuffer*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
