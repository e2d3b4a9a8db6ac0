// SPDX-License-Identifier: MIT
#include "host/load_option_bytes.h"
#include "base/unaligned.h"

// Lays out a load option as one byte vector: attributes, list length, zero-terminated description,
// file path list and optional data. Multi-byte description units go low byte first.
std::vector<UINT8> LoadOptionBytes(UINT32 Attributes, const std::u16string& Description,
                                   const std::vector<UINT8>& FilePathList, const UINT8* Data,
                                   size_t DataSize) {
  constexpr size_t HeaderSize = 6;
  std::vector<UINT8> Option(HeaderSize);
  Option.reserve(HeaderSize + 2 * Description.size() + 2 + FilePathList.size() + DataSize);
  WriteU32(Option.data(), Attributes);
  // A 16-bit count: the list must stay within 65535 bytes.
  WriteU16(Option.data() + 4, static_cast<UINT16>(FilePathList.size()));
  for (char16_t C : Description)
    Option.insert(Option.end(), {static_cast<UINT8>(C), static_cast<UINT8>(C >> 8)});
  Option.insert(Option.end(), {0, 0});
  Option.insert(Option.end(), FilePathList.begin(), FilePathList.end());
  // With size 0, Data is not touched.
  if (DataSize != 0) Option.insert(Option.end(), Data, Data + DataSize);
  return Option;
}
