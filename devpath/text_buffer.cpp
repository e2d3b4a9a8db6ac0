// Placeholder until the text buffer lands.
#include "devpath/text_buffer.h"
CHAR16* AppendFormattedList(TextBuffer* Buffer, const CHAR16*, const FormatArgs*) { return Buffer->Text; }
