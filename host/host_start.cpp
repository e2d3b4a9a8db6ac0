// SPDX-License-Identifier: MIT
#include "host/host_start.h"
#include "base/firmware.h"
#include "platform/hosted_firmware.h"

// The magic static makes the first caller start the firmware while the others wait. The
// hosted firmware's only failure would be the C heap's.
bool HostLibraryStarted() {
  static const bool Started = StartHostedFirmware(LibraryEntry) == EFI_SUCCESS;
  return Started;
}
