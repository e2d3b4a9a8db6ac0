// SPDX-License-Identifier: MIT
// The driver entry against the fake firmware, on the host build. The image
// loader test runs the same HOB list cases against the real image.
#include "entry/driver_entry.h"
#include "tests/hob_list_cases.h"
#include "tests/test_support.h"

namespace {

class DriverEntryTest : public FirmwareTest {};

TEST_F(DriverEntryTest, HobListCasesHold) {
  for (const HobListCase& Case : HobListCases()) {
    FakeFirmware Fw;
    HobListFixture Fixture(Case);
    Fixture.Publish(Fw);
    CachedHobList = nullptr;
    EXPECT_EQ(DriverEntry(nullptr, &Fw.SystemTable), EFI_SUCCESS) << Case.Name;
    for (const std::string& Failure : Fixture.Check(Fw))
      ADD_FAILURE() << Case.Name << ": " << Failure;
  }
  Firmware.StartImage(LibraryEntry); // point the library back at the fixture's firmware
}

TEST_F(DriverEntryTest, FindHobListCachesTheFirstLookup) {
  FakeFirmware Fw;
  alignas(8) UINT8 ListA[8] = {0xFF, 0xFF, 8, 0};
  alignas(8) UINT8 ListB[8] = {0xFF, 0xFF, 8, 0};
  Fw.ConfigurationTable = {{EFI_HOB_LIST_GUID, ListA}, {EFI_HOB_LIST_GUID, ListB}};
  CachedHobList = nullptr;
  ASSERT_EQ(Fw.StartImage(DriverEntry), EFI_SUCCESS);
  EXPECT_EQ(FindHobList(), reinterpret_cast<EFI_HOB_GENERIC_HEADER*>(ListA));
  Fw.ConfigurationTable.clear();
  Fw.PublishConfiguration();
  EXPECT_EQ(FindHobList(), reinterpret_cast<EFI_HOB_GENERIC_HEADER*>(ListA)); // cached
  EXPECT_EQ(SavedSystemTable, &Fw.SystemTable);
  EXPECT_EQ(SavedBootServices, &Fw.BootServices);

  CachedHobList = nullptr;
  EXPECT_EQ(FindHobList(), nullptr); // a failed lookup leaves the cache empty
  EXPECT_EQ(CachedHobList, nullptr);
  Firmware.StartImage(LibraryEntry);
}

} // namespace
