// SPDX-License-Identifier: MIT
// The C interface as a program outside the library sees it: only <devpath/devpath.h>,
// linked against libdevpath.so. Every test runs in a process of its own, so the threads
// test also makes the library's first call from several threads at once.
#include <devpath/devpath.h>
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const std::string& Hex) {
  std::vector<uint8_t> Out;
  for (size_t I = 0; I + 1 < Hex.size(); I += 2)
    Out.push_back(static_cast<uint8_t>(std::stoul(Hex.substr(I, 2), nullptr, 16)));
  return Out;
}

std::string Hex(const uint8_t* Data, size_t Size) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string Out;
  for (size_t I = 0; I < Size; ++I) {
    Out.push_back(Digits[Data[I] >> 4]);
    Out.push_back(Digits[Data[I] & 0xF]);
  }
  return Out;
}

struct PathCase {
  const char* Text;
  const char* Hex;
};
const PathCase Paths[] = {
    {"PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)",
     "02010C00D041030A0000000001010600021F03120A000000FFFF00007FFF0400"},
    // UTF-8 in, UCS-2 in the node: e-acute is E9 00, the two CJK characters 2D 4E and 87 65.
    {"PciRoot(0x0)/Pci(0x1F,0x2)/HD(1,GPT,0E6E2E9C-7D4A-4A5D-9A1B-3C2D1E0F4A5B,0x800,0x100000)/"
     "\\EFI\\d\xC3\xA9"
     "bian\\\xE4\xB8\xAD\xE6\x96\x87.efi",
     "02010C00D041030A0000000001010600021F04012A0001000000000800000000000000001000000000009C2E6E0E"
     "4A7D5D4A9A1B3C2D1E0F4A5B020204042A005C004500460049005C006400E9006200690061006E005C002D4E8765"
     "2E0065006600690000007FFF0400"},
    // Two instances.
    {"Pci(0x0,0x0),Pci(0x1,0x0)", "0101060000007F0104000101060000017FFF0400"},
};

// Converts, checks the bytes, prints them back and checks the text; returns false on the
// first difference (usable from any thread).
bool RoundTripsPath(const PathCase& Case) {
  uint8_t* Out = nullptr;
  size_t Size = 0;
  if (devpath_from_text(Case.Text, &Out, &Size, nullptr) != DEVPATH_OK) return false;
  const bool SameBytes = Hex(Out, Size) == Case.Hex;
  char* Text = nullptr;
  const int Printed = devpath_to_text(Out, Size, 0, &Text, nullptr);
  devpath_free(Out);
  const bool SameText = Printed == DEVPATH_OK && std::strcmp(Text, Case.Text) == 0;
  devpath_free(Text);
  return SameBytes && SameText;
}

TEST(CInterface, PathsRoundTrip) {
  for (const PathCase& Case : Paths) {
    uint8_t* Out = nullptr;
    size_t Size = 0;
    ASSERT_EQ(devpath_from_text(Case.Text, &Out, &Size, nullptr), DEVPATH_OK) << Case.Text;
    EXPECT_EQ(Hex(Out, Size), Case.Hex) << Case.Text;
    char* Text = nullptr;
    EXPECT_EQ(devpath_to_text(Out, Size, 0, &Text, nullptr), DEVPATH_OK);
    EXPECT_STREQ(Text, Case.Text);
    devpath_free(Out);
    devpath_free(Text);
  }
  // ASCII texts about the 1024 characters the interface widens in room of its own.
  for (size_t Length : {1023, 1024, 1025}) {
    const std::string Name(Length, 'a');
    uint8_t* Out = nullptr;
    size_t Size = 0;
    ASSERT_EQ(devpath_from_text(Name.c_str(), &Out, &Size, nullptr), DEVPATH_OK) << Length;
    EXPECT_EQ(Size, 4 + 2 * (Length + 1) + 4);
    char* Text = nullptr;
    ASSERT_EQ(devpath_to_text(Out, Size, 0, &Text, nullptr), DEVPATH_OK);
    EXPECT_EQ(std::string(Text), Name);
    devpath_free(Out);
    devpath_free(Text);
  }
}

// Texts are converted eight characters at a time while they are ASCII: a character beyond
// ASCII at any place, before, inside or after a run of eight, comes through whole, and so do
// the ASCII characters around it.
TEST(CInterface, OneCharacterBeyondAsciiAtEveryPlace) {
  // DEL is ASCII, and the converters of other text write it as it is.
  const std::string Ascii = "ABCDEFGHIJ\x7FLMNOPQRSTU";
  const struct {
    const char* Utf8;
    char16_t Unit;
  } Beyonds[] = {
      {"\xC3\xA9", u'\u00E9'},
      {"\xE4\xB8\xAD", u'\u4E2D'},
      {"\xC2\x80", u'\u0080'},     // the first character beyond ASCII
      {"\xE8\x80\x80", u'\u8000'}, // a unit whose low byte is ASCII
  };
  for (const auto& [Beyond, Unit] : Beyonds) {
    for (size_t At = 0; At <= Ascii.size(); ++At) {
      const std::string Text = Ascii.substr(0, At) + Beyond + Ascii.substr(At);
      SCOPED_TRACE(Text);
      uint8_t* Out = nullptr;
      size_t Size = 0;
      ASSERT_EQ(devpath_from_text(Text.c_str(), &Out, &Size, nullptr), DEVPATH_OK);
      // A file path node: header, the UCS-2 name and its terminator, then the end node.
      ASSERT_EQ(Size, 4 + 2 * (Ascii.size() + 2) + 4);
      EXPECT_EQ(Out[4 + 2 * At] | Out[5 + 2 * At] << 8, Unit);
      char* Printed = nullptr;
      ASSERT_EQ(devpath_to_text(Out, Size, 0, &Printed, nullptr), DEVPATH_OK);
      EXPECT_EQ(std::string(Printed), Text);
      devpath_free(Printed);
      devpath_free(Out);
    }
  }
}

struct FlagCase {
  bool WholePath; // else one node
  const char* Hex;
  unsigned Flags;
  const char* Text;
};
constexpr char Uart0[] = "030E130000000000000000000000000000000000";
TEST(CInterface, FlagsChooseTheForm) {
  const std::string UartNode = std::string(Uart0).substr(0, 38);
  const std::string UartPath = UartNode + "7FFF0400";
  const std::string FileInPath = "04040C0061002F00620000007FFF0400";
  const FlagCase Cases[] = {
      {false, "030A14005347C1E0BEF9D2119A0C0090273FC14D", 0,
       "VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D)"},
      {false, "030A14005347C1E0BEF9D2119A0C0090273FC14D", DEVPATH_SHORTCUTS, "VenPcAnsi()"},
      {false, "040218000100000002000000000000000300000000000000", 0, "CDROM(0x1,0x2,0x3)"},
      {false, "040218000100000002000000000000000300000000000000", DEVPATH_DISPLAY_ONLY,
       "CDROM(0x1)"},
      // A UART node of code 0 prints DEFAULT, which reads back as 115200 and 8.
      {false, UartNode.c_str(), 0, "Uart(DEFAULT,DEFAULT,D,D)"},
      {false, UartNode.c_str(), DEVPATH_ROUND_TRIP, "Msg(0xE,000000000000000000000000000000)"},
      {true, UartPath.c_str(), DEVPATH_ROUND_TRIP, "Msg(0xE,000000000000000000000000000000)"},
      // A file name holding "/" reads back as one node only when wrapped.
      {true, FileInPath.c_str(), 0, "a/b"},
      {true, FileInPath.c_str(), DEVPATH_ROUND_TRIP, "File(a/b)"},
  };
  for (const FlagCase& Case : Cases) {
    const std::vector<uint8_t> In = Bytes(Case.Hex);
    char* Text = nullptr;
    const int Code = Case.WholePath
                         ? devpath_to_text(In.data(), In.size(), Case.Flags, &Text, nullptr)
                         : devpath_node_to_text(In.data(), In.size(), Case.Flags, &Text, nullptr);
    ASSERT_EQ(Code, DEVPATH_OK) << Case.Hex;
    EXPECT_STREQ(Text, Case.Text) << Case.Hex << " flags " << Case.Flags;
    devpath_free(Text);
  }
}

TEST(CInterface, OneNodeEachWay) {
  uint8_t* Out = nullptr;
  size_t Size = 0;
  ASSERT_EQ(devpath_node_from_text("Pci(0x1F,0x2)", &Out, &Size, nullptr), DEVPATH_OK);
  EXPECT_EQ(Hex(Out, Size), "01010600021F");
  char* Text = nullptr;
  EXPECT_EQ(devpath_node_to_text(Out, Size, 0, &Text, nullptr), DEVPATH_OK);
  EXPECT_STREQ(Text, "Pci(0x1F,0x2)");
  devpath_free(Out);
  devpath_free(Text);

  // "," alone is the end-of-instance node, and prints back as ",".
  ASSERT_EQ(devpath_node_from_text(",", &Out, &Size, nullptr), DEVPATH_OK);
  EXPECT_EQ(Hex(Out, Size), "7F010400");
  EXPECT_EQ(devpath_node_to_text(Out, Size, 0, &Text, nullptr), DEVPATH_OK);
  EXPECT_STREQ(Text, ",");
  devpath_free(Out);
  devpath_free(Text);

  // A text without parentheses is a file path node, as in a whole path.
  ASSERT_EQ(devpath_node_from_text("\\x.efi", &Out, &Size, nullptr), DEVPATH_OK);
  EXPECT_EQ(Hex(Out, Size), "040412005C0078002E006500660069000000");
  devpath_free(Out);
}

// The outputs stay as they were on failure; the error says what and where.
struct ErrorCase {
  int (*Call)(const std::string& Input, devpath_error* Error, bool* Untouched);
  const char* Input;
  int Code;
  size_t Position;
};

int FromText(const std::string& Input, devpath_error* Error, bool* Untouched) {
  uint8_t Sentinel = 0;
  uint8_t* Out = &Sentinel;
  size_t Size = 77;
  const int Code = devpath_from_text(Input.c_str(), &Out, &Size, Error);
  *Untouched = Out == &Sentinel && Size == 77;
  if (Code == DEVPATH_OK) devpath_free(Out);
  return Code;
}
int NodeFromText(const std::string& Input, devpath_error* Error, bool* Untouched) {
  uint8_t Sentinel = 0;
  uint8_t* Out = &Sentinel;
  size_t Size = 77;
  const int Code = devpath_node_from_text(Input.c_str(), &Out, &Size, Error);
  *Untouched = Out == &Sentinel && Size == 77;
  if (Code == DEVPATH_OK) devpath_free(Out);
  return Code;
}
int ToText(const std::string& Input, devpath_error* Error, bool* Untouched) {
  const std::vector<uint8_t> In = Bytes(Input);
  char Sentinel = 0;
  char* Out = &Sentinel;
  const int Code = devpath_to_text(In.data(), In.size(), 0, &Out, Error);
  *Untouched = Out == &Sentinel;
  if (Code == DEVPATH_OK) devpath_free(Out);
  return Code;
}
int NodeToText(const std::string& Input, devpath_error* Error, bool* Untouched) {
  const std::vector<uint8_t> In = Bytes(Input);
  char Sentinel = 0;
  char* Out = &Sentinel;
  const int Code = devpath_node_to_text(In.data(), In.size(), 0, &Out, Error);
  *Untouched = Out == &Sentinel;
  if (Code == DEVPATH_OK) devpath_free(Out);
  return Code;
}
int LoadOption(const std::string& Input, devpath_error* Error, bool* Untouched) {
  const std::vector<uint8_t> In = Bytes(Input);
  devpath_load_option Out;
  std::memset(&Out, 0xA5, sizeof(Out));
  devpath_load_option Before = Out;
  const int Code = devpath_decode_load_option(In.data(), In.size(), &Out, Error);
  *Untouched = std::memcmp(&Out, &Before, sizeof(Out)) == 0;
  if (Code == DEVPATH_OK) devpath_free_load_option(&Out);
  return Code;
}

// The message each code gives: a code without its own words would say "unknown error".
const char* MessageOf(int Code) {
  struct CodeMessage {
    int Code;
    const char* Message;
  };
  static constexpr CodeMessage Messages[] = {
      {DEVPATH_E_INVALID_ARGUMENT, "a required pointer is null"},
      {DEVPATH_E_BAD_UTF8, "malformed UTF-8"},
      {DEVPATH_E_UNSUPPORTED_CHARACTER, "character beyond U+FFFF"},
      {DEVPATH_E_UNKNOWN_KEYWORD, "unknown keyword"},
      {DEVPATH_E_UNBALANCED_PARENTHESES, "unbalanced parentheses"},
      {DEVPATH_E_TEXT_AFTER_PARAMETERS, "node does not end at its closing parenthesis"},
      {DEVPATH_E_EMPTY_NODE, "empty node"},
      {DEVPATH_E_END_NODE_IN_TEXT, "end-of-path node inside the text"},
      {DEVPATH_E_NOT_ONE_NODE, "more than one node"},
      {DEVPATH_E_NODE_TOO_SHORT, "node length below 4"},
      {DEVPATH_E_NODE_PAST_END, "node runs past the end of the bytes"},
      {DEVPATH_E_MISSING_END, "no end-of-path node"},
      {DEVPATH_E_END_NODE_WITH_DATA, "end-of-path node with data"},
      {DEVPATH_E_BYTES_AFTER_END, "bytes after the end-of-path node"},
      {DEVPATH_E_NODE_LENGTH_MISMATCH, "node length field does not count the bytes given"},
      {DEVPATH_E_OPTION_TRUNCATED, "load option shorter than its 6-byte header"},
      {DEVPATH_E_DESCRIPTION_UNTERMINATED, "description without its zero terminator"},
      {DEVPATH_E_FILE_PATH_LIST_PAST_END, "file path list runs past the end of the option"},
      {DEVPATH_E_FILE_PATH_LIST_EMPTY, "empty file path list"},
      {DEVPATH_E_END_NODE_ALONE, "an end-of-path node alone has no text"},
      {DEVPATH_E_FILE_PATH_LIST_TOO_LONG, "file path list longer than 65535 bytes"},
      {DEVPATH_E_NO_MEMORY, "out of memory"},
      {DEVPATH_E_PARAMETER_MISMATCH, "parameter does not fit its field"},
      {DEVPATH_E_KEYWORD_AS_FILE_PATH, "keyword without parentheses, read as a file path node"},
      {DEVPATH_E_FILE_PATH_SPLIT, "file path nodes after a media node, split at \"/\""},
  };
  for (const CodeMessage& Entry : Messages)
    if (Entry.Code == Code) return Entry.Message;
  return "(no message known to the test)";
}

TEST(CInterface, BadInputSaysWhatAndWhere) {
  const ErrorCase Cases[] = {
      // Text positions count characters: e-acute and u-umlaut are two bytes each.
      {FromText, "PciRoot(0x0)/Nope(1)", DEVPATH_E_UNKNOWN_KEYWORD, 13},
      {FromText, "\\\xC3\xA9\\\xC3\xBC/Nope(1)", DEVPATH_E_UNKNOWN_KEYWORD, 5},
      {FromText, "Pci(0x0,0x0", DEVPATH_E_UNBALANCED_PARENTHESES, 0},
      {FromText, "Pci(0x0,0x0)x", DEVPATH_E_TEXT_AFTER_PARAMETERS, 0},
      {FromText, "Pci(0,0)//Pci(0,0)", DEVPATH_E_EMPTY_NODE, 9},
      {FromText, "\\\xC3\xA9/\xF0\x9F\x98\x80", DEVPATH_E_UNSUPPORTED_CHARACTER, 3},
      {FromText, "ab\xC3", DEVPATH_E_BAD_UTF8, 2},
      {FromText, "\xC3\xA9\xC0\x80", DEVPATH_E_BAD_UTF8, 1}, // an overlong zero
      {FromText, "a\x80", DEVPATH_E_BAD_UTF8, 1},
      // Characters, not bytes: the tool and the Python module give the same 4.
      {FromText, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xFF", DEVPATH_E_BAD_UTF8, 4},
      {FromText, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xED\xA0\x80", DEVPATH_E_BAD_UTF8, 4},
      {NodeFromText, "Pci(0x0,0x1)/Pci(0x1,0x0)", DEVPATH_E_NOT_ONE_NODE, 12},
      {NodeFromText, "Pci(0x0,0x1),", DEVPATH_E_NOT_ONE_NODE, 12},
      {NodeFromText, "", DEVPATH_E_EMPTY_NODE, 0},
      {NodeFromText, "Nope(1)", DEVPATH_E_UNKNOWN_KEYWORD, 0},
      {NodeFromText,
       "a\xFF"
       "b",
       DEVPATH_E_BAD_UTF8, 1},
      {NodeFromText, ",Pci(0x0,0x0)", DEVPATH_E_NOT_ONE_NODE, 0},
      {NodeFromText, ",,", DEVPATH_E_NOT_ONE_NODE, 0},
      // The end-of-path node has no text of its own, either way.
      {NodeFromText, "Path(0x7F,0xFF)", DEVPATH_E_END_NODE_IN_TEXT, 0},
      {NodeToText, "7FFF0400", DEVPATH_E_END_NODE_ALONE, 0},
      // Binary positions count bytes.
      {ToText, "037E0000", DEVPATH_E_NODE_TOO_SHORT, 0},
      {ToText, "01010600021F7FFF04", DEVPATH_E_NODE_PAST_END, 6},
      {ToText, "01010600021F", DEVPATH_E_MISSING_END, 6},
      {ToText, "", DEVPATH_E_MISSING_END, 0},
      {ToText, "037E04007FFF05007F", DEVPATH_E_END_NODE_WITH_DATA, 4},
      {ToText, "7FFF040000", DEVPATH_E_BYTES_AFTER_END, 4},
      {NodeToText, "0101060002", DEVPATH_E_NODE_LENGTH_MISMATCH, 0},
      {NodeToText, "01010600021F00", DEVPATH_E_NODE_LENGTH_MISMATCH, 0},
      {NodeToText, "01010300", DEVPATH_E_NODE_TOO_SHORT, 0},
      {NodeToText, "01010600", DEVPATH_E_NODE_LENGTH_MISMATCH, 0}, // 4 bytes, length field 6
      {LoadOption, "0100000004", DEVPATH_E_OPTION_TRUNCATED, 0},
      {LoadOption, "01000000040041004200", DEVPATH_E_DESCRIPTION_UNTERMINATED, 6},
      {LoadOption, "010000000800410000007FFF0400", DEVPATH_E_FILE_PATH_LIST_PAST_END, 10},
      {LoadOption, "01000000000041000000", DEVPATH_E_FILE_PATH_LIST_EMPTY, 10},
      // The list's second path starts with a node of length 2, at byte 10 + 4 of the option.
      {LoadOption,
       "01000000080041000000"
       "7FFF0400"
       "01010200",
       DEVPATH_E_NODE_TOO_SHORT, 14},
  };
  for (const ErrorCase& Case : Cases) {
    devpath_error Error = {-1, 999, nullptr, {}};
    bool Untouched = false;
    EXPECT_EQ(Case.Call(Case.Input, &Error, &Untouched), Case.Code) << Case.Input;
    EXPECT_EQ(Error.code, Case.Code) << Case.Input;
    EXPECT_EQ(Error.position, Case.Position) << Case.Input;
    ASSERT_NE(Error.message, nullptr) << Case.Input;
    EXPECT_STREQ(Error.message, MessageOf(Case.Code)) << Case.Input;
    EXPECT_TRUE(Untouched) << Case.Input;
    // The error pointer may be null.
    EXPECT_EQ(Case.Call(Case.Input, nullptr, &Untouched), Case.Code) << Case.Input;
  }
}

// Under DEVPATH_STRICT a parameter that does not fit its field is an error at the
// parameter; without it the text reads as devpath_from_text reads it.
TEST(CInterface, StrictReadingRefusesParametersThatDoNotFit) {
  using FlagsReader = int (*)(const char*, unsigned, uint8_t**, size_t*, devpath_error*);
  using Reader = int (*)(const char*, uint8_t**, size_t*, devpath_error*);
  const struct {
    FlagsReader WithFlags;
    Reader Plain;
    const char* Text;
    size_t Position; // of the mismatch; SIZE_MAX when the text fits its fields
    int Code = DEVPATH_E_PARAMETER_MISMATCH;
  } Cases[] = {
      {devpath_from_text_flags, devpath_from_text, "Pci(1F,2)", 4},
      {devpath_from_text_flags, devpath_from_text, "PciRoot(0x0)/Pci(0x1FF,0x0)", 17},
      {devpath_from_text_flags, devpath_from_text, "IPv4(192.168.1.300)", 5},
      {devpath_from_text_flags, devpath_from_text, "VenHw(1234-5678,00)", 6},
      {devpath_from_text_flags, devpath_from_text, "Pci(0x1)", 7},
      {devpath_from_text_flags, devpath_from_text, "\\\xC3\xA9/Pci(0x1,1F)", 11}, // characters
      {devpath_from_text_flags, devpath_from_text, "Uart(115200,8,X,1)", 14},
      {devpath_from_text_flags, devpath_from_text, "NVMe(0x1,00-25)", 9},
      {devpath_node_from_text_flags, devpath_node_from_text, "Ata(Primery,Master,0)", 4},
      {devpath_node_from_text_flags, devpath_node_from_text, "Pci(1,2,3)", 8},
      {devpath_node_from_text_flags, devpath_node_from_text, "Acpi(0x000222F0,0x0)", 5},
      // Nodes that the text makes other than it seems to say.
      {devpath_from_text_flags, devpath_from_text, "PciRoot/Pci(0x1,0x0)", 0,
       DEVPATH_E_KEYWORD_AS_FILE_PATH},
      {devpath_node_from_text_flags, devpath_node_from_text, "Sata", 0,
       DEVPATH_E_KEYWORD_AS_FILE_PATH},
      {devpath_from_text_flags, devpath_from_text, "CDROM(0x0,0x0,0x0)/EFI/x.efi", 19,
       DEVPATH_E_FILE_PATH_SPLIT},
      {devpath_from_text_flags, devpath_from_text, "CDROM(0x0,0x0,0x0)/EFI/Sata", 19,
       DEVPATH_E_FILE_PATH_SPLIT}, // the first in the text, the run before the keyword
      {devpath_from_text_flags, devpath_from_text, "PciRoot(0x0)/Pci(0x1F,0x2)", SIZE_MAX},
      {devpath_from_text_flags, devpath_from_text, "CDROM(0x0,0x0,0x0)/\\EFI\\x.efi", SIZE_MAX},
      {devpath_node_from_text_flags, devpath_node_from_text, "Ata(Primary,Master,0x0)", SIZE_MAX},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    uint8_t* Plain = nullptr;
    size_t PlainSize = 0;
    ASSERT_EQ(Case.Plain(Case.Text, &Plain, &PlainSize, nullptr), DEVPATH_OK);
    uint8_t* Lenient = nullptr;
    size_t LenientSize = 0;
    ASSERT_EQ(Case.WithFlags(Case.Text, 0, &Lenient, &LenientSize, nullptr), DEVPATH_OK);
    EXPECT_EQ(Hex(Lenient, LenientSize), Hex(Plain, PlainSize));
    uint8_t* Strict = nullptr;
    size_t StrictSize = 7;
    devpath_error Error = {};
    const int Code = Case.WithFlags(Case.Text, DEVPATH_STRICT, &Strict, &StrictSize, &Error);
    if (Case.Position == SIZE_MAX) {
      ASSERT_EQ(Code, DEVPATH_OK);
      EXPECT_EQ(Hex(Strict, StrictSize), Hex(Plain, PlainSize));
    } else {
      EXPECT_EQ(Code, Case.Code);
      EXPECT_EQ(Error.code, Case.Code);
      EXPECT_EQ(Error.position, Case.Position);
      EXPECT_STREQ(Error.message, MessageOf(Case.Code));
      EXPECT_EQ(Strict, nullptr);
      EXPECT_EQ(StrictSize, 7u);
    }
    devpath_free(Plain);
    devpath_free(Lenient);
    devpath_free(Strict);
  }
  // A text that does not parse keeps its own error; only reading flags are taken.
  uint8_t* Out = nullptr;
  size_t Size = 0;
  devpath_error Error = {};
  EXPECT_EQ(devpath_from_text_flags("Pci(1F,2)/Nope(1)", DEVPATH_STRICT, &Out, &Size, &Error),
            DEVPATH_E_UNKNOWN_KEYWORD);
  EXPECT_EQ(Error.position, 10u);
  EXPECT_EQ(devpath_node_from_text_flags("Pci(0x0,0x0)", DEVPATH_DISPLAY_ONLY, &Out, &Size, &Error),
            DEVPATH_E_UNKNOWN_FLAGS);
  EXPECT_EQ(devpath_from_text_flags(nullptr, DEVPATH_STRICT, &Out, &Size, &Error),
            DEVPATH_E_INVALID_ARGUMENT);
  EXPECT_EQ(devpath_node_from_text_flags("a\xFF", DEVPATH_STRICT, &Out, &Size, &Error),
            DEVPATH_E_BAD_UTF8);
  EXPECT_EQ(Out, nullptr);
}

TEST(CInterface, BadCalls) {
  uint8_t* Out = nullptr;
  size_t Size = 0;
  char* Text = nullptr;
  devpath_error Error = {};
  const uint8_t End[] = {0x7F, 0xFF, 0x04, 0x00};
  EXPECT_EQ(devpath_from_text(nullptr, &Out, &Size, &Error), DEVPATH_E_INVALID_ARGUMENT);
  EXPECT_STREQ(Error.message, "a required pointer is null");
  EXPECT_EQ(devpath_node_from_text("Pci(0,0)", nullptr, &Size, &Error), DEVPATH_E_INVALID_ARGUMENT);
  EXPECT_EQ(devpath_to_text(nullptr, 4, 0, &Text, &Error), DEVPATH_E_INVALID_ARGUMENT);
  EXPECT_EQ(devpath_to_text(End, sizeof(End), 0, nullptr, &Error), DEVPATH_E_INVALID_ARGUMENT);
  EXPECT_EQ(devpath_to_text(End, sizeof(End), 8, &Text, &Error), DEVPATH_E_UNKNOWN_FLAGS);
  EXPECT_EQ(devpath_node_to_text(End, sizeof(End), ~0u, &Text, &Error), DEVPATH_E_UNKNOWN_FLAGS);
  EXPECT_EQ(devpath_decode_load_option(End, sizeof(End), nullptr, &Error),
            DEVPATH_E_INVALID_ARGUMENT);
  // No option at all is an option shorter than its header.
  devpath_load_option Option = {};
  EXPECT_EQ(devpath_decode_load_option(nullptr, 0, &Option, &Error), DEVPATH_E_OPTION_TRUNCATED);
  EXPECT_EQ(Error.position, 0u);
  EXPECT_EQ(Out, nullptr);
  EXPECT_EQ(Text, nullptr);
  devpath_free(nullptr);
  devpath_free_load_option(nullptr);
}

// UCS-2 of Text, little-endian, with its terminator.
std::string Ucs2Hex(const std::u16string& Text) {
  std::string Out;
  for (char16_t C : Text + u'\0') {
    const uint8_t Pair[] = {static_cast<uint8_t>(C & 0xFF), static_cast<uint8_t>(C >> 8)};
    Out += Hex(Pair, 2);
  }
  return Out;
}

TEST(CInterface, LoadOptionDecodes) {
  // Attributes 1, the description "Débian", two paths (one ending in a file name), data.
  const std::string First = std::string(Paths[1].Hex);
  const std::string Second = "01010600021F7FFF0400";
  const size_t ListLength = (First.size() + Second.size()) / 2;
  const uint8_t LengthBytes[] = {static_cast<uint8_t>(ListLength & 0xFF),
                                 static_cast<uint8_t>(ListLength >> 8)};
  const std::vector<uint8_t> Option =
      Bytes("01000000" + Hex(LengthBytes, 2) + Ucs2Hex(u"Débian") + First + Second + "A1B2C3");
  devpath_load_option Decoded = {};
  ASSERT_EQ(devpath_decode_load_option(Option.data(), Option.size(), &Decoded, nullptr),
            DEVPATH_OK);
  EXPECT_EQ(Decoded.attributes, 1u);
  EXPECT_STREQ(Decoded.description, "D\xC3\xA9"
                                    "bian");
  ASSERT_EQ(Decoded.path_count, 2u);
  EXPECT_STREQ(Decoded.paths[0], Paths[1].Text);
  EXPECT_STREQ(Decoded.paths[1], "Pci(0x1F,0x2)");
  ASSERT_EQ(Decoded.optional_data_size, 3u);
  EXPECT_EQ(Hex(Decoded.optional_data, 3), "A1B2C3");
  devpath_free_load_option(&Decoded);
  EXPECT_EQ(Decoded.paths, nullptr);
  EXPECT_EQ(Decoded.path_count, 0u);

  // The decoder prints without flags: an IPv4 node in its full form, a vendor node with a
  // shortcut keyword as VenMsg.
  const std::string Network = "030C1B0000000000C0A800010000000000000000000000000000007FFF0400";
  const std::string Vendor = "030A14005347C1E0BEF9D2119A0C0090273FC14D7FFF0400";
  const std::vector<uint8_t> Plain = Bytes("01000000"
                                           "3700"
                                           "0000" +
                                           Network + Vendor);
  ASSERT_EQ(devpath_decode_load_option(Plain.data(), Plain.size(), &Decoded, nullptr), DEVPATH_OK);
  ASSERT_EQ(Decoded.path_count, 2u);
  EXPECT_STREQ(Decoded.paths[0], "IPv4(192.168.0.1,0x0,DHCP,0.0.0.0,0.0.0.0,0.0.0.0)");
  EXPECT_STREQ(Decoded.paths[1], "VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D)");
  devpath_free_load_option(&Decoded);

  // No optional data: no block for it.
  const std::vector<uint8_t> Bare = Bytes("0000000004000000"
                                          "7FFF0400");
  ASSERT_EQ(devpath_decode_load_option(Bare.data(), Bare.size(), &Decoded, nullptr), DEVPATH_OK);
  EXPECT_STREQ(Decoded.description, "");
  EXPECT_EQ(Decoded.optional_data, nullptr);
  EXPECT_EQ(Decoded.optional_data_size, 0u);
  ASSERT_EQ(Decoded.path_count, 1u);
  EXPECT_STREQ(Decoded.paths[0], "");
  devpath_free_load_option(&Decoded);
}

// The option's bytes are those `devpath make-load-option --description Débian
// --attributes 0x9 --optional-data-hex A1B2 'PciRoot(0x0)/Pci(0x1F,0x2)' 'IPv4(192.168.0.1)'`
// prints, and decode back to the same fields.
TEST(CInterface, LoadOptionEncodes) {
  const char* PathTexts[] = {"PciRoot(0x0)/Pci(0x1F,0x2)", "IPv4(192.168.0.1)"};
  uint8_t Data[] = {0xA1, 0xB2};
  const devpath_load_option Option = {9,
                                      "D\xC3\xA9"
                                      "bian",
                                      2,
                                      PathTexts,
                                      Data,
                                      sizeof(Data)};
  uint8_t* Out = nullptr;
  size_t Size = 0;
  ASSERT_EQ(devpath_encode_load_option(&Option, &Out, &Size, nullptr), DEVPATH_OK);
  EXPECT_EQ(Hex(Out, Size), "0900000035004400E9006200690061006E00000002010C00D041030A000000000101"
                            "0600021F7FFF0400030C1B0000000000C0A8000100000000000000000000000000"
                            "00007FFF0400A1B2");
  devpath_load_option Decoded = {};
  ASSERT_EQ(devpath_decode_load_option(Out, Size, &Decoded, nullptr), DEVPATH_OK);
  EXPECT_EQ(Decoded.attributes, 9u);
  EXPECT_STREQ(Decoded.description, Option.description);
  ASSERT_EQ(Decoded.path_count, 2u);
  EXPECT_STREQ(Decoded.paths[0], PathTexts[0]);
  EXPECT_STREQ(Decoded.paths[1], "IPv4(192.168.0.1,0x0,DHCP,0.0.0.0,0.0.0.0,0.0.0.0)");
  EXPECT_EQ(Hex(Decoded.optional_data, Decoded.optional_data_size), "A1B2");
  devpath_free_load_option(&Decoded);
  devpath_free(Out);

  // A character beyond U+FFFF in the description is a surrogate pair, as decoding reads it.
  const char* Pci[] = {"Pci(0x1,0x2)"};
  const devpath_load_option Wide = {
      1, const_cast<char*>("A\xF0\x9F\x98\x80"), 1, const_cast<char**>(Pci), nullptr, 0};
  ASSERT_EQ(devpath_encode_load_option(&Wide, &Out, &Size, nullptr), DEVPATH_OK);
  EXPECT_EQ(Hex(Out, Size), "010000000A0041003DD800DE00000101060002017FFF0400");
  ASSERT_EQ(devpath_decode_load_option(Out, Size, &Decoded, nullptr), DEVPATH_OK);
  EXPECT_STREQ(Decoded.description, Wide.description);
  devpath_free_load_option(&Decoded);
  devpath_free(Out);
}

TEST(CInterface, LoadOptionEncodingErrors) {
  // Two file names of 30,000 characters: each path alone fits the 16-bit list length.
  const std::string Long = "\\" + std::string(30000, 'a');
  const char* Good[] = {"Pci(0x0,0x0)"};
  const char* Bad[] = {"Pci(0x0,0x0)", "PciRoot(0x0)/Nope(1)"};
  const char* Missing[] = {"Pci(0x0,0x0)", nullptr};
  const char* MissingFirst[] = {nullptr};
  const char* BadUtf8[] = {"Pci(0x0,0x0)", "\xC3\xA9\xFF"};
  const char* TooLong[] = {Long.c_str(), Long.c_str()};
  // One vendor node and the end node: a list of 65,536 bytes, one more than its length holds.
  const std::string VendorOverByOne =
      "VenHw(E61D73B9-A384-4ACC-AEAB-82E828F3628B," + std::string(2 * 65512, '0') + ")";
  const char* OverByOne[] = {VendorOverByOne.c_str()};
  struct EncodeCase {
    const char* Description;
    size_t Count;
    const char** Paths;
    int Code;
    size_t Position;
  };
  const EncodeCase Cases[] = {
      {nullptr, 1, Good, DEVPATH_E_INVALID_ARGUMENT, 0},
      {"x", 2, Missing, DEVPATH_E_INVALID_ARGUMENT, 0},
      {"x", 1, MissingFirst, DEVPATH_E_INVALID_ARGUMENT, 0},
      {"x", 2, BadUtf8, DEVPATH_E_BAD_UTF8, 1},
      {"x", 1, OverByOne, DEVPATH_E_FILE_PATH_LIST_TOO_LONG, 0},
      {"x", 1, nullptr, DEVPATH_E_INVALID_ARGUMENT, 0},
      {"x", 0, Good, DEVPATH_E_FILE_PATH_LIST_EMPTY, 0},
      {"ab\xC3", 1, Good, DEVPATH_E_BAD_UTF8, 2},
      // Past a character beyond U+FFFF, two units of the description, positions count one.
      {"A\xF0\x9F\x98\x80\xFF", 1, Good, DEVPATH_E_BAD_UTF8, 2},
      {"x", 2, Bad, DEVPATH_E_UNKNOWN_KEYWORD, 13},
      {"x", 2, TooLong, DEVPATH_E_FILE_PATH_LIST_TOO_LONG, 0},
  };
  for (const EncodeCase& Case : Cases) {
    const devpath_load_option Option = {1, Case.Description, Case.Count, Case.Paths, nullptr, 0};
    uint8_t Sentinel = 0;
    uint8_t* Out = &Sentinel;
    size_t Size = 77;
    devpath_error Error = {};
    EXPECT_EQ(devpath_encode_load_option(&Option, &Out, &Size, &Error), Case.Code)
        << Case.Description << " " << Case.Count;
    EXPECT_EQ(Error.position, Case.Position) << Case.Code;
    EXPECT_STREQ(Error.message, MessageOf(Case.Code));
    EXPECT_TRUE(Out == &Sentinel && Size == 77);
  }
  // One long path alone fits, and so does a list of exactly 65535 bytes: one vendor node of
  // 65511 data bytes and the end node.
  const std::string Largest =
      "VenHw(E0C14753-F9BE-11D2-9A0C-0090273FC14D," + std::string(2 * 65511, 'A') + ")";
  const char* LargestPaths[] = {Largest.c_str()};
  const struct {
    const char** Paths;
    size_t Size;
  } Fits[] = {{TooLong, 6u + 2 + 4 + 2 * 30002 + 4}, {LargestPaths, 6u + 2 + 65535}};
  uint8_t* Out = nullptr;
  size_t Size = 0;
  for (const auto& Case : Fits) {
    const devpath_load_option One = {1, "", 1, Case.Paths, nullptr, 0};
    ASSERT_EQ(devpath_encode_load_option(&One, &Out, &Size, nullptr), DEVPATH_OK);
    EXPECT_EQ(Size, Case.Size);
    devpath_free(Out);
  }
  EXPECT_EQ(devpath_encode_load_option(nullptr, &Out, &Size, nullptr), DEVPATH_E_INVALID_ARGUMENT);
}

// Under DEVPATH_STRICT the encoder checks each path text as devpath_from_text_flags does; the
// first that fails gives its error, its position counting characters of that path.
TEST(CInterface, LoadOptionEncodingUnderStrict) {
  const struct {
    std::vector<const char*> Paths;
    int Code;
    size_t Position;
  } Cases[] = {
      {{"PciRoot(0x0)/Pci(1F,2)"}, DEVPATH_E_PARAMETER_MISMATCH, 17},
      {{"Pci(0x0,0x0)", "\xC3\xA9/Pci(0x1,1F)"}, DEVPATH_E_PARAMETER_MISMATCH, 10},
      {{"PciRoot/Pci(0x1,0x0)"}, DEVPATH_E_KEYWORD_AS_FILE_PATH, 0},
      {{"CDROM(0x0,0x0,0x0)/EFI/debian/x.efi"}, DEVPATH_E_FILE_PATH_SPLIT, 19},
      // A text that does not parse keeps its own error, before any strict one after it.
      {{"Pci(0x0,0x0)/Nope(1)", "Pci(1F,2)"}, DEVPATH_E_UNKNOWN_KEYWORD, 13},
      {{"Pci(1F,2)", "Pci(0x0,0x0)/Nope(1)"}, DEVPATH_E_PARAMETER_MISMATCH, 4},
      {{"CDROM(0x0,0x0,0x0)/\\EFI\\debian\\x.efi", "Pci(0x1F,0x2)"}, DEVPATH_OK, 0},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Paths[0]);
    const devpath_load_option Option = {1, "x", Case.Paths.size(), Case.Paths.data(), nullptr, 0};
    uint8_t* Plain = nullptr;
    size_t PlainSize = 0;
    const int PlainCode = devpath_encode_load_option(&Option, &Plain, &PlainSize, nullptr);
    uint8_t* Lenient = nullptr;
    size_t LenientSize = 0;
    EXPECT_EQ(devpath_encode_load_option_flags(&Option, 0, &Lenient, &LenientSize, nullptr),
              PlainCode);
    EXPECT_EQ(Hex(Lenient, LenientSize), Hex(Plain, PlainSize));
    uint8_t* Strict = nullptr;
    size_t StrictSize = 0;
    devpath_error Error = {};
    EXPECT_EQ(
        devpath_encode_load_option_flags(&Option, DEVPATH_STRICT, &Strict, &StrictSize, &Error),
        Case.Code);
    if (Case.Code == DEVPATH_OK) {
      EXPECT_EQ(Hex(Strict, StrictSize), Hex(Plain, PlainSize));
    } else {
      EXPECT_EQ(Error.code, Case.Code);
      EXPECT_EQ(Error.position, Case.Position);
      EXPECT_STREQ(Error.message, MessageOf(Case.Code));
      EXPECT_EQ(Strict, nullptr);
    }
    devpath_free(Plain);
    devpath_free(Lenient);
    devpath_free(Strict);
  }
  const char* Good[] = {"Pci(0x0,0x0)"};
  const devpath_load_option Option = {1, "x", 1, Good, nullptr, 0};
  uint8_t* Out = nullptr;
  size_t Size = 0;
  EXPECT_EQ(devpath_encode_load_option_flags(&Option, DEVPATH_ROUND_TRIP, &Out, &Size, nullptr),
            DEVPATH_E_UNKNOWN_FLAGS);
  EXPECT_EQ(devpath_encode_load_option_flags(nullptr, DEVPATH_STRICT, &Out, &Size, nullptr),
            DEVPATH_E_INVALID_ARGUMENT);
  EXPECT_EQ(Out, nullptr);
}

TEST(CInterface, VersionIsTheHeaders) {
  EXPECT_STREQ(devpath_version(), DEVPATH_VERSION);
  EXPECT_EQ(std::to_string(DEVPATH_VERSION_MAJOR) + "." + std::to_string(DEVPATH_VERSION_MINOR) +
                "." + std::to_string(DEVPATH_VERSION_PATCH),
            DEVPATH_VERSION);
}

// With round trip every printed text reads back to its bytes: a file name that is not
// well-formed UTF-16, or holds a character beyond U+FFFF, prints in the generic form, since
// UTF-8 carries no unpaired surrogate and the readers stop at U+FFFF. Without flags the
// name prints as firmware shows it, an unpaired surrogate as U+FFFD.
TEST(CInterface, RoundTripCarriesSurrogates) {
  struct SurrogateCase {
    const char* Hex;
    const char* RoundTrip;
    const char* Plain;
  };
  const SurrogateCase Cases[] = {
      {"0404080000D800007FFF0400", "MediaPath(0x4,00D80000)", "\xEF\xBF\xBD"},
      {"04040A00410000DC00007FFF0400", "MediaPath(0x4,410000DC0000)", "A\xEF\xBF\xBD"},
      {"04040A003DD800DE00007FFF0400", "MediaPath(0x4,3DD800DE0000)", "\xF0\x9F\x98\x80"},
  };
  for (const SurrogateCase& Case : Cases) {
    const std::vector<uint8_t> In = Bytes(Case.Hex);
    char* Text = nullptr;
    ASSERT_EQ(devpath_to_text(In.data(), In.size(), DEVPATH_ROUND_TRIP, &Text, nullptr),
              DEVPATH_OK);
    EXPECT_STREQ(Text, Case.RoundTrip);
    uint8_t* Back = nullptr;
    size_t Size = 0;
    ASSERT_EQ(devpath_from_text(Text, &Back, &Size, nullptr), DEVPATH_OK) << Text;
    EXPECT_EQ(Hex(Back, Size), Case.Hex);
    devpath_free(Back);
    devpath_free(Text);
    ASSERT_EQ(devpath_to_text(In.data(), In.size(), 0, &Text, nullptr), DEVPATH_OK);
    EXPECT_STREQ(Text, Case.Plain);
    devpath_free(Text);
  }
}

// Many threads at once, from the library's first call on: every result must be exact, and
// the sanitizer build checks memory and leaks on the way.
TEST(CInterface, ThreadsConvertAtOnce) {
  constexpr int ThreadCount = 8;
  constexpr int Rounds = 1000;
  std::latch Start(ThreadCount);
  std::atomic<int> Failures = 0;
  std::vector<std::thread> Threads;
  for (int T = 0; T < ThreadCount; ++T) {
    Threads.emplace_back([&, T] {
      Start.arrive_and_wait();
      for (int R = 0; R < Rounds; ++R) {
        const PathCase& Case = Paths[(T + R) % std::size(Paths)];
        if (!RoundTripsPath(Case)) ++Failures;
        uint8_t* Node = nullptr;
        size_t Size = 0;
        char* Text = nullptr;
        if (devpath_node_from_text("Pci(0x1F,0x2)", &Node, &Size, nullptr) != DEVPATH_OK ||
            devpath_node_to_text(Node, Size, DEVPATH_ROUND_TRIP, &Text, nullptr) != DEVPATH_OK ||
            std::strcmp(Text, "Pci(0x1F,0x2)") != 0)
          ++Failures;
        devpath_free(Node);
        devpath_free(Text);
        devpath_error Error = {};
        if (devpath_from_text("Pci(0,0)/Nope(1)", &Node, &Size, &Error) !=
                DEVPATH_E_UNKNOWN_KEYWORD ||
            Error.position != 9)
          ++Failures;
      }
    });
  }
  for (std::thread& Thread : Threads)
    Thread.join();
  EXPECT_EQ(Failures.load(), 0);
}

// The edges of the inputs: texts about the 1,024 characters widened on the stack, a null or
// malformed path text in an option, and a file path list one byte too long.
TEST(CInterface, EdgesOfTheInputs) {
  for (size_t Length : {1023u, 1024u, 1025u}) {
    const std::string Name(Length, 'a');
    uint8_t* Out = nullptr;
    size_t Size = 0;
    ASSERT_EQ(devpath_from_text(Name.c_str(), &Out, &Size, nullptr), DEVPATH_OK) << Length;
    EXPECT_EQ(Size, 4 + 2 * (Length + 1) + 4) << Length;
    devpath_free(Out);
  }
  const char* NullPath[] = {nullptr};
  const char* BadPath[] = {"a\xFF"
                           "b"};
  const devpath_load_option WithNull = {1, "x", 1, NullPath, nullptr, 0};
  const devpath_load_option WithBad = {1, "x", 1, BadPath, nullptr, 0};
  uint8_t Sentinel = 0;
  uint8_t* Out = &Sentinel;
  size_t Size = 77;
  devpath_error Error = {};
  EXPECT_EQ(devpath_encode_load_option(&WithNull, &Out, &Size, &Error), DEVPATH_E_INVALID_ARGUMENT);
  EXPECT_EQ(devpath_encode_load_option(&WithBad, &Out, &Size, &Error), DEVPATH_E_BAD_UTF8);
  EXPECT_EQ(Error.position, 1u);
  EXPECT_EQ(Out, &Sentinel);
  EXPECT_EQ(Size, 77u);

  // One byte past the 65,535 an option counts (LoadOptionEncodingErrors has the largest
  // list that fits).
  const std::string Text =
      "VenHw(E61D73B9-A384-4ACC-AEAB-82E828F3628B," + std::string(2 * 65512, 'A') + ")";
  const char* Paths[] = {Text.c_str()};
  const devpath_load_option Option = {1, "", 1, Paths, nullptr, 0};
  EXPECT_EQ(devpath_encode_load_option(&Option, &Out, &Size, &Error),
            DEVPATH_E_FILE_PATH_LIST_TOO_LONG);
}

// ---- The node at fault, and the path helpers ----

// Every error names the node at fault, bounded and terminated; a fault in no node clears
// what the field held.
TEST(CInterface, ErrorsNameTheNodeAtFault) {
  using Call = int (*)(const std::string&, devpath_error*);
  auto FromText = [](const std::string& In, devpath_error* Error) {
    uint8_t* Out = nullptr;
    size_t Size = 0;
    return devpath_from_text(In.c_str(), &Out, &Size, Error);
  };
  auto Strict = [](const std::string& In, devpath_error* Error) {
    uint8_t* Out = nullptr;
    size_t Size = 0;
    return devpath_from_text_flags(In.c_str(), DEVPATH_STRICT, &Out, &Size, Error);
  };
  auto ToText = [](const std::string& In, devpath_error* Error) {
    const std::vector<uint8_t> Path = Bytes(In);
    char* Text = nullptr;
    return devpath_to_text(Path.data(), Path.size(), 0, &Text, Error);
  };
  auto NodeToText = [](const std::string& In, devpath_error* Error) {
    const std::vector<uint8_t> Node = Bytes(In);
    char* Text = nullptr;
    return devpath_node_to_text(Node.data(), Node.size(), 0, &Text, Error);
  };
  auto Decode = [](const std::string& In, devpath_error* Error) {
    const std::vector<uint8_t> Option = Bytes(In);
    devpath_load_option Out = {};
    return devpath_decode_load_option(Option.data(), Option.size(), &Out, Error);
  };
  auto Encode = [](const std::string& In, devpath_error* Error) {
    const char* Texts[] = {"Pci(0x0,0x0)", In.c_str()};
    const devpath_load_option Option = {1, "x", 2, Texts, nullptr, 0};
    uint8_t* Out = nullptr;
    size_t Size = 0;
    return devpath_encode_load_option(&Option, &Out, &Size, Error);
  };
  // 6 bytes, then 60 two-byte characters: 126 bytes, and the 61st would pass 127.
  std::string Long = "Nope(x";
  for (int I = 0; I < 70; ++I)
    Long += "\xC3\xA9";
  // ASCII nodes of 127 bytes (kept whole, the terminator in the last byte) and of 128 (cut).
  const std::string Node127 = "Nope(" + std::string(121, 'a') + ")";
  const std::string Node128 = "Nope(" + std::string(122, 'a') + ")";
  const struct {
    Call Run;
    std::string Input;
    int Code;
    std::string Node;
  } Cases[] = {
      {FromText, "PciRoot(0x0)/Nope(1)/Pci(0x0,0x0)", DEVPATH_E_UNKNOWN_KEYWORD, "Nope(1)"},
      {FromText, Node127, DEVPATH_E_UNKNOWN_KEYWORD, Node127},
      {FromText, Node128 + "/Pci(0x0,0x0)", DEVPATH_E_UNKNOWN_KEYWORD, Node128.substr(0, 127)},
      {FromText, "\\\xC3\xA9\\\xC3\xBC,Nope(a/b)", DEVPATH_E_UNKNOWN_KEYWORD, "Nope(a/b)"},
      {FromText, "Pci(0x0,0x0)/Pci(0x0,0x0", DEVPATH_E_UNBALANCED_PARENTHESES, "Pci(0x0,0x0"},
      {FromText, "PciRoot(0x0)/" + Long + ")", DEVPATH_E_UNKNOWN_KEYWORD,
       Long.substr(0, 6 + 2 * 60)},
      {Strict, "PciRoot(0x0)/Pci(1F,2)/Sata(0x0,0x0,0x0)", DEVPATH_E_PARAMETER_MISMATCH,
       "Pci(1F,2)"},
      {FromText, "ab\xC3", DEVPATH_E_BAD_UTF8, ""},
      {Encode, "Pci(0x0,0x0)/Nope(2)", DEVPATH_E_UNKNOWN_KEYWORD, "Nope(2)"},
      {ToText, "01010600021F037E03007FFF0400", DEVPATH_E_NODE_TOO_SHORT, "037E0300"},
      {ToText, "01010600021F7FFF04", DEVPATH_E_NODE_PAST_END, "7FFF04"},
      {ToText, "7FFF040000", DEVPATH_E_BYTES_AFTER_END, ""},
      {NodeToText, "7FFF0400", DEVPATH_E_END_NODE_ALONE, "7FFF0400"},
      {NodeToText, "0101060002", DEVPATH_E_NODE_LENGTH_MISMATCH, "01010600"},
      {Decode, "010000000800410000007FFF040001010200", DEVPATH_E_NODE_TOO_SHORT, "01010200"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Input);
    devpath_error Error;
    std::memset(&Error, 'x', sizeof(Error));
    EXPECT_EQ(Case.Run(Case.Input, &Error), Case.Code);
    ASSERT_NE(std::memchr(Error.node, 0, sizeof(Error.node)), nullptr) << "not terminated";
    EXPECT_EQ(std::string(Error.node), Case.Node);
  }
}

constexpr char Pci[] = "01010600021F", Msg[] = "037E06000102", End[] = "7FFF0400";
constexpr char EndOfInstance[] = "7F010400";

// The room given with a path bounds every read; what lies past its end node is neither read
// nor copied, and a path cut short by its room is malformed.
TEST(CInterface, PathHelpersMeasureWithinTheRoom) {
  const std::vector<uint8_t> PciPath = Bytes(std::string(Pci) + End + "AAAA");
  EXPECT_EQ(devpath_size(PciPath.data(), PciPath.size()), 10u);
  EXPECT_EQ(devpath_size(PciPath.data(), 10), 10u);
  EXPECT_EQ(devpath_size(PciPath.data(), 9), 0u);
  EXPECT_EQ(devpath_size(PciPath.data(), 0), 0u);
  EXPECT_EQ(devpath_size(nullptr, 10), 0u);
  const std::vector<uint8_t> MsgPath = Bytes(std::string(Msg) + End + "BB");
  uint8_t* Out = nullptr;
  size_t Size = 0;
  ASSERT_EQ(devpath_append(PciPath.data(), PciPath.size(), MsgPath.data(), MsgPath.size(), &Out,
                           &Size, nullptr),
            DEVPATH_OK);
  EXPECT_EQ(Hex(Out, Size), std::string(Pci) + Msg + End);
  devpath_free(Out);
  // The node is its length field's bytes, whatever follows it in its room.
  const std::vector<uint8_t> Node = Bytes(std::string(Msg) + "CC");
  ASSERT_EQ(devpath_append_node(PciPath.data(), 10, Node.data(), Node.size(), &Out, &Size, nullptr),
            DEVPATH_OK);
  EXPECT_EQ(Hex(Out, Size), std::string(Pci) + Msg + End);
  devpath_free(Out);
  ASSERT_EQ(devpath_append_instance(PciPath.data(), PciPath.size(), MsgPath.data(), 10, &Out, &Size,
                                    nullptr),
            DEVPATH_OK);
  EXPECT_EQ(Hex(Out, Size), std::string(Pci) + EndOfInstance + Msg + End);
  devpath_free(Out);
  const std::vector<uint8_t> Two = Bytes(std::string(Pci) + EndOfInstance + End);
  EXPECT_EQ(devpath_is_multi_instance(Two.data(), Two.size()), 1);
  EXPECT_EQ(devpath_is_multi_instance(Two.data(), Two.size() - 1), 0);
  EXPECT_EQ(devpath_is_multi_instance(nullptr, 0), 0);
}

// A refused call says which argument and where, and leaves the outputs as they were.
TEST(CInterface, PathHelpersRefuseMalformedArguments) {
  using Helper =
      int (*)(const uint8_t*, size_t, const uint8_t*, size_t, uint8_t**, size_t*, devpath_error*);
  const std::string PciPath = std::string(Pci) + End;
  const struct {
    Helper Run;
    const char* First; // null: a null argument
    size_t FirstCut;   // bytes taken off the first argument's room
    const char* Second;
    size_t SecondSize; // SIZE_MAX: the second argument's own size
    int Code;
    size_t Position;
    const char* Node;
  } Cases[] = {
      {devpath_append, PciPath.c_str(), 2, Msg, SIZE_MAX, DEVPATH_E_NODE_PAST_END, 6, "7FFF"},
      {devpath_append, Pci, 0, End, SIZE_MAX, DEVPATH_E_MISSING_END, 6, ""},
      {devpath_append, PciPath.c_str(), 0, "037E03007FFF0400", SIZE_MAX, DEVPATH_E_NODE_TOO_SHORT,
       0, "037E0300"},
      {devpath_append, nullptr, 0, "7FFF0500AB", SIZE_MAX, DEVPATH_E_END_NODE_WITH_DATA, 0,
       "7FFF0500"},
      {devpath_append, nullptr, 0, nullptr, 4, DEVPATH_E_INVALID_ARGUMENT, 0, ""},
      {devpath_append_node, PciPath.c_str(), 0, "01010800021F", SIZE_MAX, DEVPATH_E_NODE_PAST_END,
       0, "01010800"},
      {devpath_append_node, PciPath.c_str(), 0, "0101", SIZE_MAX, DEVPATH_E_NODE_PAST_END, 0,
       "0101"},
      {devpath_append_node, PciPath.c_str(), 0, "01010200", SIZE_MAX, DEVPATH_E_NODE_TOO_SHORT, 0,
       "01010200"},
      {devpath_append_node, "01010600021F7F", 0, Msg, SIZE_MAX, DEVPATH_E_NODE_PAST_END, 6, "7F"},
      {devpath_append_instance, PciPath.c_str(), 0, nullptr, 0, DEVPATH_E_INVALID_ARGUMENT, 0, ""},
      {devpath_append_instance, PciPath.c_str(), 0, Msg, SIZE_MAX, DEVPATH_E_MISSING_END, 6, ""},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(std::string(Case.First ? Case.First : "null") + " + " +
                 (Case.Second ? Case.Second : "null"));
    const std::vector<uint8_t> First = Bytes(Case.First ? Case.First : "");
    const std::vector<uint8_t> Second = Bytes(Case.Second ? Case.Second : "");
    uint8_t Sentinel = 0;
    uint8_t* Out = &Sentinel;
    size_t Size = 77;
    devpath_error Error;
    std::memset(&Error, 'x', sizeof(Error));
    const int Code = Case.Run(Case.First ? First.data() : nullptr, First.size() - Case.FirstCut,
                              Case.Second ? Second.data() : nullptr,
                              Case.SecondSize == SIZE_MAX ? Second.size() : Case.SecondSize, &Out,
                              &Size, &Error);
    EXPECT_EQ(Code, Case.Code);
    EXPECT_EQ(Error.code, Case.Code);
    EXPECT_EQ(Error.position, Case.Position);
    EXPECT_STREQ(Error.node, Case.Node);
    EXPECT_EQ(Out, &Sentinel);
    EXPECT_EQ(Size, 77u);
  }
  const std::vector<uint8_t> Path = Bytes(PciPath);
  size_t Size = 0;
  EXPECT_EQ(devpath_append(Path.data(), Path.size(), nullptr, 0, nullptr, &Size, nullptr),
            DEVPATH_E_INVALID_ARGUMENT);
  uint8_t* Out = nullptr;
  EXPECT_EQ(devpath_append_node(Path.data(), Path.size(), nullptr, 0, &Out, nullptr, nullptr),
            DEVPATH_E_INVALID_ARGUMENT);
  devpath_error Error = {};
  EXPECT_EQ(devpath_create_node(1, 1, 3, &Out, &Size, &Error), DEVPATH_E_NODE_TOO_SHORT);
  EXPECT_STREQ(Error.message, "node length below 4");
  EXPECT_EQ(devpath_create_node(1, 1, 4, nullptr, &Size, &Error), DEVPATH_E_INVALID_ARGUMENT);
  ASSERT_EQ(devpath_create_node(3, 0x18, 10, &Out, &Size, &Error), DEVPATH_OK);
  EXPECT_EQ(Hex(Out, Size), "03180A00000000000000");
  devpath_free(Out);
}

// devpath_next_node walks every node of a path, end nodes included, and never hands out a
// node that is not whole before the end given.
TEST(CInterface, NextNodeWalksWholeNodes) {
  const std::vector<uint8_t> Path =
      Bytes(std::string(Pci) + EndOfInstance + EndOfInstance + Msg + End);
  const uint8_t* PathEnd = Path.data() + devpath_size(Path.data(), Path.size());
  std::vector<std::string> Seen;
  for (const uint8_t* Node = Path.data(); Node != nullptr; Node = devpath_next_node(Node, PathEnd))
    Seen.push_back(Hex(Node, Node[2] | Node[3] << 8));
  EXPECT_EQ(Seen, (std::vector<std::string>{Pci, EndOfInstance, EndOfInstance, Msg, End}));
  const uint8_t* P = Path.data();
  EXPECT_EQ(devpath_next_node(P, P + 6), nullptr);   // no room for the next header
  EXPECT_EQ(devpath_next_node(P, P + 9), nullptr);   // the next header cut short
  EXPECT_EQ(devpath_next_node(P, P + 5), nullptr);   // the node itself is not whole
  EXPECT_EQ(devpath_next_node(P, P), nullptr);       // nothing before end
  EXPECT_EQ(devpath_next_node(P + 4, P), nullptr);   // node past end
  EXPECT_EQ(devpath_next_node(P, nullptr), nullptr); // no end
  EXPECT_EQ(devpath_next_node(nullptr, P), nullptr); // no node
  EXPECT_EQ(devpath_next_node(P, P + 10), P + 6);    // the next node whole at the end
  const std::vector<uint8_t> Bad = Bytes("01010600021F037E0300" + std::string(End));
  EXPECT_EQ(devpath_next_node(Bad.data(), Bad.data() + Bad.size()), nullptr) << "length 3";
  const std::vector<uint8_t> Zero = Bytes("037E0000" + std::string(End));
  EXPECT_EQ(devpath_next_node(Zero.data(), Zero.data() + Zero.size()), nullptr) << "length 0";
}

} // namespace
