// SPDX-License-Identifier: MIT
#include "tools/tool_library.h"
#include "base/memory.h"
#include "base/unaligned.h"
#include "host/error_text.h"
#include "host/host_text.h"
#include "host/load_option_bytes.h"
#include "host/pool_block.h"
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <unistd.h>

namespace {
// A variable's data is at most 1 MiB, so its optional data is too.
constexpr size_t MaxOptionalDataBytes = size_t(1) << 20;
} // namespace

// Reads in chunks until the input ends, fails or passes Limit. The loop goes on at exactly Limit
// bytes, because one more read is needed to tell an input of that size from a larger one. On
// TooLarge, Bytes can therefore hold up to one 4096-byte chunk beyond Limit, and callers should
// not use it.
ReadOutcome ReadAll(std::FILE* File, size_t Limit, std::vector<UINT8>* Bytes) {
  Bytes->clear();
  UINT8 Chunk[4096];
  size_t Got = 0;
  // A terminal gives an end of input once per Ctrl-D: read on after it and the next read
  // waits for another.
  while (Bytes->size() <= Limit && std::feof(File) == 0 &&
         (Got = std::fread(Chunk, 1, sizeof(Chunk), File)) > 0)
    Bytes->insert(Bytes->end(), Chunk, Chunk + Got);
  // Checked first, since fread also returns 0 on an error and the bytes gathered so far would pass
  // for a complete input.
  if (std::ferror(File) != 0) return ReadOutcome::Failed;
  return Bytes->size() > Limit ? ReadOutcome::TooLarge : ReadOutcome::Read;
}

// Wraps ReadAll for a named file. The file is closed before the outcome is looked at, so each
// result after a successful open leaves no handle behind.
std::string ReadFile(const std::string& Name, size_t Limit, std::vector<UINT8>* Bytes) {
  std::FILE* File = std::fopen(Name.c_str(), "rb");
  if (File == nullptr) return "cannot read " + QuoteInput(Name);
  const ReadOutcome Outcome = ReadAll(File, Limit, Bytes);
  std::fclose(File);
  if (Outcome == ReadOutcome::Failed) return "cannot read " + QuoteInput(Name);
  if (Outcome == ReadOutcome::TooLarge)
    return QuoteInput(Name) + " is larger than " + std::to_string(Limit >> 20) + " MiB";
  return "";
}

// Decodes the option as a whole first, then prints its paths. When decoding fails, it rebuilds by
// hand the offsets that the decoder would have given, so that one loop at the end prints the paths
// in both cases and the caller still gets the fields before the fault.
LoadOptionFields ReadLoadOptionFields(const UINT8* Option, size_t Size, size_t Base) {
  LoadOptionFields Fields;
  LoadOption Decoded = {};
  PathStatus Status = DecodeLoadOption(Option, Size, &Decoded);
  if (Status.Error != PathError::None) {
    // The decoder counts from the option's start. With Base 4, a fault at byte 10 of the option is
    // reported at byte 14 of the file.
    Status.Position += Base;
    Fields.Error = DescribeBinaryError(Status);
    Fields.Fault = Status.Error;
    // What precedes the fault: the layout's fields up to the description, the list's whole
    // paths within the option.
    constexpr size_t DescriptionOffset = 6;
    if (Size >= sizeof(UINT32)) Fields.Attributes = ReadU32(Option);
    // These two faults mean that no terminated description was found. The scan below has no bound
    // but the terminator, so it must not run for them.
    if (Status.Error == PathError::OptionTruncated ||
        Status.Error == PathError::DescriptionUnterminated)
      return Fields;
    Decoded.DescriptionOffset = DescriptionOffset;
    for (size_t At = DescriptionOffset; ReadU16(Option + At) != 0; At += sizeof(CHAR16))
      ++Decoded.DescriptionLength;
    // Skips the description and its 2-byte terminator: for two characters the list starts at 6 + 2
    // * 2 + 2 = 12.
    Decoded.FilePathListOffset = DescriptionOffset + 2 * Decoded.DescriptionLength + 2;
    const size_t Stored = ReadU16(Option + 4);
    // The stored list length may exceed what is left of the option. With 100 stored and 40
    // available, the paths are read from those 40 bytes.
    const size_t Available = Size - Decoded.FilePathListOffset;
    Decoded.FilePathListLength = std::min(Stored, Available);
    Decoded.PathCount = SIZE_MAX; // as many as print
  } else {
    Fields.Attributes = Decoded.Attributes;
    // Set even when there are no bytes, so an empty vector means a sound option without optional
    // data, and no value means that it could not be told.
    Fields.OptionalData.emplace(Option + Decoded.OptionalDataOffset,
                                Option + Decoded.OptionalDataOffset + Decoded.OptionalDataSize);
  }
  std::u16string Description;
  for (size_t I = 0; I < Decoded.DescriptionLength; ++I)
    Description.push_back(ReadU16(Option + Decoded.DescriptionOffset + 2 * I));
  Fields.Description = std::move(Description);
  const size_t ListEnd = Decoded.FilePathListOffset + Decoded.FilePathListLength;
  size_t Offset = Decoded.FilePathListOffset;
  // PathCount ends the loop for a decoded option; after a fault it is SIZE_MAX, and the end of the
  // list or the first path that does not print stops it.
  for (size_t I = 0; I < Decoded.PathCount && Offset < ListEnd; ++I) {
    PrintedPath Printed = DevicePathToText(Option + Offset, ListEnd - Offset, FALSE, FALSE);
    PoolBlock Text(Printed.Text);
    if (Printed.Status.Error != PathError::None) {
      // After a decoding fault the loop is expected to run into bad bytes, and the first error
      // must not be replaced by its consequence.
      if (!Fields.Error.empty()) break; // the fault already told
      Printed.Status.Position += Offset + Base;
      Fields.Error = DescribeBinaryError(Printed.Status);
      Fields.Fault = Printed.Status.Error;
      // The option decoded but one of its paths does not print, so the optional data set above is
      // withdrawn to keep the rule that only fields before the fault are filled.
      Fields.OptionalData.reset();
      break;
    }
    Fields.Paths.emplace_back(Printed.Text, Printed.Length);
    // Paths lie back to back, so the next one starts where this one ended.
    Offset += Printed.Size;
  }
  return Fields;
}

// Turns the checker's problems into either one joined error or a list of warnings. Positions move
// by Shift, for a text that sits inside a longer one: position 3 with Shift 10 is told as
// character 13.
ParameterReport ReportParameterProblems(const std::vector<TextProblem>& Problems, size_t Shift,
                                        bool Strict) {
  ParameterReport Report;
  // Set in both modes, so without Strict a nonzero ErrorAt does not mean an error; Error being
  // empty decides that.
  if (!Problems.empty()) Report.ErrorAt = Problems[0].Position + Shift;
  for (const TextProblem& Problem : Problems) {
    const std::string At = std::to_string(Problem.Position + Shift);
    if (Strict)
      Report.Error += (Report.Error.empty() ? "" : "; ") + Problem.Message + " at character " + At;
    else
      Report.Warnings.push_back("character " + At + ": " + Problem.Message);
  }
  return Report;
}

// Converts, parses and checks one text at a time and appends its binary path to List. It stops at
// the first text that fails, and List then still holds the paths before it, so its contents count
// only when no reason is returned.
std::optional<std::string> PathTextsToList(const std::vector<std::string>& Paths,
                                           std::vector<UINT8>* List, bool Strict,
                                           std::vector<std::string>* Warnings) {
  List->clear();
  std::string Error;
  for (size_t I = 0; I < Paths.size(); ++I) {
    const auto Text = Utf8ToUcs2(Paths[I], &Error);
    if (!Text) return Error;
    const std::string Which = Paths.size() > 1 ? "path " + std::to_string(I + 1) + ": " : "";
    ParsedPath Parsed = TextToDevicePath(Text->c_str());
    PoolBlock Bytes(Parsed.Path);
    if (Parsed.Status.Error != PathError::None)
      return Which + DescribeTextError(Parsed.Status, *Text);
    // Runs after the parse has succeeded: these problems concern a text that parses, and Strict
    // alone turns them into a failure.
    ParameterReport Report = ReportParameterProblems(CheckPathText(*Text), 0, Strict);
    if (!Report.Error.empty()) return Which + Report.Error;
    for (const std::string& Warning : Report.Warnings)
      if (Warnings != nullptr) Warnings->push_back(Which + Warning);
    const auto* First = reinterpret_cast<const UINT8*>(Parsed.Path);
    List->insert(List->end(), First, First + Parsed.Size);
  }
  return std::nullopt;
}

namespace {
void AppendUcs2(std::vector<UINT8>* Out, const std::u16string& Text) {
  // Low byte first, as UEFI stores its characters: "A" becomes 0x41 0x00.
  for (char16_t C : Text)
    Out->insert(Out->end(), {static_cast<UINT8>(C), static_cast<UINT8>(C >> 8)});
}
} // namespace

// Takes the first source given, in the order text, hexadecimal, file; a later one is ignored. With
// none, Data is empty and the call succeeds.
std::optional<std::string> OptionalDataBytes(const std::optional<std::string>& Text,
                                             const std::optional<std::string>& Hex,
                                             const std::optional<std::string>& File,
                                             std::vector<UINT8>* Data) {
  Data->clear();
  std::string Error;
  if (Text) {
    const auto Wide = Utf8ToUcs2(*Text, &Error);
    if (!Wide) return "optional data text: " + Error;
    AppendUcs2(Data, *Wide);
  } else if (Hex) {
    // Without AnyWhiteSpace a line end between the digits is refused.
    auto Bytes = SpacedHexToBytes(*Hex, false, &Error);
    if (!Bytes) return "optional data: " + Error;
    *Data = std::move(*Bytes);
  } else if (File && *File == "-") {
    // Comes before the read, which would otherwise block at a terminal with nothing shown.
    HintWhenReadingTerminal("the optional data's bytes");
    const ReadOutcome Outcome = ReadAll(stdin, MaxOptionalDataBytes, Data);
    if (Outcome == ReadOutcome::Failed) return "optional data: cannot read standard input";
    if (Outcome == ReadOutcome::TooLarge)
      return "optional data: standard input is larger than 1 MiB";
  } else if (File) {
    const std::string Problem = ReadFile(*File, MaxOptionalDataBytes, Data);
    if (!Problem.empty()) return "optional data: " + Problem;
  }
  return std::nullopt;
}

std::optional<std::string> BuildLoadOption(UINT32 Attributes, const std::string& Description,
                                           const std::vector<UINT8>& List,
                                           const std::vector<UINT8>& Data,
                                           std::vector<UINT8>* Option) {
  std::string Error;
  const auto Wide = Utf8ToUcs2(Description, &Error, true);
  if (!Wide) return "description: " + Error;
  // Checked before the option is built, because the list's length goes into a 16-bit field and a
  // longer list could not be described by it.
  if (List.size() > MaxFilePathListSize)
    return "file path list of " + std::to_string(List.size()) +
           " bytes, more than its 16-bit length holds";
  *Option = LoadOptionBytes(Attributes, *Wide, List, Data.data(), Data.size());

  LoadOption Decoded = {};
  const PathStatus Status = DecodeLoadOption(Option->data(), Option->size(), &Decoded);
  if (Status.Error != PathError::None)
    return "the built option does not decode: " + DescribeBinaryError(Status);
  const UINT8* Bytes = Option->data();
  // The lengths are compared first and && stops at a difference, so the byte comparisons run over
  // ranges that the decoder found inside the option.
  const bool Same = Decoded.Attributes == Attributes && Decoded.DescriptionLength == Wide->size() &&
                    Decoded.FilePathListLength == List.size() &&
                    Decoded.OptionalDataSize == Data.size() &&
                    std::equal(List.begin(), List.end(), Bytes + Decoded.FilePathListOffset) &&
                    std::equal(Data.begin(), Data.end(), Bytes + Decoded.OptionalDataOffset);
  if (!Same) return "the built option does not decode to the fields asked for";
  return std::nullopt;
}

void WriteLine(const std::string& Line) {
  // Written by length, so a zero byte inside the line does not cut it short.
  std::fwrite(Line.data(), 1, Line.size(), stdout);
  std::fputc('\n', stdout);
}

void HintWhenReadingTerminal(const std::string& What) {
  // The hint goes to standard error, which leaves standard output to the tool's results.
  if (isatty(STDIN_FILENO) == 1)
    std::cerr << "devpath: reading " << What
              << " from the terminal (end with Ctrl-D; devpath --help for usage)\n";
}

// Pairs digits through High, which is -1 between bytes and holds the first digit inside one. For
// "4a 0F", 4 waits in High, a completes 0x4A, the blank is allowed since High is -1 again, and 0F
// gives 0x0F. Positions in errors count from 0, and an empty text gives an empty vector.
std::optional<std::vector<UINT8>> SpacedHexToBytes(const std::string& Hex, bool AnyWhiteSpace,
                                                   std::string* Error) {
  std::vector<UINT8> Bytes;
  Bytes.reserve(Hex.size() / 2);
  int High = -1; // the first digit of a byte begun
  for (size_t I = 0; I < Hex.size(); ++I) {
    const char C = Hex[I];
    const bool Blank = C == ' ' || C == '\t' ||
                       (AnyWhiteSpace && (C == '\n' || C == '\r' || C == '\v' || C == '\f'));
    if (Blank) {
      // A digit is waiting, so the blank would split a byte: "4 a" fails at character 1.
      if (High >= 0) {
        *Error = "white space inside a byte at character " + std::to_string(I);
        return std::nullopt;
      }
      continue;
    }
    const int Digit = (C >= '0' && C <= '9')   ? C - '0'
                      : (C >= 'a' && C <= 'f') ? C - 'a' + 10
                      : (C >= 'A' && C <= 'F') ? C - 'A' + 10
                                               : -1;
    if (Digit < 0) {
      *Error = "not a hexadecimal digit at character " + std::to_string(I);
      return std::nullopt;
    }
    if (High < 0) {
      High = Digit;
    } else {
      Bytes.push_back(static_cast<UINT8>(High << 4 | Digit));
      High = -1;
    }
  }
  // A digit left over at the end has no partner; "4a0" is refused rather than padded.
  if (High >= 0) {
    *Error = "odd number of hexadecimal digits";
    return std::nullopt;
  }
  return Bytes;
}

namespace {
std::string LinePrefix(size_t Line) {
  return Line == 0 ? "devpath: " : "devpath: line " + std::to_string(Line) + ": ";
}

// The length of the UTF-8 sequence at Text[At], or 0 when no well-formed one starts there.
size_t SequenceLength(const std::string& Text, size_t At) {
  // char may be signed, and bytes from 0x80 up would then compare as negative. Leads 0xC0, 0xC1
  // and those above 0xF4 cannot begin valid UTF-8 and give 0.
  const auto Lead = static_cast<unsigned char>(Text[At]);
  const size_t Length = Lead < 0x80                    ? 1
                        : Lead >= 0xC2 && Lead <= 0xDF ? 2
                        : Lead >= 0xE0 && Lead <= 0xEF ? 3
                        : Lead >= 0xF0 && Lead <= 0xF4 ? 4
                                                       : 0;
  // The length is held against the end of the text before the continuation bytes are read.
  if (Length == 0 || At + Length > Text.size()) return 0;
  for (size_t I = 1; I < Length; ++I)
    if ((static_cast<unsigned char>(Text[At + I]) & 0xC0) != 0x80) return 0;
  return Length;
}
} // namespace

// Standard output goes out first, so that the two keep their order in one file.
void ReportError(const std::string& Reason, size_t Line) {
  // Standard output is buffered while std::cerr is not, so without the flush the message could
  // overtake lines written earlier.
  std::fflush(stdout);
  std::cerr << LinePrefix(Line) << "error: " << Reason << "\n";
}

void ReportWarning(const std::string& Message, size_t Line) {
  std::fflush(stdout);
  std::cerr << LinePrefix(Line) << "warning: " << Message << "\n";
}

void ReportCaret(const std::string& Input, size_t Character) {
  // One column per character; a control character or a malformed byte shows as "?".
  std::string Shown;
  size_t Column = 0;
  for (size_t At = 0; At < Input.size();) {
    const size_t Length = SequenceLength(Input, At);
    const auto Lead = static_cast<unsigned char>(Input[At]);
    if (Length == 0 || Lead < 0x20 || Lead == 0x7F)
      Shown += '?';
    else
      Shown.append(Input, At, Length);
    // A malformed byte is passed alone, so the loop always advances and the next byte gets its own
    // chance to start a character: "a", 0xFF, "b" shows as "a?b" in three columns.
    At += Length == 0 ? 1 : Length;
    ++Column;
  }
  // Both lines have the same two-space indent, so the caret lines up. A Character beyond the text
  // is held to Column, which puts the caret just after the last character.
  std::cerr << "  " << Shown << "\n  " << std::string(std::min(Character, Column), ' ') << "^\n";
}
