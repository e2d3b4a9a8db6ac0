// SPDX-License-Identifier: MIT
#include "tools/efi_variables.h"
#include "base/unaligned.h"
#include "host/host_text.h"
#include "tools/tool_library.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// Reads, writes and deletes EFI global variables as files in one directory, which may be efivarfs
// or an ordinary directory. A change goes through a VariableStore: OpenStore fills it in,
// LockStore takes the lock on its directory descriptor, WriteVariable and DeleteVariable act
// relative to that descriptor, and CloseStore ends both descriptor and lock. Both changing calls
// go through the same stages: the store's refusal, the dry-run message, clearing the immutable
// attribute, then the change itself. Completed changes are appended to Changed. ReadVariable needs
// no store, only an open directory, and reports failure inside its result.
constexpr unsigned long EfivarfsMagic = 0xDE5E81E4;

std::string FileNameOf(const std::string& Name) {
  return Name + GlobalVariableSuffix;
}

// The hint about root is added only for the two permission errors; any other error keeps the plain
// system text.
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
  // The flags are read first and written back with one bit altered, so the file's other attributes
  // survive. On false, errno tells the caller which ioctl failure to report.
  if (ioctl(Descriptor, FS_IOC_GETFLAGS, &Flags) != 0) return false;
  Flags = Immutable ? (Flags | FS_IMMUTABLE_FL) : (Flags & ~FS_IMMUTABLE_FL);
  return ioctl(Descriptor, FS_IOC_SETFLAGS, &Flags) == 0;
}

// Opens an existing variable's file to change its attribute; -1 when there is none.
int OpenForFlags(int Directory, const std::string& FileName) {
  // Reading access is enough for the attribute ioctls. O_NONBLOCK keeps the open from hanging if
  // the name turns out to be a FIFO, and O_NOFOLLOW keeps the change off a link's target.
  return openat(Directory, FileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

// Clears the immutable attribute of FileName if it has it; WasImmutable says whether to
// set it back.
std::optional<std::string> Unlock(int Directory, const std::string& FileName, bool* WasImmutable) {
  *WasImmutable = false;
  const int Descriptor = OpenForFlags(Directory, FileName);
  // A variable about to be created has no file yet, so a failed open is no problem here; the write
  // or delete that follows reports its own error.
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

// Sets the immutable attribute back; the cause when it cannot.
std::optional<std::string> Relock(int Directory, const std::string& FileName) {
  const int Descriptor = OpenForFlags(Directory, FileName);
  if (Descriptor < 0) return Cause(errno);
  const bool Done = SetImmutable(Descriptor, true);
  // Saved before close, which may overwrite errno.
  const int Error = errno;
  close(Descriptor);
  if (!Done) return Cause(Error);
  return std::nullopt;
}

// A temporary file beside FileName under a name no one has used: O_EXCL, so a file of
// another writer, or anything else at that name, is never opened. -1 with errno on failure.
int CreateTemporary(int Directory, const std::string& FileName, std::string* Temporary) {
  for (int Attempt = 0; Attempt < 8; ++Attempt) {
    unsigned long long Random = 0;
    // Without random bytes, process id, time and attempt number are mixed instead. Uniqueness does
    // not rest on this: O_EXCL below detects a clash, and the attempt number makes the next try
    // differ.
    if (getrandom(&Random, sizeof(Random), 0) != static_cast<ssize_t>(sizeof(Random)))
      Random = (static_cast<unsigned long long>(getpid()) << 32) ^
               static_cast<unsigned long long>(time(nullptr)) ^ static_cast<unsigned>(Attempt);
    char Suffix[24];
    // Sixteen hexadecimal digits and the terminator take 17 of the 24 bytes.
    std::snprintf(Suffix, sizeof(Suffix), "%016llx", Random);
    *Temporary = "." + FileName + ".devpath-" + Suffix;
    const int Descriptor = openat(Directory, Temporary->c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    // Only a name already taken is worth another try. After eight clashes the function returns -1
    // with errno still EEXIST.
    if (Descriptor >= 0 || errno != EEXIST) return Descriptor;
  }
  return -1;
}

// Puts the written temporary file in place: over the old file, or, for a new variable,
// only where there is none (a filesystem without RENAME_NOREPLACE takes a hard link).
int PutInPlace(int Directory, const std::string& Temporary, const std::string& FileName, bool New) {
  // rename replaces the old file atomically, so its name never disappears in between.
  if (!New) return renameat(Directory, Temporary.c_str(), Directory, FileName.c_str());
  if (renameat2(Directory, Temporary.c_str(), Directory, FileName.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // linkat fails with EEXIST when the target exists, which gives the same no-replace guarantee. On
  // success the file has two names until the temporary one is removed.
  if (linkat(Directory, Temporary.c_str(), Directory, FileName.c_str(), 0) != 0) return -1;
  unlinkat(Directory, Temporary.c_str(), 0);
  return 0;
}

std::vector<UINT8> WholeVariable(UINT32 Attributes, const std::vector<UINT8>& Data) {
  // Starts as four zero bytes that the attributes overwrite; two bytes of data therefore give a
  // six-byte file.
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
  // A short write is an error and is not continued, because on efivarfs a second call would count
  // as another write of the variable.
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
  // The type is checked on the open descriptor, so the file examined is the one that is read.
  // Directories, FIFOs and devices are turned away.
  if (Descriptor < 0 || fstat(Descriptor, &Status) != 0 || !S_ISREG(Status.st_mode)) {
    if (Descriptor >= 0) close(Descriptor);
    Result.Error = "not a readable file";
    return Result;
  }
  // From here the stream owns the descriptor and fclose closes it; only when fdopen fails must it
  // be closed by hand.
  std::FILE* File = fdopen(Descriptor, "rb");
  if (File == nullptr) {
    close(Descriptor);
    Result.Error = "not a readable file";
    return Result;
  }
  std::vector<UINT8> Bytes;
  // The limit is 4 + 1048576 = 1048580 bytes, so a full 1 MiB of data still fits beside the
  // attributes.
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
  // Path is compared as exact text. For the machine's directory, a failing statfs counts the same
  // as a different filesystem.
  if (Path != MachineVariablesDirectory ||
      (statfs(Path.c_str(), &System) == 0 &&
       static_cast<unsigned long>(System.f_type) == EfivarfsMagic))
    return std::nullopt;
  return "no efivarfs at " + Path +
         " (not booted with UEFI, or not mounted: mount -t efivarfs none " + Path + ")";
}

namespace {

// Temporary files a killed writer left: with the lock held, no writer is at work on them.
void RemoveLeftTemporaries(const VariableStore& Store) {
  // A fresh open gives the listing its own read position and lets closedir close it, while
  // Store.Directory stays open and keeps the lock.
  const int Descriptor = openat(Store.Directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* Listing = Descriptor < 0 ? nullptr : fdopendir(Descriptor);
  if (Listing == nullptr) {
    if (Descriptor >= 0) close(Descriptor);
    return;
  }
  // Must match the names CreateTemporary builds: a dot, the variable's file name, then ".devpath-"
  // and the digits. Changing one without the other leaves stale files behind.
  const std::string Marker = std::string(GlobalVariableSuffix) + ".devpath-";
  while (const dirent* Entry = readdir(Listing)) {
    const std::string Name = Entry->d_name;
    if (Name[0] == '.' && Name.find(Marker) != std::string::npos)
      unlinkat(Store.Directory, Name.c_str(), 0);
  }
  closedir(Listing);
}

} // namespace

std::optional<std::string> LockStore(VariableStore* Store) {
  unsigned long Wait = LockWaitMilliseconds;
  if (const char* Text = std::getenv("DEVPATH_LOCK_WAIT_MS"))
    Wait = std::strtoul(Text, nullptr, 10);
  // LOCK_NB makes each try return at once, so the loop below can bound the total wait.
  const int Mode = (Store->DryRun ? LOCK_SH : LOCK_EX) | LOCK_NB;
  constexpr unsigned long Step = 10; // milliseconds between tries
  // Tries come at 0, 10, 20 ms and so on. With a wait of 25 the try at 30 is the last, and a wait
  // of 0 means a single try.
  for (unsigned long Waited = 0;; Waited += Step) {
    if (flock(Store->Directory, Mode) == 0) {
      // Only the exclusive lock proves that no other writer is using a temporary file, so a dry
      // run with its shared lock must not remove any. Efivarfs is written directly and has none.
      if (!Store->DryRun && !Store->Efivarfs && Store->Refusal.empty())
        RemoveLeftTemporaries(*Store);
      return std::nullopt;
    }
    if (errno != EWOULDBLOCK && errno != EINTR)
      return "cannot lock " + QuoteInput(Store->Path) + ": " + Cause(errno) + "; nothing changed";
    if (Waited >= Wait)
      return "another devpath is changing the variables in " + QuoteInput(Store->Path) +
             " (waited " + std::to_string(Wait) + " ms); nothing changed";
    usleep(Step * 1000);
  }
}

std::optional<std::string> OpenStore(const std::string& Path, bool DryRun, VariableStore* Store) {
  Store->Path = Path;
  Store->DryRun = DryRun;
  // This descriptor carries the lock and is the base of every later file operation. If the open
  // fails it is -1, which CloseStore accepts.
  Store->Directory = open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Store->Directory < 0)
    return "cannot open directory " + QuoteInput(Path) + ": " + Cause(errno);
  struct statfs System;
  // If fstatfs fails, the store is treated as a plain directory.
  Store->Efivarfs = fstatfs(Store->Directory, &System) == 0 &&
                    static_cast<unsigned long>(System.f_type) == EfivarfsMagic;
  // A read-only mount or a directory the user may not write: the verb still checks its
  // request, and its first write says why it fails (a dry run too).
  if (faccessat(Store->Directory, ".", W_OK, AT_EACCESS) != 0)
    Store->Refusal = "cannot change variables in " + QuoteInput(Path) + ": " + Cause(errno);
  return std::nullopt;
}

void CloseStore(VariableStore* Store) {
  // Closing also releases the lock from LockStore. The -1 set afterwards makes a second call do
  // nothing.
  if (Store->Directory >= 0) close(Store->Directory);
  Store->Directory = -1;
}

bool VariableExists(const VariableStore& Store, const std::string& Name) {
  struct stat Status;
  // Any kind of entry counts as existing, even a link whose target is gone.
  return fstatat(Store.Directory, FileNameOf(Name).c_str(), &Status, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<std::string> WriteVariable(VariableStore* Store, const std::string& Name,
                                         UINT32 Attributes, const std::vector<UINT8>& Data,
                                         bool New) {
  const std::string FileName = FileNameOf(Name);
  const std::vector<UINT8> Bytes = WholeVariable(Attributes, Data);
  // Comes before the dry-run branch so that a dry run also reports that the write would fail.
  if (auto Problem = Refused(*Store)) return Problem;
  if (Store->DryRun) {
    char Text[16];
    std::snprintf(Text, sizeof(Text), "0x%08X", Attributes);
    WriteLine("would write " + FileName + " attributes " + Text + " data " +
              BytesToHex(Data.data(), Data.size()));
    return std::nullopt;
  }
  bool WasImmutable = false;
  // Must precede the change: an immutable file can be neither opened for writing nor replaced by a
  // rename.
  if (auto Problem = Unlock(Store->Directory, FileName, &WasImmutable)) return Problem;
  std::optional<std::string> Problem;
  if (Store->Efivarfs) {
    // efivarfs replaces the variable with each write; it takes no truncation.
    const int Descriptor =
        openat(Store->Directory, FileName.c_str(),
               O_WRONLY | O_CREAT | (New ? O_EXCL : 0) | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (Descriptor < 0) {
      Problem = errno == EEXIST && New ? Name + " already exists"
                                       : "cannot write " + Name + ": " + Cause(errno);
    } else {
      Problem = WriteOnce(Descriptor, Bytes, Name);
      // A close error is reported only if the write succeeded, so the first cause is kept.
      if (close(Descriptor) != 0 && !Problem)
        Problem = "cannot write " + Name + ": " + Cause(errno);
    }
  } else {
    // A reader sees the old file or the new one, never a part of either.
    std::string Temporary;
    const int Descriptor = CreateTemporary(Store->Directory, FileName, &Temporary);
    if (Descriptor < 0) {
      Problem = "cannot write " + Name + ": " + Cause(errno);
    } else {
      Problem = WriteOnce(Descriptor, Bytes, Name);
      // The data must reach the disk before the rename; otherwise a crash could leave the
      // variable's name on an incomplete file.
      if (!Problem && fsync(Descriptor) != 0)
        Problem = "cannot write " + Name + ": " + Cause(errno);
      close(Descriptor);
      if (!Problem && PutInPlace(Store->Directory, Temporary, FileName, New) != 0)
        Problem = errno == EEXIST && New ? Name + " already exists"
                                         : "cannot write " + Name + ": " + Cause(errno);
      // A failure leaves no temporary file behind. After success, syncing the directory makes the
      // new name itself durable.
      if (Problem)
        unlinkat(Store->Directory, Temporary.c_str(), 0);
      else
        fsync(Store->Directory);
    }
  }
  // Runs after a failed write too, so an untouched variable gets its protection back. After a
  // rename, FileName already means the new file, which then receives the attribute.
  if (WasImmutable) {
    const auto Lost = Relock(Store->Directory, FileName);
    if (Lost && !Problem) {
      // The data was written although a reason is returned, so the change is still recorded.
      Store->Changed.push_back("wrote " + Name);
      return "wrote " + Name + ", but could not set its immutable attribute back: " + *Lost;
    }
  }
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
  // A variable that does not exist ends up here too, since Unlock passes over it, and is reported
  // as a failure.
  if (unlinkat(Store->Directory, FileName.c_str(), 0) != 0) {
    // Saved because Relock makes system calls that can overwrite errno.
    const int Error = errno;
    if (WasImmutable && Relock(Store->Directory, FileName))
      return "cannot delete " + Name + ": " + Cause(Error) +
             ", and could not set its immutable attribute back";
    return "cannot delete " + Name + ": " + Cause(Error);
  }
  if (!Store->Efivarfs) fsync(Store->Directory);
  Store->Changed.push_back("deleted " + Name);
  return std::nullopt;
}
