// SPDX-License-Identifier: MIT
// UART node: baud rate, data bits, parity and stop bits of a serial port.
//
// The printer reads the layout from a zero-filled copy of the node, so the
// fields a short node lacks read as zero (the port's default).
#include "base/memory.h"
#include "base/number.h"
#include "devpath/nodes/handlers.h"
#include "devpath/parameter_words.h"

namespace {

constexpr UINT8 UartSubType = 0x0E;

// The 32-bit field at offset 4 is reserved.
constexpr UINT16 UartLength = 19;
constexpr UINTN UartBaudRate = 8;  // 64-bit
constexpr UINTN UartDataBits = 16; // 8-bit
constexpr UINTN UartParity = 17;   // 8-bit
constexpr UINTN UartStopBits = 18; // 8-bit

// The text's words for the fixed values the node holds as its default code 0.
constexpr const CHAR16* DefaultWord = u"DEFAULT";
constexpr UINT64 DefaultBaudRate = 115200;
constexpr UINT8 DefaultDataBits = 8;

// Both tables are indexed by the node's code.
constinit const CHAR16 ParityLetters[] = {u'D', u'N', u'E', u'O', u'M', u'S'};
constinit const CHAR16* const StopBitsWords[] = {u"D", u"1", u"1.5", u"2"};
constexpr UINTN ParityCount = sizeof(ParityLetters) / sizeof(ParityLetters[0]);
constexpr UINTN StopBitsCount = sizeof(StopBitsWords) / sizeof(StopBitsWords[0]);
constexpr CHAR16 UnknownParity = u'x';
constexpr const CHAR16* UnknownStopBits = u"x";

// Only the first character counts, and only as a capital letter.
UINT8 ParityCode(const CHAR16* Param) {
  for (UINTN Code = 0; Code < ParityCount; ++Code)
    if (Param[0] == ParityLetters[Code]) return static_cast<UINT8>(Code);
  return static_cast<UINT8>(ParseNumber(Param));
}

UINT8 StopBitsCode(const CHAR16* Param) {
  for (UINTN Code = 0; Code < StopBitsCount; ++Code)
    if (TextEquals(Param, StopBitsWords[Code])) return static_cast<UINT8>(Code);
  return static_cast<UINT8>(ParseNumber(Param));
}

} // namespace

EFI_DEVICE_PATH_PROTOCOL* BuildUart(CHAR16* Text, NodeRoom* Room) {
  CHAR16* BaudRateText = TakeParam(&Text);
  CHAR16* DataBitsText = TakeParam(&Text);
  CHAR16* ParityText = TakeParam(&Text);
  CHAR16* StopBitsText = TakeParam(&Text);
  EFI_DEVICE_PATH_PROTOCOL* Node = MakeNodeIn(Room, MessagingDevicePath, UartSubType, UartLength);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  if (TextEquals(BaudRateText, DefaultWord))
    WriteU64(Bytes + UartBaudRate, DefaultBaudRate);
  else
    ParseNumber64(BaudRateText, Bytes + UartBaudRate);
  Bytes[UartDataBits] = TextEquals(DataBitsText, DefaultWord)
                            ? DefaultDataBits
                            : static_cast<UINT8>(ParseNumber(DataBitsText));
  Bytes[UartParity] = ParityCode(ParityText);
  Bytes[UartStopBits] = StopBitsCode(StopBitsText);
  return Node;
}

void EFIAPI PrintUart(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  UINT8 Fields[UartLength];
  CopyFixedPart(Fields, sizeof(Fields), Node);
  const UINT64 BaudRate = ReadU64(Fields + UartBaudRate);
  const UINT8 DataBits = Fields[UartDataBits];
  const UINT8 Parity = Fields[UartParity];
  const UINT8 StopBits = Fields[UartStopBits];
  // Unsigned, so a baud rate of 2^63 or more does not print as a negative number.
  if (BaudRate == 0)
    AppendFormatted(Buffer, u"Uart(DEFAULT,");
  else
    AppendFormatted(Buffer, u"Uart(%lu,", BaudRate);
  if (DataBits == 0)
    AppendFormatted(Buffer, u"DEFAULT,");
  else
    AppendFormatted(Buffer, u"%d,", DataBits);
  AppendFormatted(Buffer, u"%c,", Parity < ParityCount ? ParityLetters[Parity] : UnknownParity);
  AppendFormatted(Buffer, u"%s)",
                  StopBits < StopBitsCount ? StopBitsWords[StopBits] : UnknownStopBits);
}

bool IsUartDefaultWord(const CHAR16* Text) {
  return TextEquals(Text, DefaultWord);
}

// One letter alone; the parser reads a longer text by its first letter.
bool IsUartParityWord(const CHAR16* Text) {
  if (Text[0] == 0 || Text[1] != 0) return false;
  for (CHAR16 Letter : ParityLetters)
    if (Text[0] == Letter) return true;
  return false;
}

bool IsUartStopBitsWord(const CHAR16* Text) {
  for (const CHAR16* Word : StopBitsWords)
    if (TextEquals(Text, Word)) return true;
  return false;
}

// The parsers of the keyword table: each node in a pool block of its own.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUart(CHAR16* Text) {
  return BuildUart(Text, nullptr);
}
