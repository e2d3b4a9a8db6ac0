// The protocol driver's entry and its protocols on the host build, where the sanitizers
// see every read: the entry runs on the fake firmware, and the interfaces it installed
// go through the protocol checks that the image loader test runs on the real image.
#include "devpath/protocols.h"
#include "entry/protocol_driver_entry.h"
#include "tests/protocol_checks.h"
#include "tests/test_support.h"

namespace {

class ProtocolTest : public FirmwareTest {
protected:
  ProtocolSet Set{};
  void SetUp() override {
    FirmwareTest::SetUp();
    const size_t CallsBefore = Firmware.AllocationCalls;
    ASSERT_EQ(Firmware.StartImage(ProtocolDriverEntry), EFI_SUCCESS);
    EXPECT_EQ(Firmware.AllocationCalls, CallsBefore) << "the entry allocates nothing";
    ASSERT_TRUE(TakeInstalledProtocols(Firmware, &Set));
  }
};

TEST_F(ProtocolTest, TheEntryInstallsTheLibrarysOwnInterfaces) {
  EXPECT_EQ(Set.ToText, &DevicePathToTextInterface);
  EXPECT_EQ(Set.FromText, &DevicePathFromTextInterface);
  EXPECT_EQ(Set.Utilities, &DevicePathUtilitiesInterface);
}

TEST_F(ProtocolTest, NodeCases) {
  CheckNodeCasesThroughProtocols(Set, Firmware);
}

TEST_F(ProtocolTest, WholePaths) {
  CheckWholePathsThroughProtocols(Set, Firmware);
}

TEST_F(ProtocolTest, KeywordPaths) {
  CheckKeywordPathsThroughProtocols(Set, Firmware);
}

TEST_F(ProtocolTest, Utilities) {
  CheckUtilities(Set, Firmware);
}

TEST_F(ProtocolTest, AllocationFailures) {
  CheckAllocationFailures(Set, Firmware);
}

} // namespace
