// SPDX-License-Identifier: MIT
#include "tests/node_cases.h"

// Each family keeps its cases in its own file under tests/cases/.
const NodeCase NodeCases[] = {
#include "tests/cases/generic.inc"
#include "tests/cases/hardware.inc"
#include "tests/cases/acpi.inc"
#include "tests/cases/vendor.inc"
#include "tests/cases/storage.inc"
#include "tests/cases/usb.inc"
#include "tests/cases/uart.inc"
#include "tests/cases/network.inc"
#include "tests/cases/wireless.inc"
#include "tests/cases/media.inc"
#include "tests/cases/bbs.inc"
};
const size_t NodeCaseCount = sizeof(NodeCases) / sizeof(NodeCases[0]);
