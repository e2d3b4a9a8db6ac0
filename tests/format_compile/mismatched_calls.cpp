// Calls whose literal format and arguments disagree must not compile. CASE picks
// one; with MATCHED defined it is the same call corrected, which must compile,
// so a failure cannot come from anything but the format check.
#include "devpath/text_buffer.h"
#include "print/format.h"

void Call(TextBuffer* Buffer, UINT32 Device, UINT32 Function, UINT64 Wide, const CHAR8* Narrow,
          const EFI_GUID* Guid, CHAR8* Scratch) {
#if CASE == 1  // too few arguments
#ifdef MATCHED
  AppendFormatted(Buffer, u"Pci(0x%x,0x%x)", Device, Function);
#else
  AppendFormatted(Buffer, u"Pci(0x%x,0x%x)", Device);
#endif
#elif CASE == 2  // too many arguments
#ifdef MATCHED
  AppendFormatted(Buffer, u"0x%x", Device);
#else
  AppendFormatted(Buffer, u"0x%x", Device, Function);
#endif
#elif CASE == 3  // a 64-bit value for %x
#ifdef MATCHED
  AppendFormatted(Buffer, u"0x%lx", Wide);
#else
  AppendFormatted(Buffer, u"0x%x", Wide);
#endif
#elif CASE == 4  // an 8-bit text for %s
#ifdef MATCHED
  AppendFormatted(Buffer, u"%a", Narrow);
#else
  AppendFormatted(Buffer, u"%s", Narrow);
#endif
#elif CASE == 5  // a text pointer for %g
#ifdef MATCHED
  PrintWithFlags(Scratch, 38, 0, "%g", Guid);
#else
  PrintWithFlags(Scratch, 38, 0, "%g", Narrow);
#endif
#elif CASE == 6  // an int for the width taken by *
#ifdef MATCHED
  AppendFormatted(Buffer, u"%*d", UINTN{4}, Device);
#else
  AppendFormatted(Buffer, u"%*d", 4, Device);
#endif
#else
#error "unknown CASE"
#endif
}
