// SPDX-License-Identifier: MIT
// The C interface for hosted programs: UTF-8 at the edge, malloc'ed results, and the
// hosted firmware started on first use. Host only; never part of an image.
#include "host/include/devpath/devpath.h"
#include "base/memory.h"
#include "base/unaligned.h"
#include "devpath/path.h"
#include "devpath/protocols.h"
#include "host/error_text.h"
#include "host/host_start.h"
#include "host/host_text.h"
#include "host/load_option_bytes.h"
#include "host/parameter_check.h"
#include "host/pool_block.h"
#include "platform/hosted_firmware.h"
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

// The path layer's errors and their codes; the host layer's reason table words them.
struct PathErrorCode {
  PathError Error;
  int Code;
};
// Read in both directions: FailWith looks up the code for a PathError, and MessageOf finds the
// PathError for a code to get its wording. An error added to the path layer needs a row here, or
// FailWith reports it as out of memory.
constexpr PathErrorCode PathErrorCodes[] = {
    {PathError::UnknownKeyword, DEVPATH_E_UNKNOWN_KEYWORD},
    {PathError::UnbalancedParentheses, DEVPATH_E_UNBALANCED_PARENTHESES},
    {PathError::TextAfterParameters, DEVPATH_E_TEXT_AFTER_PARAMETERS},
    {PathError::EmptyNode, DEVPATH_E_EMPTY_NODE},
    {PathError::ParserFailed, DEVPATH_E_PARSER_FAILED},
    {PathError::FilePathTooLong, DEVPATH_E_FILE_PATH_TOO_LONG},
    {PathError::EndNodeInText, DEVPATH_E_END_NODE_IN_TEXT},
    {PathError::NodeTooShort, DEVPATH_E_NODE_TOO_SHORT},
    {PathError::NodePastBuffer, DEVPATH_E_NODE_PAST_END},
    {PathError::MissingEnd, DEVPATH_E_MISSING_END},
    {PathError::EndNodeWithData, DEVPATH_E_END_NODE_WITH_DATA},
    {PathError::OptionTruncated, DEVPATH_E_OPTION_TRUNCATED},
    {PathError::DescriptionUnterminated, DEVPATH_E_DESCRIPTION_UNTERMINATED},
    {PathError::FilePathListPastEnd, DEVPATH_E_FILE_PATH_LIST_PAST_END},
    {PathError::FilePathListEmpty, DEVPATH_E_FILE_PATH_LIST_EMPTY},
    {PathError::OutOfResources, DEVPATH_E_NO_MEMORY},
};

// The codes of this interface alone.
struct CodeMessage {
  int Code;
  const char* Message;
};
// MessageOf searches this table before the path layer's, so a code listed in both would take its
// wording from here. A code in neither table reaches the caller as "unknown error".
constexpr CodeMessage Messages[] = {
    {DEVPATH_E_INVALID_ARGUMENT, "a required pointer is null"},
    {DEVPATH_E_UNKNOWN_FLAGS, "unknown flag bits"},
    {DEVPATH_E_BAD_UTF8, "malformed UTF-8"},
    {DEVPATH_E_UNSUPPORTED_CHARACTER, "character beyond U+FFFF"},
    {DEVPATH_E_NOT_ONE_NODE, "more than one node"},
    {DEVPATH_E_BYTES_AFTER_END, "bytes after the end-of-path node"},
    {DEVPATH_E_NODE_LENGTH_MISMATCH, "node length field does not count the bytes given"},
    {DEVPATH_E_END_NODE_ALONE, "an end-of-path node alone has no text"},
    {DEVPATH_E_FILE_PATH_LIST_TOO_LONG, "file path list longer than 65535 bytes"},
    {DEVPATH_E_PARAMETER_MISMATCH, "parameter does not fit its field"},
    {DEVPATH_E_KEYWORD_AS_FILE_PATH, "keyword without parentheses, read as a file path node"},
    {DEVPATH_E_FILE_PATH_SPLIT, "file path nodes after a media node, split at \"/\""},
};

// What DEVPATH_STRICT refuses, by the kind of problem the check finds.
struct StrictCode {
  TextProblem::Kind What;
  int Code;
};
// A problem kind without a row here is still refused: CheckStrictly then falls back to
// DEVPATH_E_PARAMETER_MISMATCH.
constexpr StrictCode StrictCodes[] = {
    {TextProblem::Parameter, DEVPATH_E_PARAMETER_MISMATCH},
    {TextProblem::KeywordAsFilePath, DEVPATH_E_KEYWORD_AS_FILE_PATH},
    {TextProblem::SplitFilePath, DEVPATH_E_FILE_PATH_SPLIT},
};

// Returns nullptr for a code that neither table holds; Fail puts its own text in place of that
// null.
const char* MessageOf(int Code) {
  for (const CodeMessage& Entry : Messages)
    if (Entry.Code == Code) return Entry.Message;
  for (const PathErrorCode& Entry : PathErrorCodes)
    if (Entry.Code == Code) return StaticReasonText(Entry.Error);
  return nullptr;
}

// The bits that the printing calls accept. The text-reading calls take DEVPATH_STRICT instead and
// check for it themselves.
constexpr unsigned AllFlags = DEVPATH_DISPLAY_ONLY | DEVPATH_SHORTCUTS | DEVPATH_ROUND_TRIP;

// Returns Code so that a caller can fill the error and leave in one statement. The position counts
// characters for a text input and bytes for a binary one. The node text is emptied here, so
// NoteTextNode and NoteBytesNode have to run after this, never before.
int Fail(devpath_error* Error, int Code, size_t Position) {
  if (Error != nullptr) {
    Error->code = Code;
    Error->position = Position;
    const char* Message = MessageOf(Code);
    Error->message = Message != nullptr ? Message : "unknown error";
    Error->node[0] = 0;
  }
  return Code;
}

// Offset moves a position from the start of one path to the start of the buffer around it: a path
// at byte 20 with a fault at its byte 4 is reported at 24. Callers test for PathError::None first,
// since None has no row in the table and would come out as an out-of-memory error.
int FailWith(devpath_error* Error, const PathStatus& Status, size_t Offset = 0) {
  for (const PathErrorCode& Entry : PathErrorCodes)
    if (Entry.Error == Status.Error) return Fail(Error, Entry.Code, Offset + Status.Position);
  return Fail(Error, DEVPATH_E_NO_MEMORY, Offset + Status.Position);
}

// The codes whose position lies in a node, of a text or of bytes.
constexpr int TextNodeCodes[] = {
    DEVPATH_E_UNKNOWN_KEYWORD,    DEVPATH_E_UNBALANCED_PARENTHESES, DEVPATH_E_TEXT_AFTER_PARAMETERS,
    DEVPATH_E_PARSER_FAILED,      DEVPATH_E_FILE_PATH_TOO_LONG,     DEVPATH_E_END_NODE_IN_TEXT,
    DEVPATH_E_PARAMETER_MISMATCH, DEVPATH_E_KEYWORD_AS_FILE_PATH,   DEVPATH_E_FILE_PATH_SPLIT};
// For these codes the position is the start of a node header, which NoteBytesNode can show. Other
// binary faults, such as a missing end node, leave the node text empty.
constexpr int BinaryNodeCodes[] = {DEVPATH_E_NODE_TOO_SHORT, DEVPATH_E_NODE_PAST_END,
                                   DEVPATH_E_END_NODE_WITH_DATA, DEVPATH_E_NODE_LENGTH_MISMATCH,
                                   DEVPATH_E_END_NODE_ALONE};

template <size_t Count> bool IsOneOf(int Code, const int (&Codes)[Count]) {
  for (int Listed : Codes)
    if (Listed == Code) return true;
  return false;
}

// The error's node for a fault in a text: the UTF-8 text of the node holding the character
// at the error's position, cut at a character boundary to fit. Returns Code.
int NoteTextNode(devpath_error* Error, const char* Text, int Code) {
  // The position has a meaning here only once Fail has filled the error, and only for the listed
  // codes; for the others the node text stays empty as Fail left it.
  if (Error == nullptr || Code == DEVPATH_OK || !IsOneOf(Code, TextNodeCodes)) return Code;
  // At and Start are byte offsets, while Character counts whole characters, because the error's
  // position is in characters. In "A/B(1,2)/C" with position 4, the first "/" moves Start to 2,
  // the "," is inside parentheses, and the second "/" ends the scan at 8, which gives "B(1,2)".
  size_t Start = 0, Character = 0, Depth = 0, At = 0;
  for (; Text[At] != 0; ++At) {
    const char C = Text[At];
    if ((static_cast<unsigned char>(C) & 0xC0) == 0x80) continue; // inside a character
    const bool Separator = Depth == 0 && (C == '/' || C == ',');
    // Tested before Start moves, so a fault at the separator itself belongs to the node in front
    // of it.
    if (Separator && Character >= Error->position) break;
    if (C == '(') ++Depth;
    // A stray ")" must not take the unsigned Depth below zero: it would wrap to a huge value and
    // hide every later separator. The text may well be unbalanced, as that is one of the faults
    // reported here.
    if (C == ')' && Depth != 0) --Depth;
    if (Separator) Start = At + 1;
    ++Character;
  }
  size_t Length = At - Start;
  if (Length >= DEVPATH_ERROR_NODE_SIZE) {
    // Text[Start + Length] is the first byte left out. While it is a continuation byte the cut
    // lies inside a character, so the cut moves back until the first byte left out begins a
    // character. One byte of the field is kept for the terminating null.
    Length = DEVPATH_ERROR_NODE_SIZE - 1;
    while (Length != 0 && (static_cast<unsigned char>(Text[Start + Length]) & 0xC0) == 0x80)
      --Length;
  }
  std::memcpy(Error->node, Text + Start, Length);
  Error->node[Length] = 0;
  return Code;
}

// The error's node for a fault in bytes: the header bytes at the error's position, as
// hexadecimal. Returns Code.
int NoteBytesNode(devpath_error* Error, const uint8_t* Bytes, size_t Size, int Code) {
  // The position test comes before the subtraction below, which would otherwise wrap. It also
  // covers a null Bytes, which the callers allow only with Size 0.
  if (Error == nullptr || Code == DEVPATH_OK || !IsOneOf(Code, BinaryNodeCodes) ||
      Error->position >= Size)
    return Code;
  static constexpr char Digits[] = "0123456789ABCDEF";
  // A buffer that ends inside a header has fewer bytes to show, so the count is the smaller of
  // what is left and a full header.
  const size_t Count =
      Size - Error->position < NodeHeaderSize ? Size - Error->position : NodeHeaderSize;
  for (size_t I = 0; I < Count; ++I) {
    // High digit first: the bytes 7F FF 04 00 become "7FFF0400".
    Error->node[2 * I] = Digits[Bytes[Error->position + I] >> 4];
    Error->node[2 * I + 1] = Digits[Bytes[Error->position + I] & 0xF];
  }
  Error->node[2 * Count] = 0;
  return Code;
}

// Runs one call; an allocation the C++ library or the pool refuses is an out-of-memory
// result, whatever the library made of it.
template <typename Body> int Guarded(devpath_error* Error, Body Run) {
  // Each call that needs the path layer passes through here, so the hosted library is started
  // before Run touches it. A failed start is reported as out of memory.
  if (!HostLibraryStarted()) return Fail(Error, DEVPATH_E_NO_MEMORY, 0);
  // The library may turn a refused allocation into some other failure, such as a parser error.
  // Comparing the refusal count before and after Run reveals the real cause.
  const UINTN RefusedBefore = HostedPoolRefusals();
  try {
    const int Code = Run();
    // A successful call keeps its result even if the count moved. For a failed one, Fail replaces
    // the code, position and node that Run had recorded.
    if (Code != DEVPATH_OK && HostedPoolRefusals() != RefusedBefore)
      return Fail(Error, DEVPATH_E_NO_MEMORY, 0);
    return Code;
  } catch (const std::exception&) {
    // No standard exception may cross into the C caller. Locals of Run, such as the pool blocks,
    // are destroyed on the way here.
    return Fail(Error, DEVPATH_E_NO_MEMORY, 0);
  }
}

// A text input in UCS-2: ASCII text is widened into room on the stack when it fits, any
// other text is converted on the heap. Every character is one UCS-2 unit, so positions
// carry over unchanged.
struct WideText {
  // Texts of up to 1023 bytes stay on the stack; at 1024 ReadText turns to the heap, so a stack
  // text always leaves one unit free for a terminating null.
  static constexpr size_t StackChars = 1024;
  CHAR16 Stack[StackChars];
  std::u16string Heap;
  // Points into this object's own Stack or Heap. A filled WideText must therefore not be copied,
  // as the copy would point into the original.
  CHAR16* Chars; // writable: the text is the interface's own
  size_t Count;
};

// Text must not be null; the entry points check that before they come here. On failure the error's
// position is the number of the offending character, not its byte offset.
int ReadText(const char* Text, WideText* Out, devpath_error* Error) {
  Out->Count = std::strlen(Text);
  CHAR16* Room = Out->Stack;
  if (Out->Count >= WideText::StackChars) {
    Out->Heap.resize(Out->Count);
    Room = Out->Heap.data();
  }
  Out->Chars = Room;
  // A false result means the text is not plain ASCII. Whatever was written to Room is then ignored
  // and the conversion starts over from Text.
  if (WidenAscii(Text, Out->Count, Room)) return DEVPATH_OK;
  Utf8Problem Problem;
  auto Converted = Utf8ToUcs2(Text, &Problem);
  if (!Converted) {
    const int Code = Problem.What == Utf8Problem::BeyondUcs2 ? DEVPATH_E_UNSUPPORTED_CHARACTER
                                                             : DEVPATH_E_BAD_UTF8;
    return Fail(Error, Code, Problem.Character);
  }
  // This may replace the buffer that Room and Chars point to, so Chars and Count are set again.
  // Count can shrink: "é" is two bytes in UTF-8 but one unit here.
  Out->Heap = std::move(*Converted);
  Out->Chars = Out->Heap.data();
  Out->Count = Out->Heap.size();
  return DEVPATH_OK;
}

// The same into a string, for the callers that keep the text.
int ReadText(const char* Text, std::u16string* Out, devpath_error* Error) {
  WideText Wide;
  // This form, used throughout, relies on DEVPATH_OK being zero: any other value is a failure and
  // is passed on.
  if (int Code = ReadText(Text, &Wide, Error)) return Code;
  Out->assign(Wide.Chars, Wide.Count);
  return DEVPATH_OK;
}

// Returns null only when malloc fails. An empty input still asks for one byte, because malloc(0)
// may return null, and skips the copy, because Bytes may then be null.
uint8_t* MallocCopy(const void* Bytes, size_t Size) {
  auto* Copy = static_cast<uint8_t*>(std::malloc(Size == 0 ? 1 : Size));
  if (Copy != nullptr && Size != 0) std::memcpy(Copy, Bytes, Size);
  return Copy;
}

char* MallocText(const std::string& Text) {
  return reinterpret_cast<char*>(MallocCopy(Text.c_str(), Text.size() + 1));
}

// For results that live in C++ storage and must be copied before they go to the caller, who frees
// them with devpath_free. Both outputs stay untouched when the copy fails.
int GiveBytes(const void* Bytes, size_t Size, uint8_t** Out, size_t* OutSize,
              devpath_error* Error) {
  uint8_t* Copy = MallocCopy(Bytes, Size);
  if (Copy == nullptr) return Fail(Error, DEVPATH_E_NO_MEMORY, 0);
  *Out = Copy;
  *OutSize = Size;
  return DEVPATH_OK;
}

// The pool is the C heap (host_start.h), so the pool block that holds the result is handed
// back as it is: the first Size bytes of Block are the result.
int GiveBytes(PoolBlock* Block, size_t Size, uint8_t** Out, size_t* OutSize) {
  *Out = static_cast<uint8_t*>(Block->Release());
  *OutSize = Size;
  return DEVPATH_OK;
}

// An ASCII text becomes UTF-8 inside its own block, which is handed back; any other text is
// converted into a new block.
int GiveText(const PrintedPath& Printed, PoolBlock* Block, char** Out, devpath_error* Error) {
  // Null means the text holds something beyond ASCII; the code below then still converts
  // Printed.Text from its wide form.
  if (char* Narrowed = NarrowAsciiInPlace(Printed.Text, Printed.Length)) {
    // The block now belongs to the caller, so it must be released or its owner here would free it
    // on return. On the other route it stays unreleased, since the caller receives a separate
    // copy.
    Block->Release();
    *Out = Narrowed;
    return DEVPATH_OK;
  }
  char* Copy = MallocText(Ucs2ToUtf8(Printed.Text, Printed.Length));
  if (Copy == nullptr) return Fail(Error, DEVPATH_E_NO_MEMORY, 0);
  *Out = Copy;
  return DEVPATH_OK;
}

// The first "/" or "," outside parentheses in a text whose parentheses balance, or npos.
size_t FirstSeparator(const WideText& Text) {
  // In "A(1,2)/B" the comma at 3 is at depth 1 and is passed over, so the result is 6.
  size_t Depth = 0;
  for (size_t I = 0; I < Text.Count; ++I) {
    if (Text.Chars[I] == u'(') ++Depth;
    if (Text.Chars[I] == u')' && Depth != 0) --Depth;
    if (Depth == 0 && (Text.Chars[I] == u'/' || Text.Chars[I] == u',')) return I;
  }
  return ~size_t{0};
}

// Reads two bytes, so the caller must know that at least those are there. An end-of-instance node
// shares the type but not the subtype and does not match.
bool IsEndOfPath(const UINT8* Node) {
  return Node[0] == EndDevicePathType && Node[1] == EndEntireSubType;
}

// The checks both printing calls make before they print; 0 when the call may go on.
int CheckPrintCall(const uint8_t* Bytes, size_t Size, unsigned Flags, char** Text,
                   devpath_error* Error) {
  // A null Bytes with Size 0 passes; the path layer then judges the empty input.
  if (Text == nullptr || (Bytes == nullptr && Size != 0))
    return Fail(Error, DEVPATH_E_INVALID_ARGUMENT, 0);
  if ((Flags & ~AllFlags) != 0) return Fail(Error, DEVPATH_E_UNKNOWN_FLAGS, 0);
  return 0;
}

using PathLayerPrint = PrintedPath (*)(const void*, UINTN, BOOLEAN, BOOLEAN, BOOLEAN);
// A function pointer carries no default arguments, so all the switches are spelled out here. Each
// flag is compared with zero to give a plain TRUE or FALSE instead of its bit value.
PrintedPath PrintWithFlags(PathLayerPrint Print, const uint8_t* Bytes, size_t Size,
                           unsigned Flags) {
  return Print(Bytes, Size, (Flags & DEVPATH_DISPLAY_ONLY) != 0, (Flags & DEVPATH_SHORTCUTS) != 0,
               (Flags & DEVPATH_ROUND_TRIP) != 0);
}

} // namespace

extern "C" {

int devpath_from_text(const char* text, uint8_t** bytes, size_t* size, devpath_error* error) {
  if (text == nullptr || bytes == nullptr || size == nullptr)
    return Fail(error, DEVPATH_E_INVALID_ARGUMENT, 0);
  const int Code = Guarded(error, [&] {
    WideText Text;
    if (int Code = ReadText(text, &Text, error)) return Code;
    // The parser may write over Text, which is not read again: a fault is shown from the caller's
    // own UTF-8 text below.
    const ParsedPath Parsed = TextToDevicePathOverwriting(Text.Chars, Text.Count);
    // Takes the block before the status is tested, so the early return frees it too.
    PoolBlock Path(Parsed.Path);
    if (Parsed.Status.Error != PathError::None) return FailWith(error, Parsed.Status);
    return GiveBytes(&Path, Parsed.Size, bytes, size);
  });
  // Done after Guarded, because Guarded may still change the code to out of memory, which names no
  // node.
  return NoteTextNode(error, text, Code);
}

int devpath_node_from_text(const char* text, uint8_t** bytes, size_t* size, devpath_error* error) {
  if (text == nullptr || bytes == nullptr || size == nullptr)
    return Fail(error, DEVPATH_E_INVALID_ARGUMENT, 0);
  const int Code = Guarded(error, [&] {
    WideText Text;
    if (int Code = ReadText(text, &Text, error)) return Code;
    const ParsedPath Parsed = TextToDevicePath(Text.Chars); // the text is read again below
    PoolBlock Path(Parsed.Path);
    if (Parsed.Status.Error != PathError::None) return FailWith(error, Parsed.Status);
    // One node is the whole path but its end node; more nodes come from separators.
    const auto* First = reinterpret_cast<const UINT8*>(Parsed.Path);
    // A path that begins with its end node came from a text without a node. This has to be tested
    // first, or the end node would be measured as if it were the result.
    if (IsEndOfPath(First)) return Fail(error, DEVPATH_E_EMPTY_NODE, 0);
    const size_t Length = NodeLength(Parsed.Path);
    // With a 12-byte node and a 4-byte end node the parsed size is 16. A second node of 8 bytes
    // makes it 24, and the error then points at the separator that began it.
    if (Length + NodeHeaderSize != Parsed.Size)
      return Fail(error, DEVPATH_E_NOT_ONE_NODE, FirstSeparator(Text));
    return GiveBytes(&Path, Length, bytes, size); // the node is the block's first bytes
  });
  return NoteTextNode(error, text, Code);
}

} // extern "C"

namespace {

using TextReader = int (*)(const char*, uint8_t**, size_t*, devpath_error*);

// Under DEVPATH_STRICT, the first thing the check finds in a text that parses; DEVPATH_OK
// when it finds nothing.
int CheckStrictly(const std::u16string& Text, devpath_error* Error) {
  // The problems may be several, but the C error has room for one, so the first in the list is
  // reported.
  const std::vector<TextProblem> Problems = CheckPathText(Text);
  if (Problems.empty()) return DEVPATH_OK;
  for (const StrictCode& Entry : StrictCodes)
    if (Entry.What == Problems[0].What) return Fail(Error, Entry.Code, Problems[0].Position);
  return Fail(Error, DEVPATH_E_PARAMETER_MISMATCH, Problems[0].Position);
}

// The lenient reading, then under DEVPATH_STRICT the check: a text that does not parse
// keeps its own error.
int ReadWithFlags(TextReader Read, const char* Text, unsigned Flags, uint8_t** Bytes, size_t* Size,
                  devpath_error* Error) {
  // Read is handed local variables below and cannot notice that the caller's output pointers are
  // null, so they are checked here.
  if (Text == nullptr || Bytes == nullptr || Size == nullptr)
    return Fail(Error, DEVPATH_E_INVALID_ARGUMENT, 0);
  if ((Flags & ~DEVPATH_STRICT) != 0) return Fail(Error, DEVPATH_E_UNKNOWN_FLAGS, 0);
  // The result waits in these locals until the strict check has passed, so a refused text leaves
  // the caller's outputs untouched.
  uint8_t* Parsed = nullptr;
  size_t ReadSize = 0;
  if (int Code = Read(Text, &Parsed, &ReadSize, Error)) return Code;
  if ((Flags & DEVPATH_STRICT) != 0) {
    // Read has already left its own guard, and the conversion and the check allocate again, so
    // they need a second one.
    const int Code = Guarded(Error, [&] {
      std::u16string Wide;
      if (int Bad = ReadText(Text, &Wide, Error)) return Bad;
      return NoteTextNode(Error, Text, CheckStrictly(Wide, Error));
    });
    if (Code != DEVPATH_OK) {
      // The bytes were already released to this function as a plain malloc block; nothing else
      // would free them.
      std::free(Parsed);
      return Code;
    }
  }
  *Bytes = Parsed;
  *Size = ReadSize;
  return DEVPATH_OK;
}

} // namespace

extern "C" {

int devpath_from_text_flags(const char* text, unsigned flags, uint8_t** bytes, size_t* size,
                            devpath_error* error) {
  return ReadWithFlags(devpath_from_text, text, flags, bytes, size, error);
}

int devpath_node_from_text_flags(const char* text, unsigned flags, uint8_t** bytes, size_t* size,
                                 devpath_error* error) {
  return ReadWithFlags(devpath_node_from_text, text, flags, bytes, size, error);
}

int devpath_to_text(const uint8_t* bytes, size_t size, unsigned flags, char** text,
                    devpath_error* error) {
  if (int Code = CheckPrintCall(bytes, size, flags, text, error)) return Code;
  const int Code = Guarded(error, [&] {
    const PrintedPath Printed = PrintWithFlags(DevicePathToText, bytes, size, flags);
    PoolBlock Text(Printed.Text);
    if (Printed.Status.Error != PathError::None) return FailWith(error, Printed.Status);
    // Printing stops at the end node, and Printed.Size tells how much it read. A 20-byte path
    // given as 24 bytes fails with position 20, the first byte left over.
    if (Printed.Size != size) return Fail(error, DEVPATH_E_BYTES_AFTER_END, Printed.Size);
    return GiveText(Printed, &Text, text, error);
  });
  return NoteBytesNode(error, bytes, size, Code);
}

int devpath_node_to_text(const uint8_t* bytes, size_t size, unsigned flags, char** text,
                         devpath_error* error) {
  if (int Code = CheckPrintCall(bytes, size, flags, text, error)) return Code;
  // The size test keeps the look at the type and subtype inside the buffer, and also keeps a null
  // pointer with size 0 from being read.
  if (size >= NodeHeaderSize && IsEndOfPath(bytes))
    return NoteBytesNode(error, bytes, size, Fail(error, DEVPATH_E_END_NODE_ALONE, 0));
  const int Code = Guarded(error, [&] {
    const PrintedPath Printed = PrintWithFlags(DeviceNodeToText, bytes, size, flags);
    PoolBlock Text(Printed.Text);
    // The length field claims more bytes than were given. With a complete header that is a
    // mismatch between length and size; with less than a header the path layer's own error stands.
    if (Printed.Status.Error == PathError::NodePastBuffer && size >= NodeHeaderSize)
      return Fail(error, DEVPATH_E_NODE_LENGTH_MISMATCH, 0);
    if (Printed.Status.Error != PathError::None) return FailWith(error, Printed.Status);
    // The opposite case: a length field of 8 in a 12-byte input prints, but leaves 4 bytes
    // uncounted.
    if (Printed.Size != size) return Fail(error, DEVPATH_E_NODE_LENGTH_MISMATCH, 0);
    return GiveText(Printed, &Text, text, error);
  });
  return NoteBytesNode(error, bytes, size, Code);
}

// Also cleans up a half-built structure from devpath_decode_load_option: null members are harmless
// to free, and paths is tested before its entries are read. The structure is zeroed at the end, so
// a second call on it finds nothing to free.
void devpath_free_load_option(devpath_load_option* option) {
  if (option == nullptr) return;
  // The decoder's own blocks, which the structure shows the caller as const.
  for (size_t I = 0; option->paths != nullptr && I < option->path_count; ++I)
    std::free(const_cast<char*>(option->paths[I]));
  std::free(const_cast<const char**>(option->paths));
  std::free(const_cast<char*>(option->description));
  std::free(const_cast<uint8_t*>(option->optional_data));
  *option = devpath_load_option{};
}

int devpath_decode_load_option(const uint8_t* option, size_t size, devpath_load_option* out,
                               devpath_error* error) {
  if (out == nullptr || (option == nullptr && size != 0))
    return Fail(error, DEVPATH_E_INVALID_ARGUMENT, 0);
  const int Code = Guarded(error, [&] {
    LoadOption Decoded;
    const PathStatus Status = DecodeLoadOption(option, size, &Decoded);
    if (Status.Error != PathError::None) return FailWith(error, Status);
    std::u16string Description;
    // The description is read from the option one 16-bit unit at a time through ReadU16, as its
    // offset need not be aligned for CHAR16.
    for (size_t I = 0; I < Decoded.DescriptionLength; ++I)
      Description.push_back(ReadU16(option + Decoded.DescriptionOffset + 2 * I));
    std::vector<std::string> Paths;
    const size_t ListEnd = Decoded.FilePathListOffset + Decoded.FilePathListLength;
    // Paths lie back to back, and Printed.Size of one gives the start of the next. The loop ends
    // on the decoder's count of paths, not on the offset.
    for (size_t Offset = Decoded.FilePathListOffset; Paths.size() < Decoded.PathCount;) {
      // Limited to the rest of the list, so a path cannot run on into the optional data behind it.
      const PrintedPath Printed = DevicePathToText(option + Offset, ListEnd - Offset, FALSE, FALSE);
      PoolBlock Text(Printed.Text);
      // Offset makes the position count from the start of the option, which is what NoteBytesNode
      // needs at the end, where it is given the whole option.
      if (Printed.Status.Error != PathError::None) return FailWith(error, Printed.Status, Offset);
      Paths.push_back(Ucs2ToUtf8(Printed.Text, Printed.Length));
      Offset += Printed.Size;
    }

    // Everything is known; only malloc can fail from here on.
    devpath_load_option Result = {};
    Result.attributes = Decoded.Attributes;
    Result.description = MallocText(Ucs2ToUtf8(Description.data(), Description.size()));
    // calloc leaves the slots null, so the array can be freed at any stage of filling.
    auto* PathTexts = static_cast<const char**>(std::calloc(Paths.size(), sizeof(char*)));
    Result.paths = PathTexts;
    bool Complete = Result.description != nullptr && Result.paths != nullptr;
    for (size_t I = 0; Complete && I < Paths.size(); ++I) {
      PathTexts[I] = MallocText(Paths[I]);
      // Counted before the result is tested: a failed slot is null, and freeing it does nothing,
      // while the slots before it are sure to be freed.
      Result.path_count = I + 1;
      Complete = PathTexts[I] != nullptr;
    }
    if (Complete && Decoded.OptionalDataSize != 0) {
      Result.optional_data =
          MallocCopy(option + Decoded.OptionalDataOffset, Decoded.OptionalDataSize);
      Result.optional_data_size = Decoded.OptionalDataSize;
      Complete = Result.optional_data != nullptr;
    }
    // The steps above stop at the first failure and meet here, so the caller's structure is
    // written only with a complete result.
    if (!Complete) {
      devpath_free_load_option(&Result);
      return Fail(error, DEVPATH_E_NO_MEMORY, 0);
    }
    *out = Result;
    return DEVPATH_OK;
  });
  return NoteBytesNode(error, option, size, Code);
}

int devpath_encode_load_option_flags(const devpath_load_option* option, unsigned flags,
                                     uint8_t** bytes, size_t* size, devpath_error* error) {
  if (option == nullptr || bytes == nullptr || size == nullptr || option->description == nullptr ||
      (option->paths == nullptr && option->path_count != 0) ||
      (option->optional_data == nullptr && option->optional_data_size != 0))
    return Fail(error, DEVPATH_E_INVALID_ARGUMENT, 0);
  // Entries are read only now that paths is known not to be null when there is a count. Checking
  // them all up front means no parsing starts on a list with a gap.
  for (size_t I = 0; I < option->path_count; ++I)
    if (option->paths[I] == nullptr) return Fail(error, DEVPATH_E_INVALID_ARGUMENT, 0);
  if ((flags & ~DEVPATH_STRICT) != 0) return Fail(error, DEVPATH_E_UNKNOWN_FLAGS, 0);
  if (option->path_count == 0) return Fail(error, DEVPATH_E_FILE_PATH_LIST_EMPTY, 0);
  return Guarded(error, [&] {
    // Firmware shows a description as UTF-16: a character beyond U+FFFF is a surrogate pair,
    // as devpath_decode_load_option reads one.
    Utf8Problem Problem;
    const auto Description = Utf8ToUcs2(option->description, &Problem, true);
    if (!Description) return Fail(error, DEVPATH_E_BAD_UTF8, Problem.Character);
    // Gathers the paths one after another, each with its own end node, which is what separates
    // them when the option is decoded.
    std::vector<UINT8> List;
    for (size_t I = 0; I < option->path_count; ++I) {
      std::u16string Text;
      if (int Code = ReadText(option->paths[I], &Text, error)) return Code;
      // Uses the parser that leaves its input alone, because the strict check below reads Text
      // again.
      const ParsedPath Parsed = TextToDevicePath(Text.c_str());
      PoolBlock Path(Parsed.Path);
      // The position counts within this one path's text, so the node is looked up in that text and
      // not in the list as a whole.
      if (Parsed.Status.Error != PathError::None)
        return NoteTextNode(error, option->paths[I], FailWith(error, Parsed.Status));
      if ((flags & DEVPATH_STRICT) != 0)
        if (int Code = CheckStrictly(Text, error))
          return NoteTextNode(error, option->paths[I], Code);
      const auto* First = reinterpret_cast<const UINT8*>(Parsed.Path);
      List.insert(List.end(), First, First + Parsed.Size);
      // Tested after each path, so an oversized list fails before the remaining paths are parsed.
      if (List.size() > MaxFilePathListSize)
        return Fail(error, DEVPATH_E_FILE_PATH_LIST_TOO_LONG, 0);
    }
    const std::vector<UINT8> Option = LoadOptionBytes(
        option->attributes, *Description, List, option->optional_data, option->optional_data_size);
    // Option is a C++ vector that ends with this call, so its bytes are copied into a malloc block
    // for the caller.
    return GiveBytes(Option.data(), Option.size(), bytes, size, error);
  });
}

int devpath_encode_load_option(const devpath_load_option* option, uint8_t** bytes, size_t* size,
                               devpath_error* error) {
  return devpath_encode_load_option_flags(option, 0, bytes, size, error);
}

const char* devpath_version(void) {
  return DEVPATH_VERSION;
}

// For the byte and text results of this interface. A decoded load option owns several blocks and
// goes to devpath_free_load_option instead.
void devpath_free(void* p) {
  std::free(p);
}

} // extern "C"

// ---- Path helpers: the utilities protocol's joins over paths of known room ----

namespace {

// A null argument is absent only with size 0.
bool PresentOrAbsent(const uint8_t* Bytes, size_t Size) {
  return Bytes != nullptr || Size == 0;
}

using PathJoin = JoinedPath (*)(SizedPath, SizedPath);

// The shared body of the append calls, which differ in the Join they pass. A null path from Join
// means failure, and its status tells the cause.
int JoinCall(PathJoin Join, const uint8_t* First, size_t FirstSize, const uint8_t* Second,
             size_t SecondSize, uint8_t** Out, size_t* OutSize, devpath_error* Error) {
  if (Out == nullptr || OutSize == nullptr || !PresentOrAbsent(First, FirstSize) ||
      !PresentOrAbsent(Second, SecondSize))
    return Fail(Error, DEVPATH_E_INVALID_ARGUMENT, 0);
  return Guarded(Error, [&] {
    const JoinedPath Joined = Join({First, FirstSize}, {Second, SecondSize});
    PoolBlock Path(Joined.Path);
    if (Joined.Path != nullptr) return GiveBytes(&Path, Joined.Size, Out, OutSize);
    // No path and no error means that Join would not take the arguments as given.
    if (Joined.Status.Error == PathError::None) return Fail(Error, DEVPATH_E_INVALID_ARGUMENT, 0);
    // The position counts from the start of the argument at fault, so the header bytes must be
    // taken from that same argument.
    const bool InFirst = Joined.FaultIn == PathArgument::First;
    return NoteBytesNode(Error, InFirst ? First : Second, InFirst ? FirstSize : SecondSize,
                         FailWith(Error, Joined.Status));
  });
}

} // namespace

extern "C" {

// Zero stands for failure and cannot be confused with a size, since a whole path holds at least
// its end node.
size_t devpath_size(const uint8_t* path, size_t max) {
  UINTN Size = 0;
  if (path == nullptr || MeasureDevicePath(path, max, &Size).Error != PathError::None) return 0;
  return Size;
}

const uint8_t* devpath_next_node(const uint8_t* node, const uint8_t* end) {
  // Whole: its header and its length lie before end.
  auto Whole = [end](const uint8_t* At) {
    // The order matters: At must lie before end for the subtraction to hold, and the header must
    // fit before its length is read at offset 2. A length below the header size is refused, as a
    // walk over such nodes could stand still.
    return At < end && static_cast<size_t>(end - At) >= NodeHeaderSize &&
           ReadU16(At + 2) >= NodeHeaderSize && ReadU16(At + 2) <= static_cast<size_t>(end - At);
  };
  // The end node is itself returned as a next node; asking for the one after it gives null. An
  // end-of-instance node is stepped over like any other, so a walk covers all instances.
  if (node == nullptr || end == nullptr || !Whole(node) || IsEndOfPath(node)) return nullptr;
  const uint8_t* Next = node + ReadU16(node + 2);
  return Whole(Next) ? Next : nullptr;
}

int devpath_append(const uint8_t* a, size_t a_size, const uint8_t* b, size_t b_size, uint8_t** out,
                   size_t* out_size, devpath_error* error) {
  return JoinCall(AppendPaths, a, a_size, b, b_size, out, out_size, error);
}

int devpath_append_node(const uint8_t* path, size_t path_size, const uint8_t* node,
                        size_t node_size, uint8_t** out, size_t* out_size, devpath_error* error) {
  return JoinCall(AppendNodeToPath, path, path_size, node, node_size, out, out_size, error);
}

int devpath_append_instance(const uint8_t* path, size_t path_size, const uint8_t* instance,
                            size_t instance_size, uint8_t** out, size_t* out_size,
                            devpath_error* error) {
  return JoinCall(AppendInstanceToPath, path, path_size, instance, instance_size, out, out_size,
                  error);
}

int devpath_is_multi_instance(const uint8_t* path, size_t size) {
  return PathIsMultiInstance({path, size}) ? 1 : 0;
}

int devpath_create_node(uint8_t type, uint8_t subtype, uint16_t length, uint8_t** node,
                        size_t* size, devpath_error* error) {
  if (node == nullptr || size == nullptr) return Fail(error, DEVPATH_E_INVALID_ARGUMENT, 0);
  // The length counts the header as well as the data, so the smallest node accepted is a bare
  // header.
  if (length < NodeHeaderSize) return Fail(error, DEVPATH_E_NODE_TOO_SHORT, 0);
  return Guarded(error, [&] {
    PoolBlock Node(MakeNode(type, subtype, length));
    if (Node.Block == nullptr) return Fail(error, DEVPATH_E_NO_MEMORY, 0);
    return GiveBytes(&Node, length, node, size);
  });
}

} // extern "C"
