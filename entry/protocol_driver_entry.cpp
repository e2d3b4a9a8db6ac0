// SPDX-License-Identifier: MIT
// The protocol driver: gives a firmware that lacks them (or has gaps in its own)
// the standard device path protocols, on a handle of their own, and with the load option
// "replace" in place of the firmware's own instances.
#include "entry/protocol_driver_entry.h"
#include "base/firmware.h"
#include "base/memory.h"
#include "base/unaligned.h"
#include "devpath/protocols.h"
#include "print/format.h"

namespace {

// ---- Load options: UCS-2 (a character's high byte zero) or ASCII ----

CHAR16 CharAt(const UINT8* At, UINTN Step) {
  return Step == 2 ? ReadU16(At) : CHAR16{*At};
}

CHAR16 LoadOptionWordChar(const LoadOptionWord& Word, UINTN Index) {
  return CharAt(Word.Start + Index * Word.Step, Word.Step);
}

LoadOptionWords LoadOptionWordsOf(const void* Options, UINTN Size) {
  const UINT8* Bytes = static_cast<const UINT8*>(Options);
  if (Bytes == nullptr) Size = 0;
  const bool Ucs2 = Size >= 2 && Bytes[0] != 0 && Bytes[1] == 0;
  return LoadOptionWords{Bytes, Bytes + Size, Ucs2 ? UINTN{2} : UINTN{1}};
}

constexpr UINTN ProtocolCount = 3;
constexpr const EFI_GUID* ProtocolGuids[ProtocolCount] = {&EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID,
                                                          &EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID,
                                                          &EFI_DEVICE_PATH_UTILITIES_PROTOCOL_GUID};
constexpr const CHAR16* ProtocolNames[ProtocolCount] = {u"to-text", u"from-text", u"utilities"};
// The installation and the reinstallations take the interfaces as void*; the firmware only
// reads them.
void* OurInterface(UINTN Index) {
  const void* const Interfaces[ProtocolCount] = {
      &DevicePathToTextInterface, &DevicePathFromTextInterface, &DevicePathUtilitiesInterface};
  return const_cast<void*>(Interfaces[Index]);
}

struct DriverOptions {
  bool Replace, Quiet, Ignored;
};

bool KnownOption(const LoadOptionWord& Word) {
  return LoadOptionWordIs(Word, "replace") || LoadOptionWordIs(Word, "quiet");
}

DriverOptions ReadOptions(LoadOptionWords Words) {
  DriverOptions Options = {};
  for (LoadOptionWord Word; NextLoadOptionWord(&Words, &Word);) {
    if (LoadOptionWordIs(Word, "replace"))
      Options.Replace = true;
    else if (LoadOptionWordIs(Word, "quiet"))
      Options.Quiet = true;
    Options.Ignored |= !KnownOption(Word);
  }
  return Options;
}

// ---- The console line, written in pieces so that it needs no pool ----

struct Console {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Out; // null: quiet, or the firmware has no console
};

[[gnu::noinline]] void Say(const Console& C, const CHAR16* Text) {
  if (C.Out != nullptr) C.Out->OutputString(C.Out, Text);
}

// Out of line, so that the pieces' room is no part of the callers' frames.
template <typename... Args>
[[gnu::noinline]] void SayFormatted(const Console& C, WideFormat<Args...> Format, Args... Values) {
  if (C.Out == nullptr) return;
  CHAR16 Piece[64];
  PrintToUcs2(Piece, sizeof(Piece), Format, Values...);
  Say(C, Piece);
}

// A word as given, but for characters a console would take as controls.
[[gnu::noinline]] void SayWord(const Console& C, const LoadOptionWord& Word) {
  CHAR16 Chunk[32];
  UINTN Used = 0;
  for (UINTN I = 0; I < Word.Chars; ++I) {
    const CHAR16 Char = LoadOptionWordChar(Word, I);
    const bool Shown = (Char > 0x20 && Char < 0x7F) || (Char >= 0xA0 && (Char & 0xF800) != 0xD800);
    Chunk[Used++] = Shown ? Char : u'?';
    if (Used == 31 || I + 1 == Word.Chars) {
      Chunk[Used] = 0;
      Say(C, Chunk);
      Used = 0;
    }
  }
}

void SayIgnoredWords(const Console& C, LoadOptionWords Words) {
  Say(C, u"; ignored load options:");
  for (LoadOptionWord Word; NextLoadOptionWord(&Words, &Word);) {
    if (KnownOption(Word)) continue;
    Say(C, u" ");
    SayWord(C, Word);
  }
}

// What became of one protocol. Without "replace", Handles is 1 when the firmware has an
// instance (LocateProtocol found one before ours was installed).
struct Outcome {
  UINTN Handles;      // the firmware's handles that carried its instance
  UINTN Replaced;     // of them, those that carry ours now
  EFI_STATUS Refusal; // the first refusal, or the failure to list the handles
};

bool SameOutcome(const Outcome& A, const Outcome& B) {
  return A.Handles == B.Handles && A.Replaced == B.Replaced && A.Refusal == B.Refusal;
}

// "to-text", "to-text and utilities", "to-text, from-text and utilities": the protocols of
// Mask (bit i: protocol i).
void SayNames(const Console& C, UINTN Mask) {
  UINTN Left = 0;
  for (UINTN I = 0; I < ProtocolCount; ++I)
    Left += (Mask >> I) & 1;
  for (UINTN I = 0; I < ProtocolCount; ++I) {
    if (((Mask >> I) & 1) == 0) continue;
    Say(C, ProtocolNames[I]);
    --Left;
    Say(C, Left > 1 ? u", " : Left == 1 ? u" and " : u"");
  }
}

// "to-text and utilities in the firmware's place (1 handle each), from-text added"
void SayReplaced(const Console& C, const Outcome* Out) {
  UINTN Done = 0;
  for (UINTN I = 0; I < ProtocolCount; ++I) {
    if ((Done & (UINTN{1} << I)) != 0) continue;
    const Outcome& O = Out[I];
    // Protocols that fared alike share one phrase; a refusal is told for its own protocol.
    UINTN Mask = UINTN{1} << I;
    for (UINTN J = I + 1; J < ProtocolCount && O.Refusal == EFI_SUCCESS; ++J)
      if (SameOutcome(O, Out[J])) Mask |= UINTN{1} << J;
    if (Done != 0) Say(C, u", ");
    Done |= Mask;
    SayNames(C, Mask);
    if (O.Handles == 0 && O.Refusal == EFI_SUCCESS) {
      Say(C, u" added");
    } else if (O.Refusal == EFI_SUCCESS) {
      SayFormatted(C, u" in the firmware's place (%d handle", (UINT32)O.Handles);
      Say(C, O.Handles == 1 ? u"" : u"s");
      Say(C, Mask == (UINTN{1} << I) ? u")" : u" each)");
    } else if (O.Handles == 0) {
      Say(C, u" added, the firmware's kept: its handles could not be listed");
      SayFormatted(C, u" (%r)", O.Refusal);
    } else {
      SayFormatted(C, u" in the firmware's place on %d of %d handles", (UINT32)O.Replaced,
                   (UINT32)O.Handles);
      SayFormatted(C, u", the firmware's kept on %d", (UINT32)(O.Handles - O.Replaced));
      SayFormatted(C, u" (the firmware refused: %r)", O.Refusal);
    }
  }
}

// "added beside the firmware's to-text and utilities (load option "replace" puts them in
// its place)", or "to-text, from-text and utilities added" where the firmware has none.
void SayAdded(const Console& C, const Outcome* Out) {
  UINTN Beside = 0;
  for (UINTN I = 0; I < ProtocolCount; ++I)
    if (Out[I].Handles != 0) Beside |= UINTN{1} << I;
  if (Beside == 0) {
    SayNames(C, (UINTN{1} << ProtocolCount) - 1);
    return Say(C, u" added");
  }
  Say(C, u"added beside the firmware's ");
  SayNames(C, Beside);
  Say(C, u" (load option \"replace\" puts them in its place)");
}

// ---- The firmware's handles ----

// A handle carries our marker already: the image was started before (loaded twice, or
// from a Driver#### option and by hand).
bool AlreadyStarted() {
  UINTN Count = 0;
  EFI_HANDLE* Handles = nullptr;
  if (EfiError(SavedBootServices->LocateHandleBuffer(ByProtocol, &DevicePathLibraryMarkerGuid,
                                                     nullptr, &Count, &Handles)))
    return false;
  if (Handles != nullptr) PoolFree(Handles);
  return Count != 0;
}

// The firmware's handles that carry protocol Index, listed before ours is installed.
struct FirmwareHandles {
  EFI_HANDLE* Handles; // a pool block of the firmware's, or null
  UINTN Count;
  EFI_STATUS Listed;
};

FirmwareHandles ListFirmwareHandles(UINTN Index) {
  FirmwareHandles List = {nullptr, 0, EFI_SUCCESS};
  List.Listed = SavedBootServices->LocateHandleBuffer(ByProtocol, ProtocolGuids[Index], nullptr,
                                                      &List.Count, &List.Handles);
  if (EfiError(List.Listed)) List = FirmwareHandles{nullptr, 0, List.Listed};
  return List;
}

void FreeHandles(FirmwareHandles* List) {
  if (List->Handles != nullptr) PoolFree(List->Handles);
  List->Handles = nullptr;
}

// Every listed handle gets our instance of protocol Index in place of the one it has. A
// handle whose instance the firmware will not give up keeps it.
Outcome ReplaceFirmwareInstances(UINTN Index, FirmwareHandles* List) {
  Outcome Out = {};
  if (List->Listed != EFI_NOT_FOUND) Out.Refusal = List->Listed;
  for (UINTN I = 0; I < List->Count; ++I) {
    void* Theirs = nullptr;
    if (EfiError(
            SavedBootServices->HandleProtocol(List->Handles[I], ProtocolGuids[Index], &Theirs)))
      continue;
    ++Out.Handles;
    const EFI_STATUS Status = SavedBootServices->ReinstallProtocolInterface(
        List->Handles[I], ProtocolGuids[Index], Theirs, OurInterface(Index));
    if (!EfiError(Status))
      ++Out.Replaced;
    else if (Out.Refusal == EFI_SUCCESS)
      Out.Refusal = Status;
  }
  FreeHandles(List);
  return Out;
}

} // namespace

// ---- Load options ----

LoadOptionWords ImageLoadOptionWords(EFI_HANDLE ImageHandle) {
  void* Interface = nullptr;
  if (EfiError(SavedBootServices->HandleProtocol(ImageHandle, &EFI_LOADED_IMAGE_PROTOCOL_GUID,
                                                 &Interface)) ||
      Interface == nullptr)
    return LoadOptionWordsOf(nullptr, 0);
  const auto* Loaded = static_cast<const EFI_LOADED_IMAGE_PROTOCOL*>(Interface);
  return LoadOptionWordsOf(Loaded->LoadOptions, Loaded->LoadOptionsSize);
}

bool NextLoadOptionWord(LoadOptionWords* Words, LoadOptionWord* Word) {
  const UINTN Step = Words->Step;
  // Whole characters only: an odd byte at the end of UCS-2 text is no character.
  auto More = [Words, Step](const UINT8* At) { return UINTN(Words->End - At) >= Step; };
  while (More(Words->At) && CharAt(Words->At, Step) != 0 && CharAt(Words->At, Step) <= 0x20)
    Words->At += Step;
  if (!More(Words->At) || CharAt(Words->At, Step) == 0) {
    Words->At = Words->End; // the text ends here, whatever follows its terminator
    return false;
  }
  *Word = LoadOptionWord{Words->At, 0, Step};
  while (More(Words->At) && CharAt(Words->At, Step) > 0x20) {
    Words->At += Step;
    ++Word->Chars;
  }
  return true;
}

bool LoadOptionWordIs(const LoadOptionWord& Word, const char* Ascii) {
  UINTN I = 0;
  for (; I < Word.Chars; ++I)
    if (Ascii[I] == 0 || LoadOptionWordChar(Word, I) != CHAR16(Ascii[I])) return false;
  return Ascii[I] == 0;
}

// ---- The entry ----

extern "C" EFI_STATUS EFIAPI ProtocolDriverEntry(EFI_HANDLE ImageHandle,
                                                 EFI_SYSTEM_TABLE* SystemTable) {
  SaveFirmwareTables(SystemTable);
  const LoadOptionWords Words = ImageLoadOptionWords(ImageHandle);
  const DriverOptions Options = ReadOptions(Words);
  const Console C = {Options.Quiet ? nullptr : SystemTable->ConOut};
  Say(C, u"devpath-protocols: ");
  // One set of protocols: a second start changes nothing, whatever its options.
  if (AlreadyStarted()) {
    Say(C, u"already started, nothing changed\r\n");
    return EFI_ALREADY_STARTED;
  }
  Outcome Out[ProtocolCount] = {};
  FirmwareHandles Lists[ProtocolCount] = {};
  for (UINTN I = 0; I < ProtocolCount; ++I) {
    if (Options.Replace) {
      Lists[I] = ListFirmwareHandles(I);
    } else {
      void* Theirs = nullptr;
      Out[I].Handles =
          EfiError(SavedBootServices->LocateProtocol(ProtocolGuids[I], nullptr, &Theirs)) ? 0 : 1;
    }
  }
  EFI_HANDLE Handle = nullptr;
  const EFI_STATUS Status = SavedBootServices->InstallMultipleProtocolInterfaces(
      &Handle, ProtocolGuids[0], OurInterface(0), ProtocolGuids[1], OurInterface(1),
      ProtocolGuids[2], OurInterface(2), &DevicePathLibraryMarkerGuid, static_cast<void*>(nullptr),
      static_cast<void*>(nullptr));
  if (EfiError(Status)) {
    for (FirmwareHandles& List : Lists)
      FreeHandles(&List);
    SayFormatted(C, u"not installed (%r)\r\n", Status);
    return Status;
  }
  if (Options.Replace) {
    for (UINTN I = 0; I < ProtocolCount; ++I)
      Out[I] = ReplaceFirmwareInstances(I, &Lists[I]);
    SayReplaced(C, Out);
  } else {
    SayAdded(C, Out);
  }
  if (Options.Ignored) SayIgnoredWords(C, Words);
  Say(C, u"\r\n");
  return Status;
}
