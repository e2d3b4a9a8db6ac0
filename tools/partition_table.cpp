// SPDX-License-Identifier: MIT
#include "tools/partition_table.h"
#include "base/unaligned.h"
#include "host/host_text.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Used for an image file when the caller gives no sector size. A block device reports its own
// instead.
constexpr UINT32 DefaultSectorSize = 512;
constexpr size_t MbrSignatureAt = 440;
// Four 16-byte entries from 446 end at 446 + 4 * 16 = 510, exactly where the 0x55 0xAA mark that
// ReadPartition tests begins.
constexpr size_t MbrEntriesAt = 446;
constexpr size_t MbrEntrySize = 16;
constexpr UINT32 MbrEntryCount = 4;
// An MBR entry's fields.
constexpr size_t MbrEntryTypeAt = 4;
constexpr size_t MbrEntryStartAt = 8;
constexpr size_t MbrEntrySizeAt = 12;
constexpr UINT8 MbrProtectiveType = 0xEE;
// Extended partitions (CHS, LBA and Linux): they hold a chain of further tables.
constexpr UINT8 MbrExtendedTypes[] = {0x05, 0x0F, 0x85};
// The array has nine bytes with its terminator, so the comparison in ReadGpt names a length of 8.
constexpr char GptSignature[] = "EFI PART";
// The last header field read here is the 4-byte CRC at 88, and 88 + 4 = 92, so a header of at
// least this size covers every field by its own CRC.
constexpr UINT32 GptMinimumHeaderSize = 92;
// Bounds the allocation that a disk's contents can ask for: with entries of at most 4096 bytes the
// table stays within 1024 * 4096 bytes, 4 MiB.
constexpr UINT32 GptMaximumEntries = 1024;

// The GPT header's fields, by byte offset.
constexpr size_t GptHeaderSizeAt = 12;
constexpr size_t GptHeaderCrcAt = 16;
constexpr size_t GptFirstUsableLbaAt = 40;
constexpr size_t GptLastUsableLbaAt = 48;
constexpr size_t GptEntriesLbaAt = 72;
constexpr size_t GptEntryCountAt = 80;
constexpr size_t GptEntrySizeAt = 84;
constexpr size_t GptEntriesCrcAt = 88;
// A GPT entry's fields.
constexpr size_t GptEntryUniqueGuidAt = 16;
constexpr size_t GptEntryFirstLbaAt = 32;
constexpr size_t GptEntryLastLbaAt = 40;

// Bitwise CRC-32 in reflected form, the checksum GPT uses for both its header and its entry table.
// The term 0u - (Crc & 1) is all ones when the low bit is set and 0 otherwise, so it applies the
// polynomial without a branch. No bytes at all give 0.
UINT32 Crc32(const UINT8* Bytes, size_t Count) {
  UINT32 Crc = 0xFFFFFFFF;
  for (size_t I = 0; I < Count; ++I) {
    Crc ^= Bytes[I];
    for (int Bit = 0; Bit < 8; ++Bit)
      Crc = (Crc >> 1) ^ (0xEDB88320u & (0u - (Crc & 1)));
  }
  return ~Crc;
}

// Fills Bytes with exactly Count bytes or fails. pread may return less than asked, so the loop
// continues from what has arrived; an end of file before Count counts as a failure, as an error
// does. After a failure Bytes still has Count bytes, with zeros where nothing was read, so callers
// must go by the result and not by the size.
bool ReadAt(int Descriptor, UINT64 Offset, size_t Count, std::vector<UINT8>* Bytes) {
  Bytes->assign(Count, 0);
  size_t Done = 0;
  while (Done < Count) {
    const ssize_t Got =
        pread(Descriptor, Bytes->data() + Done, Count - Done, static_cast<off_t>(Offset + Done));
    if (Got <= 0) return false;
    Done += static_cast<size_t>(Got);
  }
  return true;
}

bool AllZero(const UINT8* Bytes, size_t Count) {
  for (size_t I = 0; I < Count; ++I)
    if (Bytes[I] != 0) return false;
  return true;
}

std::string Hex(UINT64 Value) {
  // The longest text is "0x", 16 digits and the terminator, 19 bytes.
  char Text[24];
  std::snprintf(Text, sizeof(Text), "0x%llX", static_cast<unsigned long long>(Value));
  return Text;
}

// Every LBA the GPT gives is checked against the disk and the header before it is read or
// named: firmware matches an HD node by its partition's GUID, start and size.
std::optional<std::string> ReadGpt(int Descriptor, UINT32 SectorSize, UINT64 DiskSectors,
                                   UINT32 Number, PartitionEntry* Entry) {
  std::vector<UINT8> Header;
  // The header fills sector 1, so its byte offset equals the sector size. With a wrong sector size
  // the signature is looked for in the wrong place, which is why the message below names the size
  // used.
  if (!ReadAt(Descriptor, SectorSize, SectorSize, &Header)) return "cannot read the GPT header";
  if (std::memcmp(Header.data(), GptSignature, 8) != 0)
    return "no GPT header at sector 1 (sector size " + std::to_string(SectorSize) + ")";
  const UINT32 HeaderSize = ReadU32(&Header[GptHeaderSizeAt]);
  // The upper bound keeps the CRC below inside the one sector that was read.
  if (HeaderSize < GptMinimumHeaderSize || HeaderSize > SectorSize)
    return "GPT header size " + std::to_string(HeaderSize) + " is out of range";
  const UINT32 HeaderCrc = ReadU32(&Header[GptHeaderCrcAt]);
  // The header's CRC is computed with its own field as zero, so the stored value is saved first
  // and then cleared in this copy.
  WriteU32(&Header[GptHeaderCrcAt], 0);
  if (Crc32(Header.data(), HeaderSize) != HeaderCrc) return "the GPT header's CRC does not match";
  const UINT64 FirstUsable = ReadU64(&Header[GptFirstUsableLbaAt]);
  const UINT64 LastUsable = ReadU64(&Header[GptLastUsableLbaAt]);
  const UINT64 EntriesLba = ReadU64(&Header[GptEntriesLbaAt]);
  const UINT32 EntryCount = ReadU32(&Header[GptEntryCountAt]);
  const UINT32 EntrySize = ReadU32(&Header[GptEntrySizeAt]);
  // The size limits come before the multiplication and the allocation; a minimum of 128 bytes also
  // keeps the entry fields read below, which end at byte 48, inside their entry.
  if (EntryCount > GptMaximumEntries || EntrySize < 128 || EntrySize > 4096 || EntrySize % 8 != 0)
    return "GPT entry table of " + std::to_string(EntryCount) + " entries of " +
           std::to_string(EntrySize) + " bytes is out of range";
  const UINT64 TableBytes = UINT64(EntryCount) * EntrySize;
  // Rounds up to whole sectors: 128 entries of 128 bytes are 16384 bytes, 32 sectors of 512 or 4
  // of 4096.
  const UINT64 TableSectors = (TableBytes + SectorSize - 1) / SectorSize;
  // Sectors 0 and 1 hold the MBR and the header. EntriesLba is compared with DiskSectors before
  // the subtraction, which would otherwise wrap, and the form without a sum cannot overflow for a
  // huge EntriesLba.
  if (EntriesLba < 2 || EntriesLba > DiskSectors || TableSectors > DiskSectors - EntriesLba)
    return "the GPT's PartitionEntryLBA " + Hex(EntriesLba) + " puts its entry table of " +
           std::to_string(TableBytes) + " bytes outside the disk's sectors 2 to " +
           Hex(DiskSectors - 1);
  const UINT64 TableEnd = EntriesLba + TableSectors; // past its last sector
  // The table may lie before or after the usable range but not inside it. With 32 table sectors at
  // LBA 2, TableEnd is 34: a FirstUsable of 34 passes and 33 is refused, unless LastUsable lies
  // before the table.
  if (FirstUsable > LastUsable || FirstUsable < 2 ||
      (TableSectors != 0 && FirstUsable < TableEnd && EntriesLba <= LastUsable))
    return "the GPT's usable sectors, FirstUsableLBA " + Hex(FirstUsable) + " to LastUsableLBA " +
           Hex(LastUsable) + ", are empty or overlap its header or entry table";
  std::vector<UINT8> Entries;
  if (!ReadAt(Descriptor, EntriesLba * SectorSize, static_cast<size_t>(TableBytes), &Entries))
    return "cannot read the GPT entries";
  if (Crc32(Entries.data(), Entries.size()) != ReadU32(&Header[GptEntriesCrcAt]))
    return "the GPT entries' CRC does not match";
  // Partition numbers count from 1. Zero must be refused before the index Number - 1 is formed,
  // and this also covers a table without entries.
  if (Number == 0 || Number > EntryCount)
    return "no partition " + std::to_string(Number) + " in a GPT of " + std::to_string(EntryCount) +
           " entries";
  const UINT8* Found = &Entries[size_t(Number - 1) * EntrySize];
  const std::string Name = "GPT partition " + std::to_string(Number);
  // The first 16 bytes are the partition type GUID, and all zeros mark a free slot.
  if (AllZero(Found, 16)) return Name + " is unused";
  const UINT64 First = ReadU64(Found + GptEntryFirstLbaAt);
  const UINT64 Last = ReadU64(Found + GptEntryLastLbaAt);
  const std::string Range = " (StartingLBA " + Hex(First) + ", EndingLBA " + Hex(Last) + ")";
  if (Last < First) return Name + " ends before it starts" + Range;
  // Last - First + 1 wraps when First is 0 and Last is the largest 64-bit value, the one range
  // whose sector count does not fit.
  if (Last - First + 1 == 0) return Name + "'s size wraps to 0" + Range;
  if (Last >= DiskSectors)
    return Name + " runs past the end of the disk of " + Hex(DiskSectors) + " sectors" + Range;
  if (First < FirstUsable || Last > LastUsable)
    return Name + " lies outside the usable sectors, FirstUsableLBA " + Hex(FirstUsable) +
           " to LastUsableLBA " + Hex(LastUsable) + Range;
  if (AllZero(Found + GptEntryUniqueGuidAt, 16))
    return Name + " has a zero UniquePartitionGUID, which firmware cannot match";
  // Entry is written after the last check, so a refusal leaves the caller's value as it was.
  Entry->Gpt = true;
  Entry->Number = Number;
  Entry->Start = First;
  Entry->Size = Last - First + 1;
  std::memcpy(Entry->Signature, Found + GptEntryUniqueGuidAt, 16);
  return std::nullopt;
}

// An MBR partition that holds a file system, inside the disk.
std::optional<std::string> ReadMbrEntry(const std::vector<UINT8>& Mbr, UINT64 DiskSectors,
                                        UINT32 Number, PartitionEntry* Entry) {
  // An MBR has four primary slots. Partitions chained inside an extended one are not followed, so
  // numbers from 5 up are refused here.
  if (Number == 0 || Number > MbrEntryCount)
    return "no partition " + std::to_string(Number) + " in an MBR's 4 entries";
  const UINT8* Found = &Mbr[MbrEntriesAt + (Number - 1) * MbrEntrySize];
  const std::string Name = "MBR partition " + std::to_string(Number);
  const UINT8 Type = Found[MbrEntryTypeAt];
  if (Type == 0) return Name + " is unused";
  for (UINT8 Extended : MbrExtendedTypes)
    if (Type == Extended)
      return Name + " is an extended partition (OSType " + Hex(Type) +
             "), which holds other partitions, not a file system";
  // The fields are 32-bit but are widened to 64, so Start + Size below cannot wrap: 0xFFFFFFFF + 1
  // is 0x100000000 and is compared as such.
  const UINT64 Start = ReadU32(Found + MbrEntryStartAt);
  const UINT64 Size = ReadU32(Found + MbrEntrySizeAt);
  const std::string Range = " (StartingLBA " + Hex(Start) + ", SizeInLBA " + Hex(Size) + ")";
  if (Size == 0) return Name + " is empty" + Range;
  if (Start == 0) return Name + " starts at the MBR's own sector" + Range;
  if (Start + Size > DiskSectors)
    return Name + " runs past the end of the disk of " + Hex(DiskSectors) + " sectors" + Range;
  Entry->Gpt = false;
  Entry->Number = Number;
  Entry->Start = Start;
  Entry->Size = Size;
  // The signature belongs to the whole disk, so partitions of one MBR share it and differ by
  // number, start and size. It fills 4 of the 16 bytes; Gpt tells HardDriveText how many to use.
  std::memcpy(Entry->Signature, &Mbr[MbrSignatureAt], 4);
  return std::nullopt;
}

} // namespace

// Opens the disk, finds its sector size and length, then lets the MBR in sector 0 decide whether
// ReadGpt or ReadMbrEntry fills Entry. Once the disk is open, a failure is kept in Problem rather
// than returned, and later steps are skipped while it is set, so that control reaches the one
// close at the end.
std::optional<std::string> ReadPartition(const std::string& Disk, UINT32 Number,
                                         std::optional<UINT32> SectorSize, PartitionEntry* Entry) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
  const int Descriptor = open(Disk.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (Descriptor < 0) return "cannot open " + QuoteInput(Disk) + ": " + std::strerror(errno);
  struct stat Status;
  UINT32 Sector = SectorSize.value_or(DefaultSectorSize);
  UINT64 DiskBytes = 0;
  std::optional<std::string> Problem;
  if (fstat(Descriptor, &Status) != 0 || (!S_ISREG(Status.st_mode) && !S_ISBLK(Status.st_mode))) {
    Problem = QuoteInput(Disk) + " is not a regular file or a block device";
  } else if (S_ISBLK(Status.st_mode)) {
    int DeviceSector = 0;
    // BLKSSZGET gives the logical sector size, the unit in which the device's partition tables
    // count. A size from the caller may confirm it but not override it, since LBAs would then lead
    // to other bytes.
    if (ioctl(Descriptor, BLKSSZGET, &DeviceSector) != 0 || DeviceSector <= 0)
      Problem = "cannot read the sector size of " + QuoteInput(Disk);
    else if (SectorSize && *SectorSize != static_cast<UINT32>(DeviceSector))
      Problem = "--sector-size " + std::to_string(*SectorSize) + " differs from the device's " +
                std::to_string(DeviceSector);
    else if (ioctl(Descriptor, BLKGETSIZE64, &DiskBytes) != 0)
      Problem = "cannot read the size of " + QuoteInput(Disk);
    Sector = static_cast<UINT32>(DeviceSector);
  } else {
    DiskBytes = static_cast<UINT64>(Status.st_size);
  }
  // After a failed ioctl Sector may be 0, so the division is skipped. A partial sector at the end
  // of an image is not counted: 1300 bytes are 2 sectors of 512.
  const UINT64 DiskSectors = Problem ? 0 : DiskBytes / Sector; // no sector size on a problem
  std::vector<UINT8> Mbr;
  // The MBR is the first 512 bytes whatever the sector size.
  if (!Problem && !ReadAt(Descriptor, 0, 512, &Mbr))
    Problem = "cannot read the partition table of " + QuoteInput(Disk);
  if (!Problem && (Mbr[510] != 0x55 || Mbr[511] != 0xAA))
    Problem = QuoteInput(Disk) + " has no partition table";
  if (!Problem) {
    // One 0xEE entry in any of the four slots makes the disk GPT, so a hybrid MBR with ordinary
    // entries beside it is still read through its GPT.
    bool Protective = false;
    for (UINT32 I = 0; I < MbrEntryCount; ++I)
      Protective =
          Protective || Mbr[MbrEntriesAt + I * MbrEntrySize + MbrEntryTypeAt] == MbrProtectiveType;
    Problem = Protective ? ReadGpt(Descriptor, Sector, DiskSectors, Number, Entry)
                         : ReadMbrEntry(Mbr, DiskSectors, Number, Entry);
  }
  close(Descriptor);
  return Problem;
}

std::string HardDriveText(const PartitionEntry& Entry) {
  // The longest GPT text is 93 characters, with a 10-digit number and two 16-digit values, so 128
  // bytes hold it.
  char Text[128];
  // The GUID is kept in its stored order: its first three groups are read as integers of 4, 2 and
  // 2 bytes, while the last eight bytes print one by one.
  const UINT8* S = Entry.Signature;
  if (Entry.Gpt)
    std::snprintf(Text, sizeof(Text),
                  "HD(%u,GPT,%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X,0x%llX,0x%llX)",
                  Entry.Number, ReadU32(S), ReadU16(S + 4), ReadU16(S + 6), S[8], S[9], S[10],
                  S[11], S[12], S[13], S[14], S[15], static_cast<unsigned long long>(Entry.Start),
                  static_cast<unsigned long long>(Entry.Size));
  else
    std::snprintf(Text, sizeof(Text), "HD(%u,MBR,0x%08X,0x%llX,0x%llX)", Entry.Number, ReadU32(S),
                  static_cast<unsigned long long>(Entry.Start),
                  static_cast<unsigned long long>(Entry.Size));
  return Text;
}
