// SPDX-License-Identifier: MIT
// ACPI nodes: the plain node with its PNP shortcut keywords, the expanded node
// with its optional strings, and the address list node.
//
// Printers read fixed fields from a zero-filled copy of the node's fixed part,
// so the bytes a short node lacks read as zero; the expanded node's strings
// stop at their zero byte or at the node's end, whichever comes first.
#include "base/memory.h"
#include "base/number.h"
#include "devpath/nodes/handlers.h"
#include "devpath/parameter_words.h"
#include "print/format.h"

namespace {

// Plain ACPI node (2, 1).
constexpr UINT8 AcpiSubType = 0x01;
constexpr UINTN AcpiHid = 4; // 32-bit compressed EISA id
constexpr UINTN AcpiUid = 8; // 32-bit
constexpr UINT16 AcpiLength = 12;

// Expanded ACPI node (2, 2): HIDSTR, UIDSTR and CIDSTR follow, each with its zero byte.
constexpr UINT8 AcpiExSubType = 0x02;
constexpr UINTN AcpiExHid = 4;  // 32-bit compressed EISA id
constexpr UINTN AcpiExUid = 8;  // 32-bit
constexpr UINTN AcpiExCid = 12; // 32-bit compressed EISA id
constexpr UINTN AcpiExStrings = 16;
constexpr UINTN AcpiExEmptyLength = AcpiExStrings + 3;

// ACPI address node (2, 3): 32-bit addresses from offset 4.
constexpr UINT8 AcpiAdrSubType = 0x03;
constexpr UINTN AcpiAdrFirst = 4;
constexpr UINTN AcpiAddressSize = 4;
constexpr UINT16 AcpiAdrLength = 8;
// The most addresses a 16-bit node length can hold.
constexpr UINTN MostAcpiAddresses = (0xFFFF - NodeHeaderSize) / AcpiAddressSize;

constexpr UINT32 PnpVendorCode = 0x41D0;
constexpr UINTN EisaLetterCount = 3;
constexpr UINTN EisaTextSize = 22; // bytes: three letters, four digits, room to spare

struct AcpiShortcut {
  const CHAR16* Keyword;
  UINT16 Product;
};
enum : UINTN {
  PciRootShortcut,
  PcieRootShortcut,
  FloppyShortcut,
  KeyboardShortcut,
  SerialShortcut,
  ParallelPortShortcut,
};
constexpr AcpiShortcut AcpiShortcuts[] = {
    {u"PciRoot", 0x0A03},  {u"PcieRoot", 0x0A08}, {u"Floppy", 0x0604},
    {u"Keyboard", 0x0301}, {u"Serial", 0x0501},   {u"ParallelPort", 0x0401},
};
constexpr UINT16 PciRootProduct = AcpiShortcuts[PciRootShortcut].Product;
constexpr UINT16 PcieRootProduct = AcpiShortcuts[PcieRootShortcut].Product;

// A text shorter than its three vendor letters names no id and gives 0.
UINT32 EisaIdFromText(const CHAR16* Text) {
  for (UINTN I = 0; I < EisaLetterCount; ++I)
    if (Text[I] == 0) return 0;
  UINTN Product = 0;
  ParseHex(Text + EisaLetterCount, nullptr, &Product);
  return ((Text[0] & 0x1Fu) << 10) | ((Text[1] & 0x1Fu) << 5) | (Text[2] & 0x1Fu) |
         (static_cast<UINT32>(Product & 0xFFFF) << 16);
}

EFI_DEVICE_PATH_PROTOCOL* ParseAcpiShortcut(NodeRoom* Room, CHAR16* Text, UINT16 Product) {
  CHAR16* UidText = TakeParam(&Text);
  EFI_DEVICE_PATH_PROTOCOL* Node = MakeNodeIn(Room, AcpiDevicePath, AcpiSubType, AcpiLength);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  WriteU32(Bytes + AcpiHid, (static_cast<UINT32>(Product) << 16) | PnpVendorCode);
  WriteU32(Bytes + AcpiUid, static_cast<UINT32>(ParseNumber(UidText)));
  return Node;
}

// Stores the low 8 bits of each character and a zero byte; returns the byte after it.
UINT8* StoreNarrow(UINT8* At, const CHAR16* Text) {
  for (; *Text != 0; ++Text, ++At)
    *At = static_cast<UINT8>(*Text);
  *At = 0;
  return At + 1;
}

// An 8-bit string of the expanded node: Count characters, then its zero byte
// at Next - 1, or no zero byte when the string runs to the node's end.
struct NodeString {
  const CHAR8* Text;
  UINTN Count;
  UINTN Next;
};
NodeString StringAt(const EFI_DEVICE_PATH_PROTOCOL* Node, UINTN Offset) {
  const UINTN Length = NodeLength(Node);
  if (Offset > Length) Offset = Length;
  const UINT8* Bytes = NodeBytes(Node);
  UINTN End = Offset;
  while (End < Length && Bytes[End] != 0)
    ++End;
  return {reinterpret_cast<const CHAR8*>(Bytes + Offset), End - Offset,
          End < Length ? End + 1 : Length};
}

void EisaText(CHAR16 (&Text)[EisaTextSize / 2], UINT32 Id) {
  PrintToUcs2(Text, EisaTextSize, u"%c%c%c%04X", static_cast<CHAR16>(((Id >> 10) & 0x1F) + 0x40),
              static_cast<CHAR16>(((Id >> 5) & 0x1F) + 0x40),
              static_cast<CHAR16>((Id & 0x1F) + 0x40), Id >> 16);
}

// PciRoot or PcieRoot for the display of an expanded node: the UID number, else UIDSTR.
void PrintRootBridge(TextBuffer* Buffer, const AcpiShortcut& Shortcut, UINT32 Uid,
                     const NodeString& UidString) {
  if (Uid != 0)
    AppendFormatted(Buffer, u"%s(0x%x)", Shortcut.Keyword, Uid);
  else
    AppendFormatted(Buffer, u"%s(%.*a)", Shortcut.Keyword, UidString.Count, UidString.Text);
}

} // namespace

EFI_DEVICE_PATH_PROTOCOL* BuildAcpi(CHAR16* Text, NodeRoom* Room) {
  CHAR16* HidText = TakeParam(&Text);
  CHAR16* UidText = TakeParam(&Text);
  EFI_DEVICE_PATH_PROTOCOL* Node = MakeNodeIn(Room, AcpiDevicePath, AcpiSubType, AcpiLength);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  WriteU32(Bytes + AcpiHid, EisaIdFromText(HidText));
  WriteU32(Bytes + AcpiUid, static_cast<UINT32>(ParseNumber(UidText)));
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* BuildPciRoot(CHAR16* Text, NodeRoom* Room) {
  return ParseAcpiShortcut(Room, Text, AcpiShortcuts[PciRootShortcut].Product);
}
EFI_DEVICE_PATH_PROTOCOL* BuildPcieRoot(CHAR16* Text, NodeRoom* Room) {
  return ParseAcpiShortcut(Room, Text, AcpiShortcuts[PcieRootShortcut].Product);
}
EFI_DEVICE_PATH_PROTOCOL* BuildFloppy(CHAR16* Text, NodeRoom* Room) {
  return ParseAcpiShortcut(Room, Text, AcpiShortcuts[FloppyShortcut].Product);
}
EFI_DEVICE_PATH_PROTOCOL* BuildKeyboard(CHAR16* Text, NodeRoom* Room) {
  return ParseAcpiShortcut(Room, Text, AcpiShortcuts[KeyboardShortcut].Product);
}
EFI_DEVICE_PATH_PROTOCOL* BuildSerial(CHAR16* Text, NodeRoom* Room) {
  return ParseAcpiShortcut(Room, Text, AcpiShortcuts[SerialShortcut].Product);
}
EFI_DEVICE_PATH_PROTOCOL* BuildParallelPort(CHAR16* Text, NodeRoom* Room) {
  return ParseAcpiShortcut(Room, Text, AcpiShortcuts[ParallelPortShortcut].Product);
}

EFI_DEVICE_PATH_PROTOCOL* BuildAcpiEx(CHAR16* Text, NodeRoom* Room) {
  CHAR16* HidText = TakeParam(&Text);
  CHAR16* CidText = TakeParam(&Text);
  CHAR16* UidText = TakeParam(&Text);
  CHAR16* HidString = TakeParam(&Text);
  CHAR16* CidString = TakeParam(&Text);
  CHAR16* UidString = TakeParam(&Text);
  const UINTN Length =
      AcpiExEmptyLength + TextLength(HidString) + TextLength(CidString) + TextLength(UidString);
  if (Length > 0xFFFF) return nullptr; // the 16-bit length cannot hold the strings
  EFI_DEVICE_PATH_PROTOCOL* Node =
      MakeNodeIn(Room, AcpiDevicePath, AcpiExSubType, static_cast<UINT16>(Length));
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  WriteU32(Bytes + AcpiExHid, EisaIdFromText(HidText));
  WriteU32(Bytes + AcpiExCid, EisaIdFromText(CidText));
  WriteU32(Bytes + AcpiExUid, static_cast<UINT32>(ParseNumber(UidText)));
  // The node holds the strings in the order HIDSTR, UIDSTR, CIDSTR.
  StoreNarrow(StoreNarrow(StoreNarrow(Bytes + AcpiExStrings, HidString), UidString), CidString);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* BuildAcpiExp(CHAR16* Text, NodeRoom* Room) {
  CHAR16* HidText = TakeParam(&Text);
  CHAR16* CidText = TakeParam(&Text);
  CHAR16* UidString = TakeParam(&Text);
  const UINTN Length = AcpiExEmptyLength + TextLength(UidString);
  if (Length > 0xFFFF) return nullptr; // the 16-bit length cannot hold the string
  EFI_DEVICE_PATH_PROTOCOL* Node =
      MakeNodeIn(Room, AcpiDevicePath, AcpiExSubType, static_cast<UINT16>(Length));
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  WriteU32(Bytes + AcpiExHid, EisaIdFromText(HidText));
  if (CidText[0] != 0 && CidText[0] != u'0') WriteU32(Bytes + AcpiExCid, EisaIdFromText(CidText));
  // UID, HIDSTR and CIDSTR stay zero: UIDSTR follows the empty HIDSTR.
  StoreNarrow(Bytes + AcpiExStrings + 1, UidString);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseAcpiAdr(CHAR16* Text) {
  EFI_DEVICE_PATH_PROTOCOL* Node = MakeNode(AcpiDevicePath, AcpiAdrSubType, AcpiAdrLength);
  if (Node == nullptr) return nullptr;
  UINTN Count = 0;
  // The first empty parameter ends the list.
  for (CHAR16* Address = TakeParam(&Text); *Address != 0; Address = TakeParam(&Text), ++Count) {
    if (Count > 0) {
      const UINTN Length = NodeLength(Node);
      auto* Grown = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(
          Count < MostAcpiAddresses ? PoolRealloc(Length, Length + AcpiAddressSize, Node)
                                    : nullptr);
      if (Grown == nullptr) {
        PoolFree(Node);
        return nullptr;
      }
      Node = Grown;
      WriteU16(Node->Length, static_cast<UINT16>(Length + AcpiAddressSize));
    }
    WriteU32(NodeBytes(Node) + AcpiAdrFirst + AcpiAddressSize * Count,
             static_cast<UINT32>(ParseNumber(Address)));
  }
  return Node;
}

void EFIAPI PrintAcpi(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  UINT8 Fields[AcpiLength];
  CopyFixedPart(Fields, sizeof(Fields), Node);
  const UINT32 Hid = ReadU32(Fields + AcpiHid);
  const UINT32 Uid = ReadU32(Fields + AcpiUid);
  if ((Hid & 0xFFFF) != PnpVendorCode) {
    AppendFormatted(Buffer, u"Acpi(0x%08x,0x%x)", Hid, Uid);
    return;
  }
  const UINT16 Product = static_cast<UINT16>(Hid >> 16);
  for (const AcpiShortcut& Shortcut : AcpiShortcuts) {
    if (Shortcut.Product == Product) {
      AppendFormatted(Buffer, u"%s(0x%x)", Shortcut.Keyword, Uid);
      return;
    }
  }
  AppendFormatted(Buffer, u"Acpi(PNP%04x,0x%x)", static_cast<UINT32>(Product), Uid);
}

void EFIAPI PrintAcpiEx(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node,
                        BOOLEAN DisplayOnly, BOOLEAN) {
  UINT8 Fields[AcpiExStrings];
  CopyFixedPart(Fields, sizeof(Fields), Node);
  const UINT32 Hid = ReadU32(Fields + AcpiExHid);
  const UINT32 Uid = ReadU32(Fields + AcpiExUid);
  const UINT32 Cid = ReadU32(Fields + AcpiExCid);
  const NodeString HidString = StringAt(Node, AcpiExStrings);
  const NodeString UidString = StringAt(Node, HidString.Next);
  const NodeString CidString = StringAt(Node, UidString.Next);
  const UINT16 HidProduct = static_cast<UINT16>(Hid >> 16);
  const UINT16 CidProduct = static_cast<UINT16>(Cid >> 16);

  if (DisplayOnly) {
    if (HidProduct == PciRootProduct ||
        (CidProduct == PciRootProduct && HidProduct != PcieRootProduct)) {
      PrintRootBridge(Buffer, AcpiShortcuts[PciRootShortcut], Uid, UidString);
      return;
    }
    if (HidProduct == PcieRootProduct || CidProduct == PcieRootProduct) {
      PrintRootBridge(Buffer, AcpiShortcuts[PcieRootShortcut], Uid, UidString);
      return;
    }
  }

  CHAR16 HidText[EisaTextSize / 2];
  CHAR16 CidText[EisaTextSize / 2];
  EisaText(HidText, Hid);
  EisaText(CidText, Cid);

  if (HidString.Count == 0 && CidString.Count == 0 && UidString.Count != 0) {
    if (Cid == 0)
      AppendFormatted(Buffer, u"AcpiExp(%s,0,%.*a)", HidText, UidString.Count, UidString.Text);
    else
      AppendFormatted(Buffer, u"AcpiExp(%s,%s,%.*a)", HidText, CidText, UidString.Count,
                      UidString.Text);
    return;
  }

  if (DisplayOnly) {
    if (Hid == 0)
      AppendFormatted(Buffer, u"AcpiEx(%.*a,", HidString.Count, HidString.Text);
    else
      AppendFormatted(Buffer, u"AcpiEx(%s,", HidText);
    if (Cid == 0)
      AppendFormatted(Buffer, u"%.*a,", CidString.Count, CidString.Text);
    else
      AppendFormatted(Buffer, u"%s,", CidText);
    if (Uid == 0)
      AppendFormatted(Buffer, u"%.*a)", UidString.Count, UidString.Text);
    else
      AppendFormatted(Buffer, u"0x%x)", Uid);
    return;
  }

  AppendFormatted(Buffer, u"AcpiEx(%s,%s,0x%x,%.*a,%.*a,%.*a)", HidText, CidText, Uid,
                  HidString.Count, HidString.Text, CidString.Count, CidString.Text, UidString.Count,
                  UidString.Text);
}

void EFIAPI PrintAcpiAdr(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN,
                         BOOLEAN) {
  UINT8 Fields[AcpiAdrLength];
  CopyFixedPart(Fields, sizeof(Fields), Node);
  if (AppendFormatted(Buffer, u"AcpiAdr(0x%x", ReadU32(Fields + AcpiAdrFirst)) == nullptr) return;
  const UINTN Length = NodeLength(Node);
  const UINT8* Bytes = NodeBytes(Node);
  // Bytes beyond the last whole address are not shown; a failed append ends the list.
  for (UINTN At = AcpiAdrLength; At + AcpiAddressSize <= Length; At += AcpiAddressSize)
    if (AppendFormatted(Buffer, u",0x%x", ReadU32(Bytes + At)) == nullptr) return;
  AppendFormatted(Buffer, u")");
}

// The parsers of the keyword table: each node in a pool block of its own.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseAcpi(CHAR16* Text) {
  return BuildAcpi(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParsePciRoot(CHAR16* Text) {
  return BuildPciRoot(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParsePcieRoot(CHAR16* Text) {
  return BuildPcieRoot(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseFloppy(CHAR16* Text) {
  return BuildFloppy(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseKeyboard(CHAR16* Text) {
  return BuildKeyboard(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseSerial(CHAR16* Text) {
  return BuildSerial(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseParallelPort(CHAR16* Text) {
  return BuildParallelPort(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseAcpiEx(CHAR16* Text) {
  return BuildAcpiEx(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseAcpiExp(CHAR16* Text) {
  return BuildAcpiExp(Text, nullptr);
}

UINT32 EisaIdOfText(const CHAR16* Text) {
  return EisaIdFromText(Text);
}
