// SPDX-License-Identifier: MIT
#include "tools/efi_variables.h"
#include "base/unaligned.h"
#include "host/host_text.h"
#include "tools/tool_library.h"
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

constexpr unsigned long EfivarfsMagic = 0xDE5E81E4;
constexpr char MachineVariables[] = "/sys/firmware/efi/efivars";

std::string FileNameOf(const std::string& Name) {
  return Name + GlobalVariableSuffix;
}

std::string Cause(int Error) {
  if (Error == EACCES || Error == EPERM)
    return std::strerror(Error) + std::string(" (run as root)");
  return std::strerror(Error);
}

// The file's immutable attribute, which efivarfs sets on most variables; false where the
// filesystem keeps no such attribute.
bool IsImmutable(int Descriptor) {
  int Flags = 0;
  return ioctl(Descriptor, FS_IOC_GETFLAGS, &Flags) == 0 && (Flags & FS_IMMUTABLE_FL) != 0;
}

bool SetImmutable(int Descriptor, bool Immutable) {
  int Flags = 0;
  if (ioctl(Descriptor, FS_IOC_GETFLAGS, &Flags) != 0) return false;
  Flags = Immutable ? (Flags | FS_IMMUTABLE_FL) : (Flags & ~FS_IMMUTABLE_FL);
  return ioctl(Descriptor, FS_IOC_SETFLAGS, &Flags) == 0;
}

// Opens an existing variable's file to change its attribute; -1 when there is none.
int OpenForFlags(int Directory, const std::string& FileName) {
  return openat(Directory, FileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

// Clears the immutable attribute of FileName if it has it; WasImmutable says whether to
// set it back.
std::optional<std::string> Unlock(int Directory, const std::string& FileName, bool* WasImmutable) {
  *WasImmutable = false;
  const int Descriptor = OpenForFlags(Directory, FileName);
  if (Descriptor < 0) return std::nullopt;
  std::optional<std::string> Problem;
  if (IsImmutable(Descriptor)) {
    if (SetImmutable(Descriptor, false))
      *WasImmutable = true;
    else
      Problem = "cannot clear the immutable attribute of " + FileName + ": " + Cause(errno);
  }
  close(Descriptor);
  return Problem;
}

void Relock(int Directory, const std::string& FileName) {
  const int Descriptor = OpenForFlags(Directory, FileName);
  if (Descriptor < 0) return;
  SetImmutable(Descriptor, true);
  close(Descriptor);
}

std::vector<UINT8> WholeVariable(UINT32 Attributes, const std::vector<UINT8>& Data) {
  std::vector<UINT8> Bytes(VariableAttributesSize);
  WriteU32(Bytes.data(), Attributes);
  Bytes.insert(Bytes.end(), Data.begin(), Data.end());
  return Bytes;
}

// The store's refusal of every write, or nothing when it takes them.
std::optional<std::string> Refused(const VariableStore& Store) {
  if (Store.Refusal.empty()) return std::nullopt;
  return (Store.DryRun ? "would fail: " : "") + Store.Refusal;
}

// One write call of the whole variable, as efivarfs requires.
std::optional<std::string> WriteOnce(int Descriptor, const std::vector<UINT8>& Bytes,
                                     const std::string& Name) {
  const ssize_t Written = write(Descriptor, Bytes.data(), Bytes.size());
  if (Written < 0) return "cannot write " + Name + ": " + Cause(errno);
  if (static_cast<size_t>(Written) != Bytes.size())
    return "cannot write " + Name + ": only " + std::to_string(Written) + " of " +
           std::to_string(Bytes.size()) + " bytes written";
  return std::nullopt;
}

} // namespace

Variable ReadVariable(int Directory, const std::string& FileName) {
  Variable Result;
  const int Descriptor =
      openat(Directory, FileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat Status;
  if (Descriptor < 0 || fstat(Descriptor, &Status) != 0 || !S_ISREG(Status.st_mode)) {
    if (Descriptor >= 0) close(Descriptor);
    Result.Error = "not a readable file";
    return Result;
  }
  std::FILE* File = fdopen(Descriptor, "rb");
  if (File == nullptr) {
    close(Descriptor);
    Result.Error = "not a readable file";
    return Result;
  }
  std::vector<UINT8> Bytes;
  const ReadOutcome Outcome = ReadAll(File, VariableAttributesSize + MaxVariableBytes, &Bytes);
  std::fclose(File);
  if (Outcome == ReadOutcome::Failed) {
    Result.Error = "cannot read the file";
  } else if (Outcome == ReadOutcome::TooLarge) {
    Result.Error = "variable larger than 1 MiB";
  } else if (Bytes.size() < VariableAttributesSize) {
    Result.Error = "file shorter than the 4-byte variable attributes";
  } else {
    Result.Attributes = ReadU32(Bytes.data());
    Result.Data.assign(Bytes.begin() + VariableAttributesSize, Bytes.end());
  }
  return Result;
}

std::optional<std::string> MissingEfivarfs(const std::string& Path) {
  struct statfs System;
  if (Path != MachineVariables || (statfs(Path.c_str(), &System) == 0 &&
                                   static_cast<unsigned long>(System.f_type) == EfivarfsMagic))
    return std::nullopt;
  return "no efivarfs at " + Path +
         " (not booted with UEFI, or not mounted: mount -t efivarfs none " + Path + ")";
}

std::optional<std::string> OpenStore(const std::string& Path, bool DryRun, VariableStore* Store) {
  Store->Path = Path;
  Store->DryRun = DryRun;
  Store->Directory = open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Store->Directory < 0)
    return "cannot open directory " + QuoteInput(Path) + ": " + Cause(errno);
  struct statfs System;
  Store->Efivarfs = fstatfs(Store->Directory, &System) == 0 &&
                    static_cast<unsigned long>(System.f_type) == EfivarfsMagic;
  // A read-only mount or a directory the user may not write: the verb still checks its
  // request, and its first write says why it fails (a dry run too).
  if (faccessat(Store->Directory, ".", W_OK, AT_EACCESS) != 0)
    Store->Refusal = "cannot change variables in " + QuoteInput(Path) + ": " + Cause(errno);
  return std::nullopt;
}

void CloseStore(VariableStore* Store) {
  if (Store->Directory >= 0) close(Store->Directory);
  Store->Directory = -1;
}

bool VariableExists(const VariableStore& Store, const std::string& Name) {
  struct stat Status;
  return fstatat(Store.Directory, FileNameOf(Name).c_str(), &Status, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<std::string> WriteVariable(VariableStore* Store, const std::string& Name,
                                         UINT32 Attributes, const std::vector<UINT8>& Data) {
  const std::string FileName = FileNameOf(Name);
  const std::vector<UINT8> Bytes = WholeVariable(Attributes, Data);
  if (auto Problem = Refused(*Store)) return Problem;
  if (Store->DryRun) {
    char Text[16];
    std::snprintf(Text, sizeof(Text), "0x%08X", Attributes);
    WriteLine("would write " + FileName + " attributes " + Text + " data " +
              BytesToHex(Data.data(), Data.size()));
    return std::nullopt;
  }
  bool WasImmutable = false;
  if (auto Problem = Unlock(Store->Directory, FileName, &WasImmutable)) return Problem;
  std::optional<std::string> Problem;
  if (Store->Efivarfs) {
    // efivarfs replaces the variable with each write; it takes no truncation.
    const int Descriptor = openat(Store->Directory, FileName.c_str(),
                                  O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (Descriptor < 0) {
      Problem = "cannot write " + Name + ": " + Cause(errno);
    } else {
      Problem = WriteOnce(Descriptor, Bytes, Name);
      if (close(Descriptor) != 0 && !Problem)
        Problem = "cannot write " + Name + ": " + Cause(errno);
    }
  } else {
    // A reader sees the old file or the new one, never a part of either.
    const std::string Temporary = "." + FileName + ".devpath-new";
    const int Descriptor = openat(Store->Directory, Temporary.c_str(),
                                  O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (Descriptor < 0) {
      Problem = "cannot write " + Name + ": " + Cause(errno);
    } else {
      Problem = WriteOnce(Descriptor, Bytes, Name);
      if (!Problem && fsync(Descriptor) != 0)
        Problem = "cannot write " + Name + ": " + Cause(errno);
      close(Descriptor);
      if (!Problem &&
          renameat(Store->Directory, Temporary.c_str(), Store->Directory, FileName.c_str()) != 0)
        Problem = "cannot write " + Name + ": " + Cause(errno);
      if (Problem)
        unlinkat(Store->Directory, Temporary.c_str(), 0);
      else
        fsync(Store->Directory);
    }
  }
  if (WasImmutable) Relock(Store->Directory, FileName);
  if (!Problem) Store->Changed.push_back("wrote " + Name);
  return Problem;
}

std::optional<std::string> DeleteVariable(VariableStore* Store, const std::string& Name) {
  const std::string FileName = FileNameOf(Name);
  if (auto Problem = Refused(*Store)) return Problem;
  if (Store->DryRun) {
    WriteLine("would delete " + FileName);
    return std::nullopt;
  }
  bool WasImmutable = false;
  if (auto Problem = Unlock(Store->Directory, FileName, &WasImmutable)) return Problem;
  if (unlinkat(Store->Directory, FileName.c_str(), 0) != 0) {
    const int Error = errno;
    if (WasImmutable) Relock(Store->Directory, FileName);
    return "cannot delete " + Name + ": " + Cause(Error);
  }
  if (!Store->Efivarfs) fsync(Store->Directory);
  Store->Changed.push_back("deleted " + Name);
  return std::nullopt;
}
