// The devpath tool's side of the path library: error reasons, pool blocks, bounded file
// reads, and load options read field by field.
#pragma once
#include "base/memory.h"
#include "devpath/path.h"
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// The error's reason in English, a static text; null for an error without one.
const char* StaticReasonText(PathError Error);
std::string ReasonText(PathError Error);
// A binary error with its byte offset, and the node's length where that is the fault.
std::string DescribeBinaryError(const PathStatus& Status);
// A text error with the offending text and its character offset.
std::string DescribeTextError(const PathStatus& Status, const std::u16string& Text);

// Owns a pool block for the length of a scope.
struct PoolBlock {
  void* Block;
  explicit PoolBlock(void* B) : Block(B) {}
  ~PoolBlock() {
    if (Block != nullptr) PoolFree(Block);
  }
  PoolBlock(const PoolBlock&) = delete;
  PoolBlock& operator=(const PoolBlock&) = delete;
};

enum class ReadOutcome { Read, Failed, TooLarge };
// Reads File to its end, keeping at most Limit bytes; more than Limit is TooLarge.
ReadOutcome ReadAll(std::FILE* File, size_t Limit, std::vector<UINT8>* Bytes);
// Reads the named file; on failure gives the reason, else an empty string.
std::string ReadFile(const std::string& Name, size_t Limit, std::vector<UINT8>* Bytes);

// A load option's fields, as far as they could be read: on a malformed option, Error says
// why and the fields before the fault are filled.
struct LoadOptionFields {
  std::optional<UINT32> Attributes;
  std::optional<std::u16string> Description;
  std::vector<std::u16string> Paths; // each device path of the file path list, as text
  std::optional<std::vector<UINT8>> OptionalData;
  std::string Error; // empty when the whole option decoded
  PathError Fault = PathError::None;
};
// Byte offsets in Error count from Base bytes before the option (the file's own offsets
// when the option sits behind efivarfs attributes).
LoadOptionFields ReadLoadOptionFields(const UINT8* Option, size_t Size, size_t Base);

void WriteLine(const std::string& Line);
