// SPDX-License-Identifier: MIT
// Preloaded into the devpath tool by the interruption tests: the Nth call of one file
// operation fails with EIO, as a write to firmware variables can, and every other call
// goes through. DEVPATH_TEST_FAIL is "renameat:2" (the second rename, renameat2 counted
// with renameat), "unlinkat:1", or "setflags:2" (the second FS_IOC_SETFLAGS ioctl).
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <cstdarg>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <unistd.h>

namespace {

bool ShouldFail(const char* Operation) {
  static int Calls = 0;
  const char* Plan = std::getenv("DEVPATH_TEST_FAIL");
  if (Plan == nullptr) return false;
  const char* Colon = std::strchr(Plan, ':');
  if (Colon == nullptr || std::strncmp(Plan, Operation, size_t(Colon - Plan)) != 0 ||
      std::strlen(Operation) != size_t(Colon - Plan))
    return false;
  return ++Calls == std::atoi(Colon + 1);
}

template <typename Function> Function Next(const char* Name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, Name));
}

} // namespace

extern "C" int renameat(int OldDirectory, const char* Old, int NewDirectory, const char* New) {
  if (ShouldFail("renameat")) {
    errno = EIO;
    return -1;
  }
  using Rename = int (*)(int, const char*, int, const char*);
  static Rename Real = Next<Rename>("renameat");
  return Real(OldDirectory, Old, NewDirectory, New);
}

extern "C" int unlinkat(int Directory, const char* Name, int Flags) {
  if (ShouldFail("unlinkat")) {
    errno = EIO;
    return -1;
  }
  using Unlink = int (*)(int, const char*, int);
  static Unlink Real = Next<Unlink>("unlinkat");
  return Real(Directory, Name, Flags);
}

extern "C" int renameat2(int OldDirectory, const char* Old, int NewDirectory, const char* New,
                         unsigned Flags) {
  if (ShouldFail("renameat")) {
    errno = EIO;
    return -1;
  }
  using Rename = int (*)(int, const char*, int, const char*, unsigned);
  static Rename Real = Next<Rename>("renameat2");
  return Real(OldDirectory, Old, NewDirectory, New, Flags);
}

extern "C" int ioctl(int Descriptor, unsigned long Request, ...) {
  va_list Arguments;
  va_start(Arguments, Request);
  void* Argument = va_arg(Arguments, void*);
  va_end(Arguments);
  if (Request == FS_IOC_SETFLAGS && ShouldFail("setflags")) {
    errno = EIO;
    return -1;
  }
  using Control = int (*)(int, unsigned long, ...);
  static Control Real = Next<Control>("ioctl");
  return Real(Descriptor, Request, Argument);
}
