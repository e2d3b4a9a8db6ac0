// SPDX-License-Identifier: MIT
#include "tests/hob_list_cases.h"
#include "entry/driver_entry.h"
#include <cstring>

namespace {
const EFI_GUID OtherGuidA = {0x11111111, 0x2222, 0x3333, {4, 4, 5, 5, 6, 6, 7, 7}};
const EFI_GUID OtherGuidB = {0xAAAAAAAA, 0xBBBB, 0xCCCC, {0xD, 0xD, 0xE, 0xE, 0xF, 0xF, 1, 1}};
}  // namespace

const std::vector<HobListCase>& HobListCases() {
  const EFI_GUID Payload = PayloadHobGuid;
  // Static, because a fixture keeps a reference to its case rather than a copy.
  static const std::vector<HobListCase> Cases = {
      {"payload after other GUID HOBs",
       {{{{4, OtherGuidA, 8}, {4, OtherGuidB, 0}, {4, Payload, 16}}}}, {0}, 0, 2},
      {"two payload HOBs: the first is published",
       {{{{4, Payload, 4}, {4, Payload, 12}}}}, {0}, 0, 0},
      {"a HOB of another type carrying the GUID is not matched",
       {{{{3, Payload, 8}, {2, Payload, 0}}}}, {0}, -1, -1},
      {"another type carrying the GUID, then the payload HOB",
       {{{{3, Payload, 8}, {4, Payload, 8}}}}, {0}, 0, 1},
      {"no payload HOB", {{{{4, OtherGuidA, 8}}}}, {0}, -1, -1},
      {"an empty HOB list", {{{}}}, {0}, -1, -1},
      {"several HOB list entries: the lowest-indexed is used",
       {{{{4, OtherGuidA, 0}, {4, Payload, 8}}}, {{{4, Payload, 8}}}}, {-1, 0, 1}, 0, 1},
      {"the first HOB list has no payload; the second is not consulted",
       {{{{4, OtherGuidA, 0}}}, {{{4, Payload, 8}}}}, {0, 1}, -1, -1},
      {"no HOB list entry", {}, {-1, -1}, -1, -1},
      {"no configuration table at all", {}, {}, -1, -1},
  };
  return Cases;
}

HobListFixture::HobListFixture(const HobListCase& TheCase) : Case(TheCase) {
  for (const HobListSpec& List : Case.Lists) {
    size_t Bytes = 8;  // the end HOB
    for (const HobSpec& Hob : List.Hobs) Bytes += 24 + Hob.DataBytes;
    // Rounds up to whole 8-byte units: one HOB with 4 data bytes needs 8 + 28 = 36 bytes, so 5
    // units. Later growth of Storage moves the inner vectors but not their buffers, so the
    // recorded addresses stay valid.
    Storage.emplace_back((Bytes + 7) / 8, 0);
    UINT8* At = reinterpret_cast<UINT8*>(Storage.back().data());
    HobAddresses.emplace_back();
    for (const HobSpec& Hob : List.Hobs) {
      EFI_HOB_GUID_TYPE Header = {{Hob.Type, static_cast<UINT16>(24 + Hob.DataBytes), 0}, Hob.Name};
      // Copied bytewise because a HOB may start off an 8-byte boundary: after 4 data bytes the
      // next one is at offset 28.
      std::memcpy(At, &Header, sizeof(Header));
      for (UINT16 I = 0; I < Hob.DataBytes; ++I) At[24 + I] = static_cast<UINT8>(0xA0 + I);
      HobAddresses.back().push_back(At);
      At += 24 + Hob.DataBytes;
    }
    EFI_HOB_GENERIC_HEADER End = {EFI_HOB_TYPE_END_OF_HOB_LIST, 8, 0};
    std::memcpy(At, &End, sizeof(End));
  }
}

void HobListFixture::Publish(FakeFirmware& Firmware) {
  const EFI_GUID Unrelated = {0x5B1B31A1, 0x9562, 0x11D2, {0x8E, 0x3F, 0, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};
  Firmware.ConfigurationTable.clear();
  for (int Entry : Case.Entries) {
    // The null table shows that the driver goes by the entry's GUID before using its pointer.
    if (Entry < 0) Firmware.ConfigurationTable.push_back({Unrelated, nullptr});
    else Firmware.ConfigurationTable.push_back({EFI_HOB_LIST_GUID, Storage[Entry].data()});
  }
  Firmware.PublishConfiguration();
}

std::vector<std::string> HobListFixture::Check(const FakeFirmware& Firmware) const {
  std::vector<std::string> Failures;
  if (Case.PublishedHob < 0) {
    if (!Firmware.Installs.empty()) Failures.push_back("a protocol was installed");
    return Failures;
  }
  if (Firmware.Installs.size() != 1) {
    Failures.push_back("expected one installation, saw " + std::to_string(Firmware.Installs.size()));
    return Failures;
  }
  const InstalledInterface& Install = Firmware.Installs[0];
  if (Install.HandleArgument == nullptr) Failures.push_back("no handle address passed");
  if (Install.Pairs.size() != 1) {
    Failures.push_back("expected one GUID and interface pair");
    return Failures;
  }
  if (!GuidEquals(*Install.Pairs[0].first, PayloadProtocolGuid))
    Failures.push_back("installed a GUID other than the payload protocol");
  // An address, not contents, is compared, so the payload must be published in place. A second HOB
  // after one with 8 data bytes starts at 32, giving 32 + 28 = 60.
  UINT8* Expected = HobAddresses[Case.PublishedList][Case.PublishedHob] + PayloadInterfaceOffset;
  if (Install.Pairs[0].second != Expected) Failures.push_back("interface is not the payload HOB + 28");
  return Failures;
}
