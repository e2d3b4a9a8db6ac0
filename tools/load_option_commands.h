// SPDX-License-Identifier: MIT
// The devpath commands over load options as a whole: the boot entries of an efivarfs
// directory, and one load option built from text. Each writes its own output and returns
// the exit status.
#pragma once
#include "platform/efi.h"
#include <optional>
#include <string>
#include <vector>

// Short: one line per entry, its name and label only, as efibootmgr lists them.
int ListBootEntries(const std::string& Directory, bool Json, bool Short);

struct LoadOptionRequest {
  std::string Description;
  std::optional<std::string> Attributes; // as given; 1 when absent
  std::optional<std::string> OptionalDataText;
  std::optional<std::string> OptionalDataHex;
  std::optional<std::string> OptionalDataFile; // "-": standard input
  bool Efivarfs = false;
  bool Strict = false; // a path parameter that does not fit its field fails, as parse --strict
  std::optional<std::string> Output; // a file for the binary option; else hexadecimal
  std::vector<std::string> Paths;    // one text per device path of the file path list
};
int MakeLoadOption(const LoadOptionRequest& Request);
// A load option's attributes: decimal, or hexadecimal after 0x or 0X; false for anything
// else or for more than 32 bits.
bool ReadAttributes(const std::string& Text, UINT32* Value);
// The usage problem of more than one optional data option, or an empty string.
std::string OptionalDataConflict(const std::optional<std::string>& Text,
                                 const std::optional<std::string>& Hex,
                                 const std::optional<std::string>& File);

// boot-entries add, remove, set, order, next and timeout.
struct BootEntryRequest {
  std::string Verb;
  std::vector<std::string> Operands; // after the verb: numbers, or add's path texts
  std::string Directory;
  bool DryRun = false;
  size_t Kind = 0; // an index of OptionKinds: Boot, Driver or SysPrep
  std::optional<std::string> Label, Disk, Part, Loader, SectorSize;
  std::optional<std::string> OptionalDataText, OptionalDataHex, OptionalDataFile, Number;
  bool Inactive = false, Active = false, Last = false, Clear = false;
  bool NoOrder = false; // add: the entry only, its order untouched
  bool Strict = false;  // add: a path parameter that does not fit its field fails
};
bool IsBootEntryVerb(const std::string& Name);
// The usage problem of a request, or an empty string.
std::string CheckBootEntryRequest(const BootEntryRequest& Request);
int ChangeBootEntries(const BootEntryRequest& Request);

// Listing the entries of one kind, for the boot-entries verbs.
// The numbers of Kind's entries in the open directory, from its listing.
std::vector<UINT16> EntryNumbers(int Directory, size_t Kind);
// Optional data that reads as a UCS-2 string of printable ASCII characters (one final zero
// character dropped), as the listing shows it in quotes.
std::optional<std::u16string> OptionalDataText(const std::vector<UINT8>& Data);
