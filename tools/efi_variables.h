// SPDX-License-Identifier: MIT
// The firmware variables of an efivarfs directory (or a plain directory laid out the same
// way): each NAME-GUID file holds the 4-byte attributes, then the data. Reads are bounded;
// every change is the whole variable in one write, and the store keeps the list of what it
// changed so that a failure can say it.
#pragma once
#include "platform/efi.h"
#include <optional>
#include <string>
#include <vector>

// efivarfs names a variable NAME-GUID, the GUID in lower case.
constexpr char GlobalVariableSuffix[] = "-8be4df61-93ca-11d2-aa0d-00e098032b8c";
constexpr size_t VariableAttributesSize = 4;
constexpr size_t MaxVariableBytes = size_t(1) << 20; // the data past the attributes
// Non-volatile, boot service and runtime access: what the boot variables carry.
constexpr UINT32 BootVariableAttributes = 0x7;

// The three kinds of load option, each with the variable that orders them.
struct OptionKind {
  const char* Prefix;    // Boot for Boot####
  const char* OrderName; // the variable that orders them
};
constexpr OptionKind OptionKinds[] = {
    {"Boot", "BootOrder"},
    {"Driver", "DriverOrder"},
    {"SysPrep", "SysPrepOrder"},
};
constexpr size_t BootKind = 0;

struct Variable {
  UINT32 Attributes = 0;
  std::vector<UINT8> Data; // past the attributes
  std::string Error;       // why it could not be read; empty when it was
};
// Reads FileName inside the open directory Directory, never following a link.
Variable ReadVariable(int Directory, const std::string& FileName);

// The machine's own variable directory, the default of --dir.
constexpr char MachineVariablesDirectory[] = "/sys/firmware/efi/efivars";
// The exit status without it, as efibootmgr's on a machine without variables.
constexpr int ExitNoEfivarfs = 2;
// Why the machine's own variable directory, /sys/firmware/efi/efivars, holds no efivarfs
// (not booted with UEFI, or not mounted); nothing when it does, or for any other Path,
// which is taken as the directory it is.
std::optional<std::string> MissingEfivarfs(const std::string& Path);

struct VariableStore {
  std::string Path;
  int Directory = -1;
  bool Efivarfs = false; // else a plain directory: write a temporary file, then rename
  bool DryRun = false;
  std::string Refusal; // why nothing can be written (a read-only mount, ...); empty if it can
  std::vector<std::string> Changed; // "wrote BootOrder", "deleted Boot0003", in order
};
// Opens Path for changes; on failure gives one line saying why (no such directory, ...).
// A directory that takes no writes still opens, its Refusal the answer of every write.
std::optional<std::string> OpenStore(const std::string& Path, bool DryRun, VariableStore* Store);
// One writer at a time: an exclusive lock on the directory (shared under DryRun, which only
// reads), held until CloseStore. Another devpath holding it is waited for up to
// LockWaitMilliseconds (DEVPATH_LOCK_WAIT_MS in the environment, when set), then refused.
// Once it is held, temporary files that a killed writer left behind are removed.
constexpr unsigned LockWaitMilliseconds = 10000;
std::optional<std::string> LockStore(VariableStore* Store);
void CloseStore(VariableStore* Store);

// Name is the variable's name without the GUID. Each gives the reason on failure, after
// which the variable is as it was, but for a write whose file could not be made immutable
// again, which is in Changed. Under DryRun each prints what it would do instead, or gives
// "would fail: " and the Refusal. A write with New creates the variable and fails if it
// exists, never replacing one.
std::optional<std::string> WriteVariable(VariableStore* Store, const std::string& Name,
                                         UINT32 Attributes, const std::vector<UINT8>& Data,
                                         bool New = false);
std::optional<std::string> DeleteVariable(VariableStore* Store, const std::string& Name);
bool VariableExists(const VariableStore& Store, const std::string& Name);
