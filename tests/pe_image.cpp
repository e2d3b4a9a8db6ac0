// SPDX-License-Identifier: MIT
#include "tests/pe_image.h"
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Offsets of the fields read, per the PE32+ layout.
constexpr size_t DosNewHeaderOffset = 0x3C;
constexpr size_t FileHeaderSize = 20;
constexpr size_t SectionHeaderSize = 40;
constexpr size_t OptionalEntryPoint = 16, OptionalImageBase = 24, OptionalSectionAlignment = 32;
constexpr size_t OptionalSizeOfImage = 56, OptionalSizeOfHeaders = 60, OptionalSubsystem = 68;
constexpr size_t OptionalDirectoryCount = 108, OptionalDirectories = 112;
constexpr uint32_t ExportDirectory = 0, ImportDirectory = 1, RelocationDirectory = 5;

constexpr uint16_t RelocationPadding = 0; // IMAGE_REL_BASED_ABSOLUTE
constexpr uint16_t RelocationDir64 = 10;

// Subtracting after the first test keeps a huge Offset from wrapping the sum past the check. The
// memcpy allows fields at unaligned offsets.
template <typename T> bool ReadFile(const std::vector<uint8_t>& File, size_t Offset, T* Value) {
  if (Offset > File.size() || File.size() - Offset < sizeof(T)) return false;
  std::memcpy(Value, File.data() + Offset, sizeof(T));
  return true;
}

// Returns false so that a caller can record the message and leave in one statement.
bool Fail(std::string* Error, const std::string& Message) {
  *Error = Message;
  return false;
}

size_t PageSize() {
  return static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

} // namespace

// An empty file also gives an empty vector, but leaves *Error untouched; a failed open sets it.
std::vector<uint8_t> ReadFileBytes(const std::string& Path, std::string* Error) {
  std::ifstream In(Path, std::ios::binary);
  if (!In) {
    *Error = "cannot open " + Path;
    return {};
  }
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(In), {});
}

// Works on a local copy, so *Out keeps its old contents when any check fails.
bool ReadPeHeaders(const std::vector<uint8_t>& File, PeHeaders* Out, std::string* Error) {
  PeHeaders H;
  uint16_t DosMagic = 0;
  uint32_t NewHeader = 0, Signature = 0;
  if (!ReadFile(File, 0, &DosMagic) || DosMagic != 0x5A4D) return Fail(Error, "no MZ header");
  if (!ReadFile(File, DosNewHeaderOffset, &NewHeader) || !ReadFile(File, NewHeader, &Signature) ||
      Signature != 0x00004550)
    return Fail(Error, "no PE signature");
  // The signature takes 4 bytes. Widening NewHeader first keeps the addition from wrapping at 32
  // bits.
  const size_t FileHeader = size_t{NewHeader} + 4;
  uint16_t SectionCount = 0, OptionalSize = 0;
  if (!ReadFile(File, FileHeader, &H.Machine) || !ReadFile(File, FileHeader + 2, &SectionCount) ||
      !ReadFile(File, FileHeader + 16, &OptionalSize))
    return Fail(Error, "file header cut short");
  const size_t Optional = FileHeader + FileHeaderSize;
  if (!ReadFile(File, Optional, &H.Magic)) return Fail(Error, "optional header cut short");
  if (H.Magic != 0x20B) return Fail(Error, "not PE32+ (magic " + std::to_string(H.Magic) + ")");
  uint32_t DirectoryCount = 0;
  if (OptionalSize < OptionalDirectories ||
      !ReadFile(File, Optional + OptionalEntryPoint, &H.AddressOfEntryPoint) ||
      !ReadFile(File, Optional + OptionalImageBase, &H.ImageBase) ||
      !ReadFile(File, Optional + OptionalSectionAlignment, &H.SectionAlignment) ||
      !ReadFile(File, Optional + OptionalSizeOfImage, &H.SizeOfImage) ||
      !ReadFile(File, Optional + OptionalSizeOfHeaders, &H.SizeOfHeaders) ||
      !ReadFile(File, Optional + OptionalSubsystem, &H.Subsystem) ||
      !ReadFile(File, Optional + OptionalDirectoryCount, &DirectoryCount))
    return Fail(Error, "optional header cut short");
  // A directory the image doesn't have is no error: it reads as RVA 0 and size 0. With
  // OptionalSize 152, the relocation entry would span 112 + 5 * 8 = 152 to 160, so it counts as
  // absent even if DirectoryCount is 16.
  auto Directory = [&](uint32_t Index, uint32_t* Rva, uint32_t* Size) {
    *Rva = *Size = 0;
    size_t At = Optional + OptionalDirectories + size_t{Index} * 8;
    if (Index >= DirectoryCount || At + 8 > Optional + OptionalSize) return true;
    return ReadFile(File, At, Rva) && ReadFile(File, At + 4, Size);
  };
  if (!Directory(ExportDirectory, &H.ExportRva, &H.ExportSize) ||
      !Directory(ImportDirectory, &H.ImportRva, &H.ImportSize) ||
      !Directory(RelocationDirectory, &H.RelocationRva, &H.RelocationSize))
    return Fail(Error, "data directories cut short");
  // Map copies SizeOfHeaders bytes with no check of its own, so both the source and the
  // destination are bounded here.
  if (H.SizeOfHeaders > H.SizeOfImage || H.SizeOfHeaders > File.size())
    return Fail(Error, "headers larger than the image or the file");

  size_t SectionTable = Optional + OptionalSize;
  for (uint16_t I = 0; I < SectionCount; ++I) {
    size_t At = SectionTable + size_t{I} * SectionHeaderSize;
    // The field holds 8 bytes with no terminator when the name fills it; the ninth byte supplies
    // one.
    char Name[9] = {};
    PeHeaders::Section S{};
    // This covers the whole 40-byte row, which is why the results of the reads below are ignored.
    if (At + SectionHeaderSize > File.size()) return Fail(Error, "section table cut short");
    std::memcpy(Name, File.data() + At, 8);
    ReadFile(File, At + 8, &S.VirtualSize);
    ReadFile(File, At + 12, &S.VirtualAddress);
    ReadFile(File, At + 16, &S.RawSize);
    ReadFile(File, At + 20, &S.RawOffset);
    ReadFile(File, At + 36, &S.Characteristics);
    S.Name = Name;
    if (S.VirtualSize == 0) S.VirtualSize = S.RawSize;
    // The 64-bit sum can't wrap. This and the file check below bound the section copy in Map.
    if (uint64_t{S.VirtualAddress} + S.VirtualSize > H.SizeOfImage)
      return Fail(Error, "section " + S.Name + " ends past the image");
    if (S.VirtualAddress < H.SizeOfHeaders)
      return Fail(Error, "section " + S.Name + " overlaps the headers");
    if (uint64_t{S.RawOffset} + S.RawSize > File.size())
      return Fail(Error, "section " + S.Name + " ends past the file");
    H.Sections.push_back(S);
  }
  *Out = H;
  return true;
}

MappedImage::~MappedImage() {
  if (Mapping != nullptr) munmap(Mapping, MappingSize);
}

template <typename T> bool MappedImage::ReadAt(uint32_t Rva, T* Value) const {
  if (uint64_t{Rva} + sizeof(T) > Headers.SizeOfImage) return false;
  std::memcpy(Value, Mapping + Rva, sizeof(T));
  return true;
}

// Unsigned arithmetic makes this right for a lower address too: with ImageBase 0x400000 and the
// mapping at 0x10000 the delta wraps, and adding it to 0x401234 gives 0x11234.
uint64_t MappedImage::RelocationDelta() const {
  return reinterpret_cast<uint64_t>(Mapping) - Headers.ImageBase;
}

bool MappedImage::Map(const std::vector<uint8_t>& File, std::string* Error) {
  if (Mapping != nullptr) return Fail(Error, "already mapped");
  if (!ReadPeHeaders(File, &Headers, Error)) return false;
  // mprotect works on whole host pages, so an image aligned to 4096 is refused on a host with
  // 16384-byte pages.
  if (Headers.SectionAlignment < PageSize() || Headers.SectionAlignment % PageSize() != 0)
    return Fail(Error, "section alignment below the host page size");
  MappingSize = (Headers.SizeOfImage + PageSize() - 1) / PageSize() * PageSize();
  auto MapAnywhere = [&] {
    void* At =
        mmap(nullptr, MappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return At == MAP_FAILED ? nullptr : static_cast<uint8_t*>(At);
  };
  Mapping = MapAnywhere();
  if (Mapping != nullptr && reinterpret_cast<uint64_t>(Mapping) == Headers.ImageBase) {
    // The relocations must be exercised: keep this block reserved while taking another.
    uint8_t* AtPreferredBase = Mapping;
    Mapping = MapAnywhere();
    // Runs even if the second mmap failed; the null check below then reports it.
    munmap(AtPreferredBase, MappingSize);
  }
  if (Mapping == nullptr) return Fail(Error, "mmap failed");

  std::memcpy(Mapping, File.data(), Headers.SizeOfHeaders);
  // Copies the smaller size: raw padding beyond VirtualSize is dropped, and a longer VirtualSize
  // leaves a tail of zeros from the anonymous mapping. RawSize 0x200 with VirtualSize 0x1000
  // leaves 0xE00 zero bytes.
  for (const PeHeaders::Section& S : Headers.Sections)
    std::memcpy(Mapping + S.VirtualAddress, File.data() + S.RawOffset,
                std::min(S.RawSize, S.VirtualSize));
  // Relocate must come first, because it writes into pages that Protect may make read-only.
  return Relocate(Error) && Protect(Error);
}

bool MappedImage::Relocate(std::string* Error) {
  const uint64_t Delta = RelocationDelta();
  const uint64_t End = uint64_t{Headers.RelocationRva} + Headers.RelocationSize;
  if (End > Headers.SizeOfImage) return Fail(Error, "relocation directory past the image");
  // With an absent directory Block equals End at once, and the image passes unrelocated.
  for (uint64_t Block = Headers.RelocationRva; Block < End;) {
    uint32_t PageRva = 0, BlockSize = 0;
    if (Block + 8 > End || !ReadAt(static_cast<uint32_t>(Block), &PageRva) ||
        !ReadAt(static_cast<uint32_t>(Block + 4), &BlockSize))
      return Fail(Error, "relocation block header cut short");
    // A size of 0 would never advance the loop, and an even size keeps the last 2-byte entry
    // inside the block.
    if (BlockSize < 8 || BlockSize % 2 != 0 || Block + BlockSize > End)
      return Fail(Error, "relocation block of size " + std::to_string(BlockSize));
    for (uint64_t At = Block + 8; At < Block + BlockSize; At += 2) {
      uint16_t Entry = 0;
      ReadAt(static_cast<uint32_t>(At), &Entry);
      // The top 4 bits are the type and the low 12 the offset in the page: 0xA123 with PageRva
      // 0x2000 is type 10 at 0x2123.
      const uint16_t Type = Entry >> 12;
      if (Type == RelocationPadding) continue;
      if (Type != RelocationDir64)
        return Fail(Error, "relocation of type " + std::to_string(Type) + " refused");
      const uint64_t Target = uint64_t{PageRva} + (Entry & 0xFFF);
      uint64_t Value = 0;
      // The cast can truncate Target, so the 64-bit comparison is what rejects a sum past 32 bits.
      if (!ReadAt(static_cast<uint32_t>(Target), &Value) || Target + 8 > Headers.SizeOfImage)
        return Fail(Error, "relocation target past the image");
      Value += Delta;
      std::memcpy(Mapping + Target, &Value, sizeof(Value));
      ++Applied;
    }
    Block += BlockSize;
  }
  return true;
}

bool MappedImage::Protect(std::string* Error) {
  // Leaves the headers and any gaps between sections read-only; the loop then sets each section's
  // own rights.
  if (mprotect(Mapping, MappingSize, PROT_READ) != 0) return Fail(Error, "mprotect failed");
  for (const PeHeaders::Section& S : Headers.Sections) {
    if (S.VirtualSize == 0) continue;
    int Protection = 0;
    if (S.Characteristics & SectionRead) Protection |= PROT_READ;
    if (S.Characteristics & SectionWrite) Protection |= PROT_WRITE;
    if (S.Characteristics & SectionExecute) Protection |= PROT_EXEC;
    // Rounds outwards to whole pages: with 0x1000-byte pages, address 0x1000 and size 0x1234 give
    // Start 0x1000 and Bytes 0x2000.
    const size_t Start = S.VirtualAddress / PageSize() * PageSize();
    const size_t Bytes =
        (S.VirtualAddress + S.VirtualSize + PageSize() - 1) / PageSize() * PageSize() - Start;
    if (mprotect(Mapping + Start, Bytes, Protection) != 0)
      return Fail(Error, "mprotect of section " + S.Name + " failed");
  }
  return true;
}

void* MappedImage::Export(const char* Name, std::string* Error) const {
  uint32_t FunctionCount = 0, NameCount = 0, Functions = 0, Names = 0, Ordinals = 0;
  const uint32_t Dir = Headers.ExportRva;
  if (Dir == 0 || !ReadAt(Dir + 20, &FunctionCount) || !ReadAt(Dir + 24, &NameCount) ||
      !ReadAt(Dir + 28, &Functions) || !ReadAt(Dir + 32, &Names) || !ReadAt(Dir + 36, &Ordinals)) {
    Fail(Error, "no export directory");
    return nullptr;
  }
  const size_t Wanted = std::strlen(Name);
  for (uint32_t I = 0; I < NameCount; ++I) {
    uint32_t NameRva = 0;
    if (!ReadAt(Names + 4 * I, &NameRva) || uint64_t{NameRva} + Wanted + 1 > Headers.SizeOfImage)
      continue;
    // Comparing the terminator as well stops "Foo" from matching "FooBar".
    if (std::memcmp(Mapping + NameRva, Name, Wanted + 1) != 0) continue;
    uint16_t Ordinal = 0;
    uint32_t Rva = 0;
    // The name's index selects an ordinal, which in turn indexes the function table: if name 3 has
    // ordinal 7, the RVA is read at Functions + 28.
    if (!ReadAt(Ordinals + 2 * I, &Ordinal) || Ordinal >= FunctionCount ||
        !ReadAt(Functions + 4 * Ordinal, &Rva) || Rva == 0 || Rva >= Headers.SizeOfImage) {
      Fail(Error, std::string("export ") + Name + " points outside the image");
      return nullptr;
    }
    // An RVA inside the export directory itself points to a forwarder string, not to code.
    if (Rva >= Dir && Rva < Dir + Headers.ExportSize) {
      Fail(Error, std::string("export ") + Name + " is forwarded");
      return nullptr;
    }
    return Mapping + Rva;
  }
  Fail(Error, std::string("no export named ") + Name);
  return nullptr;
}

EfiImageEntry MappedImage::Entry() const {
  return reinterpret_cast<EfiImageEntry>(Mapping + Headers.AddressOfEntryPoint);
}
