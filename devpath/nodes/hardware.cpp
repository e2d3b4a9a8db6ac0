// Hardware nodes: not built yet; every parser refuses and every printer appends nothing.
#include "devpath/nodes/handlers.h"

EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParsePci(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParsePcCard(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseMemoryMapped(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseCtrl(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseBmc(CHAR16*) { return nullptr; }
void EFIAPI PrintPci(TextBuffer*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
void EFIAPI PrintPcCard(TextBuffer*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
void EFIAPI PrintMemoryMapped(TextBuffer*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
void EFIAPI PrintCtrl(TextBuffer*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
void EFIAPI PrintBmc(TextBuffer*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
