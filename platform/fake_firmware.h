// SPDX-License-Identifier: MIT
// A test firmware: a boot services table whose pool hands out exact-size heap
// blocks (so AddressSanitizer sees any read past a block), records every live
// block, can fail the k-th allocation, and flags unknown or double frees. It records
// every protocol installation, and LocateHandleBuffer, LocateProtocol and HandleProtocol
// find the handles of those that succeeded, in the order they were installed (so the
// firmware's own instances, added before the image starts, come first). The image
// it starts has a loaded image protocol whose load options a test sets, and a console
// that records what is written to it.
#pragma once
#include "platform/efi.h"
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

struct InstalledInterface {
  EFI_HANDLE* HandleArgument; // the address the driver passed
  EFI_HANDLE HandleValue;     // what it held then: null asks for a new handle
  EFI_HANDLE Handle;          // the handle created for it
  bool Installed;             // the firmware returned success: LocateHandleBuffer finds it
  std::vector<std::pair<const EFI_GUID*, void*>> Pairs;
  bool ByFirmware = false; // the firmware's own instance (AddFirmwareProtocol)
};

struct ReinstallCall {
  EFI_HANDLE Handle;
  const EFI_GUID* Protocol;
  void* OldInterface;
  void* NewInterface;
  EFI_STATUS Status;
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
  std::vector<ReinstallCall> Reinstalls;
  std::vector<EFI_HANDLE> RefuseReinstallOn; // ReinstallProtocolInterface refuses these handles
  EFI_STATUS ReinstallRefusal = EFI_ACCESS_DENIED;

  // The image StartImage starts: its handle carries LoadedImage.
  EFI_HANDLE ImageHandle = reinterpret_cast<EFI_HANDLE>(0x1A6E);
  EFI_LOADED_IMAGE_PROTOCOL LoadedImage{};
  std::vector<UINT8> LoadOptions;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL ConsoleOut{};
  std::u16string Console; // everything written to ConOut

  FakeFirmware();
  ~FakeFirmware();
  FakeFirmware(const FakeFirmware&) = delete;
  FakeFirmware& operator=(const FakeFirmware&) = delete;

  // Publishes ConfigurationTable in the system table; call after changing it.
  void PublishConfiguration();
  // Makes this the active firmware and runs an image's entry against it, as the
  // firmware starts an image (LibraryEntry for code that uses only the library).
  EFI_STATUS StartImage(EFI_IMAGE_ENTRY_POINT Entry);
  // The image's load options: these bytes (a copy of them) and their size.
  void SetLoadOptions(const std::vector<UINT8>& Bytes);
  // The firmware's own instance of a protocol, on Handle (a new one when null), as the
  // firmware installed it before any image ran; returns the handle.
  EFI_HANDLE AddFirmwareProtocol(const EFI_GUID* Protocol, void* Interface,
                                 EFI_HANDLE Handle = nullptr);
  // The interface Handle carries for Protocol, or null.
  void* InterfaceOn(EFI_HANDLE Handle, const EFI_GUID* Protocol) const;
  // Fail the k-th AllocatePool call from now (1-based); 0 turns failure off.
  void FailAllocation(size_t K, bool AndEveryLaterOne = false);
  size_t LiveBlockCount() const { return LiveBlocks.size(); }
  void FreeAllLive(); // for tests that stop early
};

// The firmware whose boot services tables the fake functions act on.
FakeFirmware* ActiveFakeFirmware();
