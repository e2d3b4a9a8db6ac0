// SPDX-License-Identifier: MIT
// Every keyword parser: the first byte picks the row of TextToNodeTable, the
// second the print flags, the rest is the parameter text.
#include "base/memory.h"
#include "devpath/nodes/handlers.h"
#include "fuzz/fuzz_support.h"

namespace {

// The generic keywords build a node of any kind from raw bytes, like the printer
// fuzz target's input: its first text need not read back, the text after that must.
bool IsGenericKeyword(NodeParser Parser) {
  return Parser == ParsePathNode || Parser == ParseHardwarePath || Parser == ParseAcpiPath ||
         Parser == ParseMsg || Parser == ParseMediaPath || Parser == ParseBbsPath;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 2) return 0;
  FakeFirmware& Firmware = FuzzFirmware();
  const TextToNodeRow& Row = TextToNodeTable[Data[0] % TextToNodeRowCount];
  bool DisplayOnly = (Data[1] & 1) != 0, AllowShortcuts = (Data[1] & 2) != 0;
  // Bit 2 of the flags byte makes one allocation fail, picked by the next bits.
  if (Data[1] & 4) Firmware.FailAllocation(1 + ((Data[1] >> 3) & 3));

  ExactText Params(TextFromBytes(Data + 2, Size - 2));
  EFI_DEVICE_PATH_PROTOCOL* Node = Row.Parser(Params.Chars);
  Firmware.FailAllocation(0);
  if (Node != nullptr) {
    FUZZ_CHECK(NodeLength(Node) >= NodeHeaderSize);
    FUZZ_CHECK(Firmware.LiveBlocks.at(Node) == NodeLength(Node));
    if (IsGenericKeyword(Row.Parser)) {
      std::u16string Text;
      if (PrintNode(Node, DisplayOnly, AllowShortcuts, &Text)) {
        if (EFI_DEVICE_PATH_PROTOCOL* Again = ParseNodeText(Text)) {
          CheckPrintIsStable(Again, DisplayOnly, AllowShortcuts);
          PoolFree(Again);
        }
      }
    } else {
      CheckPrintIsStable(Node, DisplayOnly, AllowShortcuts);
    }
    PoolFree(Node);
  }
  RequireEmptyPool();
  return 0;
}
