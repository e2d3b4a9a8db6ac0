// SPDX-License-Identifier: MIT
// Whole device paths over the node tables, and the load option layout.
#include "devpath/path.h"
#include "base/memory.h"
#include "devpath/known_forms.h"

namespace {

constexpr UINT8 FilePathSubType = 0x04;
constexpr CHAR16 FileKeyword[] = u"File";
// Far beyond any node's text; room this large for one node means the pool is failing.
constexpr UINTN NodeRoomLimitBytes = UINTN(1) << 26;

// A pool block that doubles, so a run of appends costs time linear in its total size.
struct GrowingBlock {
  UINT8* Bytes;
  UINTN Size;
  UINTN Capacity;
};

// Makes room for Count more bytes after those in use.
bool ReserveBytes(GrowingBlock* Block, UINTN Count) {
  if (Block->Capacity - Block->Size < Count) {
    // The first block holds a typical boot path whole.
    UINTN Capacity = Block->Capacity == 0 ? 256 : Block->Capacity;
    while (Capacity - Block->Size < Count)
      Capacity *= 2;
    // Only the bytes in use are carried over; the rest is written before it is read.
    void* Grown = PoolAlloc(Capacity);
    if (Grown == nullptr) return false;
    if (Block->Bytes != nullptr) {
      CopyBytes(Grown, Block->Bytes, Block->Size);
      PoolFree(Block->Bytes);
    }
    Block->Bytes = static_cast<UINT8*>(Grown);
    Block->Capacity = Capacity;
  }
  return true;
}

bool AppendBytes(GrowingBlock* Block, const void* Bytes, UINTN Count) {
  if (!ReserveBytes(Block, Count)) return false;
  CopyBytes(Block->Bytes + Block->Size, Bytes, Count);
  Block->Size += Count;
  return true;
}

bool AppendChars(GrowingBlock* Block, const CHAR16* Text, UINTN Count) {
  return AppendBytes(Block, Text, Count * sizeof(CHAR16));
}

void FreeBlock(GrowingBlock* Block) {
  if (Block->Bytes != nullptr) PoolFree(Block->Bytes);
  *Block = GrowingBlock{};
}

// The characters that split a path's text into nodes and parameters: zero, "(", ")", ","
// and "/". Everything else is a node's text, so scans skip it with one test.
constexpr UINT64 SplittingCharacters =
    UINT64(1) << 0 | UINT64(1) << u'(' | UINT64(1) << u')' | UINT64(1) << u',' | UINT64(1) << u'/';
inline bool SplitsText(CHAR16 Char) {
  return Char <= u'/' && ((SplittingCharacters >> Char) & 1) != 0;
}
// The first character at or after Text that splits text; the terminator at the latest.
inline const CHAR16* SkipToSplit(const CHAR16* Text) {
  while (!SplitsText(*Text))
    ++Text;
  return Text;
}

PathStatus Fail(PathError Error, UINTN Position, UINTN Extent) {
  return PathStatus{Error, Position, Extent};
}
constexpr PathStatus Success = {PathError::None, 0, 0};

bool IsFilePath(const UINT8* Node) {
  return Node[0] == MediaDevicePath && Node[1] == FilePathSubType;
}

bool IsEndOfPath(const UINT8* Node) {
  return Node[0] == EndDevicePathType && Node[1] == EndEntireSubType;
}

// Checks the node at Offset lies whole inside the buffer and gives its length.
PathStatus ReadNodeAt(const UINT8* Path, UINTN BufferSize, UINTN Offset, UINTN* Length) {
  const UINTN Left = BufferSize - Offset;
  if (Left == 0) return Fail(PathError::MissingEnd, Offset, 0);
  if (Left < NodeHeaderSize) return Fail(PathError::NodePastBuffer, Offset, Left);
  *Length = ReadU16(Path + Offset + 2);
  if (*Length < NodeHeaderSize) return Fail(PathError::NodeTooShort, Offset, *Length);
  if (*Length > Left) return Fail(PathError::NodePastBuffer, Offset, *Length);
  if (IsEndOfPath(Path + Offset) && *Length != NodeHeaderSize)
    return Fail(PathError::EndNodeWithData, Offset, *Length);
  return Success;
}

// ---- Text to binary ----

bool TextMatches(const CHAR16* Keyword, UINTN Length, const CHAR16* Word) {
  for (UINTN I = 0; I < Length; ++I)
    if (Word[I] != Keyword[I]) return false; // also stops at Word's terminator
  return Word[Length] == 0;
}

bool AppendFilePathNode(GrowingBlock* Out, const CHAR16* Text, UINTN Count) {
  UINT8 Header[NodeHeaderSize] = {MediaDevicePath, FilePathSubType, 0, 0};
  WriteU16(Header + 2, static_cast<UINT16>(NodeHeaderSize + (Count + 1) * sizeof(CHAR16)));
  const CHAR16 Terminator = 0;
  return AppendBytes(Out, Header, sizeof(Header)) && AppendChars(Out, Text, Count) &&
         AppendChars(Out, &Terminator, 1);
}

// The keyword's parser as the parse calls it: in fast builds, with room for the node at the
// end of the path's block, which holds at least NodeRoomBytes, enough for every node of fixed
// size.
#if defined(__OPTIMIZE_SIZE__)
using KeywordParser = NodeParser;
KeywordParser FindKeywordParser(const CHAR16* Keyword, UINTN Length) {
  return FindNodeParser(Keyword, Length);
}
#else
using KeywordParser = NodeBuilder;
KeywordParser FindKeywordParser(const CHAR16* Keyword, UINTN Length) {
  return FindNodeBuilder(Keyword, Length);
}
constexpr UINTN NodeRoomBytes = 64;
#endif

// Builds one node from Node[0..Count) (a non-empty text with balanced parentheses whose
// first "(" is at Open, or Open == Count) and appends it. Params holds the parameter text
// handed to the parser, reused node after node; null when the text is writable, and the
// parser then works on the node's own text, which nothing reads again. Position is only for
// the status.
PathStatus AppendNodeFromText(GrowingBlock* Out, GrowingBlock* Params, const CHAR16* Node,
                              UINTN Count, UINTN Open, UINTN Position) {
  const CHAR16* ParamText = Node;
  UINTN ParamCount = Count;
  KeywordParser Parser = nullptr;
  if (Open < Count) {
    if (Node[Count - 1] != u')') return Fail(PathError::TextAfterParameters, Position, Count);
    ParamText = Node + Open + 1;
    ParamCount = Count - Open - 2;
    Parser = FindKeywordParser(Node, Open);
    const bool IsFileKeyword = TextMatches(Node, Open, FileKeyword);
    if (Parser == nullptr && !IsFileKeyword)
      return Fail(PathError::UnknownKeyword, Position, Count);
  }
  if (Parser == nullptr) {
    // A 16-bit length holds the header, the characters and their terminator.
    if (ParamCount > (0xFFFF - NodeHeaderSize) / sizeof(CHAR16) - 1)
      return Fail(PathError::FilePathTooLong, Position, Count);
    if (!AppendFilePathNode(Out, ParamText, ParamCount))
      return Fail(PathError::OutOfResources, Position, Count);
    return Success;
  }

  // The parser overwrites its text, so it gets a terminated copy of its own unless the
  // text is writable.
  CHAR16* Copy = const_cast<CHAR16*>(ParamText);
  if (Params != nullptr) {
    Params->Size = 0;
    if (!AppendChars(Params, ParamText, ParamCount + 1))
      return Fail(PathError::OutOfResources, Position, Count);
    Copy = reinterpret_cast<CHAR16*>(Params->Bytes);
  }
  Copy[ParamCount] = 0; // where the text held its closing parenthesis
#if defined(__OPTIMIZE_SIZE__)
  EFI_DEVICE_PATH_PROTOCOL* Built = Parser(Copy);
#else
  // The node is built where it is to stay, after the nodes before it.
  if (!ReserveBytes(Out, NodeRoomBytes)) return Fail(PathError::OutOfResources, Position, Count);
  NodeRoom Room = {Out->Bytes + Out->Size, Out->Capacity - Out->Size};
  EFI_DEVICE_PATH_PROTOCOL* Built = Parser(Copy, &Room);
#endif
  if (Built == nullptr) return Fail(PathError::ParserFailed, Position, Count);
#if !defined(__OPTIMIZE_SIZE__)
  if (NodeBytes(Built) == Room.Bytes) {
    if (IsEndOfPath(Room.Bytes)) return Fail(PathError::EndNodeInText, Position, Count);
    Out->Size += NodeLength(Built);
    return Success;
  }
#endif
  PathStatus Status = Success;
  if (IsEndOfPath(NodeBytes(Built)))
    Status = Fail(PathError::EndNodeInText, Position, Count);
  else if (!AppendBytes(Out, Built, NodeLength(Built)))
    Status = Fail(PathError::OutOfResources, Position, Count);
  PoolFree(Built);
  return Status;
}

#if !defined(__OPTIMIZE_SIZE__)
// Eight characters as one vector, and one byte a character of a test on them.
using CharRun = UINT16 __attribute__((vector_size(16)));
using RunBytes = signed char __attribute__((vector_size(8)));

inline CharRun RunAt(const CHAR16* Text) {
  CharRun Run;
  __builtin_memcpy(&Run, Text, sizeof Run);
  return Run;
}
// Nonzero when a character of the run is one the test marks: the first such character is the
// lowest byte set.
template <typename Hits> inline UINT64 BitsOf(Hits Marked) {
  const RunBytes Bytes = __builtin_convertvector(Marked, RunBytes);
  UINT64 Bits;
  __builtin_memcpy(&Bits, &Bytes, sizeof Bits);
  return Bits;
}

// Fast builds: the first character at or after At that the scan of a node acts on, eight
// characters a step while they lie before Count. At depth 0 that is zero, "(", ")", "," or
// "/"; inside parentheses only zero and the parentheses, the others being text there.
inline UINTN NextSplit(const CHAR16* Text, UINTN At, UINTN Count, UINTN Depth) {
  if (At + 8 <= Count) {
    const CHAR16* Run = Text + At;
    const CHAR16* const Last = Text + Count - 8;
    if (Depth == 0) {
      for (; Run <= Last; Run += 8) {
        const CharRun Chars = RunAt(Run);
        const UINT64 Bits = BitsOf((Chars == 0) | ((Chars | 1) == UINT16(u')')) |
                                   (Chars == UINT16(u',')) | (Chars == UINT16(u'/')));
        if (Bits != 0) return static_cast<UINTN>(Run - Text) + __builtin_ctzll(Bits) / 8;
      }
    } else {
      for (; Run <= Last; Run += 8) {
        const CharRun Chars = RunAt(Run);
        const UINT64 Bits = BitsOf((Chars == 0) | ((Chars | 1) == UINT16(u')'))); // "(" | 1 == ")"
        if (Bits != 0) return static_cast<UINTN>(Run - Text) + __builtin_ctzll(Bits) / 8;
      }
    }
    At = static_cast<UINTN>(Run - Text);
  }
  return static_cast<UINTN>(SkipToSplit(Text + At) - Text);
}
#endif

// Count: characters before Text's terminator when known, which the scan may read eight at a
// time; 0 when not known.
PathStatus ParseInto(GrowingBlock* Out, GrowingBlock* Params, const CHAR16* Text, UINTN Count) {
  static constexpr EFI_DEVICE_PATH_PROTOCOL EndOfInstanceNode = {
      EndDevicePathType, EndInstanceSubType, {4, 0}};
  UINTN Start = 0;
  UINTN NodesInInstance = 0;
  for (;;) {
    UINTN At = Start;
    UINTN Depth = 0;
    UINTN Open = 0; // the node's first "(", if any
    bool Opened = false;
    for (;; ++At) {
#if defined(__OPTIMIZE_SIZE__)
      (void)Count;
      At = static_cast<UINTN>(SkipToSplit(Text + At) - Text);
#else
      At = NextSplit(Text, At, Count, Depth);
#endif
      const CHAR16 Char = Text[At];
      if (Char == 0) break;
      if (Char == u'(') {
        if (!Opened) Open = At - Start;
        Opened = true;
        ++Depth;
      } else if (Char == u')') {
        if (Depth == 0) return Fail(PathError::UnbalancedParentheses, Start, At + 1 - Start);
        --Depth;
      } else if (Depth == 0) {
        break; // "/" or ","
      }
    }
    if (Depth != 0) return Fail(PathError::UnbalancedParentheses, Start, At - Start);
    const CHAR16 Separator = Text[At];
    if (At > Start) {
      PathStatus Status = AppendNodeFromText(Out, Params, Text + Start, At - Start,
                                             Opened ? Open : At - Start, Start);
      if (Status.Error != PathError::None) return Status;
      ++NodesInInstance;
    } else if (NodesInInstance != 0 || Separator == u'/') {
      // An instance may be empty (",,"), a node may not ("//", a trailing "/").
      return Fail(PathError::EmptyNode, Start, 0);
    }
    if (Separator == 0) break;
    if (Separator == u',') {
      if (!AppendBytes(Out, &EndOfInstanceNode, sizeof(EndOfInstanceNode)))
        return Fail(PathError::OutOfResources, At, 1);
      NodesInInstance = 0;
    }
    Start = At + 1;
  }
  if (!AppendBytes(Out, &EndOfPathNode, sizeof(EndOfPathNode)))
    return Fail(PathError::OutOfResources, Start, 0);
  return Success;
}

// ---- Binary to text ----

// The generic form, which reads back to the same bytes for any node: the type's name
// with the subtype, or Path with type and subtype, then the data in hexadecimal.
void EFIAPI PrintGenericForm(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN,
                             BOOLEAN) {
  const CHAR16* Name = nullptr;
  for (const NodeTypeNameRow* Row = NodeTypeNameTable; Row->Name != nullptr; ++Row)
    if (Row->Type == Node->Type) Name = Row->Name;
  const UINT32 SubType = Node->SubType;
  if (Name != nullptr)
    AppendFormatted(Buffer, u"%s(0x%x", Name, SubType);
  else
    AppendFormatted(Buffer, u"Path(0x%x,0x%x", static_cast<UINT32>(Node->Type), SubType);

  const UINTN DataSize = NodeLength(Node) - NodeHeaderSize;
  if (DataSize != 0) {
    AppendFormatted(Buffer, u",");
    AppendHexBytes(Buffer, NodeBytes(Node) + NodeHeaderSize, DataSize);
  }
  AppendFormatted(Buffer, u")");
}

// Makes room for Count more characters and the terminator after the text held, doubling the
// block so a path's text costs time linear in its length. The text is carried over whole.
bool ReserveText(TextBuffer* Text, UINTN Count) {
  if (Count > NodeRoomLimitBytes / sizeof(CHAR16)) return false;
  const UINTN Needed = (Text->Length + Count + 1) * sizeof(CHAR16);
  if (Needed <= Text->Capacity) return true;
  const UINTN Capacity = Needed > 2 * Text->Capacity ? Needed : 2 * Text->Capacity;
  auto* Block = static_cast<CHAR16*>(PoolAlloc(Capacity));
  if (Block == nullptr) return false;
  if (Text->Text != nullptr) {
    CopyBytes(Block, Text->Text, (Text->Length + 1) * sizeof(CHAR16));
    PoolFree(Text->Text);
  } else {
    Block[0] = 0;
  }
  Text->Text = Block;
  Text->Capacity = Capacity;
  return true;
}

// Drops what was printed after Start characters.
void CutText(TextBuffer* Text, UINTN Start) {
  Text->Length = Start;
  if (Text->Text != nullptr) Text->Text[Start] = 0;
}

// Prints one node onto the end of Out; false when the pool refused any block, with Out cut
// back to what it held.
bool PrintOnto(TextBuffer* Out, NodePrinter Printer, const EFI_DEVICE_PATH_PROTOCOL* Node,
               UINTN Length, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  const UINTN Start = Out->Length;
  for (UINTN Room = MostNodeTextChars(Length);; Room *= 2) {
    if (!ReserveText(Out, Room)) return false;
    const UINTN Reserved = Out->Capacity;
    Printer(Out, Node, DisplayOnly, AllowShortcuts);
    // Within the reserved room no append was refused. A printer whose own temporary block
    // the pool refuses appends nothing, and every printer's text has at least its keyword
    // but the file path printer's, whose name may be empty.
    if (Out->Capacity == Reserved) {
      if (Out->Length != Start || IsFilePath(NodeBytes(Node))) return true;
      return false;
    }
    // A text beyond the bound grew the block: print it again into room that holds it.
    CutText(Out, Start);
  }
}

bool IsSeparatorOrParenthesis(CHAR16 Char) {
  return Char == u'/' || Char == u',' || Char == u'(' || Char == u')';
}

// Four UCS-2 characters of a text, read as one word.
inline UINT64 FourChars(const CHAR16* Text) {
  UINT64 Word;
  __builtin_memcpy(&Word, Text, sizeof Word);
  return Word;
}
// Whether any of the four characters of Word is zero, "(" or ")": a 16-bit lane is zero after
// the borrow trick exactly when one of them is, and "(" | 1 == ")" | 1 == ")".
inline bool MayNest(UINT64 Word) {
  constexpr UINT64 Ones = 0x0001000100010001, Highs = 0x8000800080008000;
  constexpr UINT64 Parentheses = Ones * u')';
  const UINT64 Paren = (Word | Ones) ^ Parentheses;
  return (((Word - Ones) & ~Word) | ((Paren - Ones) & ~Paren)) & Highs;
}

// The parser of the text's keyword when the text splits off as one node: Keyword(...),
// balanced, with no separator outside the parentheses and no zero character; else null.
// Text[Count] is the text's terminator, which ends the scan.
NodeParser ParserOfOneNode(const CHAR16* Text, UINTN Count, UINTN* Open) {
  // The keyword ends at the first "("; any other splitting character before it fails.
  const UINTN At = static_cast<UINTN>(SkipToSplit(Text) - Text);
  if (Text[At] != u'(' || At == 0) return nullptr;
  UINTN Depth = 1;
  for (UINTN I = At + 1;;) {
    // Inside parentheses only "(", ")" and zero matter, so runs without them are skipped
    // four characters at a time, never past the terminator.
    if (Depth != 0) {
      while (I + 4 <= Count && !MayNest(FourChars(Text + I)))
        I += 4;
    }
    I = static_cast<UINTN>(SkipToSplit(Text + I) - Text);
    const CHAR16 Char = Text[I++];
    if (Char == u'(') {
      ++Depth;
    } else if (Char == u')') {
      if (Depth == 0) return nullptr;
      --Depth;
    } else if (Char == 0) {
      if (I - 1 < Count) return nullptr;
      break;
    } else if (Depth == 0) {
      return nullptr; // "/" or ","
    }
  }
  if (Depth != 0 || Text[Count - 1] != u')') return nullptr;
  *Open = At;
  return FindNodeParser(Text, At);
}

bool ParenthesesBalance(const CHAR16* Text, UINTN Count) {
  UINTN Depth = 0;
  for (UINTN I = 0; I < Count; ++I) {
    if (Text[I] == u'(') ++Depth;
    if (Text[I] == u')') {
      if (Depth == 0) return false;
      --Depth;
    }
  }
  return Depth == 0;
}

// A path name of whole characters whose only zero character is the last one.
bool IsWellFormedFilePath(const UINT8* Node, UINTN Length) {
  if (Length < NodeHeaderSize + sizeof(CHAR16) || (Length - NodeHeaderSize) % 2 != 0) return false;
  for (UINTN At = NodeHeaderSize; At + 2 < Length; At += 2)
    if (ReadU16(Node + At) == 0) return false;
  return ReadU16(Node + Length - 2) == 0;
}

// A round trip goes through UTF-8 text on the host, which carries no unpaired surrogate
// and is read back only up to U+FFFF, so a text holding any surrogate cannot come back.
bool HoldsSurrogate(const CHAR16* Text, UINTN Count) {
  // Four characters a step: a lane of (Word & 0xF800) ^ 0xD800 is zero for a surrogate.
  constexpr UINT64 Ones = 0x0001000100010001, Highs = 0x8000800080008000;
  UINTN I = 0;
  for (; I + 4 <= Count; I += 4) {
    const UINT64 Lanes = (FourChars(Text + I) & (Ones * 0xF800)) ^ (Ones * 0xD800);
    if (((Lanes - Ones) & ~Lanes & Highs) != 0) return true;
  }
  for (; I < Count; ++I)
    if (Text[I] >= 0xD800 && Text[I] <= 0xDFFF) return true;
  return false;
}

bool SameBytes(const UINT8* Left, const UINT8* Right, UINTN Count) {
  UINTN I = 0;
  for (; I + 8 <= Count; I += 8) { // eight bytes a step, read at any address
    UINT64 A, B;
    __builtin_memcpy(&A, Left + I, sizeof A);
    __builtin_memcpy(&B, Right + I, sizeof B);
    if (A != B) return false;
  }
  for (; I < Count; ++I)
    if (Left[I] != Right[I]) return false;
  return true;
}

enum class NodeForm { AsPrinted, WrappedInFile, Generic };

// A file path node's text is its name as far as the node holds it. ReadBack asks for a text
// that reads back to the very bytes: only a name that is exactly the node's, terminator
// last, does. The display forms take the name as the plain form prints it.
NodeForm ChooseFilePathForm(const UINT8* Node, UINTN Length, const CHAR16* Text, UINTN Count,
                            bool ReadBack) {
  if (ReadBack) {
    if (!IsWellFormedFilePath(Node, Length) || Count != (Length - NodeHeaderSize) / 2 - 1)
      return NodeForm::Generic;
    for (UINTN I = 0; I < Count; ++I)
      if (Text[I] != ReadU16(Node + NodeHeaderSize + 2 * I)) return NodeForm::Generic;
  }
  bool Plain = Count != 0;
  for (UINTN I = 0; I < Count; ++I)
    if (IsSeparatorOrParenthesis(Text[I])) Plain = false;
  if (Plain) return NodeForm::AsPrinted;
  return ParenthesesBalance(Text, Count) ? NodeForm::WrappedInFile : NodeForm::Generic;
}

struct PrintState {
  TextBuffer Out;      // the path's text
  GrowingBlock Params; // the parameter text handed to a parser, reused node after node
  BOOLEAN DisplayOnly;
  BOOLEAN AllowShortcuts;
  BOOLEAN RoundTrip;
};

// Parses the printed parameters with Parser and compares the node built with Node.
// False when the pool refused a block.
bool ReadsBackToNode(PrintState* State, NodeParser Parser, const CHAR16* Params, UINTN Count,
                     const UINT8* Node, UINTN Length, bool* Same) {
  const CHAR16 Terminator = 0;
  State->Params.Size = 0;
  if (!AppendChars(&State->Params, Params, Count) || !AppendChars(&State->Params, &Terminator, 1))
    return false;
  EFI_DEVICE_PATH_PROTOCOL* Built = Parser(reinterpret_cast<CHAR16*>(State->Params.Bytes));
  // A parser builds a node from any parameters but the DNS parser's empty text, unless the
  // pool refuses it the block.
  if (Built == nullptr) {
    *Same = false;
    return Count == 0;
  }
  *Same = NodeLength(Built) == Length && SameBytes(NodeBytes(Built), Node, Length);
  PoolFree(Built);
  return true;
}

// The form a node prints in. Without flags, each node prints its row's text as it stands,
// the text the firmware shows. A flag asks for the lossy forms, whose text need only stand
// as one node of the path; RoundTrip without flags asks for a text that reads back to the
// node's very bytes.
// The node's text is Count characters at Text.
bool ChooseForm(PrintState* State, const UINT8* Node, UINTN Length, const CHAR16* Text, UINTN Count,
                NodeForm* Form) {
  *Form = NodeForm::AsPrinted;
  const bool Lossy = State->DisplayOnly || State->AllowShortcuts;
  if (!Lossy && !State->RoundTrip) return true;
  if (!Lossy && HoldsSurrogate(Text, Count)) {
    *Form = NodeForm::Generic;
    return true;
  }
  if (IsFilePath(Node)) {
    *Form = ChooseFilePathForm(Node, Length, Text, Count, !Lossy);
    return true;
  }
  UINTN Open = 0;
  NodeParser Parser = ParserOfOneNode(Text, Count, &Open);
  bool Same = Parser != nullptr;
  if (Same && !Lossy &&
      !ReadsBackToNode(State, Parser, Text + Open + 1, Count - Open - 2, Node, Length, &Same))
    return false;
  if (!Same) *Form = NodeForm::Generic;
  return true;
}

bool IsEndOfInstance(const EFI_DEVICE_PATH_PROTOCOL* Node, UINTN Length) {
  return Node->Type == EndDevicePathType && Node->SubType == EndInstanceSubType &&
         Length == NodeHeaderSize;
}

// The row's printer for a node that holds every field the printer reads; else null.
NodePrinter PrinterOf(const EFI_DEVICE_PATH_PROTOCOL* Node, UINTN Length) {
  // An end of instance with data would lose it as ","; it prints as a node instead.
  if (Node->Type == EndDevicePathType && !IsEndOfInstance(Node, Length)) return nullptr;
  const NodeToTextRow* Row = FindNodeToTextRow(Node->Type, Node->SubType);
  if (Row == nullptr || Length < NodeFixedLengthTable[Row - NodeToTextTable]) return nullptr;
  return Row->Printer;
}

// Whether the node keeps its text as printed with no check of it: without flags, as
// ChooseForm would keep it; in fast builds also a row whose text is known ahead
// (known_forms.h) under the display flags, and under RoundTrip when it is known to read
// back. Any other node's text is checked by ChooseForm.
bool KeepsKnownText(const PrintState* State, const EFI_DEVICE_PATH_PROTOCOL* Node, UINTN Length) {
#if defined(__OPTIMIZE_SIZE__)
  return false;
#else
  const bool Lossy = State->DisplayOnly || State->AllowShortcuts;
  if (!Lossy && !State->RoundTrip) return true; // every text as it stands, as ChooseForm keeps it
  const KnownForm* Known = FindKnownForm(Node->Type, Node->SubType);
  return Known != nullptr && (Lossy || KnownToReadBack(Known, NodeBytes(Node), Length));
#endif
}

// Prints the node onto the path's text; false when the pool refused a block.
bool PrintNode(PrintState* State, const EFI_DEVICE_PATH_PROTOCOL* Node, UINTN Length) {
  TextBuffer* Out = &State->Out;
  const UINTN Start = Out->Length;
  NodePrinter Printer = PrinterOf(Node, Length);
  NodeForm Form = NodeForm::Generic;
  if (Printer != nullptr) {
    if (!PrintOnto(Out, Printer, Node, Length, State->DisplayOnly, State->AllowShortcuts))
      return false;
    // The instance separator is the row's text itself, with no keyword to check.
    if (IsEndOfInstance(Node, Length) || KeepsKnownText(State, Node, Length))
      Form = NodeForm::AsPrinted;
    else if (!ChooseForm(State, NodeBytes(Node), Length, Out->Text + Start, Out->Length - Start,
                         &Form))
      return false;
  }
  if (Form == NodeForm::Generic) {
    CutText(Out, Start);
    return PrintOnto(Out, PrintGenericForm, Node, Length, FALSE, FALSE);
  }
  if (Form == NodeForm::WrappedInFile) {
    static constexpr CHAR16 FileOpen[] = u"File(";
    constexpr UINTN OpenCount = sizeof(FileOpen) / sizeof(CHAR16) - 1;
    if (!ReserveText(Out, OpenCount + 1)) return false;
    CHAR16* Name = Out->Text + Start;
    const UINTN Count = Out->Length - Start;
    CopyBytes(Name + OpenCount, Name, Count * sizeof(CHAR16)); // copies from the top down
    CopyBytes(Name, FileOpen, OpenCount * sizeof(CHAR16));
    Name[OpenCount + Count] = u')';
    Out->Length += OpenCount + 1;
    Out->Text[Out->Length] = 0;
  }
  return true;
}

// A path's first block has the room its whole buffer could need as one node, so most paths
// print into one block instead of growing it node by node; capped, since a buffer may run
// far past its path's end. Built for size, as the images are, each node's room comes as it
// is needed.
constexpr UINTN FirstPathRoomLimitChars = 8192;
#if defined(__OPTIMIZE_SIZE__)
constexpr bool ReservePathFirst = false;
#else
constexpr bool ReservePathFirst = true;
#endif

PathStatus PrintInto(PrintState* State, const UINT8* Path, UINTN BufferSize, UINTN* Size) {
  bool AtInstanceStart = true;
  UINTN Offset = 0;
  const UINTN FirstRoom = BufferSize < (FirstPathRoomLimitChars - 256) / 3
                              ? MostNodeTextChars(BufferSize)
                              : FirstPathRoomLimitChars;
  for (;;) {
    UINTN Length = 0;
    PathStatus Status = ReadNodeAt(Path, BufferSize, Offset, &Length);
    if (Status.Error != PathError::None) return Status;
    const auto* Node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Path + Offset);
    if (IsEndOfPath(Path + Offset)) {
      *Size = Offset + Length;
      return Success;
    }
    const bool EndsInstance = IsEndOfInstance(Node, Length);
    if (!EndsInstance && !AtInstanceStart) {
      if (!ReserveText(&State->Out, 1)) return Fail(PathError::OutOfResources, Offset, Length);
      State->Out.Text[State->Out.Length++] = u'/';
      State->Out.Text[State->Out.Length] = 0;
    }
    if ((ReservePathFirst && State->Out.Text == nullptr && !ReserveText(&State->Out, FirstRoom)) ||
        !PrintNode(State, Node, Length))
      return Fail(PathError::OutOfResources, Offset, Length);
    AtInstanceStart = EndsInstance;
    Offset += Length;
  }
}
} // namespace

namespace {

ParsedPath ParsePath(const CHAR16* Text, UINTN Count, bool Writable) {
  GrowingBlock Out = {};
  GrowingBlock Params = {};
  PathStatus Status;
#if defined(__OPTIMIZE_SIZE__)
  Status = ParseInto(&Out, Writable ? nullptr : &Params, Text, Count);
#else
  // Fast builds parse a text they may not overwrite in a copy of their own, whole, so the
  // parsers work on it where it stands and the scan knows its length.
  if (!Writable) {
    Count = TextLength(Text);
    if (!AppendChars(&Params, Text, Count + 1)) {
      FreeBlock(&Params);
      return ParsedPath{nullptr, 0, Fail(PathError::OutOfResources, 0, 0)};
    }
    Text = reinterpret_cast<const CHAR16*>(Params.Bytes);
  }
  // The first block holds what a text of Count characters usually gives (a file path's name
  // takes two bytes a character), so most paths are parsed without growing it.
  constexpr UINTN FirstPathRoomLimit = 16384;
  const UINTN FirstRoom =
      Count < FirstPathRoomLimit / 2 ? 2 * Count + 2 * NodeHeaderSize : FirstPathRoomLimit;
  if (!ReserveBytes(&Out, FirstRoom)) {
    FreeBlock(&Params);
    return ParsedPath{nullptr, 0, Fail(PathError::OutOfResources, 0, 0)};
  }
  Status = ParseInto(&Out, nullptr, Text, Count);
#endif
  FreeBlock(&Params);
  if (Status.Error != PathError::None) {
    FreeBlock(&Out);
    return ParsedPath{nullptr, 0, Status};
  }
  return ParsedPath{reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(Out.Bytes), Out.Size, Status};
}

} // namespace

ParsedPath TextToDevicePath(const CHAR16* Text) {
  return ParsePath(Text, 0, false);
}

ParsedPath TextToDevicePathOverwriting(CHAR16* Text) {
  return ParsePath(Text, 0, true);
}

ParsedPath TextToDevicePathOverwriting(CHAR16* Text, UINTN Count) {
  return ParsePath(Text, Count, true);
}

namespace {

// Ends the text of a print that stopped with Status, and frees what the print held.
PrintedPath FinishPrint(PrintState* State, PathStatus Status, UINTN Size) {
  // An empty text still gets its block: the terminator alone.
  if (Status.Error == PathError::None && !ReserveText(&State->Out, 0))
    Status = Fail(PathError::OutOfResources, 0, 0);
  FreeBlock(&State->Params);
  if (Status.Error != PathError::None) {
    if (State->Out.Text != nullptr) PoolFree(State->Out.Text);
    return PrintedPath{nullptr, 0, 0, Status};
  }
  return PrintedPath{State->Out.Text, State->Out.Length, Size, Status};
}

} // namespace

PrintedPath DevicePathToText(const void* Path, UINTN BufferSize, BOOLEAN DisplayOnly,
                             BOOLEAN AllowShortcuts, BOOLEAN RoundTrip) {
  PrintState State = {{}, {}, DisplayOnly, AllowShortcuts, RoundTrip};
  UINTN Size = 0;
  const PathStatus Status = PrintInto(&State, static_cast<const UINT8*>(Path), BufferSize, &Size);
  return FinishPrint(&State, Status, Size);
}

namespace {

// One node that lies within BufferSize, printed by Print: its row's text or the generic form.
template <typename NodePrint>
PrintedPath PrintOneNode(PrintState* State, const void* Node, UINTN BufferSize, NodePrint Print) {
  const auto* Bytes = static_cast<const UINT8*>(Node);
  if (BufferSize < NodeHeaderSize)
    return FinishPrint(State, Fail(PathError::NodePastBuffer, 0, BufferSize), 0);
  const UINTN Length = ReadU16(Bytes + 2);
  if (Length < NodeHeaderSize)
    return FinishPrint(State, Fail(PathError::NodeTooShort, 0, Length), 0);
  if (Length > BufferSize) return FinishPrint(State, Fail(PathError::NodePastBuffer, 0, Length), 0);
  const bool Printed = Print(static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Node), Length);
  return FinishPrint(State, Printed ? Success : Fail(PathError::OutOfResources, 0, Length), Length);
}

} // namespace

PrintedPath DeviceNodeToText(const void* Node, UINTN BufferSize, BOOLEAN DisplayOnly,
                             BOOLEAN AllowShortcuts, BOOLEAN RoundTrip) {
  PrintState State = {{}, {}, DisplayOnly, AllowShortcuts, RoundTrip};
  return PrintOneNode(&State, Node, BufferSize,
                      [&State](const EFI_DEVICE_PATH_PROTOCOL* One, UINTN Length) {
                        return PrintNode(&State, One, Length);
                      });
}

PrintedPath DeviceNodeToGenericText(const void* Node, UINTN BufferSize) {
  PrintState State = {{}, {}, FALSE, FALSE, FALSE};
  return PrintOneNode(&State, Node, BufferSize,
                      [&State](const EFI_DEVICE_PATH_PROTOCOL* One, UINTN Length) {
                        return PrintOnto(&State.Out, PrintGenericForm, One, Length, FALSE, FALSE);
                      });
}

PathStatus MeasureDevicePath(const void* Path, UINTN BufferSize, UINTN* Size) {
  const auto* Bytes = static_cast<const UINT8*>(Path);
  for (UINTN Offset = 0;;) {
    UINTN Length = 0;
    PathStatus Status = ReadNodeAt(Bytes, BufferSize, Offset, &Length);
    if (Status.Error != PathError::None) return Status;
    Offset += Length;
    if (IsEndOfPath(Bytes + Offset - Length)) {
      *Size = Offset;
      return Success;
    }
  }
}

PathStatus DecodeLoadOption(const void* Option, UINTN Size, LoadOption* Decoded) {
  const auto* Bytes = static_cast<const UINT8*>(Option);
  constexpr UINTN DescriptionOffset = 6;
  if (Size < DescriptionOffset) return Fail(PathError::OptionTruncated, 0, Size);
  const UINTN ListLength = ReadU16(Bytes + 4);
  UINTN At = DescriptionOffset;
  while (At + sizeof(CHAR16) <= Size && ReadU16(Bytes + At) != 0)
    At += sizeof(CHAR16);
  if (At + sizeof(CHAR16) > Size)
    return Fail(PathError::DescriptionUnterminated, DescriptionOffset, Size - DescriptionOffset);
  const UINTN ListOffset = At + sizeof(CHAR16);
  if (ListLength > Size - ListOffset)
    return Fail(PathError::FilePathListPastEnd, ListOffset, ListLength);
  if (ListLength == 0) return Fail(PathError::FilePathListEmpty, ListOffset, 0);

  UINTN Paths = 0;
  for (UINTN Offset = 0; Offset < ListLength; ++Paths) {
    UINTN PathSize = 0;
    PathStatus Status =
        MeasureDevicePath(Bytes + ListOffset + Offset, ListLength - Offset, &PathSize);
    if (Status.Error != PathError::None) {
      Status.Position += ListOffset + Offset;
      return Status;
    }
    Offset += PathSize;
  }
  *Decoded = LoadOption{ReadU32(Bytes),
                        DescriptionOffset,
                        (At - DescriptionOffset) / sizeof(CHAR16),
                        ListOffset,
                        ListLength,
                        Paths,
                        ListOffset + ListLength,
                        Size - ListOffset - ListLength};
  return Success;
}
