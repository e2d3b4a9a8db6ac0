// SPDX-License-Identifier: MIT
// The growable UCS-2 text that node printers append to.
#include "devpath/text_buffer.h"
#include "base/memory.h"
#include "base/number.h"
#include "print/format.h"

namespace {

constexpr UINTN Ucs2Flags = FlagFormatUcs2 | FlagOutputUcs2;

CHAR16* Append(TextBuffer* Buffer, const CHAR16* Format, const FormatArgs* Arguments,
               bool FormatChecked) {
  UINTN Count = 0;
  if (Buffer->Text != nullptr && Buffer->Capacity / 2 > Buffer->Length) {
    // Most appends fit the room already held: one pass writes the text and gives its length.
    // The engine takes a room of at most MaxStringLength characters, and a text that long
    // is refused below anyway.
    UINTN Room = Buffer->Capacity / 2 - Buffer->Length;
    if (Room > MaxStringLength) Room = MaxStringLength;
    Count = FormatCoreWithMode(Buffer->Text + Buffer->Length, Room, Ucs2Flags, Format, Arguments,
                               FormatMode{FormatChecked, true});
    if (Count < Room) {
      Buffer->Length += Count;
      return Buffer->Text;
    }
    // What was cut at the room's end lies past the terminator, which the text keeps.
    Buffer->Text[Buffer->Length] = 0;
  } else {
    Count = FormatCoreWithMode(nullptr, 0, FlagCountOnly | Ucs2Flags, Format, Arguments,
                               FormatMode{FormatChecked, false});
  }
  // The writing pass takes at most MaxStringLength characters with the terminator; a longer
  // text would leave Length counting characters that were never written.
  if (Count >= MaxStringLength) return nullptr;
  if ((Buffer->Length + Count) * 2 + 2 > Buffer->Capacity) {
    const UINTN Capacity = (Buffer->Length + 2 * Count + 2) * 2;
    void* Grown = PoolRealloc(Buffer->Length * 2, Capacity, Buffer->Text);
    if (Grown == nullptr) return nullptr; // the old block, text, Length and Capacity stay
    Buffer->Text = static_cast<CHAR16*>(Grown);
    Buffer->Capacity = Capacity;
  }
  // Room for exactly the measured text and its terminator, so the writing pass can never
  // be refused for a large room, nor write more than Length accounts for.
  Buffer->Length += FormatCoreWithMode(Buffer->Text + Buffer->Length, Count + 1, Ucs2Flags, Format,
                                       Arguments, FormatMode{FormatChecked, false});
  return Buffer->Text;
}

} // namespace

CHAR16* AppendFormattedList(TextBuffer* Buffer, const CHAR16* Format, const FormatArgs* Arguments) {
  return Append(Buffer, Format, Arguments, false);
}

CHAR16* AppendCheckedFormat(TextBuffer* Buffer, const CHAR16* Format, const UINT64* Slots,
                            UINTN Count) {
  const FormatArgs Arguments = {Slots, Count};
  return Append(Buffer, Format, &Arguments, true);
}
