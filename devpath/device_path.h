// SPDX-License-Identifier: MIT
// The device path node model, the keyword and node-kind tables, and the
// helpers every node family shares.
#pragma once
#include "platform/efi.h"
#include "base/unaligned.h"
#include "devpath/text_buffer.h"

struct EFI_DEVICE_PATH_PROTOCOL {
  UINT8 Type;
  UINT8 SubType;
  UINT8 Length[2]; // little-endian, the whole node
};
static_assert(sizeof(EFI_DEVICE_PATH_PROTOCOL) == 4);

inline constexpr UINT8 HardwareDevicePath = 0x01;
inline constexpr UINT8 AcpiDevicePath = 0x02;
inline constexpr UINT8 MessagingDevicePath = 0x03;
inline constexpr UINT8 MediaDevicePath = 0x04;
inline constexpr UINT8 BbsDevicePath = 0x05;
inline constexpr UINT8 EndDevicePathType = 0x7F;
inline constexpr UINT8 EndInstanceSubType = 0x01;
inline constexpr UINT8 EndEntireSubType = 0xFF;
inline constexpr UINTN NodeHeaderSize = 4;

extern const EFI_DEVICE_PATH_PROTOCOL EndOfPathNode;

inline UINT16 NodeLength(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  return ReadU16(Node->Length);
}
inline const UINT8* NodeBytes(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  return reinterpret_cast<const UINT8*>(Node);
}
inline UINT8* NodeBytes(EFI_DEVICE_PATH_PROTOCOL* Node) {
  return reinterpret_cast<UINT8*>(Node);
}

typedef EFI_DEVICE_PATH_PROTOCOL*(EFIAPI* NodeParser)(CHAR16* Text);
typedef void(EFIAPI* NodePrinter)(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node,
                                  BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);

struct TextToNodeRow {
  const CHAR16* Keyword;
  NodeParser Parser;
};
struct NodeToTextRow {
  UINT8 Type;
  UINT8 SubType;
  NodePrinter Printer;
};
struct NodeTypeNameRow {
  UINTN Type;
  const CHAR16* Name;
};

inline constexpr UINTN TextToNodeRowCount = 86;
inline constexpr UINTN NodeToTextRowCount = 49;
inline constexpr UINTN NodeTypeNameRowCount = 5;

// Each table ends with an all-null (or zero) row after the counted rows.
extern "C" const TextToNodeRow TextToNodeTable[TextToNodeRowCount + 1];
extern "C" const NodeToTextRow NodeToTextTable[NodeToTextRowCount + 1];
extern "C" const NodeTypeNameRow NodeTypeNameTable[NodeTypeNameRowCount + 1];

// Every printer's text for a node of Length bytes stays within this many characters: two
// digits a byte in the generic form and vendor data, two and a half a byte for DNS
// addresses, short words for the fixed fields. The node case sweeps and the printer fuzz
// target hold every printer to it.
inline constexpr UINTN MostNodeTextChars(UINTN Length) {
  return 3 * Length + 256;
}

// Row by row with NodeToTextTable: the bytes each kind's printer reads before any part of
// variable length. A shorter node has no text of its own: its fields are not there.
extern const UINT16 NodeFixedLengthTable[NodeToTextRowCount];

EFI_DEVICE_PATH_PROTOCOL* MakeNode(UINT8 Type, UINT8 SubType, UINT16 Length);

// Free bytes at the end of a block a caller holds. The path layer's parse, in fast builds,
// has each parser build its node there instead of in a pool block of its own, which it
// would copy into the path and free; a node too large for the room still gets its own block.
// The parsers of the tables build with no room.
struct NodeRoom {
  UINT8* Bytes;
  UINTN Capacity;
};
// A parser as the path layer calls it: the parameter text and the room, or null.
typedef EFI_DEVICE_PATH_PROTOCOL* (*NodeBuilder)(CHAR16* Text, NodeRoom* Room);
// MakeNode's node, at Room's bytes when the node fits there.
[[gnu::always_inline]] inline EFI_DEVICE_PATH_PROTOCOL* MakeNodeIn(NodeRoom* Room, UINT8 Type,
                                                                   UINT8 SubType, UINT16 Length) {
#if !defined(__OPTIMIZE_SIZE__)
  if (Room != nullptr && Length >= NodeHeaderSize && Length <= Room->Capacity) {
    auto* Node = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(Room->Bytes);
    // A length known only at run time, when short, zeroes a fixed 64 bytes of the room, which
    // is free past the node, in a few stores rather than a call.
    if (!__builtin_constant_p(Length) && Length <= 64 && Room->Capacity >= 64)
      __builtin_memset(Node, 0, 64);
    else
      __builtin_memset(Node, 0, Length);
    Node->Type = Type;
    Node->SubType = SubType;
    WriteU16(Node->Length, Length);
    return Node;
  }
#else
  (void)Room;
#endif
  return MakeNode(Type, SubType, Length);
}
CHAR16* TakeParam(CHAR16** Cursor);
EFI_DEVICE_PATH_PROTOCOL* ParseGenericNode(NodeRoom* Room, UINT8 Type, CHAR16* Text);

// Whole-parameter word comparison, case included.
bool TextEquals(const CHAR16* Text, const CHAR16* Word);
// Characters before the terminator (parameter text is bounded by its own terminator).
UINTN TextLength(const CHAR16* Text);
// Copies the node's first Size bytes into Fields; the bytes a short node lacks read as zero.
void CopyFixedPartOf(UINT8* Fields, UINTN Size, const EFI_DEVICE_PATH_PROTOCOL* Node);
[[gnu::always_inline]] inline void CopyFixedPart(UINT8* Fields, UINTN Size,
                                                 const EFI_DEVICE_PATH_PROTOCOL* Node) {
#if !defined(__OPTIMIZE_SIZE__)
  // Fast builds: a node that holds every field, the usual case, copies them in a few moves of
  // the size each printer knows.
  if (NodeLength(Node) >= Size) {
    __builtin_memcpy(Fields, Node, Size);
    return;
  }
#endif
  CopyFixedPartOf(Fields, Size, Node);
}

// A GUID field inside a node is unaligned: it is only handed to %g or ParseGuidText
// (which read and write bytewise), compared and copied by bytes, never read typed.
inline EFI_GUID* GuidField(UINT8* At) {
  return reinterpret_cast<EFI_GUID*>(At);
}
inline const EFI_GUID* GuidField(const UINT8* At) {
  return reinterpret_cast<const EFI_GUID*>(At);
}
bool GuidFieldEquals(const UINT8* At, const EFI_GUID& Guid);

// Each of Count bytes as the two upper-case digits "%02x" prints for it, then a zero
// character: 2 * Count + 1 characters at Text.
void HexDigitsOf(const UINT8* Bytes, UINTN Count, CHAR16* Text);
// Appends the bytes' digits as HexDigitsOf writes them, a chunk per append so that long data
// does not grow the text a byte at a time. False when the pool refused an append.
bool AppendHexBytes(TextBuffer* Buffer, const UINT8* Bytes, UINTN Count);
