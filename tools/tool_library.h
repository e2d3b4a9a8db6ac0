// SPDX-License-Identifier: MIT
// The devpath tool's side of the path library: bounded file reads, and load options read
// field by field.
#pragma once
#include "devpath/path.h"
#include "host/parameter_check.h"
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

enum class ReadOutcome { Read, Failed, TooLarge };
// Reads File to its end, keeping at most Limit bytes; more than Limit is TooLarge.
ReadOutcome ReadAll(std::FILE* File, size_t Limit, std::vector<UINT8>* Bytes);
// Reads the named file; on failure gives the reason, else an empty string.
std::string ReadFile(const std::string& Name, size_t Limit, std::vector<UINT8>* Bytes);

// A load option's fields, as far as they could be read: on a malformed option, Error says
// why and the fields before the fault are filled.
struct LoadOptionFields {
  std::optional<UINT32> Attributes;
  std::optional<std::u16string> Description;
  std::vector<std::u16string> Paths; // each device path of the file path list, as text
  std::optional<std::vector<UINT8>> OptionalData;
  std::string Error; // empty when the whole option decoded
  PathError Fault = PathError::None;
};
// Byte offsets in Error count from Base bytes before the option (the file's own offsets
// when the option sits behind efivarfs attributes).
LoadOptionFields ReadLoadOptionFields(const UINT8* Option, size_t Size, size_t Base);

// What a text reads as that it does not seem to say (CheckPathText), Shift
// characters into a text, as the tool reports them: one warning each, or under Strict the
// text's error, every problem with its position.
struct ParameterReport {
  std::vector<std::string> Warnings; // "character N: why"
  std::string Error;                 // empty unless Strict and a problem
  size_t ErrorAt = 0;                // the first problem's character
};
ParameterReport ReportParameterProblems(const std::vector<TextProblem>& Problems, size_t Shift,
                                        bool Strict);

// The file path list of one device path per text, each with its end node; the reason when
// a text does not parse or, under Strict, has a parameter that does not fit its field. A
// parsed text's parameter problems go to Warnings as parse gives them ("path N: " first
// when there are several texts).
std::optional<std::string> PathTextsToList(const std::vector<std::string>& Paths,
                                           std::vector<UINT8>* List, bool Strict = false,
                                           std::vector<std::string>* Warnings = nullptr);
// Optional data from UTF-8 text (stored as UCS-2 without a terminator), hexadecimal, or
// the bytes of a file ("-": standard input).
std::optional<std::string> OptionalDataBytes(const std::optional<std::string>& Text,
                                             const std::optional<std::string>& Hex,
                                             const std::optional<std::string>& File,
                                             std::vector<UINT8>* Data);
// The load option of these fields, decoded back and compared with them before it is given:
// the reason when the list is too long for its 16-bit length or the option does not decode
// to what was asked.
std::optional<std::string> BuildLoadOption(UINT32 Attributes, const std::string& Description,
                                           const std::vector<UINT8>& List,
                                           const std::vector<UINT8>& Data,
                                           std::vector<UINT8>* Option);

void WriteLine(const std::string& Line);
// A one-line hint on standard error, when standard input is a terminal, that the tool is
// reading What from it: a tool waiting for input says so.
void HintWhenReadingTerminal(const std::string& What);

// Hexadecimal digits in either case, with blanks (spaces and tabs; with AnyWhiteSpace
// line ends too, as xxd -p prints) allowed between bytes but not inside one.
std::optional<std::vector<UINT8>> SpacedHexToBytes(const std::string& Hex, bool AnyWhiteSpace,
                                                   std::string* Error);

// "devpath: [line N: ]error: Reason" on standard error; Line is 0 outside batch mode.
void ReportError(const std::string& Reason, size_t Line = 0);
void ReportWarning(const std::string& Message, size_t Line = 0);
// The item's text on one line of standard error, and a caret under its character Character
// (counted from 0) on the next.
void ReportCaret(const std::string& Input, size_t Character);
