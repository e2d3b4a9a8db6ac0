// SPDX-License-Identifier: MIT
// The SAS device and topology information, one 16-bit field shared by the SAS
// vendor node and the SAS extended node, with its words used both ways.
#pragma once
#include "devpath/device_path.h"

// From the device type, placement, connection and drive bay parameters.
UINT16 SasTopologyFromText(const CHAR16* Device, const CHAR16* Placement, const CHAR16* Connection,
                           const CHAR16* Bay);
// Appends the four fields: "NoTopology,0,0,0", the whole value and three zeros,
// or the three words and the drive bay.
void AppendSasTopology(TextBuffer* Buffer, UINT16 Info);
