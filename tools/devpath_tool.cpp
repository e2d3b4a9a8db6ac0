// Placeholder until the devpath tool lands.
#include "platform/hosted_firmware.h"
int main() { return StartHostedFirmware() == EFI_SUCCESS ? 0 : 1; }
