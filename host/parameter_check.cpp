// SPDX-License-Identifier: MIT
#include "host/parameter_check.h"
#include "base/address_text.h"
#include "base/number.h"
#include "devpath/parameter_words.h"
#include "devpath/path.h"
#include "host/host_text.h"
#include "host/pool_block.h"
#include "platform/hosted_firmware.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

namespace {

// Each keyword's fields, one token per parameter, in order:
//   n8 n16 n32 n64   a number of that many bits: decimal, or hexadecimal after 0x
//   h64              hexadecimal with or without 0x
//   g                a GUID; ip4, ip6: an address; dns: an address of the family the
//                    text's first "." or ":" chooses for every address of the node
//   wN:L             a word of list L, or a number of N bits; W:L a word of L only
//   hdsig            the HD signature: a GUID after GPT, a 32-bit number after MBR
//   eisa             an EISA id: three letters, then hexadecimal digits (PNP0A03);
//                    cid: 0, or an EISA id (AcpiExp's CID)
//   hex              vendor data: hexadecimal digits, two a byte; hexg: the same for the
//                    generic keywords
//   hex6             six bytes as twelve hexadecimal digits; mac: 6 or 32 bytes, by the
//                    interface type after it
//   eui64            eight groups of two hexadecimal digits joined by "-"
//   parity           a UART parity letter, or an 8-bit number
//   sas:K            a SAS topology field of kind K (a wN:L, or bay: 0 to 256), read only
//                    after the device type SATA or SAS; after any other, only 0 fits
//   t8               text kept as 8-bit characters; t8:N at most N of them
//   t                text of UCS-2 characters, only counted
// A trailing ? marks a parameter that may be left out; a last token ending in ... may
// repeat.
struct KeywordFields {
  // Matched exactly, case included.
  const char16_t* Keyword;
  const char* Fields;
};
constexpr KeywordFields KeywordFieldTable[] = {
    {u"Path", "n8 n8 hexg?"},
    {u"HardwarePath", "n8 hexg?"},
    {u"AcpiPath", "n8 hexg?"},
    {u"Msg", "n8 hexg?"},
    {u"MediaPath", "n8 hexg?"},
    {u"BbsPath", "n8 hexg?"},
    {u"Pci", "n8 n8"},
    {u"PcCard", "n8"},
    {u"MemoryMapped", "n32 n64 n64"},
    {u"VenHw", "g hex?"},
    {u"Ctrl", "n32"},
    {u"BMC", "n8 h64"},
    {u"Acpi", "eisa n32"},
    {u"PciRoot", "n32"},
    {u"PcieRoot", "n32"},
    {u"Floppy", "n32"},
    {u"Keyboard", "n32"},
    {u"Serial", "n32"},
    {u"ParallelPort", "n32"},
    {u"AcpiEx", "eisa eisa n32 t8? t8? t8?"},
    {u"AcpiExp", "eisa cid t8?"},
    {u"AcpiAdr", "n32..."},
    {u"Ata", "w8:AtaChannel w8:AtaDrive n16"},
    {u"Scsi", "n16 n16"},
    {u"Fibre", "n64 n64"},
    {u"FibreEx", "n64 n64"},
    {u"I1394", "h64"},
    {u"USB", "n8 n8"},
    {u"I2O", "n32"},
    {u"Infiniband", "n32 g n64 n64 n64"},
    {u"VenMsg", "g hex?"},
    {u"VenPcAnsi", ""},
    {u"VenVt100", ""},
    {u"VenVt100Plus", ""},
    {u"VenUtf8", ""},
    {u"UartFlowCtrl", "W:FlowControl"},
    {u"SAS",
     "n64 n64 n16? w16:SasDevice? sas:w1:SasPlacement? sas:w2:SasConnection? sas:bay? n32?"},
    {u"SasEx", "n64 n64 n16? w16:SasDevice? sas:w1:SasPlacement? sas:w2:SasConnection? sas:bay?"},
    {u"NVMe", "n32 eui64"},
    {u"UFS", "n8 n8"},
    {u"SD", "n8"},
    {u"eMMC", "n8"},
    {u"DebugPort", ""},
    {u"MAC", "mac n8?"},
    {u"IPv4", "ip4 w16:IpProtocol? W:Ipv4Type? ip4? ip4? ip4?"},
    {u"IPv6", "ip6 w16:IpProtocol? W:Ipv6Origin? ip6? n8? ip6?"},
    {u"Uart", "w64:UartDefault? w8:UartDefault? parity? w8:UartStopBits?"},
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
    {u"iSCSI", "t8 n16 n64 W:IScsiDigest? W:IScsiDigest? W:IScsiAuthentication? W:IScsiProtocol?"},
    {u"Vlan", "n16"},
    {u"Dns", "dns dns..."},
    {u"Uri", "t8?"},
    {u"Bluetooth", "hex6"},
    {u"BluetoothLE", "hex6 n8"},
    {u"Wi-Fi", "t8:32"},
    {u"HD", "n32 w8:HdSignature hdsig n64 n64"},
    {u"CDROM", "n32 n64 n64"},
    {u"VenMedia", "g hex?"},
    {u"Media", "g"},
    {u"Fv", "g"},
    {u"FvFile", "g"},
    {u"Offset", "n64 n64"},
    {u"RamDisk", "n64 n64 n16? g"},
    {u"VirtualDisk", "n64 n64 n16?"},
    {u"VirtualCD", "n64 n64 n16?"},
    {u"PersistentVirtualDisk", "n64 n64 n16?"},
    {u"PersistentVirtualCD", "n64 n64 n16?"},
    {u"BBS", "w16:BbsDeviceType t8 n16"},
    {u"Sata", "n16 n16 n16"},
};

// Each list's words, and for a list of words only, the word that any other text reads as.
struct WordList {
  const char* Name;
  bool (*Contains)(const CHAR16* Text);
  const char* Otherwise;
};
constexpr WordList WordLists[] = {
    {"AtaChannel", IsAtaChannelWord, nullptr},
    {"AtaDrive", IsAtaDriveWord, nullptr},
    {"IpProtocol", IsIpProtocolWord, nullptr},
    {"Ipv4Type", IsIpv4TypeWord, "DHCP"},
    {"Ipv6Origin", IsIpv6OriginWord, "StatefulAutoConfigure"},
    {"FlowControl", IsFlowControlWord, "None"},
    {"HdSignature", IsHardDriveSignatureWord, nullptr},
    {"BbsDeviceType", IsBbsDeviceTypeWord, nullptr},
    {"UartDefault", IsUartDefaultWord, nullptr},
    {"UartStopBits", IsUartStopBitsWord, nullptr},
    {"SasDevice", [](const CHAR16* T) { return IsSasNoTopologyWord(T) || IsSasDeviceWord(T); },
     nullptr},
    {"SasPlacement", IsSasPlacementWord, nullptr},
    {"SasConnection", IsSasConnectionWord, nullptr},
    {"IScsiDigest", IsIScsiDigestWord, "None"},
    {"IScsiAuthentication", IsIScsiAuthenticationWord, "CHAP_BI"},
    {"IScsiProtocol", IsIScsiProtocolWord, "reserved"},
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

bool AllHexDigits(const std::u16string& Text) {
  for (char16_t C : Text)
    if (!IsDigitOf(C, true)) return false;
  return true;
}

std::string Bits(unsigned Count) {
  return std::to_string(Count) + (Count == 1 ? " bit" : " bits");
}

// Why Param is not a number of Bits bits, or an empty string; Read is what the parser reads.
std::string CheckNumber(const std::u16string& Param, unsigned Bits, bool HexadecimalOnly,
                        UINT64* Read) {
  const bool Prefixed =
      Param.size() >= 2 && Param[0] == u'0' && (Param[1] == u'x' || Param[1] == u'X');
  const bool Hexadecimal = Prefixed || HexadecimalOnly;
  const std::u16string Digits = Prefixed ? Param.substr(2) : Param;
  if (HexadecimalOnly) {
    *Read = ParseHexLoose(Param.c_str());
  } else if (Bits == 64) {
    UINT64 Value = 0;
    ParseNumber64(Param.c_str(), &Value);
    *Read = Value;
  } else {
    *Read = ParseNumber(Param.c_str());
  }
  if (Bits < 64) *Read &= (UINT64(1) << Bits) - 1;
  bool AllDigits = !Digits.empty();
  for (char16_t C : Digits)
    AllDigits = AllDigits && IsDigitOf(C, Hexadecimal);
  if (!AllDigits)
    return !Digits.empty() && AllHexDigits(Digits) && !Hexadecimal ? "is not a number with 0x"
                                                                   : "is not a number";
  unsigned __int128 Value = 0;
  for (char16_t C : Digits) {
    const unsigned Digit = static_cast<unsigned>(HexDigitValue(C));
    Value = Value * (Hexadecimal ? 16 : 10) + Digit;
    if (Value >> Bits != 0) return "is wider than " + ::Bits(Bits);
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

// The EISA id as the ACPI printers write it: three letters from five bits each, then the
// product number.
std::string EisaText(UINT32 Id) {
  char Text[16];
  std::snprintf(Text, sizeof(Text), "%c%c%c%04X", static_cast<char>(((Id >> 10) & 0x1F) + 0x40),
                static_cast<char>(((Id >> 5) & 0x1F) + 0x40), static_cast<char>((Id & 0x1F) + 0x40),
                static_cast<unsigned>(Id >> 16));
  return Text;
}

// Three letters (the printers' @ to _ for the codes 0 to 31, or a lower-case letter), then
// a 16-bit product number in hexadecimal digits.
std::string CheckEisaId(const std::u16string& Param) {
  bool Fits = Param.size() > 3 && AllHexDigits(Param.substr(3));
  for (size_t I = 0; Fits && I < 3; ++I)
    Fits = (Param[I] >= 0x40 && Param[I] <= 0x5F) || (Param[I] >= u'a' && Param[I] <= u'z');
  UINT32 Product = 0;
  for (size_t I = 3; Fits && I < Param.size(); ++I) {
    Product = Product << 4 | static_cast<UINT32>(HexDigitValue(Param[I]));
    Fits = Product <= 0xFFFF;
  }
  if (Fits) return "";
  return "is not an EISA id (three letters, then four hexadecimal digits); read as " +
         EisaText(EisaIdOfText(Param.c_str()));
}

// Digits of hexadecimal bytes, as the parser converts them: all of them or none.
std::string ReadBytesText(const std::u16string& Digits, size_t Bytes) {
  const std::u16string Used = Digits.substr(0, 2 * Bytes);
  if (Used.size() == 2 * Bytes && AllHexDigits(Used)) {
    std::string Text;
    for (char16_t C : Used)
      Text.push_back(static_cast<char>(C >= u'a' ? C - u'a' + u'A' : C));
    return Text;
  }
  return std::string(2 * Bytes, '0');
}

// Exactly Digits hexadecimal digits; the parser reads the first ones, or zeros.
std::string CheckFixedBytes(const std::u16string& Param, size_t Digits) {
  if (Param.size() == Digits && AllHexDigits(Param)) return "";
  return "is not " + std::to_string(Digits) + " hexadecimal digits; read as " +
         ReadBytesText(Param, Digits / 2);
}

// NVMe's EUI-64: eight groups, each read as hexadecimal for its low byte.
std::string CheckEui64(const std::u16string& Param) {
  std::vector<std::u16string> Groups;
  for (size_t Start = 0;;) {
    const size_t Dash = Param.find(u'-', Start);
    Groups.push_back(Param.substr(Start, Dash - Start));
    if (Dash == std::u16string::npos) break;
    Start = Dash + 1;
  }
  bool Fits = Groups.size() == 8;
  for (const std::u16string& Group : Groups)
    Fits = Fits && !Group.empty() && Group.size() <= 2 && AllHexDigits(Group);
  if (Fits) return "";
  std::string Read;
  for (size_t K = 0; K < 8; ++K) {
    UINTN Value = 0;
    if (K < Groups.size() && !Groups[K].empty()) ParseHex(Groups[K].c_str(), nullptr, &Value);
    char Byte[4];
    std::snprintf(Byte, sizeof(Byte), "%02X", static_cast<unsigned>(Value & 0xFF));
    Read += (K == 0 ? "" : "-") + std::string(Byte);
  }
  return "is not eight groups of two hexadecimal digits joined by \"-\"; read as " + Read;
}

std::string CheckField(const std::string& Kind, const std::vector<std::u16string>& Params,
                       size_t Index);

// Text the node keeps as the low 8 bits of each character, and for t8:N no more than N
// characters of it.
std::string CheckNarrowText(const std::string& Kind, const std::u16string& Param) {
  const size_t Colon = Kind.find(':');
  const size_t Most =
      Colon == std::string::npos ? Param.size() : std::stoul(Kind.substr(Colon + 1));
  std::u16string Kept;
  for (char16_t C : Param.substr(0, Most))
    Kept.push_back(C & 0xFF);
  if (Param.size() > Most)
    return "is longer than " + std::to_string(Most) + " characters; read as " +
           QuoteInput(Ucs2ToLine(Kept));
  if (Kept != Param)
    return "holds a character beyond U+00FF, which keeps only its low 8 bits; read as " +
           QuoteInput(Ucs2ToLine(Kept));
  return "";
}

// A parameter that is not a word of its field: a number of Width bits, or nothing the field
// takes.
std::string CheckWordNumber(const std::u16string& Param, unsigned Width) {
  UINT64 Read = 0;
  const std::string Why = CheckNumber(Param, Width, false, &Read);
  if (Why.empty()) return "";
  return (Why.compare(0, 9, "is wider ") == 0
              ? Why
              : "is neither one of the field's words nor a number") +
         "; read as " + Hex(Read);
}

// A word of the list, or (wN) a number of N bits.
std::string CheckWord(const std::string& Kind, const std::u16string& Param) {
  const size_t Colon = Kind.find(':');
  const std::string List = Kind.substr(Colon + 1);
  for (const WordList& Words : WordLists) {
    if (List != Words.Name) continue;
    if (Words.Contains(Param.c_str())) return "";
    if (Kind[0] == 'W')
      return std::string("is not one of the field's words; read as ") +
             (Words.Otherwise != nullptr ? Words.Otherwise : "its first");
    return CheckWordNumber(Param, static_cast<unsigned>(std::stoul(Kind.substr(1, Colon - 1))));
  }
  // A field table naming a list that does not exist: every text of the field is refused,
  // so the tests of printed texts find it.
  return "is checked against no word list " + List;
}

// A field of the SAS topology after its device type (parameter 4).
std::string CheckSasField(const std::string& Kind, const std::vector<std::u16string>& Params,
                          size_t Index) {
  const std::u16string Device = Params.size() > 3 ? Params[3] : u"";
  if (!IsSasDeviceWord(Device.c_str()))
    return Params[Index] == u"0" ? ""
                                 : "is not read after the device type " +
                                       QuoteInput(Ucs2ToLine(Device)) + "; ignored";
  if (Kind != "bay") return CheckField(Kind, Params, Index);
  UINT64 Bay = 0;
  const std::string Why = CheckNumber(Params[Index], 16, false, &Bay);
  // The node keeps the bay number less 1 in 8 bits; 0 is no bay.
  const UINT64 Kept = Bay == 0 ? 0 : ((Bay - 1) & 0xFF) + 1;
  if (!Why.empty()) return Why + "; read as " + Hex(Kept);
  if (Bay > 256) return "is beyond the last drive bay, 256; read as " + Hex(Kept);
  return "";
}

// Why Params[Index] does not fit the field, with what the parser reads instead; empty when
// it fits.
std::string CheckField(const std::string& Kind, const std::vector<std::u16string>& Params,
                       size_t Index) {
  const std::u16string& Param = Params[Index];
  UINT64 Read = 0;
  if (Kind.compare(0, 4, "sas:") == 0) return CheckSasField(Kind.substr(4), Params, Index);
  if (Kind == "hdsig") {
    const std::u16string& Previous = Params[Index - 1];
    if (Previous == u"GPT") return CheckField("g", Params, Index);
    if (Previous == u"MBR") return CheckField("n32", Params, Index);
    return "";
  }
  if (Kind.compare(0, 2, "t8") == 0) return CheckNarrowText(Kind, Param);
  if (Kind == "eisa") return CheckEisaId(Param);
  if (Kind == "cid") {
    if (Param == u"0") return "";
    if (Param[0] == u'0') return "is neither 0 nor an EISA id; read as 0";
    return CheckEisaId(Param);
  }
  if (Kind == "hex" || Kind == "hexg") {
    if (Param.size() % 2 == 0 && AllHexDigits(Param)) return "";
    // Vendor data rounds an odd digit count up to whole bytes, the generic keywords down.
    const size_t Bytes = Kind == "hex" ? (Param.size() + 1) / 2 : Param.size() / 2;
    const std::string Data =
        Kind == "hex" ? std::string(2 * Bytes, '0') : ReadBytesText(Param, Bytes);
    return "is not whole bytes of hexadecimal digits; read as " +
           (Bytes == 0 ? std::string("no data") : Data);
  }
  if (Kind == "hex6") return CheckFixedBytes(Param, 12);
  if (Kind == "mac") {
    const std::u16string Type = Index + 1 < Params.size() ? Params[Index + 1] : u"";
    return CheckFixedBytes(Param,
                           2 * MacAddressBytes(static_cast<UINT8>(ParseNumber(Type.c_str()))));
  }
  if (Kind == "eui64") return CheckEui64(Param);
  if (Kind == "parity") {
    if (IsUartParityWord(Param.c_str())) return "";
    const char16_t First[] = {Param[0], 0};
    if (IsUartParityWord(First))
      return "is not one of the field's words; read by its first letter as " + Ucs2ToLine(First, 1);
    return CheckWordNumber(Param, 8);
  }
  if (Kind[0] == 'n' || Kind == "h64") {
    const unsigned Width = static_cast<unsigned>(std::stoul(Kind.substr(1)));
    const std::string Why = CheckNumber(Param, Width, Kind[0] == 'h', &Read);
    return Why.empty() ? "" : Why + "; read as " + Hex(Read);
  }
  if (Kind == "g") {
    EFI_GUID Guid = {};
    if (Param.size() == GuidTextChars && ParseGuidText(Param.c_str(), &Guid) == EFI_SUCCESS)
      return "";
    return "is not a GUID; read as " + GuidText(Guid);
  }
  if (Kind == "dns") {
    for (const std::u16string& Address : Params) {
      const size_t Mark = Address.find_first_of(u".:");
      if (Mark != std::u16string::npos)
        return CheckField(Address[Mark] == u':' ? "ip6" : "ip4", Params, Index);
    }
    return CheckField("ip4", Params, Index);
  }
  if (Kind == "ip4") {
    UINT8 Address[4] = {};
    if (ParseIpv4Text(Param.c_str(), Address) == EFI_SUCCESS) return "";
    char Text[20];
    std::snprintf(Text, sizeof(Text), "%u.%u.%u.%u", Address[0], Address[1], Address[2],
                  Address[3]);
    return std::string("is not an IPv4 address; read as ") + Text;
  }
  if (Kind == "ip6") {
    UINT8 Address[16] = {};
    if (ParseIpv6Text(Param.c_str(), Address) == EFI_SUCCESS) return "";
    return "is not an IPv6 address; read as ::";
  }
  if (Kind.find(':') != std::string::npos) return CheckWord(Kind, Param);
  return "";
}

// One node's parameters, Params starting at Position in the whole text.
void CheckNode(const std::u16string& Keyword, const std::u16string& Params, size_t Position,
               std::vector<TextProblem>* Problems) {
  const KeywordFields* Row = nullptr;
  for (const KeywordFields& Candidate : KeywordFieldTable)
    if (Keyword == Candidate.Keyword) Row = &Candidate;
  if (Row == nullptr) return;
  const std::vector<Field> Fields = ReadFields(Row->Fields);
  const std::string Name = Ucs2ToLine(Keyword);
  // Split as the parsers split: at every comma.
  std::vector<std::u16string> Taken;
  std::vector<size_t> Starts;
  if (!Params.empty()) {
    size_t Start = 0;
    for (;;) {
      const size_t Comma = Params.find(u',', Start);
      Taken.push_back(Params.substr(Start, Comma - Start));
      Starts.push_back(Position + Start);
      if (Comma == std::u16string::npos) break;
      Start = Comma + 1;
    }
  }
  auto Report = [&](size_t At, const std::string& Message) {
    Problems->push_back({TextProblem::Parameter, At, Name + ": " + Message});
  };
  const bool Repeats = !Fields.empty() && Fields.back().Repeats;
  for (size_t I = 0; I < Taken.size() || I < Fields.size(); ++I) {
    const Field* Spec = I < Fields.size() ? &Fields[I] : (Repeats ? &Fields.back() : nullptr);
    const size_t At = I < Taken.size() ? Starts[I] : Position + Params.size();
    if (Spec == nullptr) {
      Report(At, QuoteInput(Ucs2ToLine(Taken[I])) + " is beyond the " +
                     std::to_string(Fields.size()) + " parameters " + Name + " takes; ignored");
      continue;
    }
    if (I >= Taken.size() || Taken[I].empty()) {
      if (!Spec->Optional && !(Spec->Repeats && I > 0) && Spec->Kind[0] != 't')
        Report(At, "parameter " + std::to_string(I + 1) + " is missing; read as 0");
      continue;
    }
    const std::string Why = CheckField(Spec->Kind, Taken, I);
    if (!Why.empty()) Report(At, QuoteInput(Ucs2ToLine(Taken[I])) + " " + Why);
  }
}

// Text[Start, End) is one node's text; a text without parentheses is a file path.
void CheckNodeText(const std::u16string& Text, size_t Start, size_t End,
                   std::vector<TextProblem>* Problems) {
  const size_t Open = Text.find(u'(', Start);
  if (Open == std::u16string::npos || Open >= End || Text[End - 1] != u')') return;
  CheckNode(Text.substr(Start, Open - Start), Text.substr(Open + 1, End - Open - 2), Open + 1,
            Problems);
}

// One node's text within a path: Text[Start, End), and whether an instance ends after it.
struct NodeSpan {
  size_t Start;
  size_t End;
  bool EndsInstance;
};

// The nodes of a path's text, split as the path layer splits it: at "/" and "," outside
// parentheses; an empty node (which the path layer refuses) is kept, so that it parts the
// nodes on either side.
std::vector<NodeSpan> SplitNodes(const std::u16string& Text) {
  std::vector<NodeSpan> Nodes;
  size_t Start = 0;
  int Depth = 0;
  for (size_t I = 0; I <= Text.size(); ++I) {
    const char16_t C = I < Text.size() ? Text[I] : u',';
    if (C == u'(') ++Depth;
    if (C == u')' && Depth > 0) --Depth;
    if (Depth == 0 && (C == u'/' || C == u',')) {
      Nodes.push_back({Start, I, C == u','});
      Start = I + 1;
    }
  }
  return Nodes;
}

// A node text without parentheses, which the path layer reads as a file path node.
bool IsBareName(const std::u16string& Text, const NodeSpan& Node) {
  const size_t Open = Text.find(u'(', Node.Start);
  return Node.End > Node.Start && (Open == std::u16string::npos || Open >= Node.End);
}

// A media node other than a file path: a disk, a partition, a firmware volume, ...
bool IsMediaNode(const std::u16string& Text, const NodeSpan& Node) {
  constexpr UINT8 FilePathSubType = 0x04;
  const std::u16string NodeText = Text.substr(Node.Start, Node.End - Node.Start);
  const UINTN RefusedBefore = HostedPoolRefusals();
  const ParsedPath Parsed = TextToDevicePath(NodeText.c_str());
  PoolBlock Path(Parsed.Path);
  // A check that could not look has found nothing: the call fails as out of memory. Built
  // for size, a parser's node is a pool block of its own, whose refusal reads as the
  // parser's failure.
  if (Parsed.Status.Error == PathError::OutOfResources || HostedPoolRefusals() != RefusedBefore)
    throw std::bad_alloc();
  return Parsed.Status.Error == PathError::None && Parsed.Path->Type == MediaDevicePath &&
         Parsed.Path->SubType != FilePathSubType;
}

std::string CountWord(size_t Count) {
  constexpr const char* Words[] = {"two",   "three", "four", "five", "six",
                                   "seven", "eight", "nine", "ten"};
  return Count >= 2 && Count - 2 < std::size(Words) ? Words[Count - 2] : std::to_string(Count);
}

// A run of bare names [First, Last) after a media node, none with a backslash: the file
// written with slashes.
void CheckFileRun(const std::u16string& Text, const std::vector<NodeSpan>& Nodes, size_t First,
                  size_t Last, std::vector<TextProblem>* Problems) {
  if (Last - First < 2 || First == 0 || Nodes[First - 1].EndsInstance ||
      !IsMediaNode(Text, Nodes[First - 1]))
    return;
  std::string File;
  for (size_t I = First; I < Last; ++I) {
    const std::u16string Name = Text.substr(Nodes[I].Start, Nodes[I].End - Nodes[I].Start);
    if (Name.find(u'\\') != std::u16string::npos) return;
    File += "\\" + Ucs2ToLine(Name);
  }
  Problems->push_back(
      {TextProblem::SplitFilePath, Nodes[First].Start,
       CountWord(Last - First) + " file path nodes; a file on the disk is written " + File});
}

} // namespace

std::vector<TextProblem> CheckPathText(const std::u16string& Text) {
  std::vector<TextProblem> Problems;
  const std::vector<NodeSpan> Nodes = SplitNodes(Text);
  size_t RunStart = 0; // the first bare name of the run that ends at I
  for (size_t I = 0; I < Nodes.size(); ++I) {
    const NodeSpan& Node = Nodes[I];
    if (!IsBareName(Text, Node)) {
      if (Node.End > Node.Start) CheckNodeText(Text, Node.Start, Node.End, &Problems);
      RunStart = I + 1;
      continue;
    }
    const size_t Length = Node.End - Node.Start;
    if (FindNodeParser(Text.data() + Node.Start, Length) != nullptr) {
      const std::string Name = Ucs2ToLine(Text.substr(Node.Start, Length));
      Problems.push_back(
          {TextProblem::KeywordAsFilePath, Node.Start,
           Name + ": read as a file path node; did you mean " + Name + "(\xE2\x80\xA6)?"});
    }
    if (Node.EndsInstance || I + 1 == Nodes.size() || !IsBareName(Text, Nodes[I + 1])) {
      CheckFileRun(Text, Nodes, RunStart, I + 1, &Problems);
      RunStart = I + 1;
    }
  }
  // A run is told at its end, after the keywords among its names.
  std::stable_sort(
      Problems.begin(), Problems.end(),
      [](const TextProblem& A, const TextProblem& B) { return A.Position < B.Position; });
  return Problems;
}

std::vector<TextProblem> CheckNodeParameters(const std::u16string& Text) {
  std::vector<TextProblem> Problems;
  CheckNodeText(Text, 0, Text.size(), &Problems);
  return Problems;
}
