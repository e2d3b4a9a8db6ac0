// SPDX-License-Identifier: MIT
#include "fuzz/fuzz_support.h"
#include "base/firmware.h"
#include "base/memory.h"
#include "devpath/path.h"
#include <cstring>
#include <memory>

FakeFirmware& FuzzFirmware() {
  static FakeFirmware* Firmware = [] {
    auto* Fw = new FakeFirmware();
    FUZZ_CHECK(Fw->StartImage(LibraryEntry) == EFI_SUCCESS);
    return Fw;
  }();
  return *Firmware;
}

void RequireEmptyPool() {
  FakeFirmware& Fw = FuzzFirmware();
  if (Fw.LiveBlockCount() != 0) {
    std::fprintf(stderr, "leak: %zu pool blocks live after the input\n", Fw.LiveBlockCount());
    std::abort();
  }
  FUZZ_CHECK(Fw.Faults == 0);
}

std::u16string TextFromBytes(const uint8_t* Data, size_t Size) {
  std::u16string Text;
  for (size_t I = 0; I < Size; ++I) {
    if (Data[I] == 0xFF && I + 2 < Size) {
      Text.push_back(static_cast<char16_t>(Data[I + 1] | (Data[I + 2] << 8)));
      I += 2;
    } else {
      Text.push_back(Data[I]);
    }
  }
  // The text ends at its first zero character, as firmware text does.
  size_t Zero = Text.find(u'\0');
  if (Zero != std::u16string::npos) Text.resize(Zero);
  return Text;
}

ExactText::ExactText(const std::u16string& Text)
    : Chars(new CHAR16[Text.size() + 1]), Length(Text.size()) {
  std::copy(Text.begin(), Text.end(), Chars);
  Chars[Text.size()] = 0;
}

bool PrintNode(const EFI_DEVICE_PATH_PROTOCOL* Node, bool DisplayOnly, bool AllowShortcuts,
               std::u16string* Text) {
  NodePrinter Printer = FindNodePrinter(Node->Type, Node->SubType);
  if (Printer == nullptr) return false;
  size_t Length = NodeLength(Node);
  std::unique_ptr<UINT8[]> Copy(new UINT8[Length]);
  std::memcpy(Copy.get(), Node, Length);
  TextBuffer Buffer = {};
  Printer(&Buffer, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Copy.get()), DisplayOnly,
          AllowShortcuts);
  Text->clear();
  if (Buffer.Text != nullptr) {
    FUZZ_CHECK((Buffer.Length + 1) * 2 <= Buffer.Capacity);
    FUZZ_CHECK(Buffer.Length <= MostNodeTextChars(Length));
    FUZZ_CHECK(Buffer.Text[Buffer.Length] == 0);
    FUZZ_CHECK(FuzzFirmware().LiveBlocks.at(Buffer.Text) == Buffer.Capacity);
    Text->assign(Buffer.Text, Buffer.Length);
    PoolFree(Buffer.Text);
  }
  return true;
}

EFI_DEVICE_PATH_PROTOCOL* ParseNodeText(const std::u16string& Text) {
  size_t Open = Text.find(u'(');
  if (Open == std::u16string::npos || Text.empty() || Text.back() != u')') return nullptr;
  NodeParser Parser = FindNodeParser(Text.c_str(), Open);
  if (Parser == nullptr) return nullptr;
  ExactText Params(Text.substr(Open + 1, Text.size() - Open - 2));
  EFI_DEVICE_PATH_PROTOCOL* Node = Parser(Params.Chars);
  if (Node != nullptr) FUZZ_CHECK(FuzzFirmware().LiveBlocks.at(Node) == NodeLength(Node));
  return Node;
}

namespace {

// Node kinds whose printed text does not read back to a node that prints the same:
bool TextCannotComeBack(const EFI_DEVICE_PATH_PROTOCOL* Node, const std::u16string& Text,
                        bool DisplayOnly) {
  // The file path printer prints the path alone, with no keyword to read it back by.
  if (Node->Type == MediaDevicePath && Node->SubType == 4) return true;
  // A plain ACPI id of another vendor than PNP prints as a number, which the
  // parser reads as three letters and hexadecimal digits.
  if (Node->Type == AcpiDevicePath && Node->SubType == 1 && Text.rfind(u"Acpi(0x", 0) == 0)
    return true;
  // The UART printer shows a default baud rate or data size as DEFAULT, which
  // reads back as the fixed values 115200 and 8, and a parity or stop bits code
  // out of range as x, which reads back as the default code 0.
  if (Node->Type == MessagingDevicePath && Node->SubType == 14) {
    const UINT8* Bytes = NodeBytes(Node);
    if (NodeLength(Node) < 19 || ReadU64(Bytes + 8) == 0 || Bytes[16] == 0 || Bytes[17] > 5 ||
        Bytes[18] > 3)
      return true;
  }
  // The display forms of an expanded ACPI node leave fields out: a root bridge
  // reads back as a plain node, the three-field form as other fields.
  if (Node->Type == AcpiDevicePath && Node->SubType == 2 && DisplayOnly) return true;
  // A partition number of 0x80000000 or more prints as a negative number, and
  // the number parsers take no sign.
  if (Node->Type == MediaDevicePath && Node->SubType == 1 && NodeLength(Node) >= 8 &&
      ReadU32(NodeBytes(Node) + 4) >= 0x80000000u)
    return true;
  // The ATAPI display form shows the logical unit alone, which reads back as the channel.
  if (Node->Type == MessagingDevicePath && Node->SubType == 1 && DisplayOnly) return true;
  // Free-text fields (ACPI strings, USB serial numbers, iSCSI names, URIs, SSIDs,
  // BBS descriptions) are printed as they stand; a comma or parenthesis in them
  // splits or ends the parameter text when it is read back.
  const bool FreeText =
      (Node->Type == AcpiDevicePath && Node->SubType == 2) ||
      (Node->Type == MessagingDevicePath && (Node->SubType == 16 || Node->SubType == 19 ||
                                             Node->SubType == 24 || Node->SubType == 28)) ||
      (Node->Type == BbsDevicePath && Node->SubType == 1);
  if (FreeText)
    for (UINTN I = NodeHeaderSize; I < NodeLength(Node); ++I) {
      UINT8 Byte = NodeBytes(Node)[I];
      if (Byte == ',' || Byte == '(' || Byte == ')') return true;
    }
  size_t Open = Text.find(u'(');
  if (Open == std::u16string::npos) return true;
  std::u16string Inside = Text.substr(Open + 1);
  if (Inside.find(u'(') != std::u16string::npos) return true;
  if (Inside.empty() || Inside.find(u')') != Inside.size() - 1) return true;
  return false;
}

} // namespace

void CheckPrintIsStable(const EFI_DEVICE_PATH_PROTOCOL* ParsedNode, bool DisplayOnly,
                        bool AllowShortcuts) {
  std::u16string First, Second;
  if (!PrintNode(ParsedNode, DisplayOnly, AllowShortcuts, &First)) return;
  if (TextCannotComeBack(ParsedNode, First, DisplayOnly)) return;
  EFI_DEVICE_PATH_PROTOCOL* Again = ParseNodeText(First);
  if (Again == nullptr) return; // only an allocation failure or an empty DNS list
  bool Printed = PrintNode(Again, DisplayOnly, AllowShortcuts, &Second);
  PoolFree(Again);
  if (!Printed) return;
  if (First != Second) {
    std::string A(First.begin(), First.end()), B(Second.begin(), Second.end());
    std::fprintf(stderr, "unstable print: \"%s\" read back prints \"%s\"\n", A.c_str(), B.c_str());
    std::abort();
  }
}
