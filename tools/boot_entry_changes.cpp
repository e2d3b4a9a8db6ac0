// SPDX-License-Identifier: MIT
// devpath boot-entries add, remove, set, order, next and timeout: changes to the boot
// variables, each checked before it is written. The writes are ordered so that an
// interruption never leaves an order variable naming a missing entry: an entry is written
// before the order that names it, and an order stops naming an entry before it is deleted.
#include "base/unaligned.h"
#include "host/host_text.h"
#include "tools/efi_variables.h"
#include "tools/load_option_commands.h"
#include "tools/partition_table.h"
#include "tools/tool_library.h"
#include "devpath/path.h"
#include <algorithm>
#include <cstdio>
#include <iostream>

namespace {

// Carries out one already checked request against an open variable store. ChangeBootEntries opens
// the store and hands it, inside a Change, to the function that the Verbs table pairs with the
// request's verb. That function reads the present variables, puts the names it will touch into
// Pending and makes its changes through Write and Delete, which shorten that list as they succeed.
// Finished and Failed close the store and give the exit status. CheckBootEntryRequest has to come
// first, because the verbs use the request's optionals and operands without testing them again.
constexpr int ExitSuccess = 0;
constexpr int ExitBadInput = 1;
constexpr UINT32 LoadOptionActive = 0x1;
constexpr UINT8 MediaType = 0x04;
constexpr UINT8 FilePathSubType = 0x04;

// Kind indexes OptionKinds. With the prefix "Boot", number 26 gives "Boot001A". The buffer has
// room for a prefix of 11 characters beside the four digits and the terminator; snprintf would cut
// a longer one.
std::string OptionName(size_t Kind, UINT16 Number) {
  char Text[16];
  std::snprintf(Text, sizeof(Text), "%s%04X", OptionKinds[Kind].Prefix, Number);
  return Text;
}

// The inverse of the loop in ReadOrder: two bytes per number, in list order. An empty list gives
// no bytes, a case that Remove handles by deleting the variable.
std::vector<UINT8> NumberBytes(const std::vector<UINT16>& Numbers) {
  std::vector<UINT8> Bytes(Numbers.size() * sizeof(UINT16));
  for (size_t I = 0; I < Numbers.size(); ++I)
    WriteU16(&Bytes[2 * I], Numbers[I]);
  return Bytes;
}

// Up to four hexadecimal digits, as efibootmgr takes an entry number.
bool ParseOptionNumber(const std::string& Text, UINT16* Number) {
  // Four digits reach 0xFFFF at most, so the sum cannot overflow and the cast to UINT16 loses
  // nothing. "1a" gives 1 * 16 + 10 = 26. On failure Number keeps its old value.
  if (Text.empty() || Text.size() > 4) return false;
  unsigned Value = 0;
  for (char C : Text) {
    const int Digit = (C >= '0' && C <= '9')   ? C - '0'
                      : (C >= 'A' && C <= 'F') ? C - 'A' + 10
                      : (C >= 'a' && C <= 'f') ? C - 'a' + 10
                                               : -1;
    if (Digit < 0) return false;
    Value = Value * 16 + static_cast<unsigned>(Digit);
  }
  *Number = static_cast<UINT16>(Value);
  return true;
}

// Ten digits are enough for 4294967295, the largest limit used here, and leading zeros count
// towards them. Value is set only on success, so a caller that ignores the result keeps what it
// had put there.
bool ParseDecimalUpTo(const std::string& Text, unsigned long Limit, unsigned long* Value) {
  if (Text.empty() || Text.size() > 10) return false;
  unsigned long Result = 0;
  for (char C : Text) {
    if (C < '0' || C > '9') return false;
    Result = Result * 10 + static_cast<unsigned long>(C - '0');
  }
  if (Result > Limit) return false;
  *Value = Result;
  return true;
}

// A change in progress: the store, and what the request still meant to change.
struct Change {
  VariableStore Store;
  std::vector<std::string> Pending; // names not yet written or deleted, in order
  std::vector<UINT8> Entry;         // add: the new entry, built before the lock is taken
};

// Says what failed, what was changed before it and what was not.
int Failed(Change* Work, const std::string& Problem) {
  std::cerr << "devpath: " << Problem << "\n";
  // A dry run changes nothing, so there is no partial state to report and the reason alone is
  // printed.
  if (!Work->Store.DryRun) {
    std::string Done;
    for (const std::string& Line : Work->Store.Changed)
      Done += (Done.empty() ? "" : ", ") + Line;
    std::string Left;
    for (const std::string& Name : Work->Pending)
      Left += (Left.empty() ? "" : ", ") + Name;
    std::cerr << "devpath: changed: " << (Done.empty() ? "nothing" : Done) << "\n";
    if (!Left.empty()) std::cerr << "devpath: not changed: " << Left << "\n";
  }
  // The store is closed here, so a verb has to return at once with this result and leave the store
  // alone.
  CloseStore(&Work->Store);
  return ExitBadInput;
}

// The success end of a verb. The change lines go to standard output here, after the last write,
// and a dry run leaves them out.
int Finished(Change* Work) {
  if (!Work->Store.DryRun)
    for (const std::string& Line : Work->Store.Changed)
      WriteLine(Line);
  CloseStore(&Work->Store);
  return ExitSuccess;
}

bool IsFourHexDigits(const std::string& Text) {
  UINT16 Number = 0;
  return Text.size() == 4 && ParseOptionNumber(Text, &Number);
}

std::string NumberList(const std::vector<UINT8>& Data) {
  std::string Text;
  for (size_t At = 0; At + 1 < Data.size(); At += 2) {
    char Number[8];
    std::snprintf(Number, sizeof(Number), "%04X", ReadU16(&Data[At]));
    Text += (At == 0 ? "" : ",") + std::string(Number);
  }
  return Text;
}

// An entry's fields in words: its attributes, label, each path's text, its optional data.
std::string EntryInWords(const std::vector<UINT8>& Option) {
  const LoadOptionFields Fields = ReadLoadOptionFields(Option.data(), Option.size(), 0);
  if (!Fields.Error.empty()) return "an option that does not decode: " + Fields.Error;
  char Attributes[16];
  std::snprintf(Attributes, sizeof(Attributes), "0x%08X", *Fields.Attributes);
  std::string Text = std::string("attributes ") + Attributes +
                     ((*Fields.Attributes & LoadOptionActive) != 0 ? " (active)" : " (inactive)") +
                     ", label \"" + Ucs2ToLine(*Fields.Description) + "\"";
  for (const std::u16string& Path : Fields.Paths)
    Text += ", path " + Ucs2ToLine(Path);
  const std::vector<UINT8>& Data = *Fields.OptionalData;
  const auto DataText = OptionalDataText(Data);
  if (Data.empty()) return Text + ", no optional data";
  if (DataText) return Text + ", optional data \"" + Ucs2ToLine(*DataText) + "\"";
  return Text + ", optional data hex:" + BytesToHex(Data.data(), Data.size());
}

// What a dry run would write, in words, before the variable's bytes.
std::string VariableInWords(const std::string& Name, const std::vector<UINT8>& Data) {
  if (Name == "Timeout") return "Timeout: " + std::to_string(ReadU16(Data.data())) + " seconds";
  if (Name == "BootNext") return "BootNext: Boot" + NumberList(Data);
  for (const OptionKind& Kind : OptionKinds) {
    const std::string Prefix = Kind.Prefix;
    if (Name == Kind.OrderName) return Name + ": " + NumberList(Data);
    if (Name.compare(0, Prefix.size(), Prefix) == 0 && IsFourHexDigits(Name.substr(Prefix.size())))
      return Name + ", " + EntryInWords(Data);
  }
  return Name;
}

// A write can be done and still fail (its immutable attribute lost): Changed says which.
std::optional<std::string> Write(Change* Work, const std::string& Name, UINT32 Attributes,
                                 const std::vector<UINT8>& Data, bool New = false) {
  if (Work->Store.DryRun && Work->Store.Refusal.empty())
    WriteLine("would write " + VariableInWords(Name, Data));
  const size_t Done = Work->Store.Changed.size();
  auto Problem = WriteVariable(&Work->Store, Name, Attributes, Data, New);
  if (!Problem || Work->Store.Changed.size() != Done) Work->Pending.erase(Work->Pending.begin());
  return Problem;
}

std::optional<std::string> Delete(Change* Work, const std::string& Name) {
  auto Problem = DeleteVariable(&Work->Store, Name);
  if (!Problem) Work->Pending.erase(Work->Pending.begin());
  return Problem;
}

// ReadVariable is given a directory and a file name, which needs the suffix; the calls that take
// the store are given the bare variable name.
std::string FileOf(const std::string& Name) {
  return Name + GlobalVariableSuffix;
}

// The order variable's numbers; nothing, with Problem set, when it exists but is unusable.
std::vector<UINT16> ReadOrder(const Change& Work, const std::string& Name,
                              std::optional<std::string>* Problem) {
  std::vector<UINT16> Numbers;
  if (!VariableExists(Work.Store, Name)) return Numbers;
  const Variable Read = ReadVariable(Work.Store.Directory, FileOf(Name));
  if (!Read.Error.empty())
    *Problem = Name + ": " + Read.Error;
  else if (Read.Data.size() % sizeof(UINT16) != 0)
    *Problem = Name + ": " + std::to_string(Read.Data.size()) +
               " bytes of data, not a list of 2-byte numbers";
  else
    for (size_t At = 0; At < Read.Data.size(); At += sizeof(UINT16))
      Numbers.push_back(ReadU16(&Read.Data[At]));
  return Numbers;
}

std::optional<std::string> AppendFileNode(const std::string& Loader, std::vector<UINT8>* List) {
  std::string Linux = Loader;
  // EFI file paths separate their parts with backslashes, so "/EFI/a.efi" is stored as
  // "\EFI\a.efi".
  std::replace(Linux.begin(), Linux.end(), '/', '\\');
  std::string Error;
  const auto Wide = Utf8ToUcs2(Linux, &Error);
  if (!Wide) return "loader: " + Error;
  // Four header bytes, then two bytes per character and two for the terminator: the 10 characters
  // of "/EFI/a.efi" give 4 + 2 * 11 = 26.
  const size_t Length = 4 + 2 * (Wide->size() + 1);
  // The node's length field has 16 bits, which allows 32764 characters. Both errors are found
  // before List is touched.
  if (Length > 0xFFFF) return "loader path too long for one node";
  // An index, not a pointer, because growing the vector may move its bytes.
  const size_t At = List->size();
  List->resize(At + 4);
  (*List)[At] = MediaType;
  (*List)[At + 1] = FilePathSubType;
  WriteU16(&(*List)[At + 2], static_cast<UINT16>(Length));
  for (char16_t C : *Wide)
    List->insert(List->end(), {static_cast<UINT8>(C), static_cast<UINT8>(C >> 8)});
  // The terminator, already counted by the + 1 in Length.
  List->insert(List->end(), {0, 0});
  return std::nullopt;
}

// HD(...) from the disk's partition table, then File(loader), then the end node.
std::optional<std::string> DiskPath(const BootEntryRequest& Request, std::vector<UINT8>* List) {
  // Firmware reads a file path from the partition's root; a relative one is likely a mistake.
  if (Request.Loader->front() != '\\' && Request.Loader->front() != '/')
    ReportWarning("the loader path " + QuoteInput(*Request.Loader) +
                  " does not start with \\ or /");
  unsigned long Part = 0;
  ParseDecimalUpTo(*Request.Part, 0xFFFFFFFF, &Part);
  std::optional<UINT32> SectorSize;
  unsigned long Sector = 0;
  if (Request.SectorSize && ParseDecimalUpTo(*Request.SectorSize, 0x10000, &Sector))
    SectorSize = static_cast<UINT32>(Sector);
  PartitionEntry Entry;
  if (auto Problem = ReadPartition(*Request.Disk, static_cast<UINT32>(Part), SectorSize, &Entry))
    return Problem;
  if (auto Problem = PathTextsToList({HardDriveText(Entry)}, List)) return Problem;
  const std::vector<UINT8> End(List->end() - 4, List->end());
  List->resize(List->size() - 4);
  if (auto Problem = AppendFileNode(*Request.Loader, List)) return Problem;
  List->insert(List->end(), End.begin(), End.end());
  return std::nullopt;
}

// Whether two load options have the same description and the same file path list.
bool SameLabelAndPaths(const std::vector<UINT8>& First, const std::vector<UINT8>& Second) {
  LoadOption A = {}, B = {};
  if (DecodeLoadOption(First.data(), First.size(), &A).Error != PathError::None ||
      DecodeLoadOption(Second.data(), Second.size(), &B).Error != PathError::None)
    return false;
  auto Same = [&](size_t AtA, size_t AtB, size_t SizeA, size_t SizeB) {
    return SizeA == SizeB &&
           std::equal(First.begin() + AtA, First.begin() + AtA + SizeA, Second.begin() + AtB);
  };
  return Same(A.DescriptionOffset, B.DescriptionOffset, 2 * A.DescriptionLength,
              2 * B.DescriptionLength) &&
         Same(A.FilePathListOffset, B.FilePathListOffset, A.FilePathListLength,
              B.FilePathListLength);
}

// Each entry of the kind with the new option's label and paths: efibootmgr warns of a label
// it already has; the entry is added all the same.
void WarnOfSameEntries(const Change& Work, size_t Kind, const std::vector<UINT8>& Option,
                       const std::string& Label) {
  for (UINT16 Number : EntryNumbers(Work.Store.Directory, Kind)) {
    const std::string Name = OptionName(Kind, Number);
    const Variable Read = ReadVariable(Work.Store.Directory, FileOf(Name));
    if (Read.Error.empty() && SameLabelAndPaths(Read.Data, Option))
      ReportWarning(Name + " has the same label " + QuoteInput(Label) +
                    " and the same paths; adding another all the same");
  }
}

// add's new entry, from its paths (or disk), label and optional data: none of it reads a
// variable, so it is built before the lock.
std::optional<std::string> BuildEntry(const BootEntryRequest& Request, std::vector<UINT8>* Option) {
  std::vector<UINT8> List;
  std::vector<std::string> Warnings;
  auto Problem = Request.Disk ? DiskPath(Request, &List)
                              : PathTextsToList(Request.Operands, &List, Request.Strict, &Warnings);
  for (const std::string& Warning : Warnings)
    ReportWarning(Warning);
  if (Problem) return Problem;
  std::vector<UINT8> Data;
  if ((Problem = OptionalDataBytes(Request.OptionalDataText, Request.OptionalDataHex,
                                   Request.OptionalDataFile, &Data)))
    return Problem;
  if ((Problem = BuildLoadOption(Request.Inactive ? 0 : LoadOptionActive, *Request.Label, List,
                                 Data, Option)))
    return Problem;
  // The whole variable within what the tool reads back, or its listing and set refuse it.
  if (Option->size() > MaxVariableBytes)
    return "the entry would be " + std::to_string(Option->size()) +
           " bytes, more than the 1 MiB a variable may hold";
  return std::nullopt;
}

int Add(Change* Work, const BootEntryRequest& Request) {
  const size_t Kind = Request.Kind;
  const std::vector<UINT8>& Option = Work->Entry;
  std::optional<std::string> Problem;

  UINT16 Number = 0;
  if (Request.Number) {
    ParseOptionNumber(*Request.Number, &Number);
    if (VariableExists(Work->Store, OptionName(Kind, Number)))
      return Failed(Work, OptionName(Kind, Number) + " already exists");
  } else {
    unsigned Free = 0;
    while (Free <= 0xFFFF && VariableExists(Work->Store, OptionName(Kind, Free)))
      ++Free;
    if (Free > 0xFFFF) return Failed(Work, "no free entry number");
    Number = static_cast<UINT16>(Free);
  }
  WarnOfSameEntries(*Work, Kind, Option, *Request.Label);
  const std::string Name = OptionName(Kind, Number);
  if (Request.NoOrder) {
    Work->Pending = {Name};
    if ((Problem = Write(Work, Name, BootVariableAttributes, Option, true)))
      return Failed(Work, *Problem);
    return Finished(Work);
  }
  const std::string OrderName = OptionKinds[Kind].OrderName;
  std::vector<UINT16> Order = ReadOrder(*Work, OrderName, &Problem);
  if (Problem) return Failed(Work, *Problem);
  Order.erase(std::remove(Order.begin(), Order.end(), Number), Order.end());
  Order.insert(Request.Last ? Order.end() : Order.begin(), Number);

  Work->Pending = {Name, OrderName};
  if ((Problem = Write(Work, Name, BootVariableAttributes, Option, true)))
    return Failed(Work, *Problem);
  if ((Problem = Write(Work, OrderName, BootVariableAttributes, NumberBytes(Order))))
    return Failed(Work, *Problem);
  return Finished(Work);
}

int Remove(Change* Work, const BootEntryRequest& Request) {
  const size_t Kind = Request.Kind;
  UINT16 Number = 0;
  ParseOptionNumber(Request.Operands[0], &Number);
  const std::string Name = OptionName(Kind, Number);
  if (!VariableExists(Work->Store, Name)) return Failed(Work, Name + " does not exist");
  const std::string OrderName = OptionKinds[Kind].OrderName;
  std::optional<std::string> Problem;
  std::vector<UINT16> Order = ReadOrder(*Work, OrderName, &Problem);
  if (Problem) return Failed(Work, *Problem);
  const size_t Before = Order.size();
  Order.erase(std::remove(Order.begin(), Order.end(), Number), Order.end());
  const bool OrderChanges = Order.size() != Before;
  bool NextChanges = false;
  if (Kind == BootKind && VariableExists(Work->Store, "BootNext")) {
    // A BootNext that cannot be read might name the entry: it is not left to dangle.
    const Variable Next = ReadVariable(Work->Store.Directory, FileOf("BootNext"));
    if (!Next.Error.empty()) return Failed(Work, "BootNext: " + Next.Error + "; nothing changed");
    if (Next.Data.size() != sizeof(UINT16))
      return Failed(Work, "BootNext: " + std::to_string(Next.Data.size()) +
                              " bytes of data, not one 2-byte number; nothing changed");
    NextChanges = ReadU16(Next.Data.data()) == Number;
  }
  if (OrderChanges) Work->Pending.push_back(OrderName);
  if (NextChanges) Work->Pending.push_back("BootNext");
  Work->Pending.push_back(Name);
  if (OrderChanges) {
    Problem = Order.empty() ? Delete(Work, OrderName)
                            : Write(Work, OrderName, BootVariableAttributes, NumberBytes(Order));
    if (Problem) return Failed(Work, *Problem);
  }
  if (NextChanges && (Problem = Delete(Work, "BootNext"))) return Failed(Work, *Problem);
  if ((Problem = Delete(Work, Name))) return Failed(Work, *Problem);
  return Finished(Work);
}

int Set(Change* Work, const BootEntryRequest& Request) {
  UINT16 Number = 0;
  ParseOptionNumber(Request.Operands[0], &Number);
  const std::string Name = OptionName(Request.Kind, Number);
  if (!VariableExists(Work->Store, Name)) return Failed(Work, Name + " does not exist");
  const Variable Read = ReadVariable(Work->Store.Directory, FileOf(Name));
  if (!Read.Error.empty()) return Failed(Work, Name + ": " + Read.Error);
  const LoadOptionFields Fields = ReadLoadOptionFields(Read.Data.data(), Read.Data.size(), 4);
  if (!Fields.Error.empty())
    return Failed(Work, Name + " does not decode, so it is left alone: " + Fields.Error);
  // Already so: no write, so no flash wear, as efibootmgr does.
  if (((*Fields.Attributes & LoadOptionActive) != 0) == Request.Active) {
    WriteLine(Name + " is already " + (Request.Active ? "active" : "inactive") +
              "; nothing changed");
    CloseStore(&Work->Store);
    return ExitSuccess;
  }
  std::vector<UINT8> Option = Read.Data;
  const UINT32 Attributes = Request.Active ? (*Fields.Attributes | LoadOptionActive)
                                           : (*Fields.Attributes & ~LoadOptionActive);
  WriteU32(Option.data(), Attributes);
  Work->Pending = {Name};
  if (auto Problem = Write(Work, Name, Read.Attributes, Option)) return Failed(Work, *Problem);
  return Finished(Work);
}

// BootNext and Timeout: one 2-byte number, or none with --clear (as an order is cleared).
int SetNumber(Change* Work, const std::string& Name, std::optional<UINT16> Value) {
  Work->Pending = {Name};
  if (!Value) {
    if (!VariableExists(Work->Store, Name)) {
      WriteLine(Name + " is not set; nothing changed");
      CloseStore(&Work->Store);
      return ExitSuccess;
    }
    if (auto Problem = Delete(Work, Name)) return Failed(Work, *Problem);
    return Finished(Work);
  }
  if (auto Problem = Write(Work, Name, BootVariableAttributes, NumberBytes({*Value})))
    return Failed(Work, *Problem);
  return Finished(Work);
}

// order --clear: without an order the firmware boots BootNext once, then what it finds
// itself. A BootNext that names no entry would leave it nothing to boot, so it is refused.
int ClearOrder(Change* Work, const BootEntryRequest& Request) {
  const std::string OrderName = OptionKinds[Request.Kind].OrderName;
  if (Request.Kind == BootKind && VariableExists(Work->Store, "BootNext")) {
    const Variable Next = ReadVariable(Work->Store.Directory, FileOf("BootNext"));
    const std::string Kept = "; BootOrder is kept, so that the firmware has an entry to boot";
    if (!Next.Error.empty() || Next.Data.size() != sizeof(UINT16))
      return Failed(Work, "BootNext cannot be read" + Kept);
    const std::string Entry = OptionName(BootKind, ReadU16(Next.Data.data()));
    if (!VariableExists(Work->Store, Entry))
      return Failed(Work, "BootNext names " + Entry + ", which does not exist" + Kept);
  }
  return SetNumber(Work, OrderName, std::nullopt);
}

int Order(Change* Work, const BootEntryRequest& Request) {
  if (Request.Clear) return ClearOrder(Work, Request);
  std::vector<UINT16> Numbers;
  std::string Text = Request.Operands[0];
  for (size_t Start = 0; Start <= Text.size();) {
    size_t Comma = Text.find(',', Start);
    if (Comma == std::string::npos) Comma = Text.size();
    UINT16 Number = 0;
    ParseOptionNumber(Text.substr(Start, Comma - Start), &Number);
    const std::string Name = OptionName(Request.Kind, Number);
    if (std::find(Numbers.begin(), Numbers.end(), Number) != Numbers.end())
      return Failed(Work, Name + " is named twice; nothing changed");
    if (!VariableExists(Work->Store, Name))
      return Failed(Work, Name + " does not exist; nothing changed");
    Numbers.push_back(Number);
    Start = Comma + 1;
  }
  const std::string OrderName = OptionKinds[Request.Kind].OrderName;
  Work->Pending = {OrderName};
  if (auto Problem = Write(Work, OrderName, BootVariableAttributes, NumberBytes(Numbers)))
    return Failed(Work, *Problem);
  return Finished(Work);
}

int Next(Change* Work, const BootEntryRequest& Request) {
  if (Request.Clear) return SetNumber(Work, "BootNext", std::nullopt);
  UINT16 Number = 0;
  ParseOptionNumber(Request.Operands[0], &Number);
  if (!VariableExists(Work->Store, OptionName(BootKind, Number)))
    return Failed(Work, OptionName(BootKind, Number) + " does not exist; nothing changed");
  return SetNumber(Work, "BootNext", Number);
}

int Timeout(Change* Work, const BootEntryRequest& Request) {
  if (Request.Clear) return SetNumber(Work, "Timeout", std::nullopt);
  unsigned long Seconds = 0;
  ParseDecimalUpTo(Request.Operands[0], 0xFFFF, &Seconds);
  return SetNumber(Work, "Timeout", static_cast<UINT16>(Seconds));
}

struct Verb {
  const char* Name;
  int (*Run)(Change* Work, const BootEntryRequest& Request);
  bool BootOnly; // BootNext and Timeout have no Driver or SysPrep form
  bool TakesClear;
};
constexpr Verb Verbs[] = {
    {"add", Add, false, false}, {"remove", Remove, false, false},
    {"set", Set, false, false}, {"order", Order, false, true},
    {"next", Next, true, true}, {"timeout", Timeout, true, true},
};

// The pointer leads into the constant table, so it stays valid. It is null for an unknown name,
// which IsBootEntryVerb must rule out before the two functions below use the result unchecked.
const Verb* FindVerb(const std::string& Name) {
  for (const Verb& V : Verbs)
    if (Name == V.Name) return &V;
  return nullptr;
}

bool AllNumbers(const std::string& List) {
  size_t Start = 0;
  for (;;) {
    const size_t Comma = List.find(',', Start);
    UINT16 Number = 0;
    // At the last piece Comma is npos and the huge count is cut to the end of the text. An empty
    // piece, as in "1,,2" or after a trailing comma, fails in ParseOptionNumber.
    if (!ParseOptionNumber(List.substr(Start, Comma - Start), &Number)) return false;
    if (Comma == std::string::npos) return true;
    Start = Comma + 1;
  }
}

} // namespace

bool IsBootEntryVerb(const std::string& Name) {
  return FindVerb(Name) != nullptr;
}

std::string CheckBootEntryRequest(const BootEntryRequest& R) {
  const Verb* V = FindVerb(R.Verb);
  const std::string Name = "boot-entries " + R.Verb;
  if (V->BootOnly && R.Kind != BootKind) return Name + " applies to Boot entries only";
  if (R.Clear && !V->TakesClear) return "--clear is for boot-entries order, next and timeout";
  const bool AddOnly = R.Label || R.Disk || R.Part || R.Loader || R.SectorSize ||
                       R.OptionalDataText || R.OptionalDataHex || R.OptionalDataFile || R.Number ||
                       R.Last || R.NoOrder || R.Strict;
  if (AddOnly && R.Verb != "add")
    return "--label, --disk, --part, --loader, --sector-size, --optional-data-*, --number, "
           "--last, --no-order and --strict are for boot-entries add";
  if ((R.Active || R.Inactive) && R.Verb != "set" && !(R.Inactive && R.Verb == "add"))
    return "--active is for boot-entries set; --inactive for set and add";
  UINT16 Number = 0;
  unsigned long Value = 0;
  if (R.Verb == "add") {
    if (!R.Label) return "boot-entries add needs --label";
    const std::string Data =
        OptionalDataConflict(R.OptionalDataText, R.OptionalDataHex, R.OptionalDataFile);
    if (!Data.empty()) return Data;
    if (R.NoOrder && R.Last) return "--no-order and --last together";
    if (R.Number && !ParseOptionNumber(*R.Number, &Number))
      return "--number takes up to 4 hexadecimal digits: " + QuoteInput(*R.Number);
    for (const std::string& Path : R.Operands)
      if (Path.find_first_not_of(",/") == std::string::npos)
        return "a device path text names no node: " + QuoteInput(Path);
    if (R.Disk || R.Part || R.Loader) {
      if (!R.Disk || !R.Part || !R.Loader) return "--disk, --part and --loader go together";
      if (R.Loader->empty()) return "--loader takes the loader's file path on the partition";
      if (!R.Operands.empty()) return "--disk and a device path text together";
      if (!ParseDecimalUpTo(*R.Part, 0xFFFFFFFF, &Value) || Value == 0)
        return "--part takes a partition number from 1: " + QuoteInput(*R.Part);
      if (R.SectorSize && (!ParseDecimalUpTo(*R.SectorSize, 0x10000, &Value) || Value < 512 ||
                           (Value & (Value - 1)) != 0))
        return "--sector-size takes a power of two from 512 to 65536: " + QuoteInput(*R.SectorSize);
    } else if (R.SectorSize) {
      return "--sector-size goes with --disk";
    } else if (R.Operands.empty()) {
      return "boot-entries add needs --disk, --part and --loader, or a device path text";
    }
    return "";
  }
  if (R.Clear) return R.Operands.empty() ? "" : "--clear and a value together";
  if (R.Operands.size() != 1)
    return Name + " takes one " +
           (R.Verb == "order"     ? "list HHHH,HHHH,..., or --clear"
            : R.Verb == "timeout" ? "number of seconds, or --clear"
            : R.Verb == "next"    ? "entry number, or --clear"
                                  : "entry number");
  const std::string& Operand = R.Operands[0];
  if (R.Verb == "timeout")
    return ParseDecimalUpTo(Operand, 0xFFFF, &Value)
               ? ""
               : "boot-entries timeout takes seconds from 0 to 65535: " + QuoteInput(Operand);
  if (R.Verb == "order")
    return AllNumbers(Operand) ? ""
                               : "boot-entries order takes entry numbers of up to 4 hexadecimal "
                                 "digits, separated by commas: " +
                                     QuoteInput(Operand);
  if (!ParseOptionNumber(Operand, &Number))
    return "an entry number is up to 4 hexadecimal digits: " + QuoteInput(Operand);
  if (R.Verb == "set" && R.Active == R.Inactive)
    return "boot-entries set needs --active or --inactive";
  return "";
}

int ChangeBootEntries(const BootEntryRequest& Request) {
  Change Work;
  if (auto Problem = MissingEfivarfs(Request.Directory)) {
    std::cerr << "devpath: " << *Problem << "\n";
    return ExitNoEfivarfs;
  }
  if (auto Problem = OpenStore(Request.Directory, Request.DryRun, &Work.Store)) {
    std::cerr << "devpath: " << *Problem << "\n";
    return ExitBadInput;
  }
  // Its inputs (a disk, standard input) may take long to read; no other writer waits on them.
  if (Request.Verb == "add")
    if (auto Problem = BuildEntry(Request, &Work.Entry)) return Failed(&Work, *Problem);
  // Held from the verb's first read to its last write, released when the store closes.
  if (auto Problem = LockStore(&Work.Store)) {
    std::cerr << "devpath: " << *Problem << "\n";
    CloseStore(&Work.Store);
    return ExitBadInput;
  }
  return FindVerb(Request.Verb)->Run(&Work, Request);
}
