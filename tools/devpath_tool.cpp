// devpath: device path text and bytes, node by node or whole paths and load options.
// Every item gives one line on standard output; bad items give "error: " lines.
#include "base/firmware.h"
#include "base/memory.h"
#include "devpath/path.h"
#include "platform/hosted_firmware.h"
#include "tools/tool_text.h"
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int ExitSuccess = 0;
constexpr int ExitBadInput = 1;
constexpr int ExitUsage = 2;

constexpr char HelpText[] =
    R"(usage: devpath COMMAND [OPTIONS] [ITEM]

Commands:
  parse-node TEXT       one node's text, Keyword(parameters), to its bytes
  print-node [--display-only] [--shortcuts] HEX
                        one node's bytes to its text
  parse TEXT            a whole path's text to its bytes, end node included
  print [--display-only] [--shortcuts] HEX
  print [--display-only] [--shortcuts] --file FILE
                        a whole path's bytes (hexadecimal, or a binary file) to its text
  load-option [--efivarfs] FILE
                        an EFI load option (a Boot#### variable's data; with --efivarfs
                        the file starts with the 4-byte variable attributes, as Linux's
                        efivarfs shows it) to one line of tab-separated fields: the
                        description, each device path, the optional data length in bytes

Without ITEM (or FILE), each line of standard input is one item (for load-option, one
file name) and each item gives one line of output, in order. Bytes print as upper-case
hexadecimal without separators; hexadecimal input may use either case. Text is UTF-8;
printed text writes a control character as \xHH and an unpaired surrogate as \uHHHH.

Options:
  --display-only        the shorter text meant for display
  --shortcuts           shortcut keywords where a node kind has them
  --help                this text

A bad item prints "error: " and the reason; the exit status is then 1.
Exit status 2 is a usage error.
)";

struct PrintFlags {
  BOOLEAN DisplayOnly = FALSE;
  BOOLEAN AllowShortcuts = FALSE;
};

// One line of output for one item.
struct ItemResult {
  std::string Line;
  bool Ok;
};
ItemResult Good(std::string Line) {
  return {std::move(Line), true};
}
ItemResult Bad(const std::string& Reason) {
  return {"error: " + Reason, false};
}

struct ErrorReason {
  PathError Error;
  const char* Text;
};
constexpr ErrorReason ErrorReasons[] = {
    {PathError::UnknownKeyword, "unknown keyword"},
    {PathError::UnbalancedParentheses, "unbalanced parentheses"},
    {PathError::TextAfterParameters, "node does not end at its closing parenthesis"},
    {PathError::EmptyNode, "empty node"},
    {PathError::ParserFailed, "the keyword's parser built no node"},
    {PathError::FilePathTooLong, "file path too long for one node"},
    {PathError::EndNodeInText, "end-of-path node inside the text"},
    {PathError::NodeTooShort, "node length below 4"},
    {PathError::NodePastBuffer, "node runs past the end of the bytes"},
    {PathError::MissingEnd, "no end-of-path node"},
    {PathError::EndNodeWithData, "end-of-path node with data"},
    {PathError::OptionTruncated, "load option shorter than its 6-byte header"},
    {PathError::DescriptionUnterminated, "description without its zero terminator"},
    {PathError::FilePathListPastEnd, "file path list runs past the end of the option"},
    {PathError::FilePathListEmpty, "empty file path list"},
    {PathError::OutOfResources, "out of memory"},
};

std::string ReasonText(PathError Error) {
  for (const ErrorReason& Reason : ErrorReasons)
    if (Reason.Error == Error) return Reason.Text;
  return "error " + std::to_string(static_cast<UINT32>(Error));
}

std::string DescribeBinaryError(const PathStatus& Status) {
  std::string Text = ReasonText(Status.Error) + " at byte " + std::to_string(Status.Position);
  if (Status.Error == PathError::NodeTooShort || Status.Error == PathError::NodePastBuffer ||
      Status.Error == PathError::EndNodeWithData)
    Text += " (length " + std::to_string(Status.Extent) + ")";
  return Text;
}

std::string Ucs2Text(const CHAR16* Text, size_t Count) {
  return Ucs2ToLine(Text, Count);
}

// Owns a pool block for the length of a scope.
struct PoolBlock {
  void* Block;
  explicit PoolBlock(void* B) : Block(B) {}
  ~PoolBlock() {
    if (Block != nullptr) PoolFree(Block);
  }
  PoolBlock(const PoolBlock&) = delete;
  PoolBlock& operator=(const PoolBlock&) = delete;
};

// ---- node commands ----

ItemResult ParseNodeItem(const std::string& Input, const PrintFlags&) {
  std::string Error;
  auto Text = Utf8ToUcs2(Input, &Error);
  if (!Text) return Bad(Error);
  const size_t Open = Text->find(u'(');
  if (Open == std::u16string::npos || Text->back() != u')' || Text->size() < Open + 2)
    return Bad("node text without its parentheses: " + QuoteInput(Input));
  NodeParser Parser = FindNodeParser(Text->data(), Open);
  if (Parser == nullptr)
    return Bad("unknown keyword " + QuoteInput(Ucs2ToLine(Text->substr(0, Open))));
  const std::u16string Params = Text->substr(Open + 1, Text->size() - Open - 2);
  PoolBlock Copy(PoolAllocCopy((Params.size() + 1) * sizeof(CHAR16), Params.c_str()));
  if (Copy.Block == nullptr) return Bad("out of memory");
  PoolBlock Node(Parser(static_cast<CHAR16*>(Copy.Block)));
  if (Node.Block == nullptr) return Bad("the keyword's parser built no node: " + QuoteInput(Input));
  const auto* Built = static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Node.Block);
  return Good(BytesToHex(Built, NodeLength(Built)));
}

ItemResult PrintNodeItem(const std::string& Input, const PrintFlags& Flags) {
  std::string Error;
  auto Bytes = HexToBytes(Input, &Error);
  if (!Bytes) return Bad(Error);
  if (Bytes->size() < NodeHeaderSize)
    return Bad(std::to_string(Bytes->size()) + " bytes, shorter than a node's 4-byte header");
  const size_t Length = ReadU16(Bytes->data() + 2);
  if (Length != Bytes->size())
    return Bad("node length field is " + std::to_string(Length) + " but " +
               std::to_string(Bytes->size()) + " bytes were given");
  const auto* Node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Bytes->data());
  NodePrinter Printer = FindNodePrinter(Node->Type, Node->SubType);
  if (Printer == nullptr) {
    char Kind[48];
    std::snprintf(Kind, sizeof(Kind), "no printer for node type 0x%02X subtype 0x%02X", Node->Type,
                  Node->SubType);
    return Bad(Kind);
  }
  TextBuffer Buffer = {};
  Printer(&Buffer, Node, Flags.DisplayOnly, Flags.AllowShortcuts);
  PoolBlock Text(Buffer.Text);
  return Good(Ucs2Text(Buffer.Text, Buffer.Text == nullptr ? 0 : Buffer.Length));
}

// ---- path commands ----

ItemResult ParsePathItem(const std::string& Input, const PrintFlags&) {
  std::string Error;
  auto Text = Utf8ToUcs2(Input, &Error);
  if (!Text) return Bad(Error);
  ParsedPath Parsed = TextToDevicePath(Text->c_str());
  PoolBlock Path(Parsed.Path);
  if (Parsed.Status.Error != PathError::None) {
    const PathStatus& S = Parsed.Status;
    std::string Reason = ReasonText(S.Error);
    if (S.Extent != 0) Reason += " " + QuoteInput(Ucs2ToLine(Text->substr(S.Position, S.Extent)));
    return Bad(Reason + " at offset " + std::to_string(S.Position));
  }
  return Good(BytesToHex(Parsed.Path, Parsed.Size));
}

ItemResult PrintPathBytes(const std::vector<UINT8>& Bytes, const PrintFlags& Flags) {
  PrintedPath Printed =
      DevicePathToText(Bytes.data(), Bytes.size(), Flags.DisplayOnly, Flags.AllowShortcuts);
  PoolBlock Text(Printed.Text);
  if (Printed.Status.Error != PathError::None) return Bad(DescribeBinaryError(Printed.Status));
  if (Printed.Size != Bytes.size()) {
    const size_t Extra = Bytes.size() - Printed.Size;
    return Bad(std::to_string(Extra) + (Extra == 1 ? " byte" : " bytes") +
               " after the end-of-path node");
  }
  return Good(Ucs2Text(Printed.Text, Printed.Length));
}

ItemResult PrintPathItem(const std::string& Input, const PrintFlags& Flags) {
  std::string Error;
  auto Bytes = HexToBytes(Input, &Error);
  if (!Bytes) return Bad(Error);
  return PrintPathBytes(*Bytes, Flags);
}

// Far beyond any device path or load option; also ends a read of an endless file.
constexpr size_t MaxFileBytes = size_t(1) << 24;

// Reads the whole file; on failure (a missing file, a directory, a file too large) gives
// the reason, else an empty string.
std::string ReadFile(const std::string& Name, std::vector<UINT8>* Bytes) {
  std::FILE* File = std::fopen(Name.c_str(), "rb");
  if (File == nullptr) return "cannot read " + QuoteInput(Name);
  Bytes->clear();
  UINT8 Chunk[4096];
  size_t Got = 0;
  while (Bytes->size() <= MaxFileBytes && (Got = std::fread(Chunk, 1, sizeof(Chunk), File)) > 0)
    Bytes->insert(Bytes->end(), Chunk, Chunk + Got);
  const bool Failed = std::ferror(File) != 0;
  std::fclose(File);
  if (Failed) return "cannot read " + QuoteInput(Name);
  if (Bytes->size() > MaxFileBytes) return QuoteInput(Name) + " is larger than 16 MiB";
  return "";
}

ItemResult PrintFileItem(const std::string& Name, const PrintFlags& Flags) {
  std::vector<UINT8> Bytes;
  const std::string Problem = ReadFile(Name, &Bytes);
  if (!Problem.empty()) return Bad(Problem);
  return PrintPathBytes(Bytes, Flags);
}

ItemResult DecodeLoadOptionBytes(const std::vector<UINT8>& File, bool Efivarfs) {
  constexpr size_t VariableAttributesSize = 4;
  size_t Skip = 0;
  if (Efivarfs) {
    if (File.size() < VariableAttributesSize)
      return Bad("file shorter than the 4-byte variable attributes");
    Skip = VariableAttributesSize;
  }
  const UINT8* Option = File.data() + Skip;
  const size_t Size = File.size() - Skip;
  LoadOption Decoded;
  PathStatus Status = DecodeLoadOption(Option, Size, &Decoded);
  if (Status.Error != PathError::None) {
    Status.Position += Skip; // positions count bytes of the file
    // A file copied from efivarfs is the usual reason a good option does not decode.
    LoadOption AfterAttributes;
    const bool IsEfivarfsFile = !Efivarfs && Size >= VariableAttributesSize &&
                                DecodeLoadOption(Option + VariableAttributesSize,
                                                 Size - VariableAttributesSize, &AfterAttributes)
                                        .Error == PathError::None;
    return Bad(DescribeBinaryError(Status) +
               (IsEfivarfsFile ? " (it decodes with --efivarfs)" : ""));
  }
  std::u16string Description;
  for (size_t I = 0; I < Decoded.DescriptionLength; ++I)
    Description.push_back(ReadU16(Option + Decoded.DescriptionOffset + 2 * I));
  std::string Line = Ucs2ToLine(Description);
  size_t Offset = Decoded.FilePathListOffset;
  for (size_t I = 0; I < Decoded.PathCount; ++I) {
    const size_t ListLeft = Decoded.FilePathListOffset + Decoded.FilePathListLength - Offset;
    PrintedPath Printed = DevicePathToText(Option + Offset, ListLeft, FALSE, FALSE);
    PoolBlock Text(Printed.Text);
    if (Printed.Status.Error != PathError::None) {
      Printed.Status.Position += Offset + Skip;
      return Bad(DescribeBinaryError(Printed.Status));
    }
    Line += "\t" + Ucs2Text(Printed.Text, Printed.Length);
    Offset += Printed.Size;
  }
  return Good(Line + "\t" + std::to_string(Decoded.OptionalDataSize));
}

ItemResult LoadOptionItem(const std::string& Name, bool Efivarfs) {
  std::vector<UINT8> Bytes;
  const std::string Problem = ReadFile(Name, &Bytes);
  if (!Problem.empty()) return Bad(Problem);
  return DecodeLoadOptionBytes(Bytes, Efivarfs);
}

// ---- driver ----

int Usage(const std::string& Problem) {
  std::cerr << "devpath: " << Problem << "\n\n" << HelpText;
  return ExitUsage;
}

struct Arguments {
  PrintFlags Flags;
  bool Efivarfs = false;
  bool HasFile = false;
  std::string File;
  std::vector<std::string> Items;
};

enum OptionSet : unsigned { NoOptions = 0, FlagOptions = 1, FileOption = 2, EfivarfsOption = 4 };

struct Command {
  const char* Name;
  unsigned Options;
  ItemResult (*Run)(const std::string& Item, const Arguments& Args);
};

constexpr Command Commands[] = {
    {"parse-node", NoOptions,
     [](const std::string& Item, const Arguments& A) { return ParseNodeItem(Item, A.Flags); }},
    {"print-node", FlagOptions,
     [](const std::string& Item, const Arguments& A) { return PrintNodeItem(Item, A.Flags); }},
    {"parse", NoOptions,
     [](const std::string& Item, const Arguments& A) { return ParsePathItem(Item, A.Flags); }},
    {"print", FlagOptions | FileOption,
     [](const std::string& Item, const Arguments& A) { return PrintPathItem(Item, A.Flags); }},
    {"load-option", EfivarfsOption,
     [](const std::string& Item, const Arguments& A) { return LoadOptionItem(Item, A.Efivarfs); }},
};

bool IsHelp(const std::string& Arg) {
  return Arg == "--help" || Arg == "-h";
}

// Returns an empty string when the arguments are good, else the usage problem.
std::string ReadArguments(int Argc, char** Argv, unsigned Options, Arguments* Args) {
  bool OptionsEnded = false;
  for (int I = 2; I < Argc; ++I) {
    const std::string Arg = Argv[I];
    if (OptionsEnded || Arg.size() < 2 || Arg.compare(0, 2, "--") != 0) {
      Args->Items.push_back(Arg);
    } else if (Arg == "--") {
      OptionsEnded = true;
    } else if ((Options & FlagOptions) && Arg == "--display-only") {
      Args->Flags.DisplayOnly = TRUE;
    } else if ((Options & FlagOptions) && Arg == "--shortcuts") {
      Args->Flags.AllowShortcuts = TRUE;
    } else if ((Options & EfivarfsOption) && Arg == "--efivarfs") {
      Args->Efivarfs = true;
    } else if ((Options & FileOption) && Arg == "--file") {
      if (I + 1 >= Argc) return "--file needs a file name";
      Args->HasFile = true;
      Args->File = Argv[++I];
    } else {
      return "unknown option " + Arg + " for " + Argv[1];
    }
  }
  if (Args->Items.size() > 1) return std::string("more than one item for ") + Argv[1];
  if (Args->HasFile && !Args->Items.empty()) return "--file and an item together";
  return "";
}

void WriteLine(const std::string& Line) {
  std::fwrite(Line.data(), 1, Line.size(), stdout);
  std::fputc('\n', stdout);
}

} // namespace

int main(int Argc, char** Argv) {
  for (int I = 1; I < Argc; ++I) {
    if (std::strcmp(Argv[I], "--") == 0) break;
    if (IsHelp(Argv[I])) {
      std::fputs(HelpText, stdout);
      return ExitSuccess;
    }
  }
  if (Argc < 2) return Usage("no command");
  const Command* Chosen = nullptr;
  for (const Command& C : Commands)
    if (std::strcmp(Argv[1], C.Name) == 0) Chosen = &C;
  if (Chosen == nullptr) return Usage(std::string("unknown command ") + Argv[1]);
  Arguments Args;
  const std::string Problem = ReadArguments(Argc, Argv, Chosen->Options, &Args);
  if (!Problem.empty()) return Usage(Problem);

  if (StartHostedFirmware(LibraryEntry) != EFI_SUCCESS) {
    std::fputs("devpath: the library did not start\n", stderr);
    return ExitBadInput;
  }
  bool AllOk = true;
  auto RunOne = [&](const std::string& Item) {
    ItemResult Result =
        Args.HasFile ? PrintFileItem(Args.File, Args.Flags) : Chosen->Run(Item, Args);
    AllOk = AllOk && Result.Ok;
    WriteLine(Result.Line);
  };
  if (Args.HasFile || !Args.Items.empty()) {
    RunOne(Args.HasFile ? Args.File : Args.Items[0]);
  } else {
    std::string Line;
    while (std::getline(std::cin, Line)) {
      if (!Line.empty() && Line.back() == '\r') Line.pop_back();
      RunOne(Line);
    }
  }
  std::fflush(stdout);
  return AllOk ? ExitSuccess : ExitBadInput;
}
