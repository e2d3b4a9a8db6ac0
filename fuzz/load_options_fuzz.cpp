// SPDX-License-Identifier: MIT
// The protocol driver's entry with any load options, as a firmware hands them over: the
// first byte picks which of the firmware's two to-text handles refuses a reinstallation;
// the rest are the options, in an exact-size block. The entry must succeed, leave no pool
// block, write one line at most (no control character before its line end), and leave on
// each firmware handle either the firmware's instance or ours.
#include "devpath/protocols.h"
#include "entry/protocol_driver_entry.h"
#include "fuzz/fuzz_support.h"
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  FakeFirmware Fw;
  EFI_DEVICE_PATH_TO_TEXT_PROTOCOL Theirs[2] = {};
  EFI_HANDLE Handles[2];
  for (int I = 0; I < 2; ++I) {
    Handles[I] = Fw.AddFirmwareProtocol(&EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID, &Theirs[I]);
    if (Data[0] & (1 << I)) Fw.RefuseReinstallOn.push_back(Handles[I]);
  }
  Fw.SetLoadOptions(std::vector<UINT8>(Data + 1, Data + Size));
  FUZZ_CHECK(Fw.StartImage(ProtocolDriverEntry) == EFI_SUCCESS);
  FUZZ_CHECK(Fw.LiveBlockCount() == 0 && Fw.Faults == 0);
  const std::u16string& Line = Fw.Console;
  if (!Line.empty()) {
    FUZZ_CHECK(Line.size() >= 2 && Line.compare(Line.size() - 2, 2, u"\r\n") == 0);
    for (size_t I = 0; I + 2 < Line.size(); ++I)
      FUZZ_CHECK(Line[I] >= 0x20);
  }
  for (int I = 0; I < 2; ++I) {
    void* Carried = Fw.InterfaceOn(Handles[I], &EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID);
    FUZZ_CHECK(Carried == &Theirs[I] || Carried == &DevicePathToTextInterface);
    FUZZ_CHECK(Carried == &Theirs[I] || (Data[0] & (1 << I)) == 0);
  }
  return 0;
}
