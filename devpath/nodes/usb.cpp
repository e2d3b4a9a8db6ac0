// SPDX-License-Identifier: MIT
// USB nodes: the port node, the class node with its sixteen keywords, and the
// WWID node (vendor, product, interface and serial number).
//
// A printer reads a fixed layout from a zero-filled copy of the node, so the
// fields a short node lacks read as zero; the serial number stops at the node's end.
#include "base/memory.h"
#include "base/number.h"
#include "devpath/nodes/handlers.h"
#include "devpath/nodes/numeric_kind.h"

namespace {

// Converts USB device path nodes between their text form and their packed bytes. A Parse function
// hands its text to the matching Build function with a null Room; Build takes the parameters in
// text order, makes a node of the right length and writes the fields at fixed offsets, giving null
// when no node can be made. The Print functions go the other way and put the fields back in text
// order, so their output has the parameter layout the builders read. The port node is driven by
// one numeric description, and the class nodes by one keyword table that both directions share, so
// a change to either alters parsing and printing together.
constexpr UINT8 UsbSubType = 0x05;
constexpr UINT8 UsbClassSubType = 0x0F;
constexpr UINT8 UsbWwidSubType = 0x10;

// USB port node.
constexpr UINT16 UsbLength = 6;
// Offsets here count from the start of the node, whose first four bytes are the header: type,
// subtype and 16-bit length.
constexpr UINTN UsbParentPort = 4; // 8-bit
constexpr UINTN UsbInterface = 5;  // 8-bit
// The field order is also the text order, and the format takes its two numbers in that order.
// BuildUsb and PrintUsb both work from this one description, so they cannot drift apart.
constexpr NumericKind UsbKind = {
    MessagingDevicePath, UsbSubType, UsbLength, 2, {{UsbParentPort, 1}, {UsbInterface, 1}},
    u"USB(0x%x,0x%x)"};
static_assert(FormatFitsFields(UsbKind));

// USB class node; 0xFFFF and 0xFF match anything.
constexpr UINT16 UsbClassLength = 11;
constexpr UINTN UsbClassVendor = 4;    // 16-bit
constexpr UINTN UsbClassProduct = 6;   // 16-bit
constexpr UINTN UsbClassClass = 8;     // 8-bit
constexpr UINTN UsbClassSubClass = 9;  // 8-bit
constexpr UINTN UsbClassProtocol = 10; // 8-bit
constexpr UINT16 AnyId = 0xFFFF;
constexpr UINT8 AnyCode = 0xFF;

// USB WWID node: the serial number's characters follow the fixed fields, unterminated.
constexpr UINT16 UsbWwidFixedLength = 10;
// The layout puts the interface first, but the text puts it third, after vendor and product.
// BuildUsbWwid and PrintUsbWwid both have to keep that swap.
constexpr UINTN UsbWwidInterface = 4; // 16-bit
constexpr UINTN UsbWwidVendor = 6;    // 16-bit
constexpr UINTN UsbWwidProduct = 8;   // 16-bit
constexpr UINTN UsbWwidSerial = 10;   // UCS-2 characters
// (65535 - 10) / 2 rounds down to 32762 characters, which makes a node of 65534 bytes; one more
// character would need 65536, past what 16 bits hold.
constexpr UINTN UsbWwidLongestSerial = (0xFFFF - UsbWwidFixedLength) / sizeof(CHAR16);

// How a class keyword fills the class and subclass: from the text, or fixed.
struct UsbClassSpec {
  // When a FromText flag is TRUE, the value beside it is only a filler zero and must not be
  // compared or stored.
  BOOLEAN ClassFromText;
  UINT8 Class;
  BOOLEAN SubClassFromText;
  UINT8 SubClass;
};
static_assert(sizeof(UsbClassSpec) == 4);

struct UsbClassKeyword {
  const CHAR16* Keyword;
  UsbClassSpec Spec;
};
// The parsers take their spec from here, and the printer its keyword back.
constinit const UsbClassKeyword UsbClassKeywords[] = {
    {u"UsbClass", {TRUE, 0, TRUE, 0}},
    {u"UsbAudio", {FALSE, 0x01, TRUE, 0}},
    {u"UsbCDCControl", {FALSE, 0x02, TRUE, 0}},
    {u"UsbHID", {FALSE, 0x03, TRUE, 0}},
    {u"UsbImage", {FALSE, 0x06, TRUE, 0}},
    {u"UsbPrinter", {FALSE, 0x07, TRUE, 0}},
    {u"UsbMassStorage", {FALSE, 0x08, TRUE, 0}},
    {u"UsbHub", {FALSE, 0x09, TRUE, 0}},
    {u"UsbCDCData", {FALSE, 0x0A, TRUE, 0}},
    {u"UsbSmartCard", {FALSE, 0x0B, TRUE, 0}},
    {u"UsbVideo", {FALSE, 0x0E, TRUE, 0}},
    {u"UsbDiagnostic", {FALSE, 0xDC, TRUE, 0}},
    {u"UsbWireless", {FALSE, 0xE0, TRUE, 0}},
    {u"UsbDeviceFirmwareUpdate", {FALSE, 0xFE, FALSE, 0x01}},
    {u"UsbIrdaBridge", {FALSE, 0xFE, FALSE, 0x02}},
    {u"UsbTestAndMeasurement", {FALSE, 0xFE, FALSE, 0x03}},
};
// Each enumerator is the position of its row in UsbClassKeywords, so UsbHidClass is 3 and selects
// the "UsbHID" row. Insert or move a row and its enumerator together: the assertion below compares
// only the counts, not the order.
enum UsbClassKeywordIndex : UINTN {
  UsbClassAny,
  UsbAudioClass,
  UsbCdcControlClass,
  UsbHidClass,
  UsbImageClass,
  UsbPrinterClass,
  UsbMassStorageClass,
  UsbHubClass,
  UsbCdcDataClass,
  UsbSmartCardClass,
  UsbVideoClass,
  UsbDiagnosticClass,
  UsbWirelessClass,
  UsbDeviceFirmwareUpdateClass,
  UsbIrdaBridgeClass,
  UsbTestAndMeasurementClass,
  // Has to stay last, since its value is the number of enumerators before it.
  UsbClassKeywordCount,
};
static_assert(sizeof(UsbClassKeywords) / sizeof(UsbClassKeywords[0]) == UsbClassKeywordCount);

// An empty parameter is the wildcard.
UINT16 IdOrAny(const CHAR16* Param) {
  // Only empty text becomes the wildcard: "0" is stored as 0. The cast keeps the low 16 bits of a
  // larger number.
  return *Param == 0 ? AnyId : static_cast<UINT16>(ParseNumber(Param));
}
UINT8 CodeOrAny(const CHAR16* Param) {
  return *Param == 0 ? AnyCode : static_cast<UINT8>(ParseNumber(Param));
}

// The text has five parameters, less one for each value the spec fixes. With the UsbAudio spec,
// "0x1234,0x5678,0x2,0x0" gives class 0x01 from the table, subclass 2 and protocol 0.
EFI_DEVICE_PATH_PROTOCOL* ParseUsbClassNode(NodeRoom* Room, CHAR16* Text,
                                            const UsbClassSpec& Spec) {
  CHAR16* VendorText = TakeParam(&Text);
  CHAR16* ProductText = TakeParam(&Text);
  // Null means the keyword fixes the value and no parameter was taken; an empty string means the
  // parameter was there but blank, which gives the wildcard. The two must stay distinct, and a
  // fixed value must not use up a parameter, or the later ones would shift.
  CHAR16* ClassText = Spec.ClassFromText ? TakeParam(&Text) : nullptr;
  CHAR16* SubClassText = Spec.SubClassFromText ? TakeParam(&Text) : nullptr;
  CHAR16* ProtocolText = TakeParam(&Text);
  EFI_DEVICE_PATH_PROTOCOL* Node =
      MakeNodeIn(Room, MessagingDevicePath, UsbClassSubType, UsbClassLength);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  // These three bytes and the two 16-bit writes below cover bytes 4 to 10, the whole node after
  // its header.
  Bytes[UsbClassClass] = ClassText != nullptr ? CodeOrAny(ClassText) : Spec.Class;
  Bytes[UsbClassSubClass] = SubClassText != nullptr ? CodeOrAny(SubClassText) : Spec.SubClass;
  Bytes[UsbClassProtocol] = CodeOrAny(ProtocolText);
  WriteU16(Bytes + UsbClassVendor, IdOrAny(VendorText));
  WriteU16(Bytes + UsbClassProduct, IdOrAny(ProductText));
  return Node;
}

// Index is used without a range check, so pass a row's enumerator and not UsbClassKeywordCount.
EFI_DEVICE_PATH_PROTOCOL* ParseUsbClassKeyword(NodeRoom* Room, UsbClassKeywordIndex Index,
                                               CHAR16* Text) {
  return ParseUsbClassNode(Room, Text, UsbClassKeywords[Index].Spec);
}

// The keyword row whose fixed class (and fixed subclass, if it has one) the node holds.
const UsbClassKeyword* FindUsbClassKeyword(UINT8 Class, UINT8 SubClass) {
  for (const UsbClassKeyword& Row : UsbClassKeywords) {
    // The UsbClass row is skipped because its class is a filler. Otherwise a node of class 0 would
    // match it and be printed with four parameters, losing the class.
    if (Row.Spec.ClassFromText || Row.Spec.Class != Class) continue;
    // Class 0xFE needs the subclass as well: subclass 0x02 passes over the firmware update row and
    // finds UsbIrdaBridge, while 0x04 matches no row and ends in null.
    if (Row.Spec.SubClassFromText || Row.Spec.SubClass == SubClass) return &Row;
  }
  return nullptr;
}

} // namespace

EFI_DEVICE_PATH_PROTOCOL* BuildUsb(CHAR16* Text, NodeRoom* Room) {
  return ParseNumericKind(Room, UsbKind, Text);
}

// The general keyword: class and subclass both come from the text, so it takes all five
// parameters.
EFI_DEVICE_PATH_PROTOCOL* BuildUsbClass(CHAR16* Text, NodeRoom* Room) {
  return ParseUsbClassKeyword(Room, UsbClassAny, Text);
}
// This keyword and those down to UsbWireless fix the class alone and take four parameters: vendor,
// product, subclass and protocol.
EFI_DEVICE_PATH_PROTOCOL* BuildUsbAudio(CHAR16* Text, NodeRoom* Room) {
  return ParseUsbClassKeyword(Room, UsbAudioClass, Text);
}
EFI_DEVICE_PATH_PROTOCOL* BuildUsbCDCControl(CHAR16* Text, NodeRoom* Room) {
  return ParseUsbClassKeyword(Room, UsbCdcControlClass, Text);
}
EFI_DEVICE_PATH_PROTOCOL* BuildUsbHID(CHAR16* Text, NodeRoom* Room) {
  return ParseUsbClassKeyword(Room, UsbHidClass, Text);
}
EFI_DEVICE_PATH_PROTOCOL* BuildUsbImage(CHAR16* Text, NodeRoom* Room) {
  return ParseUsbClassKeyword(Room, UsbImageClass, Text);
}
EFI_DEVICE_PATH_PROTOCOL* BuildUsbPrinter(CHAR16* Text, NodeRoom* Room) {
  return ParseUsbClassKeyword(Room, UsbPrinterClass, Text);
}
EFI_DEVICE_PATH_PROTOCOL* BuildUsbMassStorage(CHAR16* Text, NodeRoom* Room) {
  return ParseUsbClassKeyword(Room, UsbMassStorageClass, Text);
}
EFI_DEVICE_PATH_PROTOCOL* BuildUsbHub(CHAR16* Text, NodeRoom* Room) {
  return ParseUsbClassKeyword(Room, UsbHubClass, Text);
}
EFI_DEVICE_PATH_PROTOCOL* BuildUsbCDCData(CHAR16* Text, NodeRoom* Room) {
  return ParseUsbClassKeyword(Room, UsbCdcDataClass, Text);
}
EFI_DEVICE_PATH_PROTOCOL* BuildUsbSmartCard(CHAR16* Text, NodeRoom* Room) {
  return ParseUsbClassKeyword(Room, UsbSmartCardClass, Text);
}
EFI_DEVICE_PATH_PROTOCOL* BuildUsbVideo(CHAR16* Text, NodeRoom* Room) {
  return ParseUsbClassKeyword(Room, UsbVideoClass, Text);
}
EFI_DEVICE_PATH_PROTOCOL* BuildUsbDiagnostic(CHAR16* Text, NodeRoom* Room) {
  return ParseUsbClassKeyword(Room, UsbDiagnosticClass, Text);
}
EFI_DEVICE_PATH_PROTOCOL* BuildUsbWireless(CHAR16* Text, NodeRoom* Room) {
  return ParseUsbClassKeyword(Room, UsbWirelessClass, Text);
}
// This and the next two share class 0xFE and differ by fixed subclass, so their text has just
// vendor, product and protocol.
EFI_DEVICE_PATH_PROTOCOL* BuildUsbDeviceFirmwareUpdate(CHAR16* Text, NodeRoom* Room) {
  return ParseUsbClassKeyword(Room, UsbDeviceFirmwareUpdateClass, Text);
}
EFI_DEVICE_PATH_PROTOCOL* BuildUsbIrdaBridge(CHAR16* Text, NodeRoom* Room) {
  return ParseUsbClassKeyword(Room, UsbIrdaBridgeClass, Text);
}
EFI_DEVICE_PATH_PROTOCOL* BuildUsbTestAndMeasurement(CHAR16* Text, NodeRoom* Room) {
  return ParseUsbClassKeyword(Room, UsbTestAndMeasurementClass, Text);
}

// Text must be writable, as a closing quotation mark is overwritten in place. An empty serial
// number is accepted and gives a node of just the ten fixed bytes.
EFI_DEVICE_PATH_PROTOCOL* BuildUsbWwid(CHAR16* Text, NodeRoom* Room) {
  CHAR16* VendorText = TakeParam(&Text);
  CHAR16* ProductText = TakeParam(&Text);
  CHAR16* InterfaceText = TakeParam(&Text);
  CHAR16* Serial = TakeParam(&Text);
  UINTN SerialLength = TextLength(Serial);
  // Quotation marks around the whole serial number are not part of it.
  if (SerialLength >= 2 && Serial[0] == u'"' && Serial[SerialLength - 1] == u'"') {
    Serial[SerialLength - 1] = 0;
    ++Serial;
    SerialLength -= 2;
  }
  // The 16-bit node length cannot describe a longer serial number.
  if (SerialLength > UsbWwidLongestSerial) return nullptr;
  // The length check above keeps this cast from losing bits. A serial number of AB gives 10 + 2 *
  // 2 = 14 bytes.
  EFI_DEVICE_PATH_PROTOCOL* Node =
      MakeNodeIn(Room, MessagingDevicePath, UsbWwidSubType,
                 static_cast<UINT16>(UsbWwidFixedLength + SerialLength * sizeof(CHAR16)));
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  WriteU16(Bytes + UsbWwidInterface, static_cast<UINT16>(ParseNumber(InterfaceText)));
  WriteU16(Bytes + UsbWwidVendor, static_cast<UINT16>(ParseNumber(VendorText)));
  WriteU16(Bytes + UsbWwidProduct, static_cast<UINT16>(ParseNumber(ProductText)));
  // Copies exactly SerialLength characters and no terminator; the node's length alone marks the
  // end.
  for (UINTN I = 0; I < SerialLength; ++I)
    WriteU16(Bytes + UsbWwidSerial + I * sizeof(CHAR16), Serial[I]);
  return Node;
}

void EFIAPI PrintUsb(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  PrintNumericKind(Buffer, Node, UsbKind);
}

void EFIAPI PrintUsbWwid(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN,
                         BOOLEAN) {
  // Holds the fixed fields only; the serial number has no set size and is read from the node
  // itself.
  UINT8 Fields[UsbWwidFixedLength];
  CopyFixedPart(Fields, sizeof(Fields), Node);
  const UINTN Length = NodeLength(Node);
  // The comparison keeps a node shorter than ten bytes from wrapping the unsigned subtraction. An
  // odd last byte is dropped: length 15 gives two characters.
  const UINTN Count =
      Length > UsbWwidFixedLength ? (Length - UsbWwidFixedLength) / sizeof(CHAR16) : 0;
  const UINT8* SerialBytes = NodeBytes(Node) + UsbWwidSerial;
  // The serial number is printed in place when it is terminated inside the node (the
  // engine reads text bytewise, so any address will do); otherwise from a terminated copy.
  const CHAR16* Serial = u"";
  CHAR16* Copy = nullptr;
  if (Count > 0) {
    // Tests the last character only. Nodes from BuildUsbWwid normally end without a zero and so
    // take the copy.
    const bool Terminated = ReadU16(SerialBytes + (Count - 1) * sizeof(CHAR16)) == 0;
    if (Terminated) {
      Serial = reinterpret_cast<const CHAR16*>(SerialBytes);
    } else {
      // The extra character is room for the terminator.
      Copy = static_cast<CHAR16*>(PoolAlloc((Count + 1) * sizeof(CHAR16)));
      // Without the copy there is no serial number to show: append nothing, as when the
      // buffer itself cannot grow.
      if (Copy == nullptr) return;
      CopyBytes(Copy, SerialBytes, Count * sizeof(CHAR16));
      Copy[Count] = 0;
      Serial = Copy;
    }
  }
  AppendFormatted(Buffer, u"UsbWwid(0x%x,0x%x,0x%x,\"%s\")", ReadU16(Fields + UsbWwidVendor),
                  ReadU16(Fields + UsbWwidProduct), ReadU16(Fields + UsbWwidInterface), Serial);
  // Freed only after the append, which reads Serial from it; null when the text was printed in
  // place or was empty.
  if (Copy != nullptr) PoolFree(Copy);
}

// The number of parameters printed follows the keyword, as in ParseUsbClassNode. Class 0xFE with
// subclass 0x02 prints as UsbIrdaBridge with three numbers. Wildcards appear as plain 0xFFFF and
// 0xFF, which parse back to the same values.
void EFIAPI PrintUsbClass(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN,
                          BOOLEAN) {
  UINT8 Fields[UsbClassLength];
  CopyFixedPart(Fields, sizeof(Fields), Node);
  const UINT16 Vendor = ReadU16(Fields + UsbClassVendor);
  const UINT16 Product = ReadU16(Fields + UsbClassProduct);
  const UINT8 Class = Fields[UsbClassClass];
  const UINT8 SubClass = Fields[UsbClassSubClass];
  const UINT8 Protocol = Fields[UsbClassProtocol];
  const UsbClassKeyword* Row = FindUsbClassKeyword(Class, SubClass);
  // The null case has to come first, since the other branches read through Row.
  if (Row == nullptr)
    AppendFormatted(Buffer, u"UsbClass(0x%x,0x%x,0x%x,0x%x,0x%x)", Vendor, Product, Class, SubClass,
                    Protocol);
  else if (Row->Spec.SubClassFromText)
    AppendFormatted(Buffer, u"%s(0x%x,0x%x,0x%x,0x%x)", Row->Keyword, Vendor, Product, SubClass,
                    Protocol);
  else
    AppendFormatted(Buffer, u"%s(0x%x,0x%x,0x%x)", Row->Keyword, Vendor, Product, Protocol);
}

// The parsers of the keyword table: each node in a pool block of its own.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsb(CHAR16* Text) {
  return BuildUsb(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbClass(CHAR16* Text) {
  return BuildUsbClass(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbAudio(CHAR16* Text) {
  return BuildUsbAudio(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbCDCControl(CHAR16* Text) {
  return BuildUsbCDCControl(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbHID(CHAR16* Text) {
  return BuildUsbHID(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbImage(CHAR16* Text) {
  return BuildUsbImage(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbPrinter(CHAR16* Text) {
  return BuildUsbPrinter(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbMassStorage(CHAR16* Text) {
  return BuildUsbMassStorage(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbHub(CHAR16* Text) {
  return BuildUsbHub(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbCDCData(CHAR16* Text) {
  return BuildUsbCDCData(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbSmartCard(CHAR16* Text) {
  return BuildUsbSmartCard(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbVideo(CHAR16* Text) {
  return BuildUsbVideo(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbDiagnostic(CHAR16* Text) {
  return BuildUsbDiagnostic(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbWireless(CHAR16* Text) {
  return BuildUsbWireless(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbDeviceFirmwareUpdate(CHAR16* Text) {
  return BuildUsbDeviceFirmwareUpdate(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbIrdaBridge(CHAR16* Text) {
  return BuildUsbIrdaBridge(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbTestAndMeasurement(CHAR16* Text) {
  return BuildUsbTestAndMeasurement(Text, nullptr);
}
// The caller's text may be changed, because BuildUsbWwid strips the quotation marks in place.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbWwid(CHAR16* Text) {
  return BuildUsbWwid(Text, nullptr);
}
