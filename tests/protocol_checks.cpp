// SPDX-License-Identifier: MIT
#include "tests/protocol_checks.h"
#include "base/memory.h"
#include "devpath/path.h"
#include "devpath/protocols.h"
#include "tests/node_cases.h"
#include "tests/test_support.h"
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

namespace {

// An end-of-path node: type 0x7F, subtype 0xFF, then the length 4 as a 16-bit value, low byte
// first. Expected paths are built by joining node strings and putting this last.
const std::string End = "7FFF0400";
const std::string EndOfInstance = "7F010400";

// UCS-2 text in a heap block that ends with its terminator. A converter that reads beyond the
// terminator leaves the block, which a heap checker can notice; a string with spare capacity would
// hide it. The text lives as long as this object, so keep it in scope until the conversion
// returns.
struct ExactText {
  explicit ExactText(const std::string& Utf8Text) {
    const std::u16string Wide = Ucs2(Utf8Text);
    Chars.reset(new CHAR16[Wide.size() + 1]);
    std::copy(Wide.begin(), Wide.end(), Chars.get());
    Chars[Wide.size()] = 0;
  }
  std::unique_ptr<CHAR16[]> Chars;
};

// Bytes in an exact-size heap block, so a read past them is caught.
struct ExactBytes {
  explicit ExactBytes(const std::string& Hex) {
    const std::vector<UINT8> Bytes = HexBytes(Hex);
    // Empty input still gets one byte, so Path() has an allocated byte to point at. Other inputs
    // get no slack.
    Block.reset(new UINT8[Bytes.size() + (Bytes.empty() ? 1 : 0)]);
    std::copy(Bytes.begin(), Bytes.end(), Block.get());
  }
  EFI_DEVICE_PATH_PROTOCOL* Path() const {
    return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(Block.get());
  }
  std::unique_ptr<UINT8[]> Block;
};

// Looks the block up among the live pool blocks, whose keys are non-const pointers, hence the
// cast. A result that is not the start of a live block fails the test and gives 0, which the path
// and node helpers take as a reason to stop before reading or freeing it.
size_t BlockSize(FakeFirmware& Firmware, const void* Block) {
  auto Found = Firmware.LiveBlocks.find(const_cast<void*>(Block));
  EXPECT_NE(Found, Firmware.LiveBlocks.end()) << "the result is not a live pool block";
  return Found == Firmware.LiveBlocks.end() ? 0 : Found->second;
}

// A returned path as hexadecimal, after checking that its block holds one well-formed
// path (and nothing more, when Exact); frees it. Nothing for null.
std::optional<std::string> TakePath(FakeFirmware& Firmware, EFI_DEVICE_PATH_PROTOCOL* Path,
                                    bool Exact = true) {
  // Null is kept apart from an empty result, because for many calls null is the expected answer
  // and the caller compares with nullopt or with "(null)".
  if (Path == nullptr) return std::nullopt;
  const size_t Size = BlockSize(Firmware, Path);
  if (Size == 0) return "(not a pool block)";
  UINTN Measured = 0;
  // The walk is bounded by the pool block's size, so a path that lacks its end node is reported
  // here instead of being followed into other memory.
  EXPECT_EQ(MeasureDevicePath(Path, Size, &Measured).Error, PathError::None);
  if (Exact) EXPECT_EQ(Measured, Size) << "the block is not exactly the path";
  // The bytes are copied out before the block is freed. Only the measured part is shown, so spare
  // room after the end node does not disturb the comparison when Exact is false.
  const std::string Hex = HexText(Path, Measured);
  PoolFree(Path);
  return Hex;
}

// A returned node, whose block must be exactly its length.
std::optional<std::string> TakeNode(FakeFirmware& Firmware, EFI_DEVICE_PATH_PROTOCOL* Node) {
  if (Node == nullptr) return std::nullopt;
  const size_t Size = BlockSize(Firmware, Node);
  if (Size == 0) return "(not a pool block)";
  EXPECT_EQ(NodeLength(Node), Size) << "the block is not exactly the node";
  // Takes the smaller of the block size and the node's own length. If the check above failed
  // because the length field is too large, the dump still stays inside the block.
  const std::string Hex = HexText(Node, Size < NodeLength(Node) ? Size : NodeLength(Node));
  PoolFree(Node);
  return Hex;
}

// A returned text, terminated inside its block; frees it.
std::optional<std::string> TakeText(FakeFirmware& Firmware, CHAR16* Text) {
  if (Text == nullptr) return std::nullopt;
  const size_t Chars = BlockSize(Firmware, Text) / sizeof(CHAR16);
  size_t Length = 0;
  // The search stops at the block's last character, so a missing terminator ends with Length equal
  // to Chars and fails the next check without a read outside the block.
  while (Length < Chars && Text[Length] != 0)
    ++Length;
  EXPECT_LT(Length, Chars) << "the text is not terminated inside its block";
  const std::string Out = Utf8(std::u16string(Text, Length));
  PoolFree(Text);
  return Out;
}

// Gives a missing result a visible form, so a null and a text can be compared with one EXPECT_EQ
// and a mismatch prints readably.
std::string Show(const std::optional<std::string>& Result) {
  return Result ? *Result : "(null)";
}

// The generic form, Name(0xSubType,DATA) or Path(0xType,0xSubType,DATA).
std::string GenericForm(const std::vector<UINT8>& Node) {
  // The longest head, HardwarePath(0xFF, is 17 characters, so 40 leaves ample room. The node's
  // data is added to the string afterwards and is not limited by this buffer.
  char Head[40];
  const char* Name = nullptr;
  static const char* const Names[] = {nullptr, "HardwarePath", "AcpiPath",
                                      "Msg",   "MediaPath",    "BbsPath"};
  // Types 1 to 5 have a name, and index 0 is a filler so that the type can be the index. For
  // example 037E050001 gives Msg(0x7E,01), while type 6 in 06010500AB falls through to
  // Path(0x6,0x1,AB).
  if (Node[0] >= 1 && Node[0] <= 5) Name = Names[Node[0]];
  if (Name != nullptr)
    std::snprintf(Head, sizeof(Head), "%s(0x%X", Name, Node[1]);
  else
    std::snprintf(Head, sizeof(Head), "Path(0x%X,0x%X", Node[0], Node[1]);
  std::string Text = Head;
  // Data begins after the four header bytes. A node of its header alone gets no comma, so 05090400
  // gives BbsPath(0x9).
  if (Node.size() > 4) Text += "," + HexText(Node.data() + 4, Node.size() - 4);
  return Text + ")";
}

// A node has a text of its own when its kind has a row and it holds every field the
// row's printer reads; an end node only as the end of an instance, without data.
bool HasOwnText(const std::vector<UINT8>& Node) {
  if (Node[0] == EndDevicePathType) return Node[1] == EndInstanceSubType && Node.size() == 4;
  const NodeToTextRow* Row = FindNodeToTextRow(Node[0], Node[1]);
  // The row's position in NodeToTextTable is also the index into NodeFixedLengthTable, so both
  // tables must keep the same order. A node shorter than its fixed length is printed in the
  // generic form: the ATA node 03010400 has a row but no data, and gives Msg(0x1).
  return Row != nullptr && Node.size() >= NodeFixedLengthTable[Row - NodeToTextTable];
}

// One combination of the two printing flags, with a name for failure messages.
struct FlagSet {
  BOOLEAN DisplayOnly, AllowShortcuts;
  const char* Name;
};
// The order matters: the arrays of expected texts are indexed in parallel, as plain, display,
// shortcuts. Index 0 must stay the set without flags, because the file path cases and the keyword
// round trip rely on it.
constexpr FlagSet FlagSets[] = {
    {FALSE, FALSE, "no flags"}, {TRUE, FALSE, "DisplayOnly"}, {FALSE, TRUE, "AllowShortcuts"}};

} // namespace

bool TakeInstalledProtocols(const FakeFirmware& Firmware, ProtocolSet* Set) {
  std::vector<const InstalledInterface*> Calls;
  for (const InstalledInterface& Install : Firmware.Installs)
    if (!Install.ByFirmware) Calls.push_back(&Install);
  EXPECT_EQ(Calls.size(), 1u) << "one InstallMultipleProtocolInterfaces call";
  if (Calls.size() != 1) return false;
  const InstalledInterface& Install = *Calls[0];
  const EFI_GUID* Expected[] = {
      &EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID, &EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID,
      &EFI_DEVICE_PATH_UTILITIES_PROTOCOL_GUID, &DevicePathLibraryMarkerGuid};
  EXPECT_EQ(Install.Pairs.size(), 4u);
  if (Install.Pairs.size() != 4) return false;
  bool Good = true;
  for (size_t I = 0; I < 4; ++I) {
    const bool SameGuid = GuidEquals(*Install.Pairs[I].first, *Expected[I]);
    EXPECT_TRUE(SameGuid) << "protocol " << I << " of the installation";
    const bool Marker = I == 3;
    EXPECT_EQ(Install.Pairs[I].second == nullptr, Marker) << "interface " << I;
    Good = Good && SameGuid && (Install.Pairs[I].second == nullptr) == Marker;
  }
  EXPECT_EQ(Install.HandleValue, nullptr) << "a new handle, not an existing one";
  *Set =
      ProtocolSet{static_cast<const EFI_DEVICE_PATH_TO_TEXT_PROTOCOL*>(Install.Pairs[0].second),
                  static_cast<const EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL*>(Install.Pairs[1].second),
                  static_cast<const EFI_DEVICE_PATH_UTILITIES_PROTOCOL*>(Install.Pairs[2].second)};
  return Good;
}

// Runs the node case table in both directions. A case with Text is parsed and compared with its
// bytes; a case with Hex is printed under the flag sets. A case without Hex is a text that must be
// refused, and one without Text is only printed.
void CheckNodeCasesThroughProtocols(const ProtocolSet& Set, FakeFirmware& Firmware) {
  size_t Parsed = 0, Printed = 0;
  for (size_t I = 0; I < NodeCaseCount; ++I) {
    const NodeCase& Case = NodeCases[I];
    SCOPED_TRACE(Case.Text != nullptr ? Case.Text : Case.Hex);
    const std::vector<UINT8> Bytes =
        Case.Hex != nullptr ? HexBytes(Case.Hex) : std::vector<UINT8>{};
    // The bytes are turned back into hexadecimal so that the expected string has the same form as
    // the one TakeNode returns, however the table spells it.
    const std::string Hex = HexText(Bytes.data(), Bytes.size());
    if (Case.Text != nullptr) {
      ExactText Text(Case.Text);
      const auto Node = TakeNode(Firmware, Set.FromText->ConvertTextToDeviceNode(Text.Chars.get()));
      // An end-of-path node is never a text of the path layer: no node.
      if (Case.Hex == nullptr || Hex.rfind("7FFF", 0) == 0)
        EXPECT_EQ(Node, std::nullopt);
      else
        EXPECT_EQ(Show(Node), Hex);
      ++Parsed;
    }
    if (Case.Hex == nullptr) continue;
    // A node whose length field does not count its bytes cannot be handed over alone.
    if (Bytes.size() < 4 || ReadU16(&Bytes[2]) != Bytes.size()) continue;
    // Expected texts fall back step by step: Printed, if absent Text; Display and Shortcuts, if
    // absent, that plain text. The table thus needs an entry only where a form differs.
    const char* Plain = Case.Printed != nullptr ? Case.Printed : Case.Text;
    const char* Texts[] = {Plain, Case.Display != nullptr ? Case.Display : Plain,
                           Case.Shortcuts != nullptr ? Case.Shortcuts : Plain};
    ExactBytes Node(Hex);
    // With a flag, a file path prints as a name that stands as one node of a path, which
    // the case table does not give; the whole-path cases hold those forms.
    const bool IsFilePath = Bytes[0] == MediaDevicePath && Bytes[1] == 0x04;
    for (size_t F = 0; F < (IsFilePath ? 1 : 3); ++F) {
      // The table's text counts only for a node that can have a text of its own. For a kind
      // without a row, a node that is too short, or a case with no text given, the expectation is
      // computed as the generic form.
      const std::string Expected =
          HasOwnText(Bytes) && Texts[F] != nullptr ? Texts[F] : GenericForm(Bytes);
      EXPECT_EQ(Show(TakeText(Firmware, Set.ToText->ConvertDeviceNodeToText(
                                            Node.Path(), FlagSets[F].DisplayOnly,
                                            FlagSets[F].AllowShortcuts))),
                Expected)
          << FlagSets[F].Name;
    }
    ++Printed;
  }
  // Guards against an empty run: the loop skips cases, so a table that lost its rows or had wrong
  // lengths would otherwise pass without testing much.
  EXPECT_GT(Parsed, 250u);
  EXPECT_GT(Printed, 250u);
}

namespace {

// Hexadecimal of a file path node holding Name.
std::string FilePathHex(const std::string& Name) {
  // The length is left 0 until the name and its terminator are in place, then patched. For the
  // name "a" that is 4 + 2 + 2 = 8 bytes: 0404080061000000.
  std::vector<UINT8> Node = {0x04, 0x04, 0, 0};
  for (char16_t C : Ucs2(Name)) {
    Node.push_back(static_cast<UINT8>(C));
    Node.push_back(static_cast<UINT8>(C >> 8));
  }
  Node.insert(Node.end(), {0, 0});
  WriteU16(&Node[2], static_cast<UINT16>(Node.size()));
  return HexText(Node.data(), Node.size());
}

std::optional<std::string> ParseThrough(const ProtocolSet& Set, FakeFirmware& Firmware,
                                        const std::string& Text) {
  ExactText Exact(Text);
  // The path layer's block may have room to spare.
  return TakePath(Firmware, Set.FromText->ConvertTextToDevicePath(Exact.Chars.get()), false);
}

// Prints a path given as hexadecimal. The input block lives until the text has been taken, and the
// text is freed, so repeated calls leave no live blocks behind.
std::optional<std::string> PrintThrough(const ProtocolSet& Set, FakeFirmware& Firmware,
                                        const std::string& Hex, const FlagSet& Flags) {
  ExactBytes Path(Hex);
  return TakeText(Firmware, Set.ToText->ConvertDevicePathToText(Path.Path(), Flags.DisplayOnly,
                                                                Flags.AllowShortcuts));
}

// Has no end node, so each use adds End to make it a whole path.
const std::string SerialConsole =
    "02010C00D041030A0000000001010600001F02010C00D041010500000000030E13000000000000C20100000000"
    "00080101030A14005347C1E0BEF9D2119A0C0090273FC14D";
// A UART node: reserved, baud rate, data bits, parity, stop bits.
const std::string DefaultUart = "030E1300"
                                "00000000"
                                "0000000000000000"
                                "00"
                                "00"
                                "00";
// What the printed defaults parse to. The codes become explicit values: the baud rate bytes 00C201
// are 0x1C200, or 115200, and data bits become 8, while parity and stop bits stay 0. This is why
// that case needs a ReadBack of its own.
const std::string DefaultUartReadBack = "030E1300"
                                        "00000000"
                                        "00C2010000000000"
                                        "08"
                                        "00"
                                        "00";

} // namespace

// Each case makes up to three trips: Text is parsed to Hex, Hex is printed under the three flag
// sets, and the text printed without flags is parsed again. The last trip shows whether the
// firmware's text can be read back, and where it cannot give the same bytes ReadBack states what
// it gives.
void CheckWholePathsThroughProtocols(const ProtocolSet& Set, FakeFirmware& Firmware) {
  const struct {
    const char* Text; // parsed to Hex; null for bytes no text gives
    std::string Hex;
    const char* Printed; // without flags, the firmware's text
    const char* Display; // null: as Printed
    const char* Shortcuts;
    std::string ReadBack; // what Printed parses to; empty: Hex
  } Cases[] = {
      {"", End, "", nullptr, nullptr, ""},
      {"PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/"
       "HD(1,GPT,0E6E2E9C-7D4A-4A5D-9A1B-3C2D1E0F4A5B,0x800,0x100000)/"
       "File(\\EFI\\debian\\shimx64.efi)",
       "02010C00D041030A0000000001010600021F03120A000000FFFF000004012A0001000000000800000000000000"
       "001000000000009C2E6E0E4A7D5D4A9A1B3C2D1E0F4A5B0202" +
           FilePathHex("\\EFI\\debian\\shimx64.efi") + End,
       "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/"
       "HD(1,GPT,0E6E2E9C-7D4A-4A5D-9A1B-3C2D1E0F4A5B,0x800,0x100000)/\\EFI\\debian\\shimx64.efi",
       nullptr, nullptr, ""},
      // Vendor shortcuts only with AllowShortcuts.
      {"PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/Uart(115200,8,N,1)/VenPcAnsi()", SerialConsole + End,
       "PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/Uart(115200,8,N,1)/"
       "VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D)",
       nullptr, "PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/Uart(115200,8,N,1)/VenPcAnsi()", ""},
      // Instances, an empty one and a trailing one included; kinds without a row.
      {"Msg(0x7E,01),Path(0x6,0x1,AB)/BbsPath(0x9)",
       "037E050001" + EndOfInstance + "06010500AB05090400" + End,
       "Msg(0x7E,01),Path(0x6,0x1,AB)/BbsPath(0x9)", nullptr, nullptr, ""},
      {"Msg(0x7E),,Msg(0x7D)", "037E0400" + EndOfInstance + EndOfInstance + "037D0400" + End,
       "Msg(0x7E),,Msg(0x7D)", nullptr, nullptr, ""},
      {"Pci(0x1F,0x2),", "01010600021F" + EndOfInstance + End, "Pci(0x1F,0x2),", nullptr, nullptr,
       ""},
      // An ATA node shorter than its fields is no ATA text under any flag.
      {nullptr, "03010400" + EndOfInstance + "01010600021F" + End, "Msg(0x1),Pci(0x1F,0x2)",
       nullptr, nullptr, ""},
      // A file path name with separators: the firmware's text is the bare name; with a
      // flag it prints as File(name), so it stands as one node.
      {"File(a/b,c)", FilePathHex("a/b,c") + End, "a/b,c", "File(a/b,c)", "File(a/b,c)",
       FilePathHex("a") + FilePathHex("b") + EndOfInstance + FilePathHex("c") + End},
      // UART default codes print as DEFAULT and read back as 115200 and 8.
      {nullptr, DefaultUart + End, "Uart(DEFAULT,DEFAULT,D,D)", nullptr, nullptr,
       DefaultUartReadBack + End},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Printed);
    if (Case.Text != nullptr) EXPECT_EQ(Show(ParseThrough(Set, Firmware, Case.Text)), Case.Hex);
    const char* Expected[] = {Case.Printed, Case.Display != nullptr ? Case.Display : Case.Printed,
                              Case.Shortcuts != nullptr ? Case.Shortcuts : Case.Printed};
    for (size_t F = 0; F < 3; ++F)
      EXPECT_EQ(Show(PrintThrough(Set, Firmware, Case.Hex, FlagSets[F])), Expected[F])
          << FlagSets[F].Name;
    // Most cases return to Hex. The bare name a/b,c does not: its slash and comma are now taken as
    // separators, so it comes back as nodes a and b, an end of instance, then c.
    EXPECT_EQ(Show(ParseThrough(Set, Firmware, Case.Printed)),
              Case.ReadBack.empty() ? Case.Hex : Case.ReadBack);
  }

  // Malformed text, and text that is not exactly one node, gives no path or node.
  for (const char* Text :
       {"Pci(0x1F,0x2", "Nope(1)", "Pci(1,2)//Pci(1,2)", "Dns()", "a)b", "Path(0x7F,0xFF)"}) {
    // The same malformed text goes to both converters, since a fault in one node must refuse the
    // whole path as well as the single node.
    EXPECT_EQ(ParseThrough(Set, Firmware, Text), std::nullopt) << Text;
    ExactText Exact(Text);
    EXPECT_EQ(TakeNode(Firmware, Set.FromText->ConvertTextToDeviceNode(Exact.Chars.get())),
              std::nullopt)
        << Text;
  }
  // These are for the node converter alone, which accepts one node and nothing else. An empty
  // text, for instance, is a valid path holding just the end node, but it is no node.
  for (const char* Text : {"", "Pci(1,2)/Pci(1,2)", "Pci(1,2),", ",Pci(1,2)"}) {
    ExactText Exact(Text);
    EXPECT_EQ(TakeNode(Firmware, Set.FromText->ConvertTextToDeviceNode(Exact.Chars.get())),
              std::nullopt)
        << Text;
  }
  // One node's text: a file path, and the end of an instance (its text is ",").
  const struct {
    const char* Text;
    std::string Hex;
  } Nodes[] = {{"\\EFI\\x.efi", FilePathHex("\\EFI\\x.efi")}, {",", EndOfInstance}};
  for (const auto& Node : Nodes) {
    ExactText Exact(Node.Text);
    EXPECT_EQ(Show(TakeNode(Firmware, Set.FromText->ConvertTextToDeviceNode(Exact.Chars.get()))),
              Node.Hex);
  }

  // Null arguments give null and touch nothing.
  const size_t CallsBefore = Firmware.AllocationCalls;
  EXPECT_EQ(Set.ToText->ConvertDeviceNodeToText(nullptr, FALSE, FALSE), nullptr);
  EXPECT_EQ(Set.ToText->ConvertDevicePathToText(nullptr, TRUE, TRUE), nullptr);
  EXPECT_EQ(Set.FromText->ConvertTextToDeviceNode(nullptr), nullptr);
  EXPECT_EQ(Set.FromText->ConvertTextToDevicePath(nullptr), nullptr);
  EXPECT_EQ(Firmware.AllocationCalls, CallsBefore);
  // A node or path with a length below 4 prints nothing.
  for (const std::string& Hex :
       {std::string("01010300"), "01010000" + End, "01010600021F01010200" + End}) {
    ExactBytes Bytes(Hex);
    // In the last case a sound PCI node comes before the bad one. The result must still be null,
    // not the text of the part before the fault.
    EXPECT_EQ(TakeText(Firmware, Set.ToText->ConvertDevicePathToText(Bytes.Path(), FALSE, FALSE)),
              std::nullopt)
        << Hex;
  }
  // The block is just the four header bytes, so the node converter has to refuse it from the
  // length field, without reading data.
  ExactBytes Short("01010300");
  EXPECT_EQ(TakeText(Firmware, Set.ToText->ConvertDeviceNodeToText(Short.Path(), FALSE, FALSE)),
            std::nullopt);
}

// Parses each keyword path, prints it without flags and parses that text again. The two binary
// paths are compared, not the texts, because the printed form may be spelled differently from the
// keyword form and still mean the same path.
void CheckKeywordPathsThroughProtocols(const ProtocolSet& Set, FakeFirmware& Firmware) {
  static const CHAR16* const KeywordPaths[] = {
#include "firmware_test/keyword_paths.inc"
  };
  for (const CHAR16* Wide : KeywordPaths) {
    const std::string Text = Utf8(Wide);
    SCOPED_TRACE(Text);
    const auto Hex = ParseThrough(Set, Firmware, Text);
    // Without a path there is nothing to print, so this ends the whole function and the remaining
    // paths are not tried.
    ASSERT_TRUE(Hex.has_value());
    const auto Printed = PrintThrough(Set, Firmware, *Hex, FlagSets[0]);
    ASSERT_TRUE(Printed.has_value());
    EXPECT_EQ(Show(ParseThrough(Set, Firmware, *Printed)), *Hex) << "printed " << *Printed;
  }
}

void CheckUtilities(const ProtocolSet& Set, FakeFirmware& Firmware) {
  const EFI_DEVICE_PATH_UTILITIES_PROTOCOL& U = *Set.Utilities;
  // Pci and Msg are sound six-byte nodes. Short is four bytes long but its length field says 3,
  // less than a header.
  const std::string Pci = "01010600021F", Msg = "037E06000102", Short = "037E0300";
  const std::string PciPath = Pci + End, MsgPath = Msg + End;
  // Two instances, the second empty, then a third.
  const std::string ThreeInstances = Pci + EndOfInstance + EndOfInstance + Msg + End;
  // Walks that must stop: a node of length 3, of length 0, and one after an instance.
  const std::string Malformed[] = {Short + End, "037E0000" + End, Pci + Short + End,
                                   Pci + EndOfInstance + Short + End, "7FFF0500AB"};
  // Uses the exact form of TakePath: a path returned by the utilities must fill its pool block
  // with no spare room, unlike a parsed path.
  auto Take = [&](EFI_DEVICE_PATH_PROTOCOL* Path) { return Show(TakePath(Firmware, Path)); };
  // Held by pointer so that a missing argument can be an empty pointer, which PathOf turns into a
  // null path.
  auto Bytes = [](const std::string& Hex) { return std::make_unique<ExactBytes>(Hex); };
  const std::string Null = "(null)";

  // GetDevicePathSize and DuplicateDevicePath: the whole path, every instance, end included.
  EXPECT_EQ(U.GetDevicePathSize(nullptr), 0u);
  EXPECT_EQ(U.DuplicateDevicePath(nullptr), nullptr);
  for (const std::string& Hex : {End, PciPath, ThreeInstances}) {
    auto Path = Bytes(Hex);
    // Two hexadecimal digits make a byte. ThreeInstances is 6 + 4 + 4 + 6 + 4 = 24 bytes, so a
    // walk that stopped at the first end of instance would give too small a size.
    EXPECT_EQ(U.GetDevicePathSize(Path->Path()), Hex.size() / 2) << Hex;
    EXPECT_EQ(Take(U.DuplicateDevicePath(Path->Path())), Hex);
  }
  // The last entry is an end-of-path node whose length is 5 instead of 4, which is refused
  // although its header and its extra byte are all present.
  for (const std::string& Hex : Malformed) {
    auto Path = Bytes(Hex);
    EXPECT_EQ(U.GetDevicePathSize(Path->Path()), 0u) << Hex;
    EXPECT_EQ(Take(U.DuplicateDevicePath(Path->Path())), Null) << Hex;
    // One malformed path has an end of instance before its bad node. The answer must still be
    // false, so finding a second instance is not enough: the rest of the path has to be sound.
    EXPECT_FALSE(U.IsDevicePathMultiInstance(Path->Path())) << Hex;
  }

  // AppendDevicePath: the first path's end node gives way to the second path.
  const struct {
    const char* First; // null: a null argument
    const char* Second;
    std::string Expected;
  } Appends[] = {
      {nullptr, nullptr, End},
      {nullptr, "PciPath", PciPath},
      {"PciPath", nullptr, PciPath},
      {"End", "End", End},
      {"End", "PciPath", PciPath},
      {"PciPath", "MsgPath", Pci + Msg + End},
      {"ThreeInstances", "PciPath", Pci + EndOfInstance + EndOfInstance + Msg + Pci + End},
      {"PciPath", "Short", Null},
      {"Short", "PciPath", Null},
  };
  // Cases refer to paths by name so that a failure trace reads as, say, PciPath + Short. "Short"
  // is a path with a bad node and an end node, whereas "ShortNode" is the bad node alone, for the
  // node argument.
  const std::map<std::string, std::string> Named = {{"End", End},
                                                    {"PciPath", PciPath},
                                                    {"MsgPath", MsgPath},
                                                    {"ThreeInstances", ThreeInstances},
                                                    {"Short", Short + End},
                                                    {"Node", Msg},
                                                    {"HeaderOnlyNode", "7F010400"},
                                                    {"ShortNode", Short}};
  // A null name stands for a null argument. The lookup throws on an unknown name, so a misspelled
  // case cannot pass as null.
  auto Arg = [&](const char* Name) { return Name == nullptr ? nullptr : Bytes(Named.at(Name)); };
  auto PathOf = [](const std::unique_ptr<ExactBytes>& B) { return B ? B->Path() : nullptr; };
  for (const auto& Case : Appends) {
    SCOPED_TRACE(std::string(Case.First ? Case.First : "null") + " + " +
                 (Case.Second ? Case.Second : "null"));
    auto First = Arg(Case.First), Second = Arg(Case.Second);
    // A null argument counts as an empty path: two nulls give a lone end node, and one null gives
    // a copy of the other path. With several instances the second path joins the last one, since
    // only the final end node is replaced.
    EXPECT_EQ(Take(U.AppendDevicePath(PathOf(First), PathOf(Second))), Case.Expected);
  }

  // AppendDeviceNode: the node goes before the end node.
  const struct {
    const char* Path;
    const char* Node;
    std::string Expected;
  } Nodes[] = {
      {nullptr, nullptr, End},
      {nullptr, "Node", Msg + End},
      {"PciPath", nullptr, PciPath},
      {"PciPath", "Node", Pci + Msg + End},
      {"End", "Node", Msg + End},
      {"ThreeInstances", "Node", Pci + EndOfInstance + EndOfInstance + Msg + Msg + End},
      // A node of its header alone, here an end of instance, is appended like any other.
      {"PciPath", "HeaderOnlyNode", Pci + EndOfInstance + End},
      {"PciPath", "ShortNode", Null},
      {nullptr, "ShortNode", Null},
      {"Short", "Node", Null},
  };
  for (const auto& Case : Nodes) {
    SCOPED_TRACE(std::string(Case.Path ? Case.Path : "null") + " + node " +
                 (Case.Node ? Case.Node : "null"));
    auto Path = Arg(Case.Path), Node = Arg(Case.Node);
    // A null node gives a copy of the path, and a null path counts as empty. A bad node is refused
    // even with a null path, so nothing malformed gets into the result.
    EXPECT_EQ(Take(U.AppendDeviceNode(PathOf(Path), PathOf(Node))), Case.Expected);
  }

  // AppendDevicePathInstance: an end-of-instance node, then the instance.
  const struct {
    const char* Path;
    const char* Instance;
    std::string Expected;
  } Instances[] = {
      {nullptr, nullptr, Null},
      {"PciPath", nullptr, Null},
      {nullptr, "MsgPath", MsgPath},
      {"PciPath", "MsgPath", Pci + EndOfInstance + Msg + End},
      {"End", "MsgPath", EndOfInstance + Msg + End},
      {"ThreeInstances", "PciPath",
       Pci + EndOfInstance + EndOfInstance + Msg + EndOfInstance + Pci + End},
      {"PciPath", "Short", Null},
      {"Short", "PciPath", Null},
  };
  for (const auto& Case : Instances) {
    SCOPED_TRACE(std::string(Case.Path ? Case.Path : "null") + " + instance " +
                 (Case.Instance ? Case.Instance : "null"));
    auto Path = Arg(Case.Path), Instance = Arg(Case.Instance);
    // A null instance gives null, unlike the null arguments of the two calls above, while a null
    // path gives a copy of the instance. A path of just its end node counts as one empty instance,
    // so End and MsgPath give an end of instance, then Msg.
    EXPECT_EQ(Take(U.AppendDevicePathInstance(PathOf(Path), PathOf(Instance))), Case.Expected);
  }

  // GetNextDevicePathInstance walks the instances, each copied with an end-of-path node;
  // the size counts that end node; the cursor is null after the last.
  auto Three = Bytes(ThreeInstances);
  const UINT8* Start = Three->Block.get();
  EFI_DEVICE_PATH_PROTOCOL* Cursor = Three->Path();
  // Offsets count from the start of the 24-byte path. The first instance is 6 bytes plus a 4-byte
  // end of instance, so the next begins at 10. The empty one adds 4, giving 14. The last copy is
  // again 6 + 4 = 10 bytes, and nothing follows it.
  const struct {
    std::string Instance;
    UINTN Size;
    ptrdiff_t NextOffset; // -1: null
  } Walk[] = {{PciPath, 10, 10}, {End, 4, 14}, {MsgPath, 10, -1}};
  for (const auto& Step : Walk) {
    // Preset to a value no step expects, so a call that fails to write the size is noticed.
    UINTN Size = 99;
    EXPECT_EQ(Take(U.GetNextDevicePathInstance(&Cursor, &Size)), Step.Instance);
    EXPECT_EQ(Size, Step.Size);
    if (Step.NextOffset < 0)
      EXPECT_EQ(Cursor, nullptr);
    else
      EXPECT_EQ(reinterpret_cast<const UINT8*>(Cursor), Start + Step.NextOffset);
  }
  // The walk above has left Cursor null, and this call depends on that: a finished walk must give
  // null and write 0 as the size.
  UINTN Size = 99;
  EXPECT_EQ(U.GetNextDevicePathInstance(&Cursor, &Size), nullptr); // past the last
  EXPECT_EQ(Size, 0u);
  EXPECT_EQ(U.GetNextDevicePathInstance(nullptr, &Size), nullptr);
  auto EndOnly = Bytes(End);
  Cursor = EndOnly->Path();
  EXPECT_EQ(Take(U.GetNextDevicePathInstance(&Cursor, nullptr)), End); // the size is optional
  EXPECT_EQ(Cursor, nullptr);
  for (const std::string& Hex : Malformed) {
    auto Path = Bytes(Hex);
    Cursor = Path->Path();
    Size = 99;
    // The whole remaining path is checked before an instance is handed out: in the case with an
    // end of instance the first instance is sound, yet the call gives nothing. A failed call
    // writes 0 as the size and leaves the cursor where it was.
    EXPECT_EQ(Take(U.GetNextDevicePathInstance(&Cursor, &Size)), Null) << Hex;
    EXPECT_EQ(Cursor, Path->Path()) << Hex << ": the cursor moved";
    EXPECT_EQ(Size, 0u) << Hex;
  }

  // IsDevicePathMultiInstance: an end-of-instance node before the end of the path.
  EXPECT_FALSE(U.IsDevicePathMultiInstance(nullptr));
  // The number of end-of-instance nodes decides, not what lies between them: an end of instance
  // followed by the end of the path is two empty instances and counts as multi-instance.
  for (const auto& [Hex, Multi] :
       std::vector<std::pair<std::string, bool>>{{End, false},
                                                 {PciPath, false},
                                                 {ThreeInstances, true},
                                                 {Pci + EndOfInstance + End, true},
                                                 {EndOfInstance + End, true}}) {
    auto Path = Bytes(Hex);
    EXPECT_EQ(U.IsDevicePathMultiInstance(Path->Path()), Multi ? TRUE : FALSE) << Hex;
  }

  // CreateDeviceNode: a zero-filled node of that length, none below 4 bytes.
  const size_t CallsBefore = Firmware.AllocationCalls;
  EXPECT_EQ(U.CreateDeviceNode(1, 1, 3), nullptr);
  EXPECT_EQ(U.CreateDeviceNode(1, 1, 0), nullptr);
  EXPECT_EQ(Firmware.AllocationCalls, CallsBefore) << "a refused length allocates nothing";
  EXPECT_EQ(Show(TakeNode(Firmware, U.CreateDeviceNode(0x7F, 0xFF, 4))), End);
  // Length 10 is stored as 0A00 and leaves six bytes after the header, which must be zero.
  EXPECT_EQ(Show(TakeNode(Firmware, U.CreateDeviceNode(3, 0x18, 10))), "03180A00000000000000");
  // The largest length the 16-bit field can hold. The result has 65531 zero bytes after the
  // header, which are 131062 digits, so size arithmetic that drops high bits would show here.
  const auto Large = TakeNode(Firmware, U.CreateDeviceNode(4, 4, 0xFFFF));
  ASSERT_TRUE(Large.has_value());
  EXPECT_EQ(*Large, "0404FFFF" + std::string(2 * (0xFFFF - 4), '0'));
}

namespace {

// Runs Call with each of its allocations failing in turn, once or from then on: it
// gives the whole result or nothing, and leaks nothing. The first failure gives nothing.
template <typename CallType>
void EachAllocationFailing(FakeFirmware& Firmware, const std::string& Name, CallType Call) {
  SCOPED_TRACE(Name);
  // A run without failures gives the reference result. Call must free what it gets, as the Take
  // helpers do, or the leak check below would blame the code under test.
  const std::optional<std::string> Whole = Call();
  ASSERT_TRUE(Whole.has_value());
  for (bool FromThenOn : {false, true}) {
    // The loop finds the number of allocations by itself. If Call makes three, K = 1, 2 and 3 fail
    // in turn; at K = 4 only three calls are seen, so no failure happened and the loop ends.
    for (size_t K = 1;; ++K) {
      const size_t CallsBefore = Firmware.AllocationCalls;
      const size_t LiveBefore = Firmware.LiveBlockCount();
      Firmware.FailAllocation(K, FromThenOn);
      const std::optional<std::string> Result = Call();
      // Switched off before any check or early exit, so that a pending failure cannot strike a
      // later call.
      Firmware.FailAllocation(0);
      // A result is allowed after a failure, since code may get by without a particular block, but
      // it must then be complete. A shortened text or path counts as an error.
      if (Result.has_value())
        EXPECT_EQ(*Result, *Whole) << "allocation " << K << (FromThenOn ? " on" : "");
      if (K == 1) EXPECT_FALSE(Result.has_value()) << "the first allocation failed";
      EXPECT_EQ(Firmware.LiveBlockCount(), LiveBefore)
          << "allocation " << K << (FromThenOn ? " on" : "") << ": blocks leaked";
      if (Firmware.AllocationCalls - CallsBefore < K) break; // the k-th call never came
    }
  }
}

} // namespace

// Puts the converters and the allocating utilities through EachAllocationFailing. The sample path
// has two instances, a file path and nodes with long texts, so that failures can strike at many
// stages of the work.
void CheckAllocationFailures(const ProtocolSet& Set, FakeFirmware& Firmware) {
  const EFI_DEVICE_PATH_UTILITIES_PROTOCOL& U = *Set.Utilities;
  const std::string Text =
      "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/"
      "HD(1,GPT,0E6E2E9C-7D4A-4A5D-9A1B-3C2D1E0F4A5B,0x800,0x100000)/\\EFI\\debian\\shimx64.efi,"
      "Dns(FE80::1,::2,::3,::4,::5,::6,::7,::8)/Uri(http://boot.example/a(b)c)/Msg(0x7E,0102)";
  const auto Parsed = ParseThrough(Set, Firmware, Text);
  ASSERT_TRUE(Parsed.has_value());
  const ExactBytes Path(*Parsed);
  // A node whose text outgrows a small scratch block several times over.
  std::vector<UINT8> LargeNode(3000, 0xAB);
  // Both values are stored low byte first, so the header becomes 03 7E B8 0B: type 3, subtype
  // 0x7E, length 3000. The other 2996 bytes print as 5992 hexadecimal digits.
  WriteU16(&LargeNode[0], 0x7E03);
  WriteU16(&LargeNode[2], 3000);
  // With the end node behind it, one block serves both as a whole path and, through its first
  // node, as a single node argument.
  const ExactBytes Large(HexText(LargeNode.data(), LargeNode.size()) + End);

  EachAllocationFailing(Firmware, "ConvertTextToDevicePath",
                        [&] { return ParseThrough(Set, Firmware, Text); });
  for (const char* Node : {"Dns(FE80::1,::2,::3,::4,::5,::6,::7,::8)", "\\EFI\\x.efi",
                           "Uri(http://boot.example/a(b)c)"})
    EachAllocationFailing(Firmware, std::string("ConvertTextToDeviceNode ") + Node, [&] {
      ExactText Exact(Node);
      return TakeNode(Firmware, Set.FromText->ConvertTextToDeviceNode(Exact.Chars.get()));
    });
  for (const FlagSet& Flags : FlagSets) {
    EachAllocationFailing(Firmware, std::string("ConvertDevicePathToText, ") + Flags.Name, [&] {
      return TakeText(Firmware, Set.ToText->ConvertDevicePathToText(Path.Path(), Flags.DisplayOnly,
                                                                    Flags.AllowShortcuts));
    });
    EachAllocationFailing(
        Firmware, std::string("ConvertDevicePathToText large, ") + Flags.Name, [&] {
          return TakeText(Firmware, Set.ToText->ConvertDevicePathToText(
                                        Large.Path(), Flags.DisplayOnly, Flags.AllowShortcuts));
        });
    EachAllocationFailing(Firmware, std::string("ConvertDeviceNodeToText, ") + Flags.Name, [&] {
      return TakeText(Firmware, Set.ToText->ConvertDeviceNodeToText(Large.Path(), Flags.DisplayOnly,
                                                                    Flags.AllowShortcuts));
    });
  }
  EachAllocationFailing(Firmware, "DuplicateDevicePath",
                        [&] { return TakePath(Firmware, U.DuplicateDevicePath(Path.Path())); });
  EachAllocationFailing(Firmware, "AppendDevicePath", [&] {
    return TakePath(Firmware, U.AppendDevicePath(Path.Path(), Large.Path()));
  });
  EachAllocationFailing(Firmware, "AppendDeviceNode", [&] {
    return TakePath(Firmware, U.AppendDeviceNode(Path.Path(), Large.Path()));
  });
  EachAllocationFailing(Firmware, "AppendDevicePathInstance", [&] {
    return TakePath(Firmware, U.AppendDevicePathInstance(Path.Path(), Large.Path()));
  });
  // Size and cursor are folded into the returned string, so the comparison with the reference run
  // covers all three outputs. The return type is written out because the branches return different
  // types.
  EachAllocationFailing(Firmware, "GetNextDevicePathInstance", [&]() -> std::optional<std::string> {
    EFI_DEVICE_PATH_PROTOCOL* Cursor = Path.Path();
    UINTN Size = 0;
    const auto Instance = TakePath(Firmware, U.GetNextDevicePathInstance(&Cursor, &Size));
    if (!Instance) {
      // The caller can repeat a failed call with the same cursor, which holds only if the cursor
      // is advanced after the allocation has succeeded.
      EXPECT_EQ(Cursor, Path.Path()) << "a failed call moved the cursor";
      return std::nullopt;
    }
    // The subtraction needs a cursor that is not null. That holds because the sample path has a
    // second instance, so the first call leaves the cursor at its start.
    return *Instance + " " + std::to_string(Size) + " " +
           std::to_string(reinterpret_cast<UINT8*>(Cursor) - Path.Block.get());
  });
  EachAllocationFailing(Firmware, "CreateDeviceNode",
                        [&] { return TakeNode(Firmware, U.CreateDeviceNode(1, 2, 300)); });
}
