// SPDX-License-Identifier: MIT
// Whole device paths: text to binary and binary to text over the node tables,
// and the EFI load option layout that carries device paths in Boot#### variables.
#pragma once
#include "devpath/device_path.h"

enum class PathError : UINT32 {
  None,
  // Text to binary; Position counts characters from the start of the text.
  UnknownKeyword,
  UnbalancedParentheses,
  TextAfterParameters, // a node that does not end at its closing parenthesis
  EmptyNode,
  ParserFailed,    // the keyword's parser returned null
  FilePathTooLong, // more characters than a 16-bit node length can hold
  EndNodeInText,   // an end-of-path node written out in the text
  // Binary to text; Position counts bytes from the start of the buffer.
  NodeTooShort, // a length field below the 4 header bytes
  NodePastBuffer,
  MissingEnd,
  EndNodeWithData, // an end-of-path node longer than 4 bytes, whose data no text can carry
  // Load options; Position counts bytes from the start of the option.
  OptionTruncated,
  DescriptionUnterminated,
  FilePathListPastEnd,
  FilePathListEmpty,
  // Either way.
  OutOfResources,
};

struct PathStatus {
  PathError Error;
  UINTN Position; // start of the offending node (or field)
  UINTN Extent;   // its length: characters of node text, or bytes
};

// Returns the row's handler, or null; the keyword is Length characters, matched as a
// whole word, case included.
NodeParser FindNodeParser(const CHAR16* Keyword, UINTN Length);
#if !defined(__OPTIMIZE_SIZE__)
// The same row's parser as the path layer calls it (device_path.h).
NodeBuilder FindNodeBuilder(const CHAR16* Keyword, UINTN Length);
#endif
NodePrinter FindNodePrinter(UINT8 Type, UINT8 SubType);
const NodeToTextRow* FindNodeToTextRow(UINT8 Type, UINT8 SubType);

struct ParsedPath {
  EFI_DEVICE_PATH_PROTOCOL*
      Path; // pool block holding the Size bytes, end node included; null on error
  UINTN Size;
  PathStatus Status;
};
// Nodes are separated by "/" and instances by "," outside parentheses; a node text with
// no parentheses, or File(text), is a file path node. Text is left as it stands.
ParsedPath TextToDevicePath(const CHAR16* Text);
// The same for a text the caller gives up: the node parsers work on it where it stands,
// with no copy, and leave it overwritten.
ParsedPath TextToDevicePathOverwriting(CHAR16* Text);
// The same for a text whose terminator is at Text[Count], which the scan may then read
// several characters at a time.
ParsedPath TextToDevicePathOverwriting(CHAR16* Text, UINTN Count);

struct PrintedPath {
  CHAR16* Text; // pool block, zero-terminated; null on error
  UINTN Length; // characters
  UINTN Size;   // bytes of the path, its end node included
  PathStatus Status;
};
// Prints the path that starts at Path and ends at its first end-of-path node, reading
// nothing beyond BufferSize bytes. Each node prints its row's text, as firmware shows it;
// a node kind without a row, or a node shorter than the fields its printer reads, prints
// in the generic form. With DisplayOnly or AllowShortcuts a node's text must also stand as
// one node of the path (else the generic form), and a file path whose name holds a
// separator or parenthesis prints as File(name). RoundTrip without the other flags keeps
// only texts that read back to the node's very bytes, so the whole text parses back to the
// same path, and texts without surrogates, which the host's UTF-8 texts cannot carry back
// (an unpaired one has no UTF-8 form; a pair is a character beyond U+FFFF). A refused allocation
// anywhere fails the call: no text lacks a piece.
PrintedPath DevicePathToText(const void* Path, UINTN BufferSize, BOOLEAN DisplayOnly,
                             BOOLEAN AllowShortcuts, BOOLEAN RoundTrip = FALSE);
// One node, any kind, end nodes included, printed as the path printer prints it; Size is
// the node's length.
PrintedPath DeviceNodeToText(const void* Node, UINTN BufferSize, BOOLEAN DisplayOnly,
                             BOOLEAN AllowShortcuts, BOOLEAN RoundTrip = FALSE);
// One node in the generic form (Msg(0x7E,0102)), whatever its kind, as the path printer
// writes a node without a printer.
PrintedPath DeviceNodeToGenericText(const void* Node, UINTN BufferSize);

// Walks the nodes of one path up to and including its end node; on success Size is the
// path's length in bytes.
PathStatus MeasureDevicePath(const void* Path, UINTN BufferSize, UINTN* Size);

// An EFI load option: UINT32 attributes, UINT16 file path list length, a zero-terminated
// UCS-2 description, the file path list (whole device paths back to back), optional data.
// Offsets count bytes from the start of the option; the option's bytes stay where they are.
struct LoadOption {
  UINT32 Attributes;
  UINTN DescriptionOffset;
  UINTN DescriptionLength; // characters, terminator not counted
  UINTN FilePathListOffset;
  UINTN FilePathListLength;
  UINTN PathCount;
  UINTN OptionalDataOffset;
  UINTN OptionalDataSize;
};
PathStatus DecodeLoadOption(const void* Option, UINTN Size, LoadOption* Decoded);
