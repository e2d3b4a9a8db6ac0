// SPDX-License-Identifier: MIT
// devpath: device path text and bytes, node by node or whole paths and load options.
// Every item gives one line on standard output, empty for a bad item, whose error goes to
// standard error.
#include "base/memory.h"
#include "devpath/path.h"
#include "host/error_text.h"
#include "host/host_start.h"
#include "host/parameter_check.h"
#include "host/pool_block.h"
#include "tools/efi_variables.h"
#include "tools/load_option_commands.h"
#include "tools/tool_library.h"
#include "host/host_text.h"
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

// Picks one command from the Commands table, fills Arguments with the options it accepts and runs
// it. Usage is checked completely before the host library is started, and the library is started
// before a command runs. An item command receives one text at a time, or the bytes of a file, and
// returns an ItemResult; main prints it and folds it into the exit status. A whole command
// receives the Arguments, writes its own output and returns its own status. The functions for
// nodes, paths and load options therefore report through Good and Bad and print nothing
// themselves.
constexpr int ExitSuccess = 0;
constexpr int ExitBadInput = 1;
constexpr int ExitUsage = 2;

constexpr char HelpText[] =
    R"(usage: devpath COMMAND [OPTIONS] [ITEM]

Commands:
  parse-node [--strict] TEXT
                        one node's text, Keyword(parameters), to its bytes
  print-node [--display-only] [--shortcuts] HEX | --file FILE | --hex-file FILE
                        one node's bytes to its text
  parse [--strict] TEXT a whole path's text to its bytes, end node included (a leading
                        "/" is allowed)
  print [--display-only] [--shortcuts] [--round-trip] HEX
  print [--display-only] [--shortcuts] [--round-trip] --file FILE | --hex-file FILE
                        a whole path's bytes (hexadecimal, or a binary file) to its text:
                        each node as its printer gives it, as firmware shows it
  load-option [--efivarfs] FILE
                        an EFI load option (a Boot#### variable's data; with --efivarfs
                        the file starts with the 4-byte variable attributes, as Linux's
                        efivarfs shows it) to one line of tab-separated fields: the
                        description, each device path, the optional data length in bytes
  boot-entries [--dir DIR] [--json | --short]
                        the boot variables of an efivarfs directory (default
                        /sys/firmware/efi/efivars): BootCurrent, BootNext, Timeout,
                        BootOrder (numbers without an entry marked), each Boot#### (in
                        BootOrder order, then the rest), then Driver#### and SysPrep####
                        the same way; one line each; --short: an entry's name and label
                        only, "Boot0001* debian", as efibootmgr lists them
Changing boot entries: these verbs WRITE the firmware's boot variables, the files of DIR
(default /sys/firmware/efi/efivars, which needs root; a plain directory laid out the same
way works too):
  boot-entries add --label TEXT [--driver | --sysprep] [--dir DIR] [--dry-run]
                   (--disk DEV --part N --loader PATH [--sector-size N]
                    | [--strict] PATH_TEXT...)
                   [--optional-data-text TEXT | --optional-data-hex HEX
                    | --optional-data-file FILE]
                   [--inactive] [--number HHHH] [--last | --no-order]
                        writes a new Boot#### (Driver####, SysPrep####) entry, then its
                        order: HD(...)/File(PATH) from DEV's GPT or MBR (a block device,
                        or an image of 512-byte sectors unless --sector-size), or the
                        given paths, with the warnings of parse (refused under --strict);
                        the lowest free number unless --number; first in the order, last
                        with --last, not in it with --no-order; a warning names an entry
                        that has the same label and paths
  boot-entries remove HHHH          deletes the entry, after taking it out of its order
                                    and of BootNext
  boot-entries set HHHH --active|--inactive
                                    rewrites the entry's active bit (nothing when it is
                                    so already)
  boot-entries order HHHH,HHHH,... | --clear
                                    writes the order (every number must exist, none
                                    twice), or deletes it; refused when BootNext names
                                    no entry, which would leave nothing to boot
  boot-entries next HHHH | --clear  writes or deletes BootNext
  boot-entries timeout SECONDS | --clear
                                    writes or deletes Timeout
                        Each verb writes whole variables (a temporary file renamed over
                        the old one in a plain directory), the entry before the order
                        that names it, checks each option decodes before writing it,
                        prints what it changed ("wrote Boot0002"), and on failure what it
                        did and did not change. --dry-run writes nothing: it prints what
                        it would write, in words and then as bytes; --driver and --sysprep
                        work on Driver#### and SysPrep####.
  make-load-option --description TEXT [--attributes N] [--strict]
                   [--optional-data-text TEXT | --optional-data-hex HEX
                    | --optional-data-file FILE]
                   [--efivarfs] [-o FILE] PATH_TEXT...
                        an EFI load option built from text (one PATH_TEXT per device path
                        of its file path list), as hexadecimal, or binary into FILE; it
                        writes no firmware variable (boot-entries add does)

Without ITEM (or FILE), each line of standard input is one item (for load-option, one
file name; from a terminal, a line on standard error says so) and each item gives one
line of output, in order: an empty line for a bad item, whose error goes to standard
error ("devpath: line N: error: ..."; for a text, the text and a caret under the fault on
the next two lines). Bytes print as upper-case hexadecimal without separators;
hexadecimal input may use either case, and spaces between bytes. Text is UTF-8; printed
text writes a control character as \xHH and an unpaired surrogate as \uHHHH.

Options:
  --display-only        the shorter text meant for display
  --shortcuts           shortcut keywords where a node kind has them
  --round-trip          print: a node whose text would not read back to its bytes prints
                        in the generic form (Msg(0xE,...)), so the whole text parses back
                        to the same bytes
  --file FILE           print, print-node: the bytes of a binary file ("-": standard input)
  --hex-file FILE       print, print-node: one item's hexadecimal over any number of lines
                        and spaces, as xxd -p prints it ("-": standard input)
  --json                boot-entries: one JSON document instead of lines
  --short               boot-entries: each entry's name and label only
  --attributes N        make-load-option: the option's attributes, decimal or 0x
                        hexadecimal (default 1, active)
  --optional-data-text TEXT
                        make-load-option, add: optional data stored as UCS-2, no
                        terminator
  --optional-data-hex HEX
                        make-load-option, add: optional data as these bytes
  --optional-data-file FILE
                        make-load-option, add: optional data, the bytes of FILE ("-":
                        standard input), at most 1 MiB
  --efivarfs            load-option: skip the 4-byte variable attributes;
                        make-load-option: put the attributes 0x7 first (non-volatile,
                        boot service, runtime), the form efivarfs takes
  -o FILE               make-load-option: write the binary option into FILE (never a
                        file on efivarfs: make-load-option writes no firmware variable)
  --strict              parse, parse-node, make-load-option, boot-entries add: a
                        parameter that does not fit its field (a number of the field's
                        width, a GUID, an IP address, a word of the field's list, the
                        field count) is an error; without it, a warning on standard
                        error and the firmware's bytes
  --option=value        each --option that takes a value takes it so too (-o does not)
  --help                this text
  --version             the tool's version

boot-entries lines: "Boot0001* <TAB> description <TAB> path [<TAB> path...] [<TAB> data]",
"*" when the option is active; data is "text" when it is a UCS-2 string of printable
ASCII characters (one final zero character not shown), else hex:BYTES.

A bad item's error is "error: " and the reason on standard error; the exit status is
then 1.
Exit status 2 is a usage error.
)";

// Shared by the print and the parse commands. The first three are handed to the library's
// printers, while Strict is read in this program, by ReportParameters.
struct PrintFlags {
  BOOLEAN DisplayOnly = FALSE;
  BOOLEAN AllowShortcuts = FALSE;
  BOOLEAN RoundTrip = FALSE;
  bool Strict = false; // parse, parse-node: a parameter that does not fit its field fails
};

// One item's outcome: its line of standard output (empty when it failed), and what goes
// to standard error.
struct ItemResult {
  std::string Line;
  bool Ok = true;
  std::string Error;
  std::optional<size_t> Caret; // the character of the item's text where the error lies
  std::vector<std::string> Warnings;
};
ItemResult Good(std::string Line) {
  return {std::move(Line), true, "", std::nullopt, {}};
}
ItemResult Bad(const std::string& Reason, std::optional<size_t> Caret = std::nullopt) {
  return {"", false, Reason, Caret, {}};
}

// The UCS-2 form of an item's text, or the item's error at its character.
std::optional<std::u16string> ItemText(const std::string& Input, ItemResult* Failed) {
  Utf8Problem Problem;
  auto Text = Utf8ToUcs2(Input, &Problem);
  if (!Text) {
    std::string Reason;
    Utf8ToUcs2(Input, &Reason);
    *Failed = Bad(Reason, Problem.Character);
  }
  return Text;
}

// What the text reads as that it does not seem to say, Shift characters into the item:
// warnings, or under --strict the item's error (the caret at the first).
std::optional<ItemResult> ReportParameters(const std::vector<TextProblem>& Problems, size_t Shift,
                                           bool Strict, std::vector<std::string>* Warnings) {
  ParameterReport Report = ReportParameterProblems(Problems, Shift, Strict);
  if (!Report.Error.empty()) return Bad(Report.Error, Report.ErrorAt);
  Warnings->insert(Warnings->end(), Report.Warnings.begin(), Report.Warnings.end());
  return std::nullopt;
}

std::string Ucs2Text(const CHAR16* Text, size_t Count) {
  return Ucs2ToLine(Text, Count);
}

// ---- node commands ----

constexpr UINT8 EndInstanceNodeBytes[] = {EndDevicePathType, EndInstanceSubType, 4, 0};

ItemResult ParseNodeText(const std::string& Input, const PrintFlags& Flags,
                         std::vector<std::string>* Warnings) {
  ItemResult Failed;
  auto Text = ItemText(Input, &Failed);
  if (!Text) return Failed;
  // The end-of-instance node's text is "," alone, as print-node prints it.
  if (*Text == u",") return Good(BytesToHex(EndInstanceNodeBytes, sizeof(EndInstanceNodeBytes)));
  if (auto Refused = ReportParameters(CheckNodeParameters(*Text), 0, Flags.Strict, Warnings))
    return *Refused;
  const size_t Open = Text->find(u'(');
  if (Open == std::u16string::npos || Text->back() != u')' || Text->size() < Open + 2)
    return Bad("node text without its parentheses: " + QuoteInput(Input),
               Open == std::u16string::npos ? Text->size() : Open);
  NodeParser Parser = FindNodeParser(Text->data(), Open);
  if (Parser == nullptr)
    return Bad("unknown keyword " + QuoteInput(Ucs2ToLine(Text->substr(0, Open))), 0);
  const std::u16string Params = Text->substr(Open + 1, Text->size() - Open - 2);
  PoolBlock Copy(PoolAllocCopy((Params.size() + 1) * sizeof(CHAR16), Params.c_str()));
  if (Copy.Block == nullptr) return Bad("out of memory");
  PoolBlock Node(Parser(static_cast<CHAR16*>(Copy.Block)));
  if (Node.Block == nullptr) return Bad("the keyword's parser built no node: " + QuoteInput(Input));
  const auto* Built = static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Node.Block);
  // The end-of-path node has no text of its own, as print-node has no text for it.
  if (Built->Type == EndDevicePathType && Built->SubType == EndEntireSubType)
    return Bad("an end-of-path node alone has no text: " + QuoteInput(Input));
  return Good(BytesToHex(Built, NodeLength(Built)));
}

// A parse whose warnings stay with its result, whether it failed or not.
using TextParse = ItemResult (*)(const std::string& Input, const PrintFlags& Flags,
                                 std::vector<std::string>* Warnings);
ItemResult WithWarnings(TextParse Parse, const std::string& Input, const PrintFlags& Flags) {
  std::vector<std::string> Warnings;
  ItemResult Result = Parse(Input, Flags, &Warnings);
  // Good and Bad build their result without warnings, so the list is attached after the parse, on
  // both outcomes.
  Result.Warnings = std::move(Warnings);
  return Result;
}

ItemResult PrintNodeBytes(const std::vector<UINT8>& Bytes, const PrintFlags& Flags) {
  // The length field lies in bytes 2 and 3, so it can be read only once four bytes are known to be
  // there.
  if (Bytes.size() < NodeHeaderSize)
    return Bad(std::to_string(Bytes.size()) + " bytes, shorter than a node's 4-byte header");
  const size_t Length = ReadU16(Bytes.data() + 2);
  // The length must match exactly. A field of 8 with 6 bytes given would let a printer read past
  // the end, and with 10 bytes given two would be dropped unseen.
  if (Length != Bytes.size())
    return Bad("node length field is " + std::to_string(Length) + " but " +
               std::to_string(Bytes.size()) + " bytes were given");
  const auto* Node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Bytes.data());
  NodePrinter Printer = FindNodePrinter(Node->Type, Node->SubType);
  if (Printer == nullptr) {
    char Kind[48];
    std::snprintf(Kind, sizeof(Kind), "no printer for node type 0x%02X subtype 0x%02X", Node->Type,
                  Node->SubType);
    return Bad(Kind);
  }
  // Starts zeroed, and the printer fills it in. The PoolBlock takes the text pointer after the
  // call because the pointer is not known earlier.
  TextBuffer Buffer = {};
  Printer(&Buffer, Node, Flags.DisplayOnly, Flags.AllowShortcuts);
  PoolBlock Text(Buffer.Text);
  // A printer may write nothing and leave Text null; the item is then good, with an empty line.
  return Good(Ucs2Text(Buffer.Text, Buffer.Text == nullptr ? 0 : Buffer.Length));
}

// Decodes hexadecimal and passes it on. The bytes of a file reach PrintNodeBytes directly from
// main, so both kinds of input go through the same checks.
ItemResult PrintNodeItem(const std::string& Input, const PrintFlags& Flags) {
  std::string Error;
  auto Bytes = SpacedHexToBytes(Input, false, &Error);
  if (!Bytes) return Bad(Error);
  return PrintNodeBytes(*Bytes, Flags);
}

// ---- path commands ----

ItemResult ParsePathText(const std::string& Input, const PrintFlags& Flags,
                         std::vector<std::string>* Warnings) {
  ItemResult Failed;
  auto Text = ItemText(Input, &Failed);
  if (!Text) return Failed;
  // A leading "/", as U-Boot prints a path, stands for nothing; positions still count it.
  const size_t Skip = !Text->empty() && (*Text)[0] == u'/' ? 1 : 0;
  if (auto Refused =
          ReportParameters(CheckPathText(Text->substr(Skip)), Skip, Flags.Strict, Warnings))
    return *Refused;
  ParsedPath Parsed = TextToDevicePath(Text->c_str() + Skip);
  PoolBlock Path(Parsed.Path);
  if (Parsed.Status.Error != PathError::None) {
    Parsed.Status.Position += Skip;
    return Bad(DescribeTextError(Parsed.Status, *Text), Parsed.Status.Position);
  }
  return Good(BytesToHex(Parsed.Path, Parsed.Size));
}

// The tool writes a control character as \xHH, which reads back as four characters.
bool HoldsEscapedCharacter(const CHAR16* Text, size_t Count) {
  for (size_t I = 0; I < Count; ++I)
    if (Text[I] < 0x20 || Text[I] == 0x7F) return true;
  return false;
}

// Under --round-trip, a path whose text holds an escaped character, node by node: each
// node whose own text holds one in the generic form, so the line reads back to the bytes.
// The path has printed once already, so its nodes lie inside the bytes.
ItemResult PrintEscapedPathForRoundTrip(const std::vector<UINT8>& Bytes) {
  std::string Out;
  bool AfterSeparator = true;
  for (size_t At = 0;;) {
    const UINT8* Node = Bytes.data() + At;
    if (Node[0] == EndDevicePathType && Node[1] == EndEntireSubType) break;
    const size_t Length = ReadU16(Node + 2);
    PrintedPath One = DeviceNodeToText(Node, Bytes.size() - At, FALSE, FALSE, TRUE);
    PoolBlock Text(One.Text);
    if (One.Status.Error != PathError::None) return Bad(DescribeBinaryError(One.Status));
    const bool Instance = Node[0] == EndDevicePathType && Node[1] == EndInstanceSubType;
    if (!AfterSeparator && !Instance) Out += "/";
    if (HoldsEscapedCharacter(One.Text, One.Length)) {
      // The generic form, as the path printer writes a node without a printer.
      PrintedPath Generic = DeviceNodeToGenericText(Node, Length);
      PoolBlock GenericText(Generic.Text);
      if (Generic.Status.Error != PathError::None) return Bad(DescribeBinaryError(Generic.Status));
      Out += Ucs2Text(Generic.Text, Generic.Length);
    } else {
      Out += Ucs2Text(One.Text, One.Length);
    }
    AfterSeparator = Instance;
    At += Length;
  }
  return Good(Out);
}

ItemResult PrintPathBytes(const std::vector<UINT8>& Bytes, const PrintFlags& Flags) {
  PrintedPath Printed = DevicePathToText(Bytes.data(), Bytes.size(), Flags.DisplayOnly,
                                         Flags.AllowShortcuts, Flags.RoundTrip);
  PoolBlock Text(Printed.Text);
  if (Printed.Status.Error != PathError::None) return Bad(DescribeBinaryError(Printed.Status));
  if (Printed.Size != Bytes.size()) {
    const size_t Extra = Bytes.size() - Printed.Size;
    return Bad(std::to_string(Extra) + (Extra == 1 ? " byte" : " bytes") +
               " after the end-of-path node");
  }
  if (Flags.RoundTrip && !Flags.DisplayOnly && !Flags.AllowShortcuts &&
      HoldsEscapedCharacter(Printed.Text, Printed.Length))
    return PrintEscapedPathForRoundTrip(Bytes);
  return Good(Ucs2Text(Printed.Text, Printed.Length));
}

// The counterpart of PrintNodeItem for a whole path: a hexadecimal fault is reported here, a fault
// of the path itself by PrintPathBytes.
ItemResult PrintPathItem(const std::string& Input, const PrintFlags& Flags) {
  std::string Error;
  auto Bytes = SpacedHexToBytes(Input, false, &Error);
  if (!Bytes) return Bad(Error);
  return PrintPathBytes(*Bytes, Flags);
}

// Far beyond any device path or load option; also ends a read of an endless file.
constexpr size_t MaxFileBytes = size_t(1) << 24;

// The bytes of --file (binary) or --hex-file (hexadecimal over any number of lines), "-"
// for standard input.
std::string ReadInputFile(const std::string& Name, bool Hex, std::vector<UINT8>* Bytes) {
  // Room for the digits of MaxFileBytes and a line end or a space after each byte.
  const size_t Limit = Hex ? 3 * MaxFileBytes : MaxFileBytes;
  std::string Problem;
  if (Name == "-") {
    HintWhenReadingTerminal(Hex ? "hexadecimal bytes" : "bytes");
    const ReadOutcome Outcome = ReadAll(stdin, Limit, Bytes);
    if (Outcome == ReadOutcome::Failed) Problem = "cannot read standard input";
    if (Outcome == ReadOutcome::TooLarge)
      Problem = "standard input is larger than " + std::to_string(Limit >> 20) + " MiB";
  } else {
    Problem = ReadFile(Name, Limit, Bytes);
  }
  if (!Problem.empty() || !Hex) return Problem;
  std::string Error;
  auto Decoded = SpacedHexToBytes(std::string(Bytes->begin(), Bytes->end()), true, &Error);
  if (!Decoded) return Error;
  *Bytes = std::move(*Decoded);
  return "";
}

ItemResult DecodeLoadOptionBytes(const std::vector<UINT8>& File, bool Efivarfs) {
  constexpr size_t VariableAttributesSize = 4;
  size_t Skip = 0;
  if (Efivarfs) {
    // Without this test the subtraction below would wrap round to a huge size for a file of fewer
    // than four bytes.
    if (File.size() < VariableAttributesSize)
      return Bad("file shorter than the 4-byte variable attributes");
    Skip = VariableAttributesSize;
  }
  const UINT8* Option = File.data() + Skip;
  const size_t Size = File.size() - Skip;
  // Skip tells the reader how many bytes of the file come before the option.
  const LoadOptionFields Fields = ReadLoadOptionFields(Option, Size, Skip);
  if (!Fields.Error.empty()) {
    // A file copied from efivarfs is the usual reason a good option does not decode.
    LoadOption AfterAttributes;
    // A second decode from four bytes further on, used only for a hint. The item fails either way,
    // and the hint is not given when --efivarfs was already set.
    const bool IsEfivarfsFile = !Efivarfs && Size >= VariableAttributesSize &&
                                DecodeLoadOption(Option + VariableAttributesSize,
                                                 Size - VariableAttributesSize, &AfterAttributes)
                                        .Error == PathError::None;
    return Bad(Fields.Error + (IsEfivarfsFile ? " (it decodes with --efivarfs)" : ""));
  }
  // The fields can be dereferenced once Error is empty. An option with two paths and 10 bytes of
  // optional data gives four fields: the description, the two paths and "10". The data itself is
  // not shown.
  std::string Line = Ucs2ToLine(*Fields.Description);
  for (const std::u16string& Path : Fields.Paths)
    Line += "\t" + Ucs2ToLine(Path);
  return Good(Line + "\t" + std::to_string(Fields.OptionalData->size()));
}

// The item is a file name, not hexadecimal, so lines of standard input name files. An unreadable
// file fails its own item and the next line is still handled.
ItemResult LoadOptionItem(const std::string& Name, bool Efivarfs) {
  std::vector<UINT8> Bytes;
  const std::string Problem = ReadFile(Name, MaxFileBytes, &Bytes);
  if (!Problem.empty()) return Bad(Problem);
  return DecodeLoadOptionBytes(Bytes, Efivarfs);
}

// ---- driver ----

int Usage(const std::string& Problem) {
  std::cerr << "devpath: " << Problem << "\ntry 'devpath --help'\n";
  return ExitUsage;
}

// Output that did not reach its file (a full disk, a closed pipe) fails the run.
int Flushed(int Status) {
  // fflush reports what is still in the buffer, and ferror a write that failed earlier, which a
  // later flush may not show. A lost output turns even a good status into a failure.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fputs("devpath: cannot write to standard output\n", stderr);
    return ExitBadInput;
  }
  return Status;
}

struct Arguments {
  PrintFlags Flags;
  bool Efivarfs = false;
  bool Json = false;
  bool Short = false;
  // An empty optional means that the option was not given. ReadArguments relies on this to refuse
  // a second value, and CheckItems to find missing or clashing options.
  std::optional<std::string> File;
  std::optional<std::string> HexFile;
  std::optional<std::string> Directory;
  std::optional<std::string> Description;
  // Also holds the optional data of boot-entries add, since both commands share those two options.
  // CheckBootEntries copies them into Change.
  LoadOptionRequest Option; // the other values of make-load-option
  BootEntryRequest Change;  // the other values of the boot-entries verbs
  // Kept as two switches until CheckBootEntries turns them into Kind, so that giving both can be
  // noticed.
  bool Driver = false;
  bool SysPrep = false;
  // What is left after the options, in order. For boot-entries the first item is the verb and the
  // rest are its operands.
  std::vector<std::string> Items;
};

// One bit per group, so that a command can accept several. print has 1 | 2 | 32 = 35, and 35 & 128
// is 0, which makes --strict an unknown option for it.
enum OptionSet : unsigned {
  NoOptions = 0,
  FlagOptions = 1,
  FileOption = 2,
  EfivarfsOption = 4,
  BootEntriesOptions = 8,
  MakeOptions = 16,
  RoundTripOption = 32,
  ChangeOptions = 64,
  StrictOption = 128,
};

struct SwitchOption {
  const char* Name;
  unsigned Set;
  // A plain function pointer, so a lambda put here must not capture; that also lets the table be
  // constexpr.
  void (*Apply)(Arguments* Args);
};
constexpr SwitchOption SwitchOptions[] = {
    {"--display-only", FlagOptions, [](Arguments* A) { A->Flags.DisplayOnly = TRUE; }},
    {"--shortcuts", FlagOptions, [](Arguments* A) { A->Flags.AllowShortcuts = TRUE; }},
    {"--round-trip", RoundTripOption, [](Arguments* A) { A->Flags.RoundTrip = TRUE; }},
    {"--efivarfs", EfivarfsOption, [](Arguments* A) { A->Efivarfs = true; }},
    {"--json", BootEntriesOptions, [](Arguments* A) { A->Json = true; }},
    {"--short", BootEntriesOptions, [](Arguments* A) { A->Short = true; }},
    {"--strict", StrictOption, [](Arguments* A) { A->Flags.Strict = true; }},
    {"--dry-run", ChangeOptions, [](Arguments* A) { A->Change.DryRun = true; }},
    {"--driver", ChangeOptions, [](Arguments* A) { A->Driver = true; }},
    {"--sysprep", ChangeOptions, [](Arguments* A) { A->SysPrep = true; }},
    {"--active", ChangeOptions, [](Arguments* A) { A->Change.Active = true; }},
    {"--inactive", ChangeOptions, [](Arguments* A) { A->Change.Inactive = true; }},
    {"--last", ChangeOptions, [](Arguments* A) { A->Change.Last = true; }},
    {"--clear", ChangeOptions, [](Arguments* A) { A->Change.Clear = true; }},
    {"--no-order", ChangeOptions, [](Arguments* A) { A->Change.NoOrder = true; }},
};

struct ValueOption {
  const char* Name;
  unsigned Set;
  const char* Value; // what it needs, for the usage error
  std::optional<std::string>* (*Slot)(Arguments* Args);
};
constexpr ValueOption ValueOptions[] = {
    {"--file", FileOption, "a file name", [](Arguments* A) { return &A->File; }},
    {"--hex-file", FileOption, "a file name", [](Arguments* A) { return &A->HexFile; }},
    {"--dir", BootEntriesOptions, "a directory", [](Arguments* A) { return &A->Directory; }},
    {"--description", MakeOptions, "a text", [](Arguments* A) { return &A->Description; }},
    {"--attributes", MakeOptions, "a number", [](Arguments* A) { return &A->Option.Attributes; }},
    {"--optional-data-text", MakeOptions | ChangeOptions, "a text",
     [](Arguments* A) { return &A->Option.OptionalDataText; }},
    {"--optional-data-hex", MakeOptions | ChangeOptions, "hexadecimal digits",
     [](Arguments* A) { return &A->Option.OptionalDataHex; }},
    {"--optional-data-file", MakeOptions | ChangeOptions, "a file name",
     [](Arguments* A) { return &A->Option.OptionalDataFile; }},
    {"--label", ChangeOptions, "a text", [](Arguments* A) { return &A->Change.Label; }},
    {"--disk", ChangeOptions, "a disk", [](Arguments* A) { return &A->Change.Disk; }},
    {"--part", ChangeOptions, "a partition number", [](Arguments* A) { return &A->Change.Part; }},
    {"--loader", ChangeOptions, "a file path", [](Arguments* A) { return &A->Change.Loader; }},
    {"--sector-size", ChangeOptions, "a number",
     [](Arguments* A) { return &A->Change.SectorSize; }},
    {"--number", ChangeOptions, "an entry number", [](Arguments* A) { return &A->Change.Number; }},
    {"-o", MakeOptions, "a file name", [](Arguments* A) { return &A->Option.Output; }},
};

// Item commands give one line per item, from the command line or each line of standard
// input; whole commands take their arguments at once and write their own output.
struct Command {
  const char* Name;
  unsigned Options;
  ItemResult (*Run)(const std::string& Item, const Arguments& Args);
  int (*RunWhole)(const Arguments& Args);
  ItemResult (*RunBytes)(const std::vector<UINT8>& Bytes, const PrintFlags& Flags) = nullptr;
};

constexpr Command Commands[] = {
    {"parse-node", StrictOption,
     [](const std::string& Item, const Arguments& A) {
       return WithWarnings(ParseNodeText, Item, A.Flags);
     },
     nullptr},
    {"print-node", FlagOptions | FileOption,
     [](const std::string& Item, const Arguments& A) { return PrintNodeItem(Item, A.Flags); },
     nullptr, PrintNodeBytes},
    {"parse", StrictOption,
     [](const std::string& Item, const Arguments& A) {
       return WithWarnings(ParsePathText, Item, A.Flags);
     },
     nullptr},
    {"print", FlagOptions | FileOption | RoundTripOption,
     [](const std::string& Item, const Arguments& A) { return PrintPathItem(Item, A.Flags); },
     nullptr, PrintPathBytes},
    {"load-option", EfivarfsOption,
     [](const std::string& Item, const Arguments& A) { return LoadOptionItem(Item, A.Efivarfs); },
     nullptr},
    {"boot-entries", BootEntriesOptions | ChangeOptions | StrictOption, nullptr,
     [](const Arguments& A) {
       if (A.Items.empty())
         return ListBootEntries(A.Directory.value_or(MachineVariablesDirectory), A.Json, A.Short);
       return ChangeBootEntries(A.Change);
     }},
    {"make-load-option", MakeOptions | EfivarfsOption | StrictOption, nullptr,
     [](const Arguments& A) {
       LoadOptionRequest Request = A.Option;
       Request.Description = *A.Description;
       Request.Efivarfs = A.Efivarfs;
       Request.Strict = A.Flags.Strict;
       Request.Paths = A.Items;
       return MakeLoadOption(Request);
     }},
};

bool IsHelp(const std::string& Arg) {
  return Arg == "--help" || Arg == "-h";
}

// The listing takes no item; a verb takes its own operands and options.
std::string CheckBootEntries(Arguments& Args) {
  BootEntryRequest& Change = Args.Change;
  if (Args.Items.empty()) {
    const bool Changing =
        Change.DryRun || Args.Driver || Args.SysPrep || Change.Active || Change.Inactive ||
        Change.Last || Change.Clear || Change.NoOrder || Change.Label || Change.Disk ||
        Change.Part || Change.Loader || Change.SectorSize || Change.Number || Args.Flags.Strict ||
        Args.Option.OptionalDataText || Args.Option.OptionalDataHex || Args.Option.OptionalDataFile;
    if (Changing)
      return "these options need a boot-entries verb (add, remove, set, order, next, timeout)";
    return Args.Json && Args.Short ? "--json and --short together" : "";
  }
  if (!IsBootEntryVerb(Args.Items[0]))
    return "unknown boot-entries verb " + QuoteInput(Args.Items[0]);
  if (Args.Json || Args.Short) return "--json and --short are for the listing";
  if (Args.Driver && Args.SysPrep) return "--driver and --sysprep together";
  Change.Verb = Args.Items[0];
  Change.Operands.assign(Args.Items.begin() + 1, Args.Items.end());
  Change.Directory = Args.Directory.value_or(MachineVariablesDirectory);
  Change.Kind = Args.Driver ? 1 : Args.SysPrep ? 2 : 0;
  Change.OptionalDataText = Args.Option.OptionalDataText;
  Change.OptionalDataHex = Args.Option.OptionalDataHex;
  Change.OptionalDataFile = Args.Option.OptionalDataFile;
  Change.Strict = Args.Flags.Strict;
  return CheckBootEntryRequest(Change);
}

// What the command needs beyond known options; an empty string when the arguments hold it.
std::string CheckItems(const std::string& Name, Arguments& Args) {
  if (Name == "boot-entries") return CheckBootEntries(Args);
  if (Name == "make-load-option") {
    if (!Args.Description) return "make-load-option needs --description";
    if (Args.Items.empty()) return "make-load-option needs a device path text";
    const std::string Data = OptionalDataConflict(
        Args.Option.OptionalDataText, Args.Option.OptionalDataHex, Args.Option.OptionalDataFile);
    if (!Data.empty()) return Data;
    UINT32 Attributes = 0;
    if (Args.Option.Attributes && !ReadAttributes(*Args.Option.Attributes, &Attributes))
      return "--attributes takes a 32-bit number, decimal or 0x hexadecimal: " +
             QuoteInput(*Args.Option.Attributes);
    return "";
  }
  if (Args.Items.size() > 1) return "more than one item for " + Name;
  if (Args.File && Args.HexFile) return "--file and --hex-file together";
  if ((Args.File || Args.HexFile) && !Args.Items.empty())
    return std::string(Args.File ? "--file" : "--hex-file") + " and an item together";
  return "";
}

// Returns an empty string when the arguments are good, else the usage problem.
std::string ReadArguments(int Argc, char** Argv, unsigned Options, Arguments* Args) {
  bool OptionsEnded = false;
  for (int I = 2; I < Argc; ++I) {
    std::string Arg = Argv[I];
    // --option=value, as GNU tools take it, for every option that takes a value.
    std::optional<std::string> Attached;
    const size_t Equals = Arg.find('=');
    if (!OptionsEnded && Arg.compare(0, 2, "--") == 0 && Equals != std::string::npos &&
        Equals > 2) { // a name before the "="; "--=x" is no option
      Attached = Arg.substr(Equals + 1);
      Arg.resize(Equals);
    }
    const SwitchOption* Switch = nullptr;
    const ValueOption* Value = nullptr;
    for (const SwitchOption& S : SwitchOptions)
      if ((Options & S.Set) != 0 && Arg == S.Name) Switch = &S;
    for (const ValueOption& V : ValueOptions)
      if ((Options & V.Set) != 0 && Arg == V.Name) Value = &V;
    if (OptionsEnded) {
      Args->Items.push_back(Arg);
    } else if (Arg == "--") {
      OptionsEnded = true;
    } else if (Switch != nullptr) {
      if (Attached) return Arg + " takes no value";
      Switch->Apply(Args);
    } else if (Value != nullptr) {
      if (!Attached && I + 1 >= Argc) return Arg + " needs " + Value->Value;
      std::optional<std::string>* Slot = Value->Slot(Args);
      if (*Slot) return Arg + " given twice";
      *Slot = Attached ? *Attached : Argv[++I];
    } else if (Arg.size() >= 2 && Arg.compare(0, 2, "--") == 0) {
      return "unknown option " + Arg + " for " + Argv[1];
    } else {
      Args->Items.push_back(Arg);
    }
  }
  return CheckItems(Argv[1], *Args);
}

} // namespace

int main(int Argc, char** Argv) {
  for (int I = 1; I < Argc; ++I) {
    if (std::strcmp(Argv[I], "--") == 0) break;
    if (IsHelp(Argv[I])) {
      std::fputs(HelpText, stdout);
      return Flushed(ExitSuccess);
    }
    if (std::strcmp(Argv[I], "--version") == 0) {
      std::fputs("devpath " DEVPATH_VERSION "\n", stdout);
      return Flushed(ExitSuccess);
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

  if (!HostLibraryStarted()) {
    std::fputs("devpath: the library did not start\n", stderr);
    return ExitBadInput;
  }
  if (Chosen->RunWhole != nullptr) {
    return Flushed(Chosen->RunWhole(Args));
  }
  bool AllOk = true;
  // Line is the item's line of standard input, 0 for an item of the command line.
  auto RunOne = [&](const std::string& Item, size_t Line) {
    ItemResult Result = Chosen->Run(Item, Args);
    for (const std::string& Warning : Result.Warnings)
      ReportWarning(Warning, Line);
    if (!Result.Ok) {
      ReportError(Result.Error, Line);
      if (Result.Caret) ReportCaret(Item, *Result.Caret);
    }
    AllOk = AllOk && Result.Ok;
    WriteLine(Result.Line);
  };
  const std::optional<std::string>& File = Args.File ? Args.File : Args.HexFile;
  if (File) {
    std::vector<UINT8> Bytes;
    const std::string Problem = ReadInputFile(*File, Args.HexFile.has_value(), &Bytes);
    ItemResult Result = Problem.empty() ? Chosen->RunBytes(Bytes, Args.Flags) : Bad(Problem);
    if (!Result.Ok) ReportError(Result.Error);
    WriteLine(Result.Line);
    return Flushed(Result.Ok ? ExitSuccess : ExitBadInput);
  }
  if (!Args.Items.empty()) {
    RunOne(Args.Items[0], 0);
  } else {
    HintWhenReadingTerminal("items, one a line,");
    std::string Line;
    for (size_t Number = 1; std::getline(std::cin, Line); ++Number) {
      if (!Line.empty() && Line.back() == '\r') Line.pop_back();
      RunOne(Line, Number);
    }
  }
  return Flushed(AllOk ? ExitSuccess : ExitBadInput);
}
