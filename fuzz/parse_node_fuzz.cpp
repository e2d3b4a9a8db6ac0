// Every keyword parser: the first byte picks the row of TextToNodeTable, the
// second the print flags, the rest is the parameter text.
#include "base/memory.h"
#include "fuzz/fuzz_support.h"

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
    CheckPrintIsStable(Node, DisplayOnly, AllowShortcuts);
    PoolFree(Node);
  }
  RequireEmptyPool();
  return 0;
}
