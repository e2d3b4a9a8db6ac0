// SPDX-License-Identifier: MIT
// The C interface as another program reaches it, on the hosted firmware. The first byte
// picks text or bytes (the seed format of protocols_fuzz). Text in: every reader, whose
// errors name a node found in the text, bounded and terminated; a path read is measured,
// walked and joined by the path helpers, and its round-trip text reads back to its bytes.
// Bytes in, in a block of exactly their size: the printers, the load option decoder and
// every path helper, whose error nodes are the header bytes at the position, and whose
// walks and joins agree with the measure.
#include "fuzz/fuzz_support.h"
#include <devpath/devpath.h>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The error's node: terminated inside its field; for a text, a run of the text.
void CheckErrorNode(const devpath_error& Error, const std::string* Text) {
  const void* Terminator = std::memchr(Error.node, 0, sizeof(Error.node));
  FUZZ_CHECK(Terminator != nullptr);
  if (Text != nullptr) FUZZ_CHECK(Text->find(Error.node) != std::string::npos);
}

// The header bytes at the error's position, as the node note gives them.
void CheckBytesNode(const devpath_error& Error, const uint8_t* Bytes, size_t Size) {
  CheckErrorNode(Error, nullptr);
  static constexpr char Digits[] = "0123456789ABCDEF";
  const size_t Length = std::strlen(Error.node);
  FUZZ_CHECK(Length % 2 == 0 && Length <= 8 && Error.position + Length / 2 <= Size);
  for (size_t I = 0; I < Length / 2; ++I) {
    FUZZ_CHECK(Error.node[2 * I] == Digits[Bytes[Error.position + I] >> 4]);
    FUZZ_CHECK(Error.node[2 * I + 1] == Digits[Bytes[Error.position + I] & 0xF]);
  }
}

// Walks, measures and joins a well-formed path of exactly Size bytes.
void CheckHelpersOnPath(const uint8_t* Path, size_t Size) {
  FUZZ_CHECK(devpath_size(Path, Size) == Size);
  size_t Walked = 0, Instances = 1;
  const uint8_t* Last = nullptr;
  for (const uint8_t* Node = Path; Node != nullptr; Node = devpath_next_node(Node, Path + Size)) {
    FUZZ_CHECK(Node == Path + Walked);
    Walked += Node[2] | Node[3] << 8;
    if (Node[0] == 0x7F && Node[1] == 0x01) ++Instances;
    Last = Node;
  }
  FUZZ_CHECK(Walked == Size && Last[0] == 0x7F && Last[1] == 0xFF);
  FUZZ_CHECK(devpath_is_multi_instance(Path, Size) == (Instances > 1 ? 1 : 0));
  uint8_t* Joined = nullptr;
  size_t JoinedSize = 0;
  FUZZ_CHECK(devpath_append(Path, Size, Path, Size, &Joined, &JoinedSize, nullptr) == DEVPATH_OK);
  FUZZ_CHECK(JoinedSize == 2 * Size - 4 && devpath_size(Joined, JoinedSize) == JoinedSize);
  devpath_free(Joined);
  FUZZ_CHECK(devpath_append_instance(Path, Size, Path, Size, &Joined, &JoinedSize, nullptr) ==
             DEVPATH_OK);
  FUZZ_CHECK(JoinedSize == 2 * Size && devpath_is_multi_instance(Joined, JoinedSize) == 1);
  devpath_free(Joined);
}

void TextInput(const uint8_t* Data, size_t Size) {
  const std::string Text(reinterpret_cast<const char*>(Data),
                         strnlen(reinterpret_cast<const char*>(Data), Size));
  uint8_t* Path = nullptr;
  size_t PathSize = 0;
  devpath_error Error;
  std::memset(&Error, 'x', sizeof(Error));
  if (devpath_from_text(Text.c_str(), &Path, &PathSize, &Error) != DEVPATH_OK) {
    CheckErrorNode(Error, &Text);
  } else {
    CheckHelpersOnPath(Path, PathSize);
    char* Printed = nullptr;
    FUZZ_CHECK(devpath_to_text(Path, PathSize, DEVPATH_ROUND_TRIP, &Printed, nullptr) ==
               DEVPATH_OK);
    uint8_t* Back = nullptr;
    size_t BackSize = 0;
    FUZZ_CHECK(devpath_from_text(Printed, &Back, &BackSize, nullptr) == DEVPATH_OK);
    FUZZ_CHECK(BackSize == PathSize && std::memcmp(Back, Path, PathSize) == 0);
    devpath_free(Back);
    devpath_free(Printed);
    devpath_free(Path);
  }
  std::memset(&Error, 'x', sizeof(Error));
  if (devpath_from_text_flags(Text.c_str(), DEVPATH_STRICT, &Path, &PathSize, &Error) == DEVPATH_OK)
    devpath_free(Path);
  else
    CheckErrorNode(Error, &Text);
  std::memset(&Error, 'x', sizeof(Error));
  if (devpath_node_from_text(Text.c_str(), &Path, &PathSize, &Error) == DEVPATH_OK)
    devpath_free(Path);
  else
    CheckErrorNode(Error, &Text);
}

void BytesInput(const uint8_t* Data, size_t Size) {
  std::unique_ptr<uint8_t[]> Block(new uint8_t[Size == 0 ? 1 : Size]);
  uint8_t* Bytes = Block.get();
  std::memcpy(Bytes, Data, Size);
  devpath_error Error;
  char* Text = nullptr;
  std::memset(&Error, 'x', sizeof(Error));
  const int Printed = devpath_to_text(Bytes, Size, 0, &Text, &Error);
  if (Printed == DEVPATH_OK) {
    devpath_free(Text);
    CheckHelpersOnPath(Bytes, Size);
  } else {
    CheckBytesNode(Error, Bytes, Size);
  }
  std::memset(&Error, 'x', sizeof(Error));
  if (devpath_node_to_text(Bytes, Size, DEVPATH_SHORTCUTS, &Text, &Error) == DEVPATH_OK)
    devpath_free(Text);
  else
    CheckBytesNode(Error, Bytes, Size);
  devpath_load_option Option = {};
  std::memset(&Error, 'x', sizeof(Error));
  if (devpath_decode_load_option(Bytes, Size, &Option, &Error) == DEVPATH_OK)
    devpath_free_load_option(&Option);
  else
    CheckBytesNode(Error, Bytes, Size);

  // The helpers with the block as the room: a path at its start measures or is refused.
  const size_t Measured = devpath_size(Bytes, Size);
  FUZZ_CHECK(Measured <= Size);
  uint8_t* Joined = nullptr;
  size_t JoinedSize = 0;
  std::memset(&Error, 'x', sizeof(Error));
  const int Code = devpath_append(Bytes, Size, nullptr, 0, &Joined, &JoinedSize, &Error);
  FUZZ_CHECK((Code == DEVPATH_OK) == (Measured != 0));
  if (Code == DEVPATH_OK) {
    FUZZ_CHECK(JoinedSize == Measured && std::memcmp(Joined, Bytes, Measured) == 0);
    devpath_free(Joined);
  } else {
    CheckBytesNode(Error, Bytes, Size);
  }
  std::memset(&Error, 'x', sizeof(Error));
  if (devpath_append_node(nullptr, 0, Bytes, Size, &Joined, &JoinedSize, &Error) == DEVPATH_OK) {
    FUZZ_CHECK(JoinedSize == static_cast<size_t>(Bytes[2] | Bytes[3] << 8) + 4);
    devpath_free(Joined);
  } else {
    CheckBytesNode(Error, Bytes, Size);
  }
  // Any walk stays inside the block and hands out whole nodes only.
  for (const uint8_t* Node = Bytes; Node != nullptr; Node = devpath_next_node(Node, Bytes + Size))
    if (Node != Bytes)
      FUZZ_CHECK(Node + 4 <= Bytes + Size && Node + (Node[2] | Node[3] << 8) <= Bytes + Size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  if ((Data[0] & 1) != 0)
    TextInput(Data + 1, Size - 1);
  else
    BytesInput(Data + 1, Size - 1);
  return 0;
}
