// SPDX-License-Identifier: MIT
// The bytes of payload-driver.efi, embedded into the test application at build time.
#pragma once
#include "platform/efi.h"

extern const UINT8 DriverImageBytes[];
extern const UINTN DriverImageSize;
