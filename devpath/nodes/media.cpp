// Media nodes: not built yet; every parser refuses and every printer appends nothing.
#include "devpath/nodes/handlers.h"

EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseHardDrive(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseCdrom(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseMedia(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseFv(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseFvFile(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseOffset(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseRamDisk(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseVirtualDisk(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseVirtualCd(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParsePersistentVirtualDisk(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParsePersistentVirtualCd(CHAR16*) { return nullptr; }
void EFIAPI PrintHardDrive(TextBuffer*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
void EFIAPI PrintCdrom(TextBuffer*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
void EFIAPI PrintMedia(TextBuffer*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
void EFIAPI PrintFilePath(TextBuffer*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
void EFIAPI PrintFv(TextBuffer*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
void EFIAPI PrintFvFile(TextBuffer*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
void EFIAPI PrintOffset(TextBuffer*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
void EFIAPI PrintRamDisk(TextBuffer*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
