// The devpath commands over load options as a whole: the boot entries of an efivarfs
// directory, and one load option built from text. Each writes its own output and returns
// the exit status.
#pragma once
#include "platform/efi.h"
#include <optional>
#include <string>
#include <vector>

int ListBootEntries(const std::string& Directory, bool Json);

struct LoadOptionRequest {
  std::string Description;
  std::optional<std::string> Attributes; // as given; 1 when absent
  std::optional<std::string> OptionalDataText;
  std::optional<std::string> OptionalDataHex;
  bool Efivarfs = false;
  std::optional<std::string> Output; // a file for the binary option; else hexadecimal
  std::vector<std::string> Paths;    // one text per device path of the file path list
};
int MakeLoadOption(const LoadOptionRequest& Request);
