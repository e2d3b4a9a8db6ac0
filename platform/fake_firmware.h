// A test firmware: a boot services table whose pool hands out exact-size heap
// blocks (so AddressSanitizer sees any read past a block), records every live
// block, can fail the k-th allocation, and flags unknown or double frees. It records
// every protocol installation, and LocateHandleBuffer finds the handles of those that
// succeeded.
#pragma once
#include "platform/efi.h"
#include <cstddef>
#include <unordered_map>
#include <vector>

struct InstalledInterface {
  EFI_HANDLE* HandleArgument; // the address the driver passed
  EFI_HANDLE HandleValue;     // what it held then: null asks for a new handle
  EFI_HANDLE Handle;          // the handle created for it
  bool Installed;             // the firmware returned success: LocateHandleBuffer finds it
  std::vector<std::pair<const EFI_GUID*, void*>> Pairs;
};

struct FakeFirmware {
  EFI_SYSTEM_TABLE SystemTable{};
  EFI_BOOT_SERVICES BootServices{};
  std::vector<EFI_CONFIGURATION_TABLE> ConfigurationTable;

  std::unordered_map<void*, size_t> LiveBlocks;
  size_t Allocations = 0;      // AllocatePool calls that returned a block
  size_t AllocationCalls = 0;  // every AllocatePool call
  size_t FailAtCall = 0;       // 1-based call number to fail; 0 never
  bool FailFromThenOn = false; // with FailAtCall: fail that call and every later one
  size_t Faults = 0; // frees of blocks that are not live, allocations of another pool type
  std::vector<InstalledInterface> Installs;
  EFI_STATUS InstallStatus = EFI_SUCCESS; // what InstallMultipleProtocolInterfaces returns

  FakeFirmware();
  ~FakeFirmware();
  FakeFirmware(const FakeFirmware&) = delete;
  FakeFirmware& operator=(const FakeFirmware&) = delete;

  // Publishes ConfigurationTable in the system table; call after changing it.
  void PublishConfiguration();
  // Makes this the active firmware and runs an image's entry against it, as the
  // firmware starts an image (LibraryEntry for code that uses only the library).
  EFI_STATUS StartImage(EFI_IMAGE_ENTRY_POINT Entry);
  // Fail the k-th AllocatePool call from now (1-based); 0 turns failure off.
  void FailAllocation(size_t K, bool AndEveryLaterOne = false);
  size_t LiveBlockCount() const { return LiveBlocks.size(); }
  void FreeAllLive(); // for tests that stop early
};

// The firmware whose boot services tables the fake functions act on.
FakeFirmware* ActiveFakeFirmware();
