// SPDX-License-Identifier: MIT
// The formatted print engine: a format string and a slot list of arguments to
// 8-bit or UCS-2 text in a bounded buffer, or a count of what would be written.
#pragma once
#include "platform/efi.h"
#include "print/format_args.h"

// Caller flags.
inline constexpr UINTN FlagOutputUcs2 = 0x40;
inline constexpr UINTN FlagFormatUcs2 = 0x100;
inline constexpr UINTN FlagCountOnly = 0x2000;

// Directive flags, internal to one directive; they share the flags word.
inline constexpr UINTN FlagLeftJustify = 0x1;
inline constexpr UINTN FlagPlusSign = 0x2;
inline constexpr UINTN FlagSpaceSign = 0x4;
inline constexpr UINTN FlagCommaGroups = 0x8;
inline constexpr UINTN FlagValue64 = 0x10;
inline constexpr UINTN FlagZeroPad = 0x20;
inline constexpr UINTN FlagHex = 0x80;
inline constexpr UINTN FlagWidthSet = 0x200;
inline constexpr UINTN FlagTextUcs2 = 0x400;
inline constexpr UINTN FlagPrecisionSet = 0x800;
inline constexpr UINTN FlagDigitsReversed = 0x1000;
inline constexpr UINTN FlagUnsigned = 0x4000;

// Names printed by %r, indexed: 0 success, 1..5 warnings, 5 + k error k (k = 1..33).
inline constexpr UINTN StatusNameCount = 39;
extern const CHAR8* const StatusNameTable[StatusNameCount];

// The run-time entry, for formats that are not literals. Arguments may be null
// (no arguments); a directive that finds no argument left reads 0.
UINTN FormatCore(void* Buffer, UINTN MaxChars, UINTN Flags, const void* Format,
                 const FormatArgs* Arguments);

// How a call differs from FormatCore's, for the library's own callers.
struct FormatMode {
  // The format is a literal checked at compile time, within MaxStringLength characters, so
  // it need not be measured first.
  bool FormatChecked;
  // The result is the whole text's length, as in count-only mode, while the characters that
  // fit are written and terminated as FormatCore writes them; so one pass both writes a text
  // that fits and sizes one that does not.
  bool CountPastLimit;
};
UINTN FormatCoreWithMode(void* Buffer, UINTN MaxChars, UINTN Flags, const void* Format,
                         const FormatArgs* Arguments, FormatMode Mode);

UINT8* FillChars(UINT8* Position, UINT8* End, INT64 Count, CHAR16 Character, UINTN CharSize);

template <typename... Args>
inline UINTN PrintToUcs2(CHAR16* Buffer, UINTN BufferSize, WideFormat<Args...> Format,
                         Args... Values) {
  const auto Packed = PackArgs(Values...);
  const FormatArgs List = Packed.List();
  return FormatCoreWithMode(Buffer, BufferSize / 2, FlagOutputUcs2 | FlagFormatUcs2, Format.Text,
                            &List, FormatMode{true, false});
}

template <typename... Args>
inline UINTN PrintWithFlags(void* Buffer, UINTN MaxChars, UINTN Flags, NarrowFormat<Args...> Format,
                            Args... Values) {
  const auto Packed = PackArgs(Values...);
  const FormatArgs List = Packed.List();
  return FormatCoreWithMode(Buffer, MaxChars, Flags, Format.Text, &List, FormatMode{true, false});
}
