// The growable UCS-2 text that node printers append to.
#include "devpath/text_buffer.h"
#include "base/memory.h"
#include "base/number.h"
#include "print/format.h"

CHAR16* AppendFormattedList(TextBuffer* Buffer, const CHAR16* Format, const FormatArgs* Arguments) {
  const UINTN Count =
      FormatCore(nullptr, 0, FlagCountOnly | FlagFormatUcs2 | FlagOutputUcs2, Format, Arguments);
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
  Buffer->Length += FormatCore(Buffer->Text + Buffer->Length, Count + 1,
                               FlagFormatUcs2 | FlagOutputUcs2, Format, Arguments);
  return Buffer->Text;
}
