// SPDX-License-Identifier: MIT
// The protocol driver inside real firmware. It was started before the application
// (bootefi at the prompt) and must have stayed resident: its handle is found by the
// marker. Started without "replace", LocateProtocol must give the firmware's own instance
// of each protocol it has (ours where it has none); started with it, ours for all three,
// and every handle of the firmware's must carry ours.
// Every path the firmware built must print with our to-text protocol and read back
// with our from-text protocol to the same bytes; a path for every keyword, built by
// our from-text protocol, must be accepted by the located to-text protocol; our
// utilities must agree with the located ones on the firmware's paths; and with "replace"
// the located to-text protocol's text must be ours exactly.
#include "devpath/protocols.h"
#include "firmware_test/test_run.h"

namespace {

constexpr UINTN MaxPaths = 64;

constexpr const CHAR16* KeywordPaths[] = {
#include "firmware_test/keyword_paths.inc"
};
constexpr UINTN KeywordPathCount = sizeof(KeywordPaths) / sizeof(KeywordPaths[0]);

const EFI_GUID* const ProtocolGuids[3] = {&EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID,
                                          &EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID,
                                          &EFI_DEVICE_PATH_UTILITIES_PROTOCOL_GUID};

struct Protocols {
  EFI_HANDLE Handle;
  EFI_DEVICE_PATH_TO_TEXT_PROTOCOL* ToText;
  EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL* FromText;
  EFI_DEVICE_PATH_UTILITIES_PROTOCOL* Utilities;
  bool Replaced; // the located protocols must be ours: their text is ours exactly
};

// ---- Finding both sets of protocols ----

bool FindOurs(Run* R, Protocols* Ours) {
  UINTN Count = 0;
  EFI_HANDLE* Handles = nullptr;
  EFI_STATUS Status = R->Boot->LocateHandleBuffer(ByProtocol, &DevicePathLibraryMarkerGuid, nullptr,
                                                  &Count, &Handles);
  if (EfiError(Status) || Count == 0) {
    Fail(R, u"protocol driver: no handle carries the marker (%r); was the driver started?", Status);
    return false;
  }
  Ours->Handle = Handles[0];
  PoolFree(Handles);
  if (Count != 1) {
    Fail(R, u"protocol driver: %d handles carry the marker, expected 1", (UINT32)Count);
    return false;
  }
  void* Interface[3] = {};
  for (UINTN I = 0; I < 3; ++I) {
    Status = R->Boot->HandleProtocol(Ours->Handle, ProtocolGuids[I], &Interface[I]);
    if (EfiError(Status) || Interface[I] == nullptr) {
      Fail(R, u"protocol driver: protocol %g missing on the marker's handle (%r)", ProtocolGuids[I],
           Status);
      return false;
    }
  }
  Ours->ToText = static_cast<EFI_DEVICE_PATH_TO_TEXT_PROTOCOL*>(Interface[0]);
  Ours->FromText = static_cast<EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL*>(Interface[1]);
  Ours->Utilities = static_cast<EFI_DEVICE_PATH_UTILITIES_PROTOCOL*>(Interface[2]);
  return true;
}

// The handles other than ours that carry protocol Guid (*Handles), the first one's
// interface (the result, or null), and how many of them carry Interface (*Carrying).
void* FirmwareInstance(Run* R, const EFI_GUID* Guid, EFI_HANDLE Ours, UINTN* Handles,
                       const void* Interface, UINTN* Carrying) {
  UINTN Count = 0;
  EFI_HANDLE* Buffer = nullptr;
  *Handles = 0;
  *Carrying = 0;
  if (EfiError(R->Boot->LocateHandleBuffer(ByProtocol, Guid, nullptr, &Count, &Buffer)))
    return nullptr;
  void* Found = nullptr;
  for (UINTN I = 0; I < Count; ++I) {
    if (Buffer[I] == Ours) continue;
    ++*Handles;
    void* Carried = nullptr;
    if (EfiError(R->Boot->HandleProtocol(Buffer[I], Guid, &Carried))) continue;
    if (Found == nullptr) Found = Carried;
    if (Carried == Interface) ++*Carrying;
  }
  PoolFree(Buffer);
  return Found;
}

// LocateProtocol gives ours for all three with "replace", and every handle of the
// firmware's carries ours; without it, the firmware's own instance where it has one.
// Fills Located with what LocateProtocol gives. Out of line, to keep its callers' frames small.
[[gnu::noinline]] void CheckLocated(Run* R, const Protocols& Ours, Protocols* Located) {
  const void* OurInterfaces[3] = {Ours.ToText, Ours.FromText, Ours.Utilities};
  void* Found[3] = {};
  for (UINTN I = 0; I < 3; ++I) {
    const EFI_STATUS Status = R->Boot->LocateProtocol(ProtocolGuids[I], nullptr, &Found[I]);
    UINTN Handles = 0, Carrying = 0;
    void* Theirs =
        FirmwareInstance(R, ProtocolGuids[I], Ours.Handle, &Handles, OurInterfaces[I], &Carrying);
    SayFormatted(R,
                 u"protocol %g: LocateProtocol gives %s (%r); %d handles of the firmware's, "
                 u"%d of them carrying ours\r\n",
                 ProtocolGuids[I], Found[I] == OurInterfaces[I] ? u"ours" : u"the firmware's",
                 Status, (UINT32)Handles, (UINT32)Carrying);
    if (EfiError(Status) || Found[I] == nullptr)
      Fail(R, u"protocol %g: LocateProtocol returned %r", ProtocolGuids[I], Status);
    else if (Ours.Replaced && (Found[I] != OurInterfaces[I] || Carrying != Handles))
      Fail(R, u"protocol %g: not ours in the firmware's place", ProtocolGuids[I]);
    else if (!Ours.Replaced &&
             (Found[I] != (Handles != 0 ? Theirs : OurInterfaces[I]) || Carrying != 0))
      Fail(R, u"protocol %g: LocateProtocol does not give the firmware's own instance",
           ProtocolGuids[I]);
  }
  *Located = Protocols{nullptr, static_cast<EFI_DEVICE_PATH_TO_TEXT_PROTOCOL*>(Found[0]),
                       static_cast<EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL*>(Found[1]),
                       static_cast<EFI_DEVICE_PATH_UTILITIES_PROTOCOL*>(Found[2]), Ours.Replaced};
}

// ---- The firmware's paths ----

struct PathList {
  const EFI_DEVICE_PATH_PROTOCOL** Paths; // MaxPaths slots
  UINTN Count;
};

void AddPath(PathList* List, const void* Path) {
  if (Path != nullptr && List->Count < MaxPaths)
    List->Paths[List->Count++] = static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Path);
}

// Every loaded image's file and image paths, and the path of every handle with one.
void CollectFirmwarePaths(Run* R, PathList* List) {
  UINTN Count = 0;
  EFI_HANDLE* Handles = nullptr;
  if (!EfiError(R->Boot->LocateHandleBuffer(ByProtocol, &EFI_LOADED_IMAGE_PROTOCOL_GUID, nullptr,
                                            &Count, &Handles))) {
    for (UINTN I = 0; I < Count; ++I) {
      void* Loaded = nullptr;
      void* Full = nullptr;
      if (!EfiError(R->Boot->HandleProtocol(Handles[I], &EFI_LOADED_IMAGE_PROTOCOL_GUID, &Loaded)))
        AddPath(List, static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(Loaded)->FilePath);
      if (!EfiError(R->Boot->HandleProtocol(Handles[I], &LoadedImageDevicePathGuid, &Full)))
        AddPath(List, Full);
    }
    PoolFree(Handles);
  }
  if (!EfiError(R->Boot->LocateHandleBuffer(ByProtocol, &DevicePathProtocolGuid, nullptr, &Count,
                                            &Handles))) {
    for (UINTN I = 0; I < Count; ++I) {
      void* Path = nullptr;
      if (!EfiError(R->Boot->HandleProtocol(Handles[I], &DevicePathProtocolGuid, &Path)))
        AddPath(List, Path);
    }
    PoolFree(Handles);
  }
}

// The bytes the path's text must read back to: the path, with each UART node's
// default codes as they read back.
UINT8* ExpectedReadBack(const EFI_DEVICE_PATH_PROTOCOL* Path, UINTN Size) {
  UINT8* Bytes = static_cast<UINT8*>(PoolAllocCopy(Size, Path));
  if (Bytes == nullptr) return nullptr;
  for (UINTN At = 0; At + NodeHeaderSize <= Size; At += ReadU16(Bytes + At + 2)) {
    WriteUartReadBackDefaults(Bytes + At);
    if (ReadU16(Bytes + At + 2) < NodeHeaderSize) break;
  }
  return Bytes;
}

// The firmware's text says the same as ours: letter case aside, and a leading "/".
bool SameText(const CHAR16* Theirs, const CHAR16* Ours) {
  auto Lower = [](CHAR16 C) { return C >= u'A' && C <= u'Z' ? CHAR16(C - u'A' + u'a') : C; };
  if (*Theirs == u'/' && *Ours != u'/') ++Theirs;
  for (; *Theirs != 0 && Lower(*Theirs) == Lower(*Ours); ++Theirs, ++Ours) {
  }
  return *Theirs == 0 && *Ours == 0;
}

// Two pool paths (either may be null) hold the same bytes; frees both.
bool SamePathsFreed(const Protocols& Ours, EFI_DEVICE_PATH_PROTOCOL* A,
                    EFI_DEVICE_PATH_PROTOCOL* B) {
  const UINTN SizeA = Ours.Utilities->GetDevicePathSize(A);
  const bool Same = A != nullptr && B != nullptr && SizeA != 0 &&
                    SizeA == Ours.Utilities->GetDevicePathSize(B) &&
                    BytesEqual(NodeBytes(A), NodeBytes(B), SizeA);
  if (A != nullptr) PoolFree(A);
  if (B != nullptr) PoolFree(B);
  return Same;
}

void CheckFirmwarePath(Run* R, const Protocols& Ours, const Protocols& Theirs, UINTN Index,
                       const EFI_DEVICE_PATH_PROTOCOL* Path, const EFI_DEVICE_PATH_PROTOCOL* Next) {
  const UINTN Size = Ours.Utilities->GetDevicePathSize(Path);
  const UINTN TheirSize = Theirs.Utilities->GetDevicePathSize(Path);
  if (Size == 0 || Size != TheirSize)
    return Fail(R, u"firmware path %d: GetDevicePathSize %d, the firmware's %d", (UINT32)Index,
                (UINT32)Size, (UINT32)TheirSize);
  CHAR16* Text = Ours.ToText->ConvertDevicePathToText(Path, FALSE, FALSE);
  if (Text == nullptr)
    return Fail(R, u"firmware path %d: ConvertDevicePathToText returned null", (UINT32)Index);
  SayFormatted(R, u"firmware path %d: ", (UINT32)Index);
  Say(R, Text);
  Say(R, u"\r\n");
  CHAR16* TheirText = Theirs.ToText->ConvertDevicePathToText(Path, FALSE, FALSE);
  if (Theirs.Replaced && (TheirText == nullptr || !TextEquals(TheirText, Text)))
    Fail(R, u"firmware path %d: the located to-text protocol's text is not ours", (UINT32)Index);
  if (TheirText != nullptr && !SameText(TheirText, Text)) {
    Say(R, u"  the firmware's own text: ");
    Say(R, TheirText);
    Say(R, u"\r\n");
  }
  if (TheirText != nullptr) PoolFree(TheirText);

  EFI_DEVICE_PATH_PROTOCOL* Back = Ours.FromText->ConvertTextToDevicePath(Text);
  PoolFree(Text);
  UINT8* Expected = ExpectedReadBack(Path, Size);
  if (Back == nullptr) {
    Fail(R, u"firmware path %d: its text did not parse back", (UINT32)Index);
  } else if (Expected != nullptr && (Ours.Utilities->GetDevicePathSize(Back) != Size ||
                                     !BytesEqual(NodeBytes(Back), Expected, Size))) {
    CHAR16* Got = HexOf(NodeBytes(Back), Ours.Utilities->GetDevicePathSize(Back));
    Fail(R, u"firmware path %d: its text read back as %s", (UINT32)Index,
         Got != nullptr ? Got : u"?");
    if (Got != nullptr) PoolFree(Got);
  }
  if (Back != nullptr) PoolFree(Back);
  if (Expected != nullptr) PoolFree(Expected);

  if (!SamePathsFreed(Ours, Ours.Utilities->DuplicateDevicePath(Path),
                      Theirs.Utilities->DuplicateDevicePath(Path)))
    Fail(R, u"firmware path %d: DuplicateDevicePath differs from the firmware's", (UINT32)Index);
  if (!SamePathsFreed(Ours, Ours.Utilities->AppendDevicePath(Path, Next),
                      Theirs.Utilities->AppendDevicePath(Path, Next)))
    Fail(R, u"firmware path %d: AppendDevicePath differs from the firmware's", (UINT32)Index);
}

// ---- A path for every keyword ----

// Keyword( stands at the start of a node of Text (outside parentheses).
bool UsesKeyword(const CHAR16* Text, const CHAR16* Keyword) {
  UINTN Depth = 0;
  bool NodeStart = true;
  for (const CHAR16* At = Text; *At != 0; ++At) {
    if (NodeStart && Depth == 0) {
      UINTN I = 0;
      while (Keyword[I] != 0 && At[I] == Keyword[I])
        ++I;
      if (Keyword[I] == 0 && At[I] == u'(') return true;
    }
    NodeStart = Depth == 0 && (*At == u'/' || *At == u',');
    if (*At == u'(') ++Depth;
    if (*At == u')' && Depth != 0) --Depth;
  }
  return false;
}

void CheckEveryKeywordIsUsed(Run* R) {
  for (const TextToNodeRow* Row = TextToNodeTable; Row->Keyword != nullptr; ++Row) {
    bool Used = false;
    for (UINTN I = 0; I < KeywordPathCount && !Used; ++I)
      Used = UsesKeyword(KeywordPaths[I], Row->Keyword);
    if (!Used) Fail(R, u"keyword paths: no path uses the keyword %s", Row->Keyword);
  }
}

// Built by our from-text protocol, accepted by the located to-text protocol, and
// printed by ours back to text that reads back to the same bytes.
void CheckKeywordPath(Run* R, const Protocols& Ours, const Protocols& Theirs, UINTN Index,
                      UINTN* PrintedDifferently) {
  const CHAR16* Text = KeywordPaths[Index];
  EFI_DEVICE_PATH_PROTOCOL* Path = Ours.FromText->ConvertTextToDevicePath(Text);
  if (Path == nullptr) return Fail(R, u"keyword path %d did not parse: %s", (UINT32)Index, Text);
  CHAR16* TheirText = Theirs.ToText->ConvertDevicePathToText(Path, FALSE, FALSE);
  CHAR16* OurText = Ours.ToText->ConvertDevicePathToText(Path, FALSE, FALSE);
  if (TheirText == nullptr)
    Fail(R, u"keyword path %d: the located ConvertDevicePathToText refused %s", (UINT32)Index,
         Text);
  if (OurText == nullptr) {
    Fail(R, u"keyword path %d: our ConvertDevicePathToText refused %s", (UINT32)Index, Text);
  } else {
    if (!SamePathsFreed(Ours, Ours.FromText->ConvertTextToDevicePath(OurText),
                        Ours.Utilities->DuplicateDevicePath(Path)))
      Fail(R, u"keyword path %d: our text of %s does not read back", (UINT32)Index, Text);
    if (TheirText != nullptr && Theirs.Replaced && !TextEquals(TheirText, OurText))
      Fail(R, u"keyword path %d: the located to-text protocol's text is not ours", (UINT32)Index);
    if (TheirText != nullptr && !SameText(TheirText, OurText)) {
      ++*PrintedDifferently;
      Say(R, u"  ours:     ");
      Say(R, OurText);
      Say(R, u"\r\n  firmware: ");
      Say(R, TheirText);
      Say(R, u"\r\n");
    }
  }
  if (OurText != nullptr) PoolFree(OurText);
  if (TheirText != nullptr) PoolFree(TheirText);
  PoolFree(Path);
}

} // namespace

// Out of line, to keep the application entry's frame small.
[[gnu::noinline]] void CheckProtocolDriver(Run* R, bool Replaced) {
  Protocols Ours = {};
  if (!FindOurs(R, &Ours)) return;
  Ours.Replaced = Replaced;
  SayFormatted(R, u"protocol driver: resident, marker handle found; started %s \"replace\"\r\n",
               Replaced ? u"with" : u"without");
  // What clients get: the firmware's instances, or ours in their place.
  Protocols Theirs = {};
  CheckLocated(R, Ours, &Theirs);
  if (Theirs.ToText == nullptr || Theirs.Utilities == nullptr)
    return Fail(R, u"protocol driver: no located to-text or utilities protocol to compare with");

  PathList List = {static_cast<const EFI_DEVICE_PATH_PROTOCOL**>(
                       PoolAlloc(MaxPaths * sizeof(EFI_DEVICE_PATH_PROTOCOL*))),
                   0};
  if (List.Paths == nullptr) return Fail(R, u"protocol driver: no pool for the path list");
  CollectFirmwarePaths(R, &List);
  for (UINTN I = 0; I < List.Count; ++I)
    CheckFirmwarePath(R, Ours, Theirs, I, List.Paths[I], List.Paths[(I + 1) % List.Count]);
  SayFormatted(R,
               u"%d firmware paths printed, read back and compared with the firmware's "
               u"utilities\r\n",
               (UINT32)List.Count);
  PoolFree(List.Paths);

  CheckEveryKeywordIsUsed(R);
  UINTN PrintedDifferently = 0;
  for (UINTN I = 0; I < KeywordPathCount; ++I)
    CheckKeywordPath(R, Ours, Theirs, I, &PrintedDifferently);
  SayFormatted(R,
               u"%d keyword paths (every keyword) built by our from-text protocol; the "
               u"located to-text protocol printed %d of them differently (letter case and a "
               u"leading \"/\" aside)\r\n",
               (UINT32)KeywordPathCount, (UINT32)PrintedDifferently);
}
