// SPDX-License-Identifier: MIT
// A small PE32+ loader for the tests: checks an image's headers, maps its
// sections away from the preferred base, applies its base relocations and
// resolves its exports, so the shipped image can be called from the host.
#pragma once
#include "platform/efi.h"
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

std::vector<uint8_t> ReadFileBytes(const std::string& Path, std::string* Error);

struct PeHeaders {
  uint16_t Machine = 0;
  uint16_t Magic = 0;
  uint16_t Subsystem = 0;
  uint64_t ImageBase = 0;
  uint32_t SizeOfImage = 0;
  uint32_t SizeOfHeaders = 0;
  uint32_t SectionAlignment = 0;
  uint32_t AddressOfEntryPoint = 0;
  uint32_t ExportRva = 0, ExportSize = 0;
  uint32_t ImportRva = 0, ImportSize = 0;
  uint32_t RelocationRva = 0, RelocationSize = 0;
  struct Section {
    std::string Name;
    uint32_t VirtualAddress, VirtualSize, RawOffset, RawSize, Characteristics;
  };
  std::vector<Section> Sections;
};

inline constexpr uint32_t SectionExecute = 0x20000000;
inline constexpr uint32_t SectionRead = 0x40000000;
inline constexpr uint32_t SectionWrite = 0x80000000;

// Reads the DOS stub, the file header, the optional header and the section table,
// refusing anything that lies outside the file or the image. True on success.
bool ReadPeHeaders(const std::vector<uint8_t>& File, PeHeaders* Headers, std::string* Error);

typedef EFI_STATUS(EFIAPI* EfiImageEntry)(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// One mapped copy of an image; unmapped when destroyed.
class MappedImage {
public:
  MappedImage() = default;
  ~MappedImage();
  MappedImage(const MappedImage&) = delete;
  MappedImage& operator=(const MappedImage&) = delete;

  // Maps File at an address other than its preferred base, relocates it and sets
  // each section's protection. False with Error set when any step fails.
  bool Map(const std::vector<uint8_t>& File, std::string* Error);
  // The address of the export of that name, or null (Error set).
  void* Export(const char* Name, std::string* Error) const;
  EfiImageEntry Entry() const;
  uint8_t* Base() const { return Mapping; }
  uint64_t RelocationDelta() const;
  size_t RelocationsApplied() const { return Applied; }

private:
  bool Relocate(std::string* Error);
  bool Protect(std::string* Error);
  template <typename T> bool ReadAt(uint32_t Rva, T* Value) const;

  PeHeaders Headers;
  uint8_t* Mapping = nullptr;
  size_t MappingSize = 0;
  size_t Applied = 0;
};
