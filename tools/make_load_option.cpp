// SPDX-License-Identifier: MIT
// devpath make-load-option: one EFI load option built from its description, attributes,
// device path texts and optional data, as hexadecimal or into a file. It writes no firmware
// variable (boot-entries add does, checked): a file on efivarfs is refused.
#include "base/unaligned.h"
#include "tools/load_option_commands.h"
#include "tools/tool_library.h"
#include "host/host_text.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/vfs.h>

namespace {

// Builds one EFI load option and prints it as hexadecimal or stores it in a file. MakeLoadOption
// turns the request into attributes, a device path list and optional data, joins them through
// BuildLoadOption, and stops at the first problem with an error report and exit status 1. An
// output file is opened only after the whole option has been built and its directory found not to
// be on efivarfs.
constexpr int ExitSuccess = 0;
constexpr int ExitBadInput = 1;

constexpr UINT32 DefaultAttributes = 0x1;          // active
constexpr UINT32 EfivarfsVariableAttributes = 0x7; // non-volatile, boot service, runtime
constexpr long EfivarfsMagic = 0xDE5E81E4;

int Fail(const std::string& Reason) {
  ReportError(Reason);
  return ExitBadInput;
}

// Looks at the containing directory because the file may not exist yet: "out.bin" checks ".",
// "/out.bin" checks "/", and "a/b/out.bin" checks "a/b". A failed statfs gives false, leaving
// fopen to report a bad path.
bool IsOnEfivarfs(const std::string& File) {
  const size_t Slash = File.rfind('/');
  const std::string Directory =
      Slash == std::string::npos ? "." : (Slash == 0 ? "/" : File.substr(0, Slash));
  struct statfs System;
  // Where long has 32 bits the constant is negative as a long, so both sides are compared as
  // unsigned.
  return statfs(Directory.c_str(), &System) == 0 &&
         static_cast<unsigned long>(System.f_type) == static_cast<unsigned long>(EfivarfsMagic);
}

} // namespace

bool ReadAttributes(const std::string& Text, UINT32* Value) {
  const bool Hex = Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X');
  const std::string Digits = Hex ? Text.substr(2) : Text;
  if (Digits.empty()) return false;
  // Checked by hand because strtoull would also accept leading spaces and a sign. "0x" alone is
  // not taken as hexadecimal and fails here on the x; "010" is decimal ten.
  for (char C : Digits)
    if (!(C >= '0' && C <= '9') && !(Hex && ((C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F'))))
      return false;
  errno = 0;
  const unsigned long long Parsed = std::strtoull(Digits.c_str(), nullptr, Hex ? 16 : 10);
  // errno catches values beyond 64 bits, the comparison those beyond 32: 4294967295 passes,
  // 4294967296 does not. Value is left untouched on failure.
  if (errno != 0 || Parsed > 0xFFFFFFFFull) return false;
  *Value = static_cast<UINT32>(Parsed);
  return true;
}

std::string OptionalDataConflict(const std::optional<std::string>& Text,
                                 const std::optional<std::string>& Hex,
                                 const std::optional<std::string>& File) {
  const int Given = int(Text.has_value()) + int(Hex.has_value()) + int(File.has_value());
  return Given > 1 ? "only one of --optional-data-text, --optional-data-hex and "
                     "--optional-data-file"
                   : "";
}

int MakeLoadOption(const LoadOptionRequest& Request) {
  UINT32 Attributes = DefaultAttributes;
  if (Request.Attributes && !ReadAttributes(*Request.Attributes, &Attributes))
    return Fail("--attributes takes a 32-bit number: " + QuoteInput(*Request.Attributes));
  std::vector<UINT8> List;
  std::vector<std::string> Warnings;
  auto Problem = PathTextsToList(Request.Paths, &List, Request.Strict, &Warnings);
  // Warnings come out before the problem is checked, so they are seen even when the paths are
  // rejected.
  for (const std::string& Warning : Warnings)
    ReportWarning(Warning);
  if (Problem) return Fail(*Problem);
  std::vector<UINT8> Data;
  if ((Problem = OptionalDataBytes(Request.OptionalDataText, Request.OptionalDataHex,
                                   Request.OptionalDataFile, &Data)))
    return Fail(*Problem);
  std::vector<UINT8> Built;
  if ((Problem = BuildLoadOption(Attributes, Request.Description, List, Data, &Built)))
    return Fail(*Problem);
  // With Efivarfs, four bytes of variable attributes go in front, so a 100-byte option becomes 104
  // bytes. These are separate from the option's own attributes inside Built.
  std::vector<UINT8> Option(Request.Efivarfs ? 4 : 0);
  if (Request.Efivarfs) WriteU32(Option.data(), EfivarfsVariableAttributes);
  Option.insert(Option.end(), Built.begin(), Built.end());

  if (!Request.Output) {
    WriteLine(BytesToHex(Option.data(), Option.size()));
    return ExitSuccess;
  }
  const std::string& Name = *Request.Output;
  // Must come before fopen, whose "wb" mode would already create or truncate the file.
  if (IsOnEfivarfs(Name))
    return Fail(QuoteInput(Name) +
                " is on efivarfs: make-load-option writes files, never a firmware variable "
                "(boot-entries add writes a checked entry)");
  std::FILE* File = std::fopen(Name.c_str(), "wb");
  if (File == nullptr) return Fail("cannot write " + QuoteInput(Name));
  const bool Written = std::fwrite(Option.data(), 1, Option.size(), File) == Option.size();
  // fclose flushes buffered bytes, so its failure is a write failure as well. It is called first
  // so that the file is closed even after a short fwrite.
  if (std::fclose(File) != 0 || !Written) return Fail("cannot write " + QuoteInput(Name));
  return ExitSuccess;
}
