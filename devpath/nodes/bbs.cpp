// BBS node: not built yet; every parser refuses and every printer appends nothing.
#include "devpath/nodes/handlers.h"

EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseBbs(CHAR16*) { return nullptr; }
void EFIAPI PrintBbs(TextBuffer*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
