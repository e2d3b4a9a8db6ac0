// SPDX-License-Identifier: MIT
// Every printer: the first byte gives the two flags and an allocation to fail,
// the second picks the row of NodeToTextTable whose kind the node takes, the
// rest is the node's data. The node sits in an exact-size block whose length
// field says at most the block's size.
#include "base/memory.h"
#include "fuzz/fuzz_support.h"
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 2) return 0;
  FakeFirmware& Firmware = FuzzFirmware();
  bool DisplayOnly = (Data[0] & 1) != 0, AllowShortcuts = (Data[0] & 2) != 0;
  const NodeToTextRow& Row = NodeToTextTable[Data[1] % NodeToTextRowCount];

  // Header, then the data; the length field comes from the data when it fits.
  std::vector<UINT8> Node(NodeHeaderSize, 0);
  Node[0] = Row.Type;
  Node[1] = Row.SubType;
  Node.insert(Node.end(), Data + 2, Data + Size);
  if (Node.size() > 0xFFFF) Node.resize(0xFFFF);
  WriteU16(&Node[2], static_cast<UINT16>(Node.size()));

  if (Data[0] & 4) Firmware.FailAllocation(1 + ((Data[0] >> 3) & 3));
  std::u16string Text;
  FUZZ_CHECK(PrintNode(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Node.data()),
                       DisplayOnly, AllowShortcuts, &Text));
  Firmware.FailAllocation(0);

  // Whatever the node held, its text read back prints stably from then on.
  EFI_DEVICE_PATH_PROTOCOL* Parsed = ParseNodeText(Text);
  if (Parsed != nullptr) {
    CheckPrintIsStable(Parsed, DisplayOnly, AllowShortcuts);
    PoolFree(Parsed);
  }
  RequireEmptyPool();
  return 0;
}
