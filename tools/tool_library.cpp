#include "tools/tool_library.h"
#include "base/memory.h"
#include "base/unaligned.h"
#include "host/error_text.h"
#include "host/host_text.h"
#include "host/pool_block.h"
#include <algorithm>
#include <cstdint>

ReadOutcome ReadAll(std::FILE* File, size_t Limit, std::vector<UINT8>* Bytes) {
  Bytes->clear();
  UINT8 Chunk[4096];
  size_t Got = 0;
  while (Bytes->size() <= Limit && (Got = std::fread(Chunk, 1, sizeof(Chunk), File)) > 0)
    Bytes->insert(Bytes->end(), Chunk, Chunk + Got);
  if (std::ferror(File) != 0) return ReadOutcome::Failed;
  return Bytes->size() > Limit ? ReadOutcome::TooLarge : ReadOutcome::Read;
}

std::string ReadFile(const std::string& Name, size_t Limit, std::vector<UINT8>* Bytes) {
  std::FILE* File = std::fopen(Name.c_str(), "rb");
  if (File == nullptr) return "cannot read " + QuoteInput(Name);
  const ReadOutcome Outcome = ReadAll(File, Limit, Bytes);
  std::fclose(File);
  if (Outcome == ReadOutcome::Failed) return "cannot read " + QuoteInput(Name);
  if (Outcome == ReadOutcome::TooLarge)
    return QuoteInput(Name) + " is larger than " + std::to_string(Limit >> 20) + " MiB";
  return "";
}

LoadOptionFields ReadLoadOptionFields(const UINT8* Option, size_t Size, size_t Base) {
  LoadOptionFields Fields;
  LoadOption Decoded = {};
  PathStatus Status = DecodeLoadOption(Option, Size, &Decoded);
  if (Status.Error != PathError::None) {
    Status.Position += Base;
    Fields.Error = DescribeBinaryError(Status);
    Fields.Fault = Status.Error;
    // What precedes the fault: the layout's fields up to the description, the list's whole
    // paths within the option.
    constexpr size_t DescriptionOffset = 6;
    if (Size >= sizeof(UINT32)) Fields.Attributes = ReadU32(Option);
    if (Status.Error == PathError::OptionTruncated ||
        Status.Error == PathError::DescriptionUnterminated)
      return Fields;
    Decoded.DescriptionOffset = DescriptionOffset;
    for (size_t At = DescriptionOffset; ReadU16(Option + At) != 0; At += sizeof(CHAR16))
      ++Decoded.DescriptionLength;
    Decoded.FilePathListOffset = DescriptionOffset + 2 * Decoded.DescriptionLength + 2;
    const size_t Stored = ReadU16(Option + 4);
    const size_t Available = Size - Decoded.FilePathListOffset;
    Decoded.FilePathListLength = std::min(Stored, Available);
    Decoded.PathCount = SIZE_MAX; // as many as print
  } else {
    Fields.Attributes = Decoded.Attributes;
    Fields.OptionalData.emplace(Option + Decoded.OptionalDataOffset,
                                Option + Decoded.OptionalDataOffset + Decoded.OptionalDataSize);
  }
  std::u16string Description;
  for (size_t I = 0; I < Decoded.DescriptionLength; ++I)
    Description.push_back(ReadU16(Option + Decoded.DescriptionOffset + 2 * I));
  Fields.Description = std::move(Description);
  const size_t ListEnd = Decoded.FilePathListOffset + Decoded.FilePathListLength;
  size_t Offset = Decoded.FilePathListOffset;
  for (size_t I = 0; I < Decoded.PathCount && Offset < ListEnd; ++I) {
    PrintedPath Printed = DevicePathToText(Option + Offset, ListEnd - Offset, FALSE, FALSE);
    PoolBlock Text(Printed.Text);
    if (Printed.Status.Error != PathError::None) {
      if (!Fields.Error.empty()) break; // the fault already told
      Printed.Status.Position += Offset + Base;
      Fields.Error = DescribeBinaryError(Printed.Status);
      Fields.Fault = Printed.Status.Error;
      Fields.OptionalData.reset();
      break;
    }
    Fields.Paths.emplace_back(Printed.Text, Printed.Length);
    Offset += Printed.Size;
  }
  return Fields;
}

void WriteLine(const std::string& Line) {
  std::fwrite(Line.data(), 1, Line.size(), stdout);
  std::fputc('\n', stdout);
}
