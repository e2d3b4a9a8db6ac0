// SPDX-License-Identifier: MIT
// The whole-path layer: text to bytes and back over the node tables, malformed
// paths, allocation failures, and the load option decoder.
#include "base/memory.h"
#include "devpath/path.h"
#include "tests/node_cases.h"
#include "tests/test_support.h"
#include <cstring>
#include <memory>

namespace {

class PathTest : public FirmwareTest {};

struct Parsed {
  PathStatus Status;
  std::string Hex; // upper-case, end node included; empty on error
};

Parsed ParseText(const std::string& Text) {
  const std::u16string Wide = Ucs2(Text);
  ParsedPath Result = TextToDevicePath(Wide.c_str());
  Parsed Out{Result.Status, ""};
  if (Result.Path != nullptr) {
    Out.Hex = HexText(Result.Path, Result.Size);
    PoolFree(Result.Path);
  }
  return Out;
}

struct Printed {
  PathStatus Status;
  std::string Text;
  UINTN Size;
  bool HasText;
};

// Prints from an exact-size heap copy, so a read past the given bytes is caught.
Printed PrintBytes(const std::vector<UINT8>& Bytes, bool DisplayOnly = false,
                   bool AllowShortcuts = false, bool RoundTrip = false) {
  std::unique_ptr<UINT8[]> Block(new UINT8[Bytes.size() + 1]);
  if (!Bytes.empty()) std::memcpy(Block.get(), Bytes.data(), Bytes.size());
  PrintedPath Result =
      DevicePathToText(Block.get(), Bytes.size(), DisplayOnly, AllowShortcuts, RoundTrip);
  Printed Out{Result.Status, "", Result.Size, Result.Text != nullptr};
  if (Result.Text != nullptr) {
    EXPECT_EQ(Result.Text[Result.Length], 0);
    Out.Text = Utf8(std::u16string(Result.Text, Result.Length));
    PoolFree(Result.Text);
  }
  return Out;
}
Printed PrintHex(const std::string& Hex) {
  return PrintBytes(HexBytes(Hex));
}
Printed PrintHexRoundTrip(const std::string& Hex) {
  return PrintBytes(HexBytes(Hex), false, false, true);
}

// Hexadecimal of a file path node holding Name.
std::string FilePathHex(const std::string& Name) {
  std::vector<UINT8> Node = {0x04, 0x04, 0, 0};
  for (char16_t C : Ucs2(Name)) {
    Node.push_back(static_cast<UINT8>(C));
    Node.push_back(static_cast<UINT8>(C >> 8));
  }
  Node.push_back(0);
  Node.push_back(0);
  WriteU16(&Node[2], static_cast<UINT16>(Node.size()));
  return HexText(Node.data(), Node.size());
}

const std::string End = "7FFF0400";
const std::string EndOfInstance = "7F010400";

// Text, bytes, and the text printed back (empty: the same as Text).
struct PathCase {
  const char* Text;
  std::string Hex;
  const char* Printed;
};

TEST_F(PathTest, PathsConvertBothWays) {
  const PathCase Cases[] = {
      {"", End, nullptr},
      {"Msg(0x7E,0102)", "037E06000102" + End, nullptr},
      {"HardwarePath(0x20,0102)/Msg(0x7E)", "012006000102037E0400" + End, nullptr},
      // Instances, an empty one included.
      {"Msg(0x7E,01),Path(0x6,0x1,AB)/BbsPath(0x9)",
       "037E050001" + EndOfInstance + "06010500AB05090400" + End, nullptr},
      {"Msg(0x7E),,Msg(0x7D)", "037E0400" + EndOfInstance + EndOfInstance + "037D0400" + End,
       nullptr},
      {",", EndOfInstance + End, nullptr},
      {"Msg(0x7E),", "037E0400" + EndOfInstance + End, nullptr},
      // File path nodes: bare text, and File(...) as Linux boot managers print it.
      {"\\EFI\\BOOT\\BOOTX64.EFI", FilePathHex("\\EFI\\BOOT\\BOOTX64.EFI") + End, nullptr},
      {"Msg(0x7E)/File(\\EFI\\debian\\grubx64.efi)",
       "037E0400" + FilePathHex("\\EFI\\debian\\grubx64.efi") + End,
       "Msg(0x7E)/\\EFI\\debian\\grubx64.efi"},
      {"File(a/b,c)", FilePathHex("a/b,c") + End, nullptr},
      {"File(x(1).efi)", FilePathHex("x(1).efi") + End, nullptr},
      {"File()", FilePathHex("") + End, nullptr},
      {"My Files\\é.txt", FilePathHex("My Files\\é.txt") + End, nullptr},
      // Parameter text keeps its own separators and nested parentheses.
      {"Path(0x3,0x7E,(0102),x)", "037E0700000000" + End, "Msg(0x7E,000000)"},
  };
  for (const PathCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    Parsed P = ParseText(Case.Text);
    EXPECT_EQ(P.Status.Error, PathError::None);
    EXPECT_EQ(P.Hex, Case.Hex);
    Printed Back = PrintHexRoundTrip(Case.Hex);
    EXPECT_EQ(Back.Status.Error, PathError::None);
    EXPECT_EQ(Back.Text, Case.Printed != nullptr ? Case.Printed : Case.Text);
    EXPECT_EQ(Back.Size, Case.Hex.size() / 2);
    EXPECT_EQ(ParseText(Back.Text).Hex, Case.Hex) << "printed text does not read back";
  }
}

// In the round-trip form, nodes whose row cannot print them as text that reads back
// print in the generic form.
TEST_F(PathTest, GenericFormsReadBackToTheSameBytes) {
  const struct {
    std::string Hex;
    const char* Printed;
  } Cases[] = {
      {"037E06000102", "Msg(0x7E,0102)"},  // a kind without a row
      {"06010500AB", "Path(0x6,0x1,AB)"},  // a type without a name
      {"7F020400", "Path(0x7F,0x2)"},      // an end subtype without a row
      {"7F010500AB", "Path(0x7F,0x1,AB)"}, // an end of instance with data
      // File path nodes that are not one terminated name.
      {"04040700410000", "MediaPath(0x4,410000)"},     // odd length
      {"0404080041004200", "MediaPath(0x4,41004200)"}, // no terminator
      {"040400004100000042000000", "MediaPath(0x4,4100000042000000)"},
      {"04040400", "MediaPath(0x4)"},                  // no name at all
      {"0404080029000000", "MediaPath(0x4,29000000)"}, // ")" cannot be wrapped
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Hex);
    std::vector<UINT8> Node = HexBytes(Case.Hex);
    WriteU16(&Node[2], static_cast<UINT16>(Node.size()));
    const std::string Path = HexText(Node.data(), Node.size()) + End;
    Printed Back = PrintHexRoundTrip(Path);
    ASSERT_EQ(Back.Status.Error, PathError::None);
    EXPECT_EQ(Back.Text, Case.Printed);
    EXPECT_EQ(ParseText(Back.Text).Hex, Path);
  }
}

// Without flags each node prints its row's text as it stands, the text firmware shows;
// the round-trip form keeps a row's text only when it parses back to the node's own bytes.
// A node shorter than the fields its printer reads prints in the generic form in every
// form, since its text would be made of bytes that are not there.
TEST_F(PathTest, EachFormPrintsTheTextItPromises) {
  const struct {
    std::string Hex;
    const char* Plain;
    const char* RoundTrip;
    const char* Display;
    const char* Shortcuts;
  } Cases[] = {
      // A UART node with the default fields, as firmware builds its console path.
      {"030E1300" + std::string(30, '0') + End, "Uart(DEFAULT,DEFAULT,D,D)",
       "Msg(0xE,000000000000000000000000000000)", "Uart(DEFAULT,DEFAULT,D,D)",
       "Uart(DEFAULT,DEFAULT,D,D)"},
      // A hardware id that is no PNP id prints as a number that does not read back.
      {"02010C004304341205000000" + End, "Acpi(0x12340443,0x5)", "AcpiPath(0x1,4304341205000000)",
       "Acpi(0x12340443,0x5)", "Acpi(0x12340443,0x5)"},
      // An ATA node shorter than its layout.
      {"03010400" + EndOfInstance + "01010600021F" + End, "Msg(0x1),Pci(0x1F,0x2)",
       "Msg(0x1),Pci(0x1F,0x2)", "Msg(0x1),Pci(0x1F,0x2)", "Msg(0x1),Pci(0x1F,0x2)"},
      // Channel and drive out of range print as Primary and Master.
      {"0301080002070000" + End, "Ata(Primary,Master,0x0)", "Msg(0x1,02070000)", "Ata(0x0)",
       "Ata(Primary,Master,0x0)"},
      {"0301080001010500" + End, "Ata(Secondary,Slave,0x5)", "Ata(Secondary,Slave,0x5)", "Ata(0x5)",
       "Ata(Secondary,Slave,0x5)"},
      // A DNS node without its address family byte, and one without addresses: no text
      // builds the second.
      {"031F0400" + End, "Msg(0x1F)", "Msg(0x1F)", "Msg(0x1F)", "Msg(0x1F)"},
      {"031F050000" + End, "Dns()", "Msg(0x1F,00)", "Dns()", "Dns()"},
      // A file name with separators: as it stands, or wrapped so that it reads back.
      {FilePathHex("a/b,c") + End, "a/b,c", "File(a/b,c)", "File(a/b,c)", "File(a/b,c)"},
      // A name without its terminator, or followed by more bytes, prints as far as the node
      // holds it in every form but the round trip's, whose text would read back with a
      // terminator and without the bytes after it.
      {"0404100075002D0062006F006F007400" + End, "u-boot",
       "MediaPath(0x4,75002D0062006F006F007400)", "u-boot", "u-boot"},
      {"040409006100000058" + End, "a", "MediaPath(0x4,6100000058)", "a", "a"},
      {"04040700000058" + End, "", "MediaPath(0x4,000058)", "File()", "File()"},
      // Control and non-ASCII characters read back as they are.
      {"04040C006100010062000000" + End,
       "a\x01"
       "b",
       "a\x01"
       "b",
       "a\x01"
       "b",
       "a\x01"
       "b"},
      {"04040A005C002D4E0000" + End, "\\\u4E2D", "\\\u4E2D", "\\\u4E2D", "\\\u4E2D"},
      // A URI whose text would split into two nodes.
      {"0318090061292C2863" + End, "Uri(a),(c)", "Msg(0x18,61292C2863)", "Msg(0x18,61292C2863)",
       "Msg(0x18,61292C2863)"},
      // An end of instance carrying data is a node, not a separator.
      {"7F010500AB" + End, "Path(0x7F,0x1,AB)", "Path(0x7F,0x1,AB)", "Path(0x7F,0x1,AB)",
       "Path(0x7F,0x1,AB)"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Hex);
    const std::vector<UINT8> Bytes = HexBytes(Case.Hex);
    EXPECT_EQ(PrintBytes(Bytes).Text, Case.Plain);
    EXPECT_EQ(PrintBytes(Bytes, false, false, true).Text, Case.RoundTrip);
    EXPECT_EQ(ParseText(Case.RoundTrip).Hex, Case.Hex);
    EXPECT_EQ(PrintBytes(Bytes, true, false).Text, Case.Display);
    EXPECT_EQ(PrintBytes(Bytes, false, true).Text, Case.Shortcuts);
  }
}

// A node printed alone: the same text as in a path, and the errors of its length field.
TEST_F(PathTest, OneNodePrintsAsInAPath) {
  const struct {
    std::string Hex;
    const char* Text;
    PathError Error;
  } Cases[] = {
      {"01010600021F", "Pci(0x1F,0x2)", PathError::None},
      {"7F010400", ",", PathError::None},
      {"7FFF0400", "Path(0x7F,0xFF)", PathError::None},
      {"03010400", "Msg(0x1)", PathError::None},
      {"01010300", nullptr, PathError::NodeTooShort},
      {"01010700021F", nullptr, PathError::NodePastBuffer},
      {"0101", nullptr, PathError::NodePastBuffer},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Hex);
    const std::vector<UINT8> Bytes = HexBytes(Case.Hex);
    std::unique_ptr<UINT8[]> Block(new UINT8[Bytes.size()]);
    std::memcpy(Block.get(), Bytes.data(), Bytes.size());
    PrintedPath Result = DeviceNodeToText(Block.get(), Bytes.size(), FALSE, FALSE);
    EXPECT_EQ(Result.Status.Error, Case.Error);
    if (Case.Text == nullptr) {
      EXPECT_EQ(Result.Text, nullptr);
      continue;
    }
    ASSERT_NE(Result.Text, nullptr);
    EXPECT_EQ(Utf8(std::u16string(Result.Text, Result.Length)), Case.Text);
    EXPECT_EQ(Result.Size, Bytes.size());
    PoolFree(Result.Text);
  }
}

TEST_F(PathTest, MalformedBytesAreErrorsNeverReadsPastTheBuffer) {
  const struct {
    std::string Hex;
    PathError Error;
    UINTN Position;
  } Cases[] = {
      {"037E0000" + End, PathError::NodeTooShort, 0},
      {"037E0400037E0300" + End, PathError::NodeTooShort, 4},
      {"037E0500", PathError::NodePastBuffer, 0},
      {"037E0400037EFFFF01", PathError::NodePastBuffer, 4},
      {"037E04007FFF", PathError::NodePastBuffer, 4}, // a header cut short
      {"", PathError::MissingEnd, 0},
      {"037E0400" + EndOfInstance, PathError::MissingEnd, 8},
      {"037E04007FFF05007F", PathError::EndNodeWithData, 4},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Hex);
    Printed Back = PrintHex(Case.Hex);
    EXPECT_EQ(Back.Status.Error, Case.Error);
    EXPECT_EQ(Back.Status.Position, Case.Position);
    EXPECT_FALSE(Back.HasText);
  }
}

TEST_F(PathTest, PrintingStopsAtTheEndOfThePath) {
  Printed Back = PrintHex("037E0400" + End + "FFFF0000");
  EXPECT_EQ(Back.Status.Error, PathError::None);
  EXPECT_EQ(Back.Text, "Msg(0x7E)");
  EXPECT_EQ(Back.Size, 8u);
  UINTN Size = 0;
  const std::vector<UINT8> Path = HexBytes("037E0400" + End + "FFFF");
  EXPECT_EQ(MeasureDevicePath(Path.data(), Path.size(), &Size).Error, PathError::None);
  EXPECT_EQ(Size, 8u);
}

TEST_F(PathTest, BadTextIsAnErrorAtTheOffendingNode) {
  const struct {
    const char* Text;
    PathError Error;
    UINTN Position;
  } Cases[] = {
      {"Msg(1)/Nope(1)", PathError::UnknownKeyword, 7},
      {"Msg(1)/msg(1)", PathError::UnknownKeyword, 7}, // case counts
      {"Msg(1)/Ms(1)", PathError::UnknownKeyword, 7},  // no prefix matches
      {"Bile(abc)", PathError::UnknownKeyword, 0},     // the first letter is compared too
      {"(1)", PathError::UnknownKeyword, 0},
      {"Msg(1),Msg(1", PathError::UnbalancedParentheses, 7},
      {"Msg(1)/Msg(1))/Msg(2)", PathError::UnbalancedParentheses, 7},
      {"a)b", PathError::UnbalancedParentheses, 0},
      {"Msg(1)/Msg(1)x", PathError::TextAfterParameters, 7},
      {"Msg(1)//Msg(2)", PathError::EmptyNode, 7},
      {"Msg(1)/", PathError::EmptyNode, 7},
      {"/Msg(1)", PathError::EmptyNode, 0},
      {"Msg(1)/,Msg(1)", PathError::EmptyNode, 7},
      {"Msg(1)/Path(0x7F,0xFF)", PathError::EndNodeInText, 7},
      {"Msg(1),Dns()", PathError::ParserFailed, 7},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    Parsed P = ParseText(Case.Text);
    EXPECT_EQ(P.Status.Error, Case.Error);
    EXPECT_EQ(P.Status.Position, Case.Position);
    EXPECT_EQ(P.Hex, "");
  }
}

// Parsing a text the caller gives up works on the text where it stands, its length given or
// not: every node case, alone and all in one path (where each parser's text is followed by
// the rest of the path), and texts that fail, give what parsing a copy gives.
TEST_F(PathTest, OverwritingParseGivesWhatParsingACopyGives) {
  const auto Compare = [](const std::string& Text) {
    SCOPED_TRACE(Text);
    const std::u16string Wide = Ucs2(Text);
    std::unique_ptr<CHAR16[]> Own(new CHAR16[Wide.size() + 1]);
    std::memcpy(Own.get(), Wide.c_str(), (Wide.size() + 1) * sizeof(CHAR16));
    // The same again with the text's length given, as the C interface gives it.
    std::unique_ptr<CHAR16[]> Counted(new CHAR16[Wide.size() + 1]);
    std::memcpy(Counted.get(), Wide.c_str(), (Wide.size() + 1) * sizeof(CHAR16));
    const ParsedPath Copied = TextToDevicePath(Wide.c_str());
    for (const ParsedPath& InPlace : {TextToDevicePathOverwriting(Own.get()),
                                      TextToDevicePathOverwriting(Counted.get(), Wide.size())}) {
      EXPECT_EQ(InPlace.Status.Error, Copied.Status.Error);
      EXPECT_EQ(InPlace.Status.Position, Copied.Status.Position);
      EXPECT_EQ(InPlace.Path == nullptr, Copied.Path == nullptr);
      if (InPlace.Path == nullptr || Copied.Path == nullptr) continue;
      EXPECT_EQ(HexText(InPlace.Path, InPlace.Size), HexText(Copied.Path, Copied.Size));
      PoolFree(InPlace.Path);
    }
    if (Copied.Path != nullptr) PoolFree(Copied.Path);
  };
  std::string All;
  for (size_t I = 0; I < NodeCaseCount; ++I) {
    if (NodeCases[I].Text == nullptr) continue;
    Compare(NodeCases[I].Text);
    All += (All.empty() ? "" : "/") + std::string(NodeCases[I].Text);
  }
  Compare(All);
  for (const char* Bad : {"Msg(1)/Nope(1)", "Msg(1),Dns()", "Msg(1)/Path(0x7F,0xFF)", "Pci(1"})
    Compare(Bad);
  EXPECT_EQ(Firmware.LiveBlockCount(), 0u);
}

// The error quotes the node up to the unbalanced parenthesis, that one included.
TEST_F(PathTest, AnUnbalancedCloseIsQuotedWithTheNodeBeforeIt) {
  Parsed P = ParseText("Pci(0x0,0x0))/x");
  EXPECT_EQ(P.Status.Error, PathError::UnbalancedParentheses);
  EXPECT_EQ(P.Status.Position, 0u);
  EXPECT_EQ(P.Status.Extent, 13u) << "Pci(0x0,0x0))";
}

// A text past MaxStringLength characters prints whole: the limit bounds one append, not
// the path's text.
TEST_F(PathTest, APathTextOverAMillionCharactersPrintsWhole) {
  std::string Hex;
  for (int I = 0; I < 100000; ++I)
    Hex += "01010600071F";
  const Printed P = PrintHex(Hex + End);
  ASSERT_EQ(P.Status.Error, PathError::None);
  std::string Expected = "Pci(0x1F,0x7)";
  for (int I = 1; I < 100000; ++I)
    Expected += "/Pci(0x1F,0x7)";
  EXPECT_EQ(P.Text.size(), 1399999u);
  EXPECT_EQ(P.Text, Expected);
}

TEST_F(PathTest, FilePathLongerThanANodeIsRefused) {
  const UINTN MostCharacters = (0xFFFF - 4) / 2 - 1;
  Parsed Longest = ParseText(std::string(MostCharacters, 'a'));
  EXPECT_EQ(Longest.Status.Error, PathError::None);
  EXPECT_EQ(Longest.Hex.substr(0, 8), "0404FEFF");
  Parsed TooLong = ParseText("Msg(1)/File(" + std::string(MostCharacters + 1, 'a') + ")");
  EXPECT_EQ(TooLong.Status.Error, PathError::FilePathTooLong);
  EXPECT_EQ(TooLong.Status.Position, 7u);
}

std::string ThousandNodeText() {
  std::string Text;
  for (int I = 0; I < 1000; ++I) {
    if (I != 0) Text += I % 100 == 0 ? "," : "/";
    switch (I % 4) {
    case 0:
      Text += "Msg(0x7E," + HexText(&I, 2) + ")";
      break;
    case 1:
      Text += "\\dir" + std::to_string(I);
      break;
    case 2:
      Text += "Path(0x6,0x1,AB)";
      break;
    default:
      Text += "HardwarePath(0x20)";
      break;
    }
  }
  return Text;
}

TEST_F(PathTest, ThousandNodePathRoundTrips) {
  const std::string Text = ThousandNodeText();
  Parsed P = ParseText(Text);
  ASSERT_EQ(P.Status.Error, PathError::None);
  Printed Back = PrintHex(P.Hex);
  ASSERT_EQ(Back.Status.Error, PathError::None);
  EXPECT_EQ(Back.Text, Text);
  EXPECT_EQ(Back.Size, P.Hex.size() / 2);
}

// Printing grows its output by doubling: the bytes it allocates grow with the path,
// not with its square.
EFI_ALLOCATE_POOL RealAllocatePool;
UINTN BytesAllocated;
EFI_STATUS EFIAPI CountingAllocatePool(EFI_MEMORY_TYPE Type, UINTN Size, void** Buffer) {
  BytesAllocated += Size;
  return RealAllocatePool(Type, Size, Buffer);
}

TEST_F(PathTest, PrintingAllocatesInProportionToThePath) {
  auto BytesToPrint = [&](int Nodes) {
    std::string Hex;
    for (int I = 0; I < Nodes; ++I)
      Hex += "037E06000102";
    const std::vector<UINT8> Path = HexBytes(Hex + End);
    RealAllocatePool = Firmware.BootServices.AllocatePool;
    Firmware.BootServices.AllocatePool = CountingAllocatePool;
    BytesAllocated = 0;
    PrintedPath Result = DevicePathToText(Path.data(), Path.size(), FALSE, FALSE);
    Firmware.BootServices.AllocatePool = RealAllocatePool;
    EXPECT_EQ(Result.Status.Error, PathError::None);
    EXPECT_EQ(Result.Length, Nodes * 15u - 1);
    PoolFree(Result.Text);
    return BytesAllocated;
  };
  const UINTN Small = BytesToPrint(2000);
  const UINTN Large = BytesToPrint(8000);
  EXPECT_LT(Large, 6 * Small) << Small << " bytes for 2,000 nodes, " << Large << " for 8,000";
}

// Every allocation fails in turn: the result is whole, or an out-of-resources error
// with nothing allocated left behind.
TEST_F(PathTest, EachAllocationFailingGivesAnErrorOrTheWholeResult) {
  // Rows whose text reads back, and one whose text does not (the short ATA node).
  const std::string Text =
      "Msg(0x7E,0102)/\\EFI\\x.efi,File(a(b))/Path(0x6,0x1,AB)/Pci(0x1F,0x2)/Path(0x3,0x1)";
  const std::string Hex = ParseText(Text).Hex;
  ASSERT_NE(Hex, "");
  for (size_t K = 1; K < 64; ++K) {
    SCOPED_TRACE(K);
    const size_t CallsBefore = Firmware.AllocationCalls;
    Firmware.FailAllocation(K);
    Parsed P = ParseText(Text);
    Firmware.FailAllocation(0);
    if (P.Status.Error == PathError::None)
      EXPECT_EQ(P.Hex, Hex);
    else
      EXPECT_TRUE(P.Status.Error == PathError::OutOfResources ||
                  P.Status.Error == PathError::ParserFailed);
    EXPECT_EQ(Firmware.LiveBlockCount(), 0u);
    if (Firmware.AllocationCalls - CallsBefore < K) break;
  }
  const std::vector<UINT8> Path = HexBytes(Hex);
  // A node large enough to make the printer's room grow.
  std::vector<UINT8> Large = HexBytes("037E0000");
  Large.resize(3000, 0xAB);
  WriteU16(&Large[2], 3000);
  // A DNS node whose 324 characters of text outgrow the room a short node leaves.
  std::string Dns = "Pci(0x1F,0x2)/Dns(";
  for (int I = 0; I < 8; ++I)
    Dns += (I == 0 ? "" : ",") + std::string("FE80:1234:5678:9ABC:DEF0:1234:5678:9AB") +
           static_cast<char>('0' + I);
  Dns += ")";
  const std::vector<UINT8> Paths[] = {Path, HexBytes(HexText(Large.data(), Large.size()) + End),
                                      HexBytes(ParseText(Dns).Hex)};
  // Failing once, or from then on: the text is whole, or the print is an error.
  for (const std::vector<UINT8>& Bytes : Paths) {
    for (bool RoundTrip : {false, true}) {
      const std::string Whole = PrintBytes(Bytes, false, false, RoundTrip).Text;
      ASSERT_NE(Whole, "");
      for (bool FromThenOn : {false, true}) {
        for (size_t K = 1; K < 64; ++K) {
          SCOPED_TRACE(testing::Message() << "allocation " << K << (FromThenOn ? " on" : "")
                                          << (RoundTrip ? ", round trip" : ""));
          const size_t CallsBefore = Firmware.AllocationCalls;
          Firmware.FailAllocation(K, FromThenOn);
          Printed Back = PrintBytes(Bytes, false, false, RoundTrip);
          Firmware.FailAllocation(0);
          if (Back.Status.Error != PathError::None) {
            EXPECT_EQ(Back.Status.Error, PathError::OutOfResources);
            EXPECT_FALSE(Back.HasText) << "a refused block gives no text at all";
          } else
            EXPECT_EQ(Back.Text, Whole);
          EXPECT_EQ(Firmware.LiveBlockCount(), 0u);
          if (Firmware.AllocationCalls - CallsBefore < K) break;
        }
      }
    }
  }
  EXPECT_EQ(PrintBytes(Paths[2]).Text.size(), 14u + 324u);
  // The empty path's text is a block of its own, which the pool may refuse too.
  for (bool RoundTrip : {false, true}) {
    Firmware.FailAllocation(1);
    Printed Empty = PrintBytes(HexBytes(End), false, false, RoundTrip);
    Firmware.FailAllocation(0);
    EXPECT_EQ(Empty.Status.Error, PathError::OutOfResources);
    EXPECT_FALSE(Empty.HasText);
  }
}

// ---- load options ----

std::vector<UINT8> MakeLoadOption(UINT32 Attributes, const std::string& Description,
                                  const std::string& PathListHex, const std::string& DataHex) {
  std::vector<UINT8> Option(6);
  WriteU32(&Option[0], Attributes);
  const std::vector<UINT8> List = HexBytes(PathListHex);
  WriteU16(&Option[4], static_cast<UINT16>(List.size()));
  for (char16_t C : Ucs2(Description)) {
    Option.push_back(static_cast<UINT8>(C));
    Option.push_back(static_cast<UINT8>(C >> 8));
  }
  Option.insert(Option.end(), {0, 0});
  Option.insert(Option.end(), List.begin(), List.end());
  const std::vector<UINT8> Data = HexBytes(DataHex);
  Option.insert(Option.end(), Data.begin(), Data.end());
  return Option;
}

PathStatus Decode(const std::vector<UINT8>& Option, LoadOption* Decoded) {
  std::unique_ptr<UINT8[]> Block(new UINT8[Option.size() + 1]);
  if (!Option.empty()) std::memcpy(Block.get(), Option.data(), Option.size());
  return DecodeLoadOption(Block.get(), Option.size(), Decoded);
}

TEST_F(PathTest, LoadOptionFieldsAreFound) {
  const std::string First = "037E0400" + FilePathHex("\\EFI\\x.efi") + End;
  const std::string Second = "06010500AB" + End;
  const std::vector<UINT8> Option = MakeLoadOption(1, "Linux", First + Second, "010203");
  LoadOption Decoded{};
  ASSERT_EQ(Decode(Option, &Decoded).Error, PathError::None);
  EXPECT_EQ(Decoded.Attributes, 1u);
  EXPECT_EQ(Decoded.DescriptionOffset, 6u);
  EXPECT_EQ(Decoded.DescriptionLength, 5u);
  EXPECT_EQ(Decoded.FilePathListOffset, 18u);
  EXPECT_EQ(Decoded.FilePathListLength, (First.size() + Second.size()) / 2);
  EXPECT_EQ(Decoded.PathCount, 2u);
  EXPECT_EQ(Decoded.OptionalDataOffset, Option.size() - 3);
  EXPECT_EQ(Decoded.OptionalDataSize, 3u);

  const std::vector<UINT8> Empty = MakeLoadOption(0, "", "7FFF0400", "");
  ASSERT_EQ(Decode(Empty, &Decoded).Error, PathError::None);
  EXPECT_EQ(Decoded.DescriptionLength, 0u);
  EXPECT_EQ(Decoded.PathCount, 1u);
  EXPECT_EQ(Decoded.OptionalDataSize, 0u);
}

TEST_F(PathTest, TruncatedOrInconsistentLoadOptionsAreErrors) {
  const std::vector<UINT8> Good = MakeLoadOption(1, "Boot", "037E0400" + End, "");
  // Every shorter cut: the header, the description or the path list is short.
  for (size_t Size = 0; Size < Good.size(); ++Size) {
    SCOPED_TRACE(Size);
    LoadOption Decoded{};
    const std::vector<UINT8> Cut(Good.begin(), Good.begin() + Size);
    const PathError Error = Decode(Cut, &Decoded).Error;
    const PathError Expected = Size < 6    ? PathError::OptionTruncated
                               : Size < 16 ? PathError::DescriptionUnterminated
                                           : PathError::FilePathListPastEnd;
    EXPECT_EQ(Error, Expected);
  }
  const struct {
    std::vector<UINT8> Option;
    PathError Error;
    UINTN Position;
  } Cases[] = {
      {MakeLoadOption(0, "A", "", ""), PathError::FilePathListEmpty, 10},
      // The list ends inside a path, or a node of it runs past the list into the data.
      {MakeLoadOption(0, "A", "037E0400", "7FFF0400"), PathError::MissingEnd, 14},
      {MakeLoadOption(0, "A", "037E0C00" + End, "00000000"), PathError::NodePastBuffer, 10},
      {MakeLoadOption(0, "A", End + "037E0000", ""), PathError::NodeTooShort, 14},
      {MakeLoadOption(0, "A", "7FFF0500AB", ""), PathError::EndNodeWithData, 10},
  };
  for (const auto& Case : Cases) {
    LoadOption Decoded{};
    const PathStatus Status = Decode(Case.Option, &Decoded);
    EXPECT_EQ(Status.Error, Case.Error);
    EXPECT_EQ(Status.Position, Case.Position);
  }
}

} // namespace

namespace {

bool IsGenericKeyword(const std::string& Text) {
  for (const char* Keyword :
       {"Path(", "HardwarePath(", "AcpiPath(", "Msg(", "MediaPath(", "BbsPath("})
    if (Text.rfind(Keyword, 0) == 0) return true;
  return false;
}

// Every row's fixed length against the nodes its own keywords build: a kind of one size
// is exactly that long, a kind with a variable part at least as long. One byte less
// prints in the generic form; the fixed length itself prints the row's text.
TEST_F(PathTest, FixedLengthsMatchTheNodesTheParsersBuild) {
  const std::pair<UINT8, UINT8> Variable[] = {
      {0x01, 0x04}, {0x02, 0x02}, {0x02, 0x03}, {0x03, 0x0A}, {0x03, 0x10},
      {0x03, 0x13}, {0x03, 0x1F}, {0x03, 0x18}, {0x03, 0x0C}, {0x03, 0x0D},
      {0x04, 0x03}, {0x04, 0x04}, {0x05, 0x01}};
  for (UINTN Index = 0; Index < NodeToTextRowCount; ++Index) {
    const NodeToTextRow& Row = NodeToTextTable[Index];
    const UINTN Fixed = NodeFixedLengthTable[Index];
    EXPECT_GE(Fixed, NodeHeaderSize) << "row " << Index + 1 << " has no fixed length";
    SCOPED_TRACE(testing::Message() << "row " << Index + 1 << " (" << int(Row.Type) << ", "
                                    << int(Row.SubType) << "), fixed length " << Fixed);
    bool IsVariable = false;
    for (const auto& Kind : Variable)
      IsVariable = IsVariable || (Kind.first == Row.Type && Kind.second == Row.SubType);
    std::vector<UINT8> Sample;
    for (size_t I = 0; I < NodeCaseCount; ++I) {
      const NodeCase& Case = NodeCases[I];
      if (Case.Text == nullptr || Case.Hex == nullptr || IsGenericKeyword(Case.Text)) continue;
      const std::vector<UINT8> Node = HexBytes(Case.Hex);
      if (Node[0] != Row.Type || Node[1] != Row.SubType) continue;
      if (IsVariable)
        EXPECT_GE(Node.size(), Fixed) << Case.Text;
      else
        EXPECT_EQ(Node.size(), Fixed) << Case.Text;
      if (Sample.empty() || Node.size() > Sample.size()) Sample = Node;
    }
    if (Row.Type == EndDevicePathType) continue; // the header alone: nothing to cut
    if (Row.Type == MediaDevicePath && Row.SubType == 0x04) Sample = HexBytes(FilePathHex("x"));
    ASSERT_FALSE(Sample.empty()) << "no case builds this kind";
    std::vector<UINT8> Cut(Sample.begin(), Sample.begin() + Fixed);
    WriteU16(&Cut[2], static_cast<UINT16>(Fixed));
    const std::string Text = PrintBytes(HexBytes(HexText(Cut.data(), Cut.size()) + End)).Text;
    EXPECT_FALSE(IsGenericKeyword(Text)) << Text;
    if (Fixed > NodeHeaderSize) {
      Cut.pop_back();
      WriteU16(&Cut[2], static_cast<UINT16>(Fixed - 1));
      EXPECT_TRUE(
          IsGenericKeyword(PrintBytes(HexBytes(HexText(Cut.data(), Cut.size()) + End)).Text));
    }
  }
}

} // namespace
