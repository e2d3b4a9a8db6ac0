// SPDX-License-Identifier: MIT
// Calls whose literal format and arguments disagree must not compile. CASE picks
// one; with MATCHED defined it is the same call corrected, which must compile,
// so a failure cannot come from anything but the format check.
#include "devpath/text_buffer.h"
#include "print/format.h"

void Call(TextBuffer* Buffer, UINT32 Device, UINT32 Function, UINT64 Wide, const CHAR8* Narrow,
          const EFI_GUID* Guid, CHAR8* Scratch, const CHAR16* WideText, const EFI_TIME* Time,
          EFI_STATUS Status, INT64 Signed64, CHAR16 Letter) {
#if CASE == 1 // too few arguments
#ifdef MATCHED
  AppendFormatted(Buffer, u"Pci(0x%x,0x%x)", Device, Function);
#else
  AppendFormatted(Buffer, u"Pci(0x%x,0x%x)", Device);
#endif
#elif CASE == 2 // too many arguments
#ifdef MATCHED
  AppendFormatted(Buffer, u"0x%x", Device);
#else
  AppendFormatted(Buffer, u"0x%x", Device, Function);
#endif
#elif CASE == 3 // a 64-bit value for %x
#ifdef MATCHED
  AppendFormatted(Buffer, u"0x%lx", Wide);
#else
  AppendFormatted(Buffer, u"0x%x", Wide);
#endif
#elif CASE == 4 // an 8-bit text for %s
#ifdef MATCHED
  AppendFormatted(Buffer, u"%a", Narrow);
#else
  AppendFormatted(Buffer, u"%s", Narrow);
#endif
#elif CASE == 5 // a text pointer for %g
#ifdef MATCHED
  PrintWithFlags(Scratch, 38, 0, "%g", Guid);
#else
  PrintWithFlags(Scratch, 38, 0, "%g", Narrow);
#endif
#elif CASE == 6 // an int for the width taken by *
#ifdef MATCHED
  AppendFormatted(Buffer, u"%*d", UINTN{4}, Device);
#else
  AppendFormatted(Buffer, u"%*d", 4, Device);
#endif
#elif CASE == 7 // a UCS-2 text for %a
#ifdef MATCHED
  AppendFormatted(Buffer, u"%s", WideText);
#else
  AppendFormatted(Buffer, u"%a", WideText);
#endif
#elif CASE == 8 // an 8-bit text for %S
#ifdef MATCHED
  AppendFormatted(Buffer, u"%S", WideText);
#else
  AppendFormatted(Buffer, u"%S", Narrow);
#endif
#elif CASE == 9 // a GUID pointer for %t
#ifdef MATCHED
  AppendFormatted(Buffer, u"%t", Time);
#else
  AppendFormatted(Buffer, u"%t", Guid);
#endif
#elif CASE == 10 // a 32-bit value for %r
#ifdef MATCHED
  AppendFormatted(Buffer, u"%r", Status);
#else
  AppendFormatted(Buffer, u"%r", Device);
#endif
#elif CASE == 11 // a 32-bit value for %lx
#ifdef MATCHED
  AppendFormatted(Buffer, u"0x%lx", Wide);
#else
  AppendFormatted(Buffer, u"0x%lx", Device);
#endif
#elif CASE == 12 // a 32-bit value for %Ld
#ifdef MATCHED
  AppendFormatted(Buffer, u"%Ld", Signed64);
#else
  AppendFormatted(Buffer, u"%Ld", Device);
#endif
#elif CASE == 13 // a 32-bit value for %p
#ifdef MATCHED
  AppendFormatted(Buffer, u"%p", Wide);
#else
  AppendFormatted(Buffer, u"%p", Device);
#endif
#elif CASE == 14 // a 64-bit value for %d
#ifdef MATCHED
  AppendFormatted(Buffer, u"%d", Device);
#else
  AppendFormatted(Buffer, u"%d", Signed64);
#endif
#elif CASE == 15 // a text pointer for %u
#ifdef MATCHED
  AppendFormatted(Buffer, u"%u", Device);
#else
  AppendFormatted(Buffer, u"%u", WideText);
#endif
#elif CASE == 16 // a character for %X
#ifdef MATCHED
  AppendFormatted(Buffer, u"%X", Device);
#else
  AppendFormatted(Buffer, u"%X", Letter);
#endif
#elif CASE == 17 // an integer for %c
#ifdef MATCHED
  AppendFormatted(Buffer, u"%c", Letter);
#else
  AppendFormatted(Buffer, u"%c", Device);
#endif
#else
#error "unknown CASE"
#endif
}
