// SPDX-License-Identifier: MIT
// devpath boot-entries: the Boot####, Driver#### and SysPrep#### load options of an efivarfs
// directory, in the order of their order variables, with the global variables that choose
// between them. Files are found by listing the directory, never by a name built from a
// variable's data, and each is read with a size bound.
#include "base/unaligned.h"
#include "tools/efi_variables.h"
#include "tools/load_option_commands.h"
#include "tools/tool_library.h"
#include "host/host_text.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <algorithm>
#include <map>
#include <set>
#include <unistd.h>

namespace {

// Sorts the file names of a directory into a Listing, then reads the number and order variables it
// found into BootVariables. WriteText or WriteJson then takes each option kind through EachEntry,
// which reads one entry, hands it to a writer and drops it before the next. Errors travel as text
// inside the result structs, so a bad variable is reported while the rest is still listed, and the
// exit status turns to ExitBadInput at the end. EntryNumbers uses the name sorting alone and reads
// no variable.
constexpr int ExitSuccess = 0;
constexpr int ExitBadInput = 1;

// Tested against an entry's attributes: a set bit gives the asterisk in text output and "active":
// true in JSON.
constexpr UINT32 LoadOptionActive = 0x1;

// The value 10 is written 000A as an OptionNumber and 10 as a Decimal.
enum class NumberForm { OptionNumber, Decimal };
struct NumberVariable {
  const char* Name;
  NumberForm Form;
};
// A row's position is also its index in BootVariables::Numbers, which ListBootEntries fills and
// both writers read.
constexpr NumberVariable NumberVariables[] = {
    {"BootCurrent", NumberForm::OptionNumber},
    {"BootNext", NumberForm::OptionNumber},
    {"Timeout", NumberForm::Decimal},
};

// ---- reading the directory ----

bool IsHexDigit(char C) {
  return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'F') || (C >= 'a' && C <= 'f');
}
bool IsUpperHexDigit(char C) {
  return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'F');
}

// A NearMiss is never read as an entry; its name goes to Listing::Ignored, which only the JSON
// output shows.
enum class NameMatch { Option, NearMiss, Other };

// Prefix and exactly four upper-case hexadecimal digits name an option; Prefix and other
// hexadecimal digits (another count, lower case) nearly do.
NameMatch MatchOptionName(const std::string& Name, const std::string& Prefix, UINT16* Number) {
  // A name equal to the prefix has no digits left to judge, so it is Other too.
  if (Name.size() <= Prefix.size() || Name.compare(0, Prefix.size(), Prefix) != 0)
    return NameMatch::Other;
  const std::string Digits = Name.substr(Prefix.size());
  // This test comes before the count so that names such as BootOrder or BootNext, which share the
  // prefix Boot, are Other and not near misses.
  for (char C : Digits)
    if (!IsHexDigit(C)) return NameMatch::Other;
  // Boot001 and Boot00001 end here; Boot000a passes and is stopped by the case test below.
  if (Digits.size() != 4) return NameMatch::NearMiss;
  for (char C : Digits)
    if (!IsUpperHexDigit(C)) return NameMatch::NearMiss;
  *Number = static_cast<UINT16>(std::stoul(Digits, nullptr, 16));
  return NameMatch::Option;
}

// Holds names only, nothing read yet. Reading later goes through the stored file names, and the
// maps keyed by number give the ascending order that OptionOrder and EntryNumbers rely on.
struct Listing {
  std::map<std::string, std::string> Globals;                    // variable name to file name
  std::map<UINT16, std::string> Options[std::size(OptionKinds)]; // number to file name
  std::set<std::string> Ignored;
};

// Files the name, without its suffix, under everything it matches; a name without the suffix, or
// with nothing before it, is dropped. Number and order variables share Globals, since ReadNumber
// and ReadOrder both look there by name.
void ClassifyName(const std::string& FileName, Listing* Found) {
  const std::string Suffix = GlobalVariableSuffix;
  if (FileName.size() <= Suffix.size() ||
      FileName.compare(FileName.size() - Suffix.size(), Suffix.size(), Suffix) != 0)
    return;
  const std::string Name = FileName.substr(0, FileName.size() - Suffix.size());
  for (const NumberVariable& Global : NumberVariables)
    if (Name == Global.Name) Found->Globals[Name] = FileName;
  for (size_t Kind = 0; Kind < std::size(OptionKinds); ++Kind) {
    if (Name == OptionKinds[Kind].OrderName) Found->Globals[Name] = FileName;
    UINT16 Number = 0;
    const NameMatch Match = MatchOptionName(Name, OptionKinds[Kind].Prefix, &Number);
    if (Match == NameMatch::Option) Found->Options[Kind][Number] = FileName;
    if (Match == NameMatch::NearMiss) Found->Ignored.insert(Name);
  }
}

// ---- what the variables hold ----

std::string OptionNumberText(UINT16 Number) {
  // A UINT16 needs at most four digits, so with the terminator five of the eight characters are
  // used.
  char Text[8];
  std::snprintf(Text, sizeof(Text), "%04X", Number);
  return Text;
}

// Has three states: Present is false when the directory has no such file; otherwise ReadNumber
// sets either Value or Error, not both.
struct NumberResult {
  bool Present = false;
  std::optional<UINT16> Value;
  std::string Error;
};
// Has the same three states as NumberResult, but Numbers can also hold an empty list: a variable
// without data is not the same as a missing one.
struct OrderResult {
  bool Present = false;
  std::optional<std::vector<UINT16>> Numbers;
  std::string Error;
};
struct EntryResult {
  std::string Name;
  LoadOptionFields Fields;
};

// A missing variable is no error: the result comes back with Present false and an empty Error, so
// it does not affect the exit status.
NumberResult ReadNumber(int Directory, const Listing& Found, const char* Name) {
  NumberResult Result;
  auto File = Found.Globals.find(Name);
  if (File == Found.Globals.end()) return Result;
  Result.Present = true;
  Variable Read = ReadVariable(Directory, File->second);
  // A read error is kept in preference to a complaint about the size, which would hide the real
  // cause.
  if (!Read.Error.empty())
    Result.Error = Read.Error;
  else if (Read.Data.size() != sizeof(UINT16))
    Result.Error = std::to_string(Read.Data.size()) + " bytes of data, not a 2-byte number";
  else
    Result.Value = ReadU16(Read.Data.data());
  return Result;
}

OrderResult ReadOrder(int Directory, const Listing& Found, const char* Name) {
  OrderResult Result;
  auto File = Found.Globals.find(Name);
  if (File == Found.Globals.end()) return Result;
  Result.Present = true;
  Variable Read = ReadVariable(Directory, File->second);
  if (!Read.Error.empty()) {
    Result.Error = Read.Error;
  } else if (Read.Data.size() % sizeof(UINT16) != 0) {
    Result.Error =
        std::to_string(Read.Data.size()) + " bytes of data, not a list of 2-byte numbers";
  } else {
    // Created before the loop, so that zero bytes of data give an empty list, which JSON shows as
    // [] where a missing or unreadable order shows null.
    Result.Numbers.emplace();
    for (size_t At = 0; At < Read.Data.size(); At += sizeof(UINT16))
      Result.Numbers->push_back(ReadU16(&Read.Data[At]));
  }
  return Result;
}

// The numbers of one kind's options: those the order names, in its order, then the rest
// by number.
std::vector<UINT16> OptionOrder(const std::map<UINT16, std::string>& Options,
                                const OrderResult& Order) {
  // With options 1, 2 and 3 and the order 3, 1, 3, 7, the first loop takes 3 and 1, skipping the
  // repeated 3 and the 7 that has no file; the second adds 2. Every option thus appears exactly
  // once, and without a readable order all come by number.
  std::vector<UINT16> Numbers;
  std::set<UINT16> Taken;
  if (Order.Numbers)
    for (UINT16 Number : *Order.Numbers)
      if (Options.count(Number) != 0 && Taken.insert(Number).second) Numbers.push_back(Number);
  for (const auto& [Number, FileName] : Options)
    if (Taken.count(Number) == 0) Numbers.push_back(Number);
  return Numbers;
}

// A failed read is stored in Fields.Error, the same place as a parse error, so the writers and
// EachEntry have one field to check.
EntryResult ReadEntry(int Directory, const std::string& FileName, std::string Name) {
  EntryResult Entry{std::move(Name), {}};
  Variable Read = ReadVariable(Directory, FileName);
  if (Read.Error.empty())
    Entry.Fields = ReadLoadOptionFields(Read.Data.data(), Read.Data.size(), VariableAttributesSize);
  else
    Entry.Fields.Error = Read.Error;
  return Entry;
}

// Printable ASCII only: binary data, such as a GUID, read as UCS-2 is mostly characters
// that some script would print, so a wider rule would show it as text.
bool IsPrintable(CHAR16 C) {
  return C >= 0x20 && C <= 0x7E;
}

} // namespace

// Optional data that is a UCS-2 string of printable ASCII characters, perhaps with one zero
// character at its end (the command line of a stub loader), as that string.
std::optional<std::u16string> OptionalDataText(const std::vector<UINT8>& Data) {
  // An odd number of bytes cannot be whole 16-bit characters.
  if (Data.size() % sizeof(CHAR16) != 0) return std::nullopt;
  size_t Count = Data.size() / sizeof(CHAR16);
  // The count is tested first, because empty data has no last character to read. Bytes 41 00 00 00
  // become "A"; of two zeros at the end one would remain, and IsPrintable refuses it.
  if (Count != 0 && ReadU16(&Data[2 * (Count - 1)]) == 0) --Count;
  // A lone zero character counts as no text, so the text output shows it as hex:0000 instead of an
  // empty string.
  if (Count == 0) return std::nullopt;
  std::u16string Text;
  for (size_t I = 0; I < Count; ++I) {
    const CHAR16 C = ReadU16(&Data[2 * I]);
    if (!IsPrintable(C)) return std::nullopt;
    Text.push_back(C);
  }
  return Text;
}

namespace {

// The global variables, read first; the entries are then read and written one at a time,
// so that memory stays bounded however many and however large they are.
struct BootVariables {
  // Both arrays run parallel to their tables: Numbers to NumberVariables, Orders to OptionKinds.
  NumberResult Numbers[std::size(NumberVariables)];
  OrderResult Orders[std::size(OptionKinds)];
  std::set<std::string> Ignored;

  // Looks at errors only, so variables that are not present do not make it false.
  bool AllRead() const {
    for (const NumberResult& Number : Numbers)
      if (!Number.Error.empty()) return false;
    for (const OrderResult& Order : Orders)
      if (!Order.Error.empty()) return false;
    return true;
  }
};

// Reads each entry of one kind in its order and gives it to Write; false when one is bad.
template <typename Writer>
bool EachEntry(int Directory, const Listing& Found, const BootVariables& Globals, size_t Kind,
               Writer Write) {
  bool AllRead = true;
  for (UINT16 Number : OptionOrder(Found.Options[Kind], Globals.Orders[Kind])) {
    // The call to at() finds its key, since OptionOrder returns only numbers taken from this same
    // map.
    const EntryResult Entry = ReadEntry(Directory, Found.Options[Kind].at(Number),
                                        OptionKinds[Kind].Prefix + OptionNumberText(Number));
    // A bad entry does not end the loop: it is remembered here and still goes to Write, which
    // reports it.
    AllRead = AllRead && Entry.Fields.Error.empty();
    Write(Entry);
  }
  return AllRead;
}

// ---- text output ----

std::string NumberText(const NumberResult& Number, NumberForm Form) {
  // Value is dereferenced unchecked, so the caller must have seen that the variable is present and
  // has no error.
  return Form == NumberForm::Decimal ? std::to_string(*Number.Value)
                                     : OptionNumberText(*Number.Value);
}

// An entry's line, or its error on standard error.
void WriteEntry(const EntryResult& Entry) {
  const LoadOptionFields& Fields = Entry.Fields;
  // Must come first: the optional fields below are dereferenced without a check, which holds only
  // for an entry without an error.
  if (!Fields.Error.empty()) return ReportError(Entry.Name + ": " + Fields.Error);
  const bool Active = (*Fields.Attributes & LoadOptionActive) != 0;
  // Tabs separate the columns: name, description, then one column for each path, and last the
  // optional data if there is any.
  std::string Line = Entry.Name + (Active ? "*" : "");
  Line += "\t" + Ucs2ToLine(*Fields.Description);
  for (const std::u16string& Path : Fields.Paths)
    Line += "\t" + Ucs2ToLine(Path);
  if (!Fields.OptionalData->empty()) {
    // Text is put in quotation marks and other data gets hex: in front, so a string made of
    // hexadecimal digits is not mistaken for bytes.
    const auto Text = OptionalDataText(*Fields.OptionalData);
    Line += Text ? "\t\"" + Ucs2ToLine(*Text) + "\""
                 : "\thex:" + BytesToHex(Fields.OptionalData->data(), Fields.OptionalData->size());
  }
  WriteLine(Line);
}

// The short line, as efibootmgr lists an entry: "Boot0001* debian", no path.
void WriteShortEntry(const EntryResult& Entry) {
  const LoadOptionFields& Fields = Entry.Fields;
  if (!Fields.Error.empty()) return ReportError(Entry.Name + ": " + Fields.Error);
  const bool Active = (*Fields.Attributes & LoadOptionActive) != 0;
  // An inactive entry gets two spaces in place of the asterisk and space, which keeps the
  // descriptions aligned.
  WriteLine(Entry.Name + (Active ? "* " : "  ") + Ucs2ToLine(*Fields.Description));
}

// The numbers an order names that have no entry, each once, in the order's order.
std::vector<UINT16> MissingEntries(const std::map<UINT16, std::string>& Options,
                                   const OrderResult& Order) {
  std::vector<UINT16> Missing;
  // A missing or unreadable order names nothing, so nothing is reported as missing from it.
  if (Order.Numbers)
    for (UINT16 Number : *Order.Numbers)
      if (Options.count(Number) == 0 &&
          std::find(Missing.begin(), Missing.end(), Number) == Missing.end())
        Missing.push_back(Number);
  return Missing;
}

// The result speaks for the entries alone; ListBootEntries adds the errors of the number and order
// variables through AllRead.
bool WriteText(int Directory, const Listing& Listed, const BootVariables& Found, bool Short) {
  bool AllRead = true;
  for (size_t I = 0; I < std::size(NumberVariables); ++I) {
    const NumberResult& Number = Found.Numbers[I];
    const char* Name = NumberVariables[I].Name;
    if (!Number.Present) continue;
    if (Number.Error.empty())
      WriteLine(Name + (": " + NumberText(Number, NumberVariables[I].Form)));
    else
      ReportError(Name + (": " + Number.Error));
  }
  for (size_t Kind = 0; Kind < std::size(OptionKinds); ++Kind) {
    const OrderResult& Order = Found.Orders[Kind];
    const std::string Name = OptionKinds[Kind].OrderName;
    // Only the order's own line is lost here: the entries below are still listed, by number.
    if (Order.Present && !Order.Error.empty()) {
      ReportError(Name + ": " + Order.Error);
    } else if (Order.Present) {
      // An order 3, 7 without an entry 7 gives "BootOrder: 0003,0007 (0007: no such entry)": the
      // line keeps the order as stored and names the gaps after it.
      std::string Line = Name + ":";
      for (size_t I = 0; I < Order.Numbers->size(); ++I)
        Line += (I == 0 ? " " : ",") + OptionNumberText((*Order.Numbers)[I]);
      const std::vector<UINT16> Missing = MissingEntries(Listed.Options[Kind], Order);
      for (size_t I = 0; I < Missing.size(); ++I)
        Line += (I == 0 ? " (" : ", ") + OptionNumberText(Missing[I]);
      WriteLine(Line + (Missing.empty() ? "" : ": no such entry)"));
    }
    // EachEntry stands left of &&, so a bad entry in an earlier kind does not keep this kind from
    // being written.
    AllRead =
        EachEntry(Directory, Listed, Found, Kind, Short ? WriteShortEntry : WriteEntry) && AllRead;
  }
  return AllRead;
}

// ---- JSON output ----

std::string JsonEntry(const EntryResult& Entry) {
  // Unlike the text writers, this also writes entries with an error, so each optional field is
  // tested and becomes null when it was not filled.
  const LoadOptionFields& Fields = Entry.Fields;
  std::string Out = "{\"name\": " + JsonString(Entry.Name);
  Out += ", \"attributes\": " + (Fields.Attributes ? std::to_string(*Fields.Attributes) : "null");
  Out += ", \"active\": ";
  Out += !Fields.Attributes                             ? "null"
         : (*Fields.Attributes & LoadOptionActive) != 0 ? "true"
                                                        : "false";
  Out += ", \"description\": " + (Fields.Description ? JsonString(*Fields.Description) : "null");
  Out += ", \"paths\": [";
  for (size_t I = 0; I < Fields.Paths.size(); ++I)
    Out += (I == 0 ? "" : ", ") + JsonString(Fields.Paths[I]);
  Out += "], \"optional_data_hex\": ";
  std::optional<std::u16string> Text;
  // Empty optional data gives "" and data that was not obtained gives null; optional_data_text is
  // null in both cases.
  if (Fields.OptionalData) {
    Out += "\"" + BytesToHex(Fields.OptionalData->data(), Fields.OptionalData->size()) + "\"";
    Text = OptionalDataText(*Fields.OptionalData);
  } else {
    Out += "null";
  }
  Out += ", \"optional_data_text\": " + (Text ? JsonString(*Text) : "null");
  Out += ", \"error\": " + (Fields.Error.empty() ? "null" : JsonString(Fields.Error));
  return Out + "}";
}

// The document leaves in three parts: the variables, the entries one by one, and the closing
// lists. Errors of variables are gathered during the first part and written in the last, while an
// entry's error stays inside its own object.
bool WriteJson(int Directory, const Listing& Listed, const BootVariables& Found) {
  std::string Out = "{\n";
  std::string Errors;
  // The separator goes before each item, so Errors stays empty without any error and the closing
  // code can then print [] on one line.
  auto AddError = [&](const std::string& Name, const std::string& Error) {
    Errors += std::string(Errors.empty() ? "\n" : ",\n") + "    {\"name\": " + JsonString(Name) +
              ", \"error\": " + JsonString(Error) + "}";
  };
  for (size_t I = 0; I < std::size(NumberVariables); ++I) {
    const NumberResult& Number = Found.Numbers[I];
    // Stays null for both a missing and an unreadable variable; only the latter also gets an item
    // in the errors list.
    std::string Value = "null";
    if (Number.Value)
      Value = NumberVariables[I].Form == NumberForm::Decimal
                  ? std::to_string(*Number.Value)
                  : "\"" + OptionNumberText(*Number.Value) + "\"";
    if (!Number.Error.empty()) AddError(NumberVariables[I].Name, Number.Error);
    Out += "  " + JsonString(NumberVariables[I].Name) + ": " + Value + ",\n";
  }
  for (size_t Kind = 0; Kind < std::size(OptionKinds); ++Kind) {
    const OrderResult& Order = Found.Orders[Kind];
    std::string Value = "null";
    if (Order.Numbers) {
      Value = "[";
      for (size_t I = 0; I < Order.Numbers->size(); ++I)
        Value += (I == 0 ? "\"" : ", \"") + OptionNumberText((*Order.Numbers)[I]) + "\"";
      Value += "]";
    }
    if (!Order.Error.empty()) AddError(OptionKinds[Kind].OrderName, Order.Error);
    Out += "  " + JsonString(OptionKinds[Kind].OrderName) + ": " + Value + ",\n";
  }
  Out += "  \"entries\": [";
  // The first part must go out before EachEntry runs, because the callback below writes straight
  // to stdout.
  std::fwrite(Out.data(), 1, Out.size(), stdout);
  // First is shared by all kinds, as their entries form one JSON array and the comma must also
  // fall between two kinds.
  bool First = true, AllRead = true;
  for (size_t Kind = 0; Kind < std::size(OptionKinds); ++Kind)
    AllRead = EachEntry(Directory, Listed, Found, Kind,
                        [&](const EntryResult& Entry) {
                          const std::string Text =
                              (First ? "\n    " : ",\n    ") + JsonEntry(Entry);
                          std::fwrite(Text.data(), 1, Text.size(), stdout);
                          First = false;
                        }) &&
              AllRead;
  // Reuses Out for the last part. Without entries the bracket closes on the line that opened it.
  Out = First ? "],\n" : "\n  ],\n";
  Out += "  \"ignored\": [";
  First = true;
  for (const std::string& Name : Found.Ignored) {
    Out += (First ? "" : ", ") + JsonString(Name);
    First = false;
  }
  Out += "],\n  \"missing\": [";
  First = true;
  for (size_t Kind = 0; Kind < std::size(OptionKinds); ++Kind)
    for (UINT16 Number : MissingEntries(Listed.Options[Kind], Found.Orders[Kind])) {
      // The list mixes the kinds, so each number needs its prefix to be told apart.
      Out += std::string(First ? "\"" : ", \"") + OptionKinds[Kind].Prefix +
             OptionNumberText(Number) + "\"";
      First = false;
    }
  Out += "],\n  \"errors\": [" + Errors + (Errors.empty() ? "]\n" : "\n  ]\n") + "}";
  WriteLine(Out);
  return AllRead;
}

} // namespace

// Returns the numbers of one kind in ascending order, whatever the order variable says. A
// directory that cannot be opened gives an empty list, the same as one without entries.
std::vector<UINT16> EntryNumbers(int Directory, size_t Kind) {
  std::vector<UINT16> Numbers;
  const int Copy = dup(Directory); // closedir closes the descriptor it was given
  DIR* Listed = Copy < 0 ? nullptr : fdopendir(Copy);
  if (Listed == nullptr) {
    // fdopendir takes over the descriptor only when it succeeds; after a failure the copy is still
    // ours to close.
    if (Copy >= 0) close(Copy);
    return Numbers;
  }
  // A descriptor made by dup shares its read position with the original, so an earlier listing
  // through Directory could have left it at the end. The caller's position moves along with this
  // one too.
  rewinddir(Listed);
  Listing Found;
  while (const dirent* Item = readdir(Listed))
    ClassifyName(Item->d_name, &Found);
  closedir(Listed);
  for (const auto& [Number, FileName] : Found.Options[Kind])
    Numbers.push_back(Number);
  return Numbers;
}

int ListBootEntries(const std::string& Directory, bool Json, bool Short) {
  if (auto Problem = MissingEfivarfs(Directory)) {
    if (Json) WriteLine("{\"error\": " + JsonString(*Problem) + "}");
    ReportError(*Problem);
    return ExitNoEfivarfs;
  }
  DIR* Listed = opendir(Directory.c_str());
  if (Listed == nullptr) {
    // Taken before anything else runs, since later calls may overwrite errno.
    const std::string Cause = std::strerror(errno);
    const std::string Problem = "cannot read directory " + QuoteInput(Directory);
    if (Json)
      WriteLine("{\"error\": " + JsonString(Problem) + ", \"cause\": " + JsonString(Cause) + "}");
    else
      ReportError(Problem + ": " + Cause);
    return ExitBadInput;
  }
  Listing Found;
  while (const dirent* Item = readdir(Listed))
    ClassifyName(Item->d_name, &Found);

  // This descriptor belongs to Listed. The writers still read entries through it, so closedir has
  // to wait until they return.
  const int Handle = dirfd(Listed);
  BootVariables Variables;
  for (size_t I = 0; I < std::size(NumberVariables); ++I)
    Variables.Numbers[I] = ReadNumber(Handle, Found, NumberVariables[I].Name);
  for (size_t Kind = 0; Kind < std::size(OptionKinds); ++Kind)
    Variables.Orders[Kind] = ReadOrder(Handle, Found, OptionKinds[Kind].OrderName);
  Variables.Ignored = Found.Ignored;

  const bool EntriesRead =
      Json ? WriteJson(Handle, Found, Variables) : WriteText(Handle, Found, Variables, Short);
  closedir(Listed);
  // Ignored names and order numbers without an entry are reported but do not change the status;
  // only variables and entries that could not be read do.
  return EntriesRead && Variables.AllRead() ? ExitSuccess : ExitBadInput;
}
