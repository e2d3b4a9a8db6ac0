/*
 * Compares the text of device path nodes with a table of the fields each keyword takes, and
 * describes the parameters that the lenient parsers would read as something else. A path is cut at
 * the separators outside parentheses, each node is split into keyword and parameters, and the
 * keyword selects a row whose field string is broken into tokens, one for each parameter. The
 * problems gather in one vector handed down by pointer, with positions counted from the start of
 * the text given. The text is never changed, and a node with no parentheses or with a keyword
 * outside the table adds nothing.
 */
#include "host/parameter_check.h"
#include "base/address_text.h"
#include "base/number.h"
#include "devpath/parameter_words.h"
#include "host/host_text.h"
#include <cstdio>
#include <cstring>

namespace {

// Each keyword's fields, one token per parameter, in order:
//   n8 n16 n32 n64   a number of that many bits: decimal, or hexadecimal after 0x
//   h64              hexadecimal with or without 0x
//   g                a GUID; ip4, ip6: an address; ip: either
//   w8:L w16:L       a word of list L, or a number of that width; W:L a word of L only
//   hdsig            the HD signature: a GUID after GPT, a 32-bit number after MBR
//   t                text, x a form this checker does not read; both are only counted
// A trailing ? marks a parameter that may be left out; a last token ending in ... may
// repeat.
struct KeywordFields {
  // Matched exactly, case included.
  const char16_t* Keyword;
  const char* Fields;
};
// In a row the order of tokens is the order of parameters. HD, for example, takes a 32-bit number,
// a word or 8-bit number, a signature judged by that word, and two 64-bit numbers.
constexpr KeywordFields KeywordFieldTable[] = {
    {u"Path", "n8 n8 x?"},
    {u"HardwarePath", "n8 x?"},
    {u"AcpiPath", "n8 x?"},
    {u"Msg", "n8 x?"},
    {u"MediaPath", "n8 x?"},
    {u"BbsPath", "n8 x?"},
    {u"Pci", "n8 n8"},
    {u"PcCard", "n8"},
    {u"MemoryMapped", "n32 n64 n64"},
    {u"VenHw", "g x?"},
    {u"Ctrl", "n32"},
    {u"BMC", "n8 h64"},
    {u"Acpi", "x n32"},
    {u"PciRoot", "n32"},
    {u"PcieRoot", "n32"},
    {u"Floppy", "n32"},
    {u"Keyboard", "n32"},
    {u"Serial", "n32"},
    {u"ParallelPort", "n32"},
    {u"AcpiEx", "x x n32 t? t? t?"},
    {u"AcpiExp", "x x t?"},
    {u"AcpiAdr", "n32..."},
    {u"Ata", "w8:AtaChannel w8:AtaDrive n16"},
    {u"Scsi", "n16 n16"},
    {u"Fibre", "n64 n64"},
    {u"FibreEx", "n64 n64"},
    {u"I1394", "h64"},
    {u"USB", "n8 n8"},
    {u"I2O", "n32"},
    {u"Infiniband", "n32 g n64 n64 n64"},
    {u"VenMsg", "g x?"},
    {u"VenPcAnsi", ""},
    {u"VenVt100", ""},
    {u"VenVt100Plus", ""},
    {u"VenUtf8", ""},
    {u"UartFlowCtrl", "W:FlowControl"},
    {u"SAS", "n64 n64 n16? x? x? x? x? n32?"},
    {u"SasEx", "n64 n64 n16? x? x? x? x?"},
    {u"NVMe", "n32 x"},
    {u"UFS", "n8 n8"},
    {u"SD", "n8"},
    {u"eMMC", "n8"},
    {u"DebugPort", ""},
    {u"MAC", "x n8?"},
    {u"IPv4", "ip4 w16:IpProtocol? W:Ipv4Type? ip4? ip4? ip4?"},
    {u"IPv6", "ip6 w16:IpProtocol? W:Ipv6Origin? ip6? n8? ip6?"},
    {u"Uart", "x? x? x? x?"},
    {u"UsbClass", "n16 n16 n8 n8 n8"},
    {u"UsbAudio", "n16 n16 n8 n8"},
    {u"UsbCDCControl", "n16 n16 n8 n8"},
    {u"UsbHID", "n16 n16 n8 n8"},
    {u"UsbImage", "n16 n16 n8 n8"},
    {u"UsbPrinter", "n16 n16 n8 n8"},
    {u"UsbMassStorage", "n16 n16 n8 n8"},
    {u"UsbHub", "n16 n16 n8 n8"},
    {u"UsbCDCData", "n16 n16 n8 n8"},
    {u"UsbSmartCard", "n16 n16 n8 n8"},
    {u"UsbVideo", "n16 n16 n8 n8"},
    {u"UsbDiagnostic", "n16 n16 n8 n8"},
    {u"UsbWireless", "n16 n16 n8 n8"},
    {u"UsbDeviceFirmwareUpdate", "n16 n16 n8"},
    {u"UsbIrdaBridge", "n16 n16 n8"},
    {u"UsbTestAndMeasurement", "n16 n16 n8"},
    {u"UsbWwid", "n16 n16 n16 t"},
    {u"Unit", "n8"},
    {u"iSCSI", "t n16 n64 x? x? x? x?"},
    {u"Vlan", "n16"},
    {u"Dns", "ip ip..."},
    {u"Uri", "t?"},
    {u"Bluetooth", "x"},
    {u"BluetoothLE", "x n8"},
    {u"Wi-Fi", "t"},
    {u"HD", "n32 w8:HdSignature hdsig n64 n64"},
    {u"CDROM", "n32 n64 n64"},
    {u"VenMedia", "g x?"},
    {u"Media", "g"},
    {u"Fv", "g"},
    {u"FvFile", "g"},
    {u"Offset", "n64 n64"},
    {u"RamDisk", "n64 n64 n16? g"},
    {u"VirtualDisk", "n64 n64 n16?"},
    {u"VirtualCD", "n64 n64 n16?"},
    {u"PersistentVirtualDisk", "n64 n64 n16?"},
    {u"PersistentVirtualCD", "n64 n64 n16?"},
    {u"BBS", "w16:BbsDeviceType t n16"},
    {u"Sata", "n16 n16 n16"},
};

// Name is what follows the colon in a w or W token; Contains receives the whole parameter as
// zero-terminated text.
struct WordList {
  const char* Name;
  bool (*Contains)(const CHAR16* Text);
};
// Each list named in the field table needs an entry here: CheckField accepts any parameter whose
// list it can't find.
constexpr WordList WordLists[] = {
    {"AtaChannel", IsAtaChannelWord},          {"AtaDrive", IsAtaDriveWord},
    {"IpProtocol", IsIpProtocolWord},          {"Ipv4Type", IsIpv4TypeWord},
    {"Ipv6Origin", IsIpv6OriginWord},          {"FlowControl", IsFlowControlWord},
    {"HdSignature", IsHardDriveSignatureWord}, {"BbsDeviceType", IsBbsDeviceTypeWord},
};

struct Field {
  std::string Kind; // the token without its marks
  bool Optional = false;
  bool Repeats = false;
};

// Turns a row such as "n64 n16? g" into three fields, the second optional. An empty string gives
// no fields, which is how keywords without parameters are written.
std::vector<Field> ReadFields(const char* Spec) {
  std::vector<Field> Fields;
  std::string Token;
  // The terminating zero is handled like a space before the loop returns, so the last token is
  // stored too.
  for (const char* At = Spec;; ++At) {
    if (*At != ' ' && *At != 0) {
      Token.push_back(*At);
      continue;
    }
    if (!Token.empty()) {
      Field F;
      // The dots come off before the question mark, so a token with both marks has to end in
      // "?...". Requiring more than three characters leaves at least one, which back() below
      // needs.
      if (Token.size() > 3 && Token.compare(Token.size() - 3, 3, "...") == 0) {
        F.Repeats = true;
        Token.resize(Token.size() - 3);
      }
      if (Token.back() == '?') {
        F.Optional = true;
        Token.pop_back();
      }
      F.Kind = Token;
      Fields.push_back(F);
      Token.clear();
    }
    if (*At == 0) return Fields;
  }
}

std::string Hex(UINT64 Value) {
  // The longest result is 0x, 16 digits and the terminator: 19 characters.
  char Text[24];
  std::snprintf(Text, sizeof(Text), "0x%llX", static_cast<unsigned long long>(Value));
  return Text;
}

bool IsDigitOf(char16_t C, bool Hexadecimal) {
  return (C >= u'0' && C <= u'9') ||
         (Hexadecimal && ((C >= u'a' && C <= u'f') || (C >= u'A' && C <= u'F')));
}

// Why Param is not a number of Bits bits, or an empty string; Read is what the parser reads.
std::string CheckNumber(const std::u16string& Param, unsigned Bits, bool HexadecimalOnly,
                        UINT64* Read) {
  // The prefix also switches an n field to base 16, so "10" is ten and "0x10" is sixteen.
  const bool Prefixed =
      Param.size() >= 2 && Param[0] == u'0' && (Param[1] == u'x' || Param[1] == u'X');
  const bool Hexadecimal = Prefixed || HexadecimalOnly;
  const std::u16string Digits = Prefixed ? Param.substr(2) : Param;
  if (HexadecimalOnly) {
    *Read = ParseHexLoose(Param.c_str());
  } else if (Bits == 64) {
    // Starts at zero so that Read is defined even if the parser stores nothing.
    UINT64 Value = 0;
    ParseNumber64(Param.c_str(), &Value);
    *Read = Value;
  } else {
    *Read = ParseNumber(Param.c_str());
  }
  // Cuts the value to what the field can hold: 0x1FF in 8 bits becomes 0xFF. A 64-bit field is
  // left out because shifting a 64-bit value by 64 is undefined.
  if (Bits < 64) *Read &= (UINT64(1) << Bits) - 1;
  // Both start false when no digits are left, so "0x" alone is reported as not a number.
  bool AllDigits = !Digits.empty();
  bool AllHexDigits = !Digits.empty();
  for (char16_t C : Digits) {
    AllDigits = AllDigits && IsDigitOf(C, Hexadecimal);
    AllHexDigits = AllHexDigits && IsDigitOf(C, true);
  }
  // In a decimal reading, "1F" has only hexadecimal digits and gets the hint about 0x, while "1G"
  // gets the plain message.
  if (!AllDigits)
    return AllHexDigits && !Hexadecimal ? "is not a number with 0x" : "is not a number";
  // Before each step the value is below 2^64, so multiplying by 16 and adding a digit can't
  // overflow 128 bits, and the shift by 64 is defined.
  unsigned __int128 Value = 0;
  for (char16_t C : Digits) {
    const unsigned Digit = static_cast<unsigned>(HexDigitValue(C));
    Value = Value * (Hexadecimal ? 16 : 10) + Digit;
    // Tested after each digit, by value and not by length: "256" in 8 bits goes 2, 25, 256 and
    // fails at the last, while 0x0001 fits.
    if (Value >> Bits != 0) return "is wider than " + std::to_string(Bits) + " bits";
  }
  return "";
}

std::string GuidText(const EFI_GUID& Guid) {
  // The first three GUID fields are stored low byte first, so their bytes are printed in reverse:
  // 20 3E 84 8B gives 8B843E20. The last eight bytes print in storage order.
  const auto* B = reinterpret_cast<const UINT8*>(&Guid);
  char Text[40];
  std::snprintf(Text, sizeof(Text),
                "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", B[3], B[2],
                B[1], B[0], B[5], B[4], B[7], B[6], B[8], B[9], B[10], B[11], B[12], B[13], B[14],
                B[15]);
  return Text;
}

// Why Param does not fit the field, with what the parser reads instead; empty when it fits.
std::string CheckField(const std::string& Kind, const std::u16string& Param,
                       const std::u16string& Previous) {
  UINT64 Read = 0;
  // The signature's form depends on the parameter before it, compared exactly. If that one is a
  // number instead of GPT or MBR, the signature goes unchecked.
  if (Kind == "hdsig") {
    if (Previous == u"GPT") return CheckField("g", Param, u"");
    if (Previous == u"MBR") return CheckField("n32", Param, u"");
    return "";
  }
  if (Kind[0] == 'n' || Kind == "h64") {
    // The width is the digits after the letter: n16 gives 16.
    const unsigned Bits = static_cast<unsigned>(std::stoul(Kind.substr(1)));
    const std::string Why = CheckNumber(Param, Bits, Kind[0] == 'h', &Read);
    return Why.empty() ? "" : Why + "; read as " + Hex(Read);
  }
  if (Kind == "g") {
    EFI_GUID Guid = {};
    // A text of the wrong length is not parsed at all, so the message then shows the GUID as
    // zeros.
    if (Param.size() == GuidTextChars && ParseGuidText(Param.c_str(), &Guid) == EFI_SUCCESS)
      return "";
    return "is not a GUID; read as " + GuidText(Guid);
  }
  // An ip field that fails as IPv4 falls through to the IPv6 test; only ip4 reports its failure
  // here.
  if (Kind == "ip4" || Kind == "ip") {
    UINT8 Address[4] = {};
    if (ParseIpv4Text(Param.c_str(), Address) == EFI_SUCCESS) return "";
    if (Kind == "ip4") {
      char Text[20];
      std::snprintf(Text, sizeof(Text), "%u.%u.%u.%u", Address[0], Address[1], Address[2],
                    Address[3]);
      return std::string("is not an IPv4 address; read as ") + Text;
    }
  }
  if (Kind == "ip6" || Kind == "ip") {
    UINT8 Address[16] = {};
    if (ParseIpv6Text(Param.c_str(), Address) == EFI_SUCCESS) return "";
    return Kind == "ip" ? "is not an IPv4 or IPv6 address; read as zeros"
                        : "is not an IPv6 address; read as ::";
  }
  // For w8:AtaChannel the colon is at index 2, so the list is AtaChannel and the width is the
  // single character between, 8.
  const size_t Colon = Kind.find(':');
  if (Colon != std::string::npos) {
    const std::string List = Kind.substr(Colon + 1);
    for (const WordList& Words : WordLists) {
      if (List != Words.Name) continue;
      // Words are tried first, since a word would fail as a number.
      if (Words.Contains(Param.c_str())) return "";
      if (Kind[0] == 'W') return "is not one of the field's words; read as the first";
      const unsigned Bits = static_cast<unsigned>(std::stoul(Kind.substr(1, Colon - 1)));
      const std::string Why = CheckNumber(Param, Bits, false, &Read);
      return Why.empty() ? ""
                         : "is neither one of the field's words nor a number; read as " + Hex(Read);
    }
  }
  // Kinds t and x end here and accept any content.
  return "";
}

// One node's parameters, Params starting at Position in the whole text.
void CheckNode(const std::u16string& Keyword, const std::u16string& Params, size_t Position,
               std::vector<ParameterProblem>* Problems) {
  // No row found means no problem is added; were a keyword listed twice, its last row would be
  // used.
  const KeywordFields* Row = nullptr;
  for (const KeywordFields& Candidate : KeywordFieldTable)
    if (Keyword == Candidate.Keyword) Row = &Candidate;
  if (Row == nullptr) return;
  const std::vector<Field> Fields = ReadFields(Row->Fields);
  const std::string Name = Ucs2ToLine(Keyword);
  // Split as the parsers split: at every comma.
  std::vector<std::u16string> Taken;
  std::vector<size_t> Starts;
  // Empty parentheses count as no parameters, not as one empty parameter, so VenUtf8() matches its
  // empty row.
  if (!Params.empty()) {
    size_t Start = 0;
    for (;;) {
      const size_t Comma = Params.find(u',', Start);
      // After the last comma the count is huge and substr stops at the end of the text. A trailing
      // comma therefore yields one more, empty parameter.
      Taken.push_back(Params.substr(Start, Comma - Start));
      Starts.push_back(Position + Start);
      if (Comma == std::u16string::npos) break;
      Start = Comma + 1;
    }
  }
  const bool Repeats = !Fields.empty() && Fields.back().Repeats;
  // Runs to the longer of the two lists, so both missing and surplus parameters are seen. Pci(0x1)
  // reports its second as missing; Pci(0x1,0x2,0x3) reports its third as surplus.
  for (size_t I = 0; I < Taken.size() || I < Fields.size(); ++I) {
    const Field* Spec = I < Fields.size() ? &Fields[I] : (Repeats ? &Fields.back() : nullptr);
    // A missing parameter is placed at the closing parenthesis: in Pci(0x1), Position 4 plus 3
    // characters gives index 7.
    const size_t At = I < Taken.size() ? Starts[I] : Position + Params.size();
    // Spec is null only past the last field, and the loop condition then guarantees that Taken[I]
    // exists.
    if (Spec == nullptr) {
      Problems->push_back({At, Name + ": " + QuoteInput(Ucs2ToLine(Taken[I])) + " is beyond the " +
                                   std::to_string(Fields.size()) + " parameters " + Name +
                                   " takes; ignored"});
      continue;
    }
    // An empty parameter counts as missing, as in Pci(,0x1). A repeating field is required only as
    // the first parameter, so AcpiAdr needs one number while the second address of Dns may be
    // absent.
    if (I >= Taken.size() || Taken[I].empty()) {
      if (!Spec->Optional && !(Spec->Repeats && I > 0) && Spec->Kind != "x" && Spec->Kind != "t")
        Problems->push_back(
            {At, Name + ": parameter " + std::to_string(I + 1) + " is missing; read as 0"});
      continue;
    }
    // The preceding parameter goes along because an hdsig field is judged by it.
    const std::string Why = CheckField(Spec->Kind, Taken[I], I > 0 ? Taken[I - 1] : u"");
    if (!Why.empty())
      Problems->push_back({At, Name + ": " + QuoteInput(Ucs2ToLine(Taken[I])) + " " + Why});
  }
}

// Text[Start, End) is one node's text; a text without parentheses is a file path.
void CheckNodeText(const std::u16string& Text, size_t Start, size_t End,
                   std::vector<ParameterProblem>* Problems) {
  const size_t Open = Text.find(u'(', Start);
  // The order of tests matters: an empty text leaves at the first, before End - 1 could wrap. Once
  // all pass, the opening and closing parentheses are different characters, so End - Open - 2
  // can't go below zero. Pci(0x1,0x0) has Open 3 and End 12, which leaves 7 characters.
  if (Open == std::u16string::npos || Open >= End || Text[End - 1] != u')') return;
  CheckNode(Text.substr(Start, Open - Start), Text.substr(Open + 1, End - Open - 2), Open + 1,
            Problems);
}

} // namespace

std::vector<ParameterProblem> CheckPathParameters(const std::u16string& Text) {
  std::vector<ParameterProblem> Problems;
  size_t Start = 0;
  int Depth = 0;
  // Goes one step past the end, where an assumed "/" closes the last node.
  for (size_t I = 0; I <= Text.size(); ++I) {
    const char16_t C = I < Text.size() ? Text[I] : u'/';
    if (C == u'(') ++Depth;
    // A stray ")" doesn't take Depth below zero, so later separators still cut.
    if (C == u')' && Depth > 0) --Depth;
    // The comma in Pci(0x1,0x0) is met at depth 1 and stays inside its node; at depth 0 it
    // separates instances.
    if (Depth == 0 && (C == u'/' || C == u',')) {
      // Nothing between two separators, or before a leading one, is skipped.
      if (I > Start) CheckNodeText(Text, Start, I, &Problems);
      Start = I + 1;
    }
  }
  return Problems;
}

// Takes the whole text as a single node, without looking for separators.
std::vector<ParameterProblem> CheckNodeParameters(const std::u16string& Text) {
  std::vector<ParameterProblem> Problems;
  CheckNodeText(Text, 0, Text.size(), &Problems);
  return Problems;
}
