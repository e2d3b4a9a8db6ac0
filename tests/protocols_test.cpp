// SPDX-License-Identifier: MIT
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

// A peer firmware's self-test asks for this node's display text: the name the node holds,
// though it has no terminator.
TEST_F(ProtocolTest, AFileNameWithoutTerminatorPrintsInTheDisplayForm) {
  const std::vector<UINT8> Node = HexBytes("0404100075002D0062006F006F007400");
  for (BOOLEAN DisplayOnly : {FALSE, TRUE}) {
    CHAR16* Text = Set.ToText->ConvertDeviceNodeToText(
        reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Node.data()), DisplayOnly, FALSE);
    ASSERT_NE(Text, nullptr);
    EXPECT_EQ(std::u16string(Text), u"u-boot") << "DisplayOnly " << int{DisplayOnly};
    Firmware.BootServices.FreePool(Text);
  }
}

// Started again while our marker is on a handle: nothing more is installed, the status
// says so, and the search's handle buffer goes back to the pool.
TEST_F(ProtocolTest, ASecondStartInstallsNothing) {
  const size_t LiveBefore = Firmware.LiveBlockCount();
  EXPECT_EQ(Firmware.StartImage(ProtocolDriverEntry), EFI_ALREADY_STARTED);
  EXPECT_EQ(Firmware.Installs.size(), 1u);
  EXPECT_EQ(Firmware.LiveBlockCount(), LiveBefore);
  UINTN Count = 0;
  EFI_HANDLE* Handles = nullptr;
  ASSERT_EQ(Firmware.BootServices.LocateHandleBuffer(ByProtocol, &DevicePathLibraryMarkerGuid,
                                                     nullptr, &Count, &Handles),
            EFI_SUCCESS);
  EXPECT_EQ(Count, 1u) << "handles that carry the marker";
  Firmware.BootServices.FreePool(Handles);
}

// A start whose installation failed left no marker: the next start installs.
TEST(ProtocolDriverEntry, StartsAgainAfterAFailedInstallation) {
  FakeFirmware Fw;
  Fw.InstallStatus = EFI_OUT_OF_RESOURCES;
  EXPECT_EQ(Fw.StartImage(ProtocolDriverEntry), EFI_OUT_OF_RESOURCES);
  Fw.InstallStatus = EFI_SUCCESS;
  EXPECT_EQ(Fw.StartImage(ProtocolDriverEntry), EFI_SUCCESS);
  EXPECT_EQ(Fw.Installs.size(), 2u);
}

} // namespace
