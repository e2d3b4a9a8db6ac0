// SPDX-License-Identifier: MIT
// A growable UCS-2 text that node printers append to.
//
// Growth: an append of n characters that does not fit makes the capacity
// (Length + 2n + 2) * 2 bytes and carries over only the Length * 2 bytes in use.
// When the pool cannot supply the larger block, the append adds nothing to the text: the
// buffer keeps its old block, text, Length and Capacity unchanged, and the append returns
// null so a caller that cares can tell. An append whose text would reach MaxStringLength
// characters is refused the same way. An append that fits the room held is formatted once,
// straight into it; any other is counted, grown for by the rule above, and formatted again
// (what the first pass left past the terminator is no part of the text).
#pragma once
#include "platform/efi.h"
#include "print/format_args.h"

struct TextBuffer {
  CHAR16* Text;   // null until the first append
  UINTN Length;   // characters, terminator not counted
  UINTN Capacity; // bytes of the Text block
};

// Run-time entry for formats that are not literals.
CHAR16* AppendFormattedList(TextBuffer* Buffer, const CHAR16* Format, const FormatArgs* Arguments);
// The same for a literal format checked at compile time (AppendFormatted's). It takes the
// slots and their count apart, so that no call site builds the list itself.
CHAR16* AppendCheckedFormat(TextBuffer* Buffer, const CHAR16* Format, const UINT64* Slots,
                            UINTN Count);

template <typename... Args>
inline CHAR16* AppendFormatted(TextBuffer* Buffer, WideFormat<Args...> Format, Args... Values) {
#if !defined(__OPTIMIZE_SIZE__)
  // Fast builds: a literal without directives that fits the room held is copied, as the
  // engine would write it; any other append takes the engine.
  if constexpr (sizeof...(Args) == 0) {
    const UINTN Count = Format.PlainCount;
    if (Count != format_detail::NotPlainText && Buffer->Text != nullptr &&
        Buffer->Capacity / 2 > Buffer->Length && Buffer->Capacity / 2 - Buffer->Length > Count) {
      __builtin_memcpy(Buffer->Text + Buffer->Length, Format.Text, Count * sizeof(CHAR16));
      Buffer->Length += Count;
      Buffer->Text[Buffer->Length] = 0;
      return Buffer->Text;
    }
  }
#endif
  const auto Packed = PackArgs(Values...);
  return AppendCheckedFormat(Buffer, Format.Text, Packed.Slots, sizeof...(Args));
}
