// SPDX-License-Identifier: MIT
// The firmware test application: runs inside real UEFI firmware, publishes a
// HOB list, loads and starts the embedded driver image twice (with and without
// the payload HOB), checks what it installed, then prints every device path the
// firmware built with our printers and parses each node back with our parsers,
// and last checks the protocol driver started before it (protocol_driver_checks.cpp).
// Its last console line is "PASS" or "FAIL: " and the first failure.
#include "entry/driver_entry.h"
#include "entry/protocol_driver_entry.h"
#include "firmware_test/driver_image.h"
#include "firmware_test/test_run.h"

namespace {

// Names of the GUID HOBs placed around the payload HOB.
constexpr EFI_GUID OtherHobGuidA = {
    0x6A1EE763, 0xD47A, 0x43B4, {0xAA, 0xBE, 0xEF, 0x1D, 0xE2, 0xAB, 0x56, 0xFC}};
constexpr EFI_GUID OtherHobGuidB = {
    0x3B7AD3E1, 0x0F2C, 0x4C9E, {0x91, 0x5A, 0x2E, 0x66, 0x10, 0x7D, 0x0B, 0x44}};

constexpr UINT16 ResourceDescriptorHobType = 3;
constexpr UINTN MaxNodesPerPath = 64;
constexpr UINT8 FilePathSubType = 0x04;
// The payload HOB's data: a four-byte field the driver skips, then the payload.
constexpr UINT8 PayloadData[16] = {0x01, 0x00, 0x00, 0x00, 'p', 'a', 'y', 'l',
                                   'o',  'a',  'd',  '-',  'o', 'k', 0,   0};

void CheckImagePaths(Run* R, EFI_HANDLE Image, const CHAR16* FileLabel, const CHAR16* FullLabel);

// ---- The HOB lists and the driver runs ----

struct HobPlan {
  UINT16 Type;
  const EFI_GUID* Name;
  const UINT8* Data;
  UINT16 DataBytes; // a multiple of 8, so every HOB stays 8-byte aligned
};

// Lays the HOBs of Plan out in one pool block, end HOB last. *Marked is the
// address of the HOB at index MarkedIndex.
UINT8* BuildHobList(const HobPlan* Plan, UINTN Count, UINTN MarkedIndex, UINT8** Marked) {
  UINTN Bytes = sizeof(EFI_HOB_GENERIC_HEADER);
  for (UINTN I = 0; I < Count; ++I)
    Bytes += sizeof(EFI_HOB_GUID_TYPE) + Plan[I].DataBytes;
  UINT8* List = static_cast<UINT8*>(PoolAlloc(Bytes));
  if (List == nullptr) return nullptr;
  ZeroBytes(List, Bytes);
  UINT8* At = List;
  for (UINTN I = 0; I < Count; ++I) {
    const UINT16 Length = static_cast<UINT16>(sizeof(EFI_HOB_GUID_TYPE) + Plan[I].DataBytes);
    WriteU16(At, Plan[I].Type);
    WriteU16(At + 2, Length);
    CopyBytes(At + 8, Plan[I].Name, sizeof(EFI_GUID));
    if (Plan[I].Data != nullptr) CopyBytes(At + 24, Plan[I].Data, Plan[I].DataBytes);
    if (I == MarkedIndex) *Marked = At;
    At += Length;
  }
  WriteU16(At, EFI_HOB_TYPE_END_OF_HOB_LIST);
  WriteU16(At + 2, sizeof(EFI_HOB_GENERIC_HEADER));
  return List;
}

// Handles that carry the payload protocol; fills *Handles (the caller frees it) when asked.
UINTN CountPayloadHandles(Run* R, EFI_HANDLE** Handles) {
  UINTN Count = 0;
  EFI_HANDLE* Buffer = nullptr;
  EFI_STATUS Status =
      R->Boot->LocateHandleBuffer(ByProtocol, &PayloadProtocolGuid, nullptr, &Count, &Buffer);
  if (EfiError(Status)) return 0;
  if (Handles != nullptr)
    *Handles = Buffer;
  else
    PoolFree(Buffer);
  return Count;
}

// Loads the embedded driver from memory and starts it; false after a failure.
bool LoadAndStartDriver(Run* R, const CHAR16* Which, EFI_HANDLE* DriverHandle) {
  *DriverHandle = nullptr;
  EFI_STATUS Status =
      R->Boot->LoadImage(FALSE, R->ImageHandle, nullptr, const_cast<UINT8*>(DriverImageBytes),
                         DriverImageSize, DriverHandle);
  if (EfiError(Status)) {
    Fail(R, u"%s: LoadImage returned %r", Which, Status);
    return false;
  }
  UINTN ExitDataSize = 0;
  CHAR16* ExitData = nullptr;
  Status = R->Boot->StartImage(*DriverHandle, &ExitDataSize, &ExitData);
  if (ExitData != nullptr) PoolFree(ExitData);
  SayFormatted(R, u"%s: StartImage returned %r\r\n", Which, Status);
  if (Status != EFI_SUCCESS) {
    Fail(R, u"%s: StartImage returned %r, expected EFI_SUCCESS", Which, Status);
    return false;
  }
  return true;
}

bool Publish(Run* R, const CHAR16* Which, UINT8* HobList) {
  EFI_STATUS Status = R->Boot->InstallConfigurationTable(&EFI_HOB_LIST_GUID, HobList);
  if (EfiError(Status)) Fail(R, u"%s: InstallConfigurationTable returned %r", Which, Status);
  return !EfiError(Status);
}

// First run: the payload HOB after two other GUID HOBs. The driver must publish
// the payload HOB's address + 28, on a handle of its own.
void RunWithPayload(Run* R, UINTN HandlesBefore) {
  const CHAR16* Which = u"driver run with the payload HOB";
  static constexpr UINT8 Filler[8] = {0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7};
  const HobPlan Plan[] = {
      {EFI_HOB_TYPE_GUID_EXTENSION, &OtherHobGuidA, Filler, 8},
      {EFI_HOB_TYPE_GUID_EXTENSION, &OtherHobGuidB, nullptr, 0},
      {EFI_HOB_TYPE_GUID_EXTENSION, &PayloadHobGuid, PayloadData, sizeof(PayloadData)},
  };
  UINT8* PayloadHob = nullptr;
  UINT8* List = BuildHobList(Plan, 3, 2, &PayloadHob);
  if (List == nullptr) return Fail(R, u"%s: no pool for the HOB list", Which);
  if (!Publish(R, Which, List)) return; // the list stays: the table may still point at it
  EFI_HANDLE Driver = nullptr;
  if (!LoadAndStartDriver(R, Which, &Driver)) return;
  CheckImagePaths(R, Driver, u"of the driver file", u"of the driver image");

  void* Interface = nullptr;
  EFI_STATUS Status = R->Boot->LocateProtocol(&PayloadProtocolGuid, nullptr, &Interface);
  UINT8* Expected = PayloadHob + PayloadInterfaceOffset;
  SayFormatted(R, u"%s: HOB at %p, interface at %p (%r)\r\n", Which, Address(PayloadHob),
               Address(Interface), Status);
  if (EfiError(Status)) return Fail(R, u"%s: LocateProtocol returned %r", Which, Status);
  if (Interface != Expected)
    return Fail(R, u"%s: interface %p is not the payload HOB + 28 (%p)", Which, Address(Interface),
                Address(Expected));
  if (!BytesEqual(static_cast<UINT8*>(Interface), PayloadData + 4, sizeof(PayloadData) - 4))
    Fail(R, u"%s: the payload bytes behind the interface changed", Which);

  EFI_HANDLE* Handles = nullptr;
  UINTN Count = CountPayloadHandles(R, &Handles);
  if (Count != HandlesBefore + 1) {
    Fail(R, u"%s: %d payload protocol handles, expected %d", Which, (UINT32)Count,
         (UINT32)(HandlesBefore + 1));
  } else {
    // Take it away again, so the second run starts from no protocol at all.
    for (UINTN I = 0; I < Count; ++I)
      R->Boot->UninstallMultipleProtocolInterfaces(Handles[I], &PayloadProtocolGuid, Interface,
                                                   nullptr);
  }
  if (Handles != nullptr) PoolFree(Handles);
  if (CountPayloadHandles(R, nullptr) != HandlesBefore)
    Fail(R, u"%s: the payload protocol could not be uninstalled", Which);
}

// Second run: other GUID HOBs and a HOB of another type that carries the payload
// GUID at offset 8. The driver must install nothing and still succeed.
void RunWithoutPayload(Run* R, UINTN HandlesBefore) {
  const CHAR16* Which = u"driver run without the payload HOB";
  const HobPlan Plan[] = {
      {EFI_HOB_TYPE_GUID_EXTENSION, &OtherHobGuidA, nullptr, 8},
      {ResourceDescriptorHobType, &PayloadHobGuid, PayloadData, sizeof(PayloadData)},
      {EFI_HOB_TYPE_GUID_EXTENSION, &OtherHobGuidB, PayloadData, sizeof(PayloadData)},
  };
  UINT8* Unused = nullptr;
  UINT8* List = BuildHobList(Plan, 3, 3, &Unused);
  if (List == nullptr) return Fail(R, u"%s: no pool for the HOB list", Which);
  if (!Publish(R, Which, List)) return;
  EFI_HANDLE Driver = nullptr;
  if (!LoadAndStartDriver(R, Which, &Driver)) return;
  void* Interface = nullptr;
  EFI_STATUS Status = R->Boot->LocateProtocol(&PayloadProtocolGuid, nullptr, &Interface);
  UINTN Count = CountPayloadHandles(R, nullptr);
  SayFormatted(R, u"%s: LocateProtocol %r, %d handles\r\n", Which, Status, (UINT32)Count);
  if (!EfiError(Status) || Count != HandlesBefore)
    Fail(R, u"%s: a payload protocol was installed", Which);
}

// ---- Device paths ----

NodePrinter FindPrinter(UINT8 Type, UINT8 SubType) {
  for (const NodeToTextRow* Row = NodeToTextTable; Row->Printer != nullptr; ++Row)
    if (Row->Type == Type && Row->SubType == SubType) return Row->Printer;
  return nullptr;
}

NodeParser FindParser(const CHAR16* Keyword) {
  for (const TextToNodeRow* Row = TextToNodeTable; Row->Keyword != nullptr; ++Row)
    if (TextEquals(Keyword, Row->Keyword)) return Row->Parser;
  return nullptr;
}

const CHAR16* TypeName(UINT8 Type) {
  for (const NodeTypeNameRow* Row = NodeTypeNameTable; Row->Name != nullptr; ++Row)
    if (Row->Type == Type) return Row->Name;
  return nullptr;
}

// A node kind without a printer row, in the generic form of its type, which
// our generic keywords parse back: "HardwarePath(0x4,0102)" or "Path(0x7F,0x2,)".
CHAR16* PrintGeneric(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  CHAR16* Data = HexOf(NodeBytes(Node) + NodeHeaderSize, NodeLength(Node) - NodeHeaderSize);
  if (Data == nullptr) return nullptr;
  const UINTN Chars = TextLength(Data) + 40;
  CHAR16* Text = static_cast<CHAR16*>(PoolAlloc(Chars * sizeof(CHAR16)));
  if (Text != nullptr) {
    const CHAR16* Name = TypeName(Node->Type);
    if (Name != nullptr)
      PrintToUcs2(Text, Chars * sizeof(CHAR16), u"%s(0x%x,%s)", Name, (UINT32)Node->SubType, Data);
    else
      PrintToUcs2(Text, Chars * sizeof(CHAR16), u"Path(0x%x,0x%x,%s)", (UINT32)Node->Type,
                  (UINT32)Node->SubType, Data);
  }
  PoolFree(Data);
  return Text;
}

// The node's text with our printers, in a pool string the caller frees; null
// when the printer appended nothing. *Generic tells the generic form was used.
CHAR16* PrintNode(const EFI_DEVICE_PATH_PROTOCOL* Node, bool* Generic) {
  NodePrinter Printer = FindPrinter(Node->Type, Node->SubType);
  *Generic = Printer == nullptr;
  if (Printer == nullptr) return PrintGeneric(Node);
  TextBuffer Buffer = {};
  Printer(&Buffer, Node, FALSE, FALSE);
  if (Buffer.Text != nullptr && Buffer.Length == 0) {
    PoolFree(Buffer.Text);
    return nullptr;
  }
  return Buffer.Text;
}

bool IsEndOfPath(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  return Node->Type == EndDevicePathType && Node->SubType == EndEntireSubType;
}

const EFI_DEVICE_PATH_PROTOCOL* NextNode(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(NodeBytes(Node) + NodeLength(Node));
}

// A file path node prints its own string: compare with the node's characters.
bool FilePathTextMatches(const EFI_DEVICE_PATH_PROTOCOL* Node, const CHAR16* Text) {
  const UINT8* Data = NodeBytes(Node) + NodeHeaderSize;
  const UINTN Chars = (NodeLength(Node) - NodeHeaderSize) / 2;
  UINTN I = 0;
  for (; I < Chars; ++I) {
    const CHAR16 C = ReadU16(Data + 2 * I);
    if (C == 0) break;
    if (Text[I] != C) return false;
  }
  return Text[I] == 0;
}

// The bytes a node's text must parse back to, in a pool copy: the node itself, with a
// UART node's default codes as they read back.
UINT8* ExpectedReparse(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  UINT8* Bytes = static_cast<UINT8*>(PoolAllocCopy(NodeLength(Node), Node));
  if (Bytes != nullptr) WriteUartReadBackDefaults(Bytes);
  return Bytes;
}

// Parses Text ("Keyword(parameters)") with our table and compares the bytes.
void CheckRoundTrip(Run* R, const CHAR16* Label, UINTN Index, const EFI_DEVICE_PATH_PROTOCOL* Node,
                    const CHAR16* Text) {
  const UINTN Length = TextLength(Text);
  CHAR16* Copy = static_cast<CHAR16*>(PoolAllocCopy((Length + 1) * sizeof(CHAR16), Text));
  if (Copy == nullptr) return Fail(R, u"%s node %d: no pool", Label, (UINT32)Index);
  UINTN Open = 0;
  while (Open < Length && Copy[Open] != u'(')
    ++Open;
  if (Open == Length || Length < 2 || Copy[Length - 1] != u')') {
    Fail(R, u"%s node %d: \"%s\" is not Keyword(parameters)", Label, (UINT32)Index, Text);
    return PoolFree(Copy);
  }
  Copy[Open] = 0;
  Copy[Length - 1] = 0;
  NodeParser Parser = FindParser(Copy);
  if (Parser == nullptr) {
    Fail(R, u"%s node %d: no parser for the keyword of \"%s\"", Label, (UINT32)Index, Text);
    return PoolFree(Copy);
  }
  EFI_DEVICE_PATH_PROTOCOL* Parsed = Parser(Copy + Open + 1);
  PoolFree(Copy);
  if (Parsed == nullptr)
    return Fail(R, u"%s node %d: \"%s\" did not parse", Label, (UINT32)Index, Text);
  UINT8* Expected = ExpectedReparse(Node);
  if (Expected == nullptr) {
    PoolFree(Parsed);
    return Fail(R, u"%s node %d: no pool", Label, (UINT32)Index);
  }
  if (NodeLength(Parsed) == NodeLength(Node) &&
      BytesEqual(NodeBytes(Parsed), Expected, NodeLength(Node))) {
    ++R->NodesRoundTripped;
  } else {
    CHAR16* Want = HexOf(Expected, NodeLength(Node));
    CHAR16* Got = HexOf(NodeBytes(Parsed), NodeLength(Parsed));
    Fail(R, u"%s node %d: \"%s\" parsed to %s, expected %s", Label, (UINT32)Index, Text,
         Got != nullptr ? Got : u"?", Want != nullptr ? Want : u"?");
    if (Want != nullptr) PoolFree(Want);
    if (Got != nullptr) PoolFree(Got);
  }
  PoolFree(Expected);
  PoolFree(Parsed);
}

// One node must come back as the same bytes; the kinds without a keyword are
// compared with what their printer must write.
void VerifyNode(Run* R, const CHAR16* Label, UINTN Index, const EFI_DEVICE_PATH_PROTOCOL* Node) {
  bool Generic = false;
  CHAR16* Text = PrintNode(Node, &Generic);
  if (Text == nullptr)
    return Fail(R, u"%s node %d: the printer of (0x%x,0x%x) appended nothing", Label, (UINT32)Index,
                (UINT32)Node->Type, (UINT32)Node->SubType);
  if (Generic) ++R->GenericNodes;
  if (Node->Type == MediaDevicePath && Node->SubType == FilePathSubType) {
    ++R->FilePathNodes; // no keyword: the text is the path itself
    if (!FilePathTextMatches(Node, Text))
      Fail(R, u"%s node %d: file path printed as \"%s\"", Label, (UINT32)Index, Text);
  } else if (Node->Type == EndDevicePathType && Node->SubType == EndInstanceSubType) {
    if (!TextEquals(Text, u","))
      Fail(R, u"%s node %d: end of instance printed as \"%s\"", Label, (UINT32)Index, Text);
  } else {
    CheckRoundTrip(R, Label, Index, Node, Text);
  }
  PoolFree(Text);
}

void CheckPath(Run* R, const CHAR16* Label, const EFI_DEVICE_PATH_PROTOCOL* Path) {
  ++R->PathsSeen;
  SayFormatted(R, u"path %s: ", Label);
  // First the whole path on one line, then the failures of its nodes below it.
  UINTN Index = 0;
  const EFI_DEVICE_PATH_PROTOCOL* Node = Path;
  bool AfterInstanceEnd = true; // no separator before the first node or after ","
  for (; Index < MaxNodesPerPath && !IsEndOfPath(Node); ++Index, Node = NextNode(Node)) {
    if (NodeLength(Node) < NodeHeaderSize) break;
    bool Generic = false;
    CHAR16* Text = PrintNode(Node, &Generic);
    const bool InstanceEnd = Node->Type == EndDevicePathType;
    if (!AfterInstanceEnd && !InstanceEnd) Say(R, u"/");
    AfterInstanceEnd = InstanceEnd;
    Say(R, Text != nullptr ? Text : u"<nothing>");
    if (Text != nullptr) PoolFree(Text);
  }
  Say(R, u"\r\n");
  if (!IsEndOfPath(Node))
    return Fail(R, u"%s: node %d is malformed or the path has no end", Label, (UINT32)Index);
  Index = 0;
  for (Node = Path; !IsEndOfPath(Node); ++Index, Node = NextNode(Node))
    VerifyNode(R, Label, Index, Node);
}

void CheckImagePaths(Run* R, EFI_HANDLE Image, const CHAR16* FileLabel, const CHAR16* FullLabel) {
  EFI_LOADED_IMAGE_PROTOCOL* Loaded = nullptr;
  void* Full = nullptr;
  if (!EfiError(R->Boot->HandleProtocol(Image, &EFI_LOADED_IMAGE_PROTOCOL_GUID,
                                        reinterpret_cast<void**>(&Loaded))) &&
      Loaded->FilePath != nullptr)
    CheckPath(R, FileLabel, Loaded->FilePath);
  if (!EfiError(R->Boot->HandleProtocol(Image, &LoadedImageDevicePathGuid, &Full)) &&
      Full != nullptr)
    CheckPath(R, FullLabel, static_cast<EFI_DEVICE_PATH_PROTOCOL*>(Full));
}

void CheckEveryHandlePath(Run* R) {
  UINTN Count = 0;
  EFI_HANDLE* Handles = nullptr;
  EFI_STATUS Status =
      R->Boot->LocateHandleBuffer(ByProtocol, &DevicePathProtocolGuid, nullptr, &Count, &Handles);
  if (EfiError(Status) || Count == 0)
    return Fail(R, u"LocateHandleBuffer found no device path (%r)", Status);
  SayFormatted(R, u"%d handles carry a device path\r\n", (UINT32)Count);
  CHAR16* Label = static_cast<CHAR16*>(PoolAlloc(32 * sizeof(CHAR16)));
  for (UINTN I = 0; I < Count && Label != nullptr; ++I) {
    void* Path = nullptr;
    if (EfiError(R->Boot->HandleProtocol(Handles[I], &DevicePathProtocolGuid, &Path)) ||
        Path == nullptr) {
      Fail(R, u"handle %d: HandleProtocol found no device path", (UINT32)I);
      continue;
    }
    PrintToUcs2(Label, 32 * sizeof(CHAR16), u"of handle %d", (UINT32)I);
    CheckPath(R, Label, static_cast<EFI_DEVICE_PATH_PROTOCOL*>(Path));
  }
  if (Label != nullptr) PoolFree(Label);
  PoolFree(Handles);
}

// The runner says in the application's own load options how it started the protocol
// driver: "replaced" when with "replace". Out of line, to keep the entry's frame small.
[[gnu::noinline]] bool StartedWithReplace(EFI_HANDLE ImageHandle) {
  LoadOptionWords Words = ImageLoadOptionWords(ImageHandle);
  for (LoadOptionWord Word; NextLoadOptionWord(&Words, &Word);)
    if (LoadOptionWordIs(Word, "replaced")) return true;
  return false;
}

} // namespace

// The application's own entry: it sets up the library's firmware pointers itself
// and never calls the driver's DriverEntry.
extern "C" EFI_STATUS EFIAPI FirmwareTestMain(EFI_HANDLE ImageHandle,
                                              EFI_SYSTEM_TABLE* SystemTable) {
  SaveFirmwareTables(SystemTable);
  Run R = {};
  R.ImageHandle = ImageHandle;
  R.SystemTable = SystemTable;
  R.Boot = SystemTable->BootServices;
  R.Boot->SetWatchdogTimer(0, 0, 0, nullptr);
  Say(&R, u"\r\nfirmware test: start\r\n");

  const UINTN HandlesBefore = CountPayloadHandles(&R, nullptr);
  RunWithPayload(&R, HandlesBefore);
  RunWithoutPayload(&R, HandlesBefore);

  CheckImagePaths(&R, ImageHandle, u"of the application file", u"of the application image");
  CheckEveryHandlePath(&R);
  SayFormatted(&R, u"%d paths, %d nodes round-tripped, %d file path nodes, %d in generic form\r\n",
               (UINT32)R.PathsSeen, (UINT32)R.NodesRoundTripped, (UINT32)R.FilePathNodes,
               (UINT32)R.GenericNodes);

  CheckProtocolDriver(&R, StartedWithReplace(ImageHandle));

  if (R.Failures == 0) {
    Say(&R, u"PASS\r\n");
    return EFI_SUCCESS;
  }
  SayFormatted(&R, u"%d failures\r\n", (UINT32)R.Failures);
  Say(&R, u"FAIL: ");
  Say(&R, R.FirstFailure != nullptr ? R.FirstFailure : u"(no pool for the reason)");
  Say(&R, u"\r\n");
  if (R.FirstFailure != nullptr) PoolFree(R.FirstFailure);
  return EFI_ERROR_BIT | 21; // EFI_ABORTED
}
