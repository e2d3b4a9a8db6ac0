// SPDX-License-Identifier: MIT
// The bytes of an EFI load option, as both the C interface and the devpath tool build
// them: attributes, the file path list's length, the description and its terminator, the
// file path list, the optional data.
#pragma once
#include "platform/efi.h"
#include <string>
#include <vector>

// The most bytes of file path list that the option's 16-bit length field can count.
constexpr size_t MaxFilePathListSize = 0xFFFF;

// FilePathList holds whole device paths back to back, at most MaxFilePathListSize bytes.
std::vector<UINT8> LoadOptionBytes(UINT32 Attributes, const std::u16string& Description,
                                   const std::vector<UINT8>& FilePathList, const UINT8* Data,
                                   size_t DataSize);
