// SPDX-License-Identifier: MIT
// The protocol driver's entry on the fake firmware: the load options that choose its mode,
// the firmware's instances it takes the place of, the refusals it lives with, the second
// start, and its one console line.
#include "devpath/protocols.h"
#include "entry/protocol_driver_entry.h"
#include "tests/test_support.h"

namespace {

const EFI_GUID* const Guids[3] = {&EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID,
                                  &EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID,
                                  &EFI_DEVICE_PATH_UTILITIES_PROTOCOL_GUID};
const void* const Ours[3] = {&DevicePathToTextInterface, &DevicePathFromTextInterface,
                             &DevicePathUtilitiesInterface};

std::vector<UINT8> Ucs2Bytes(const std::u16string& Text) {
  std::vector<UINT8> Bytes;
  for (char16_t C : Text) {
    Bytes.push_back(static_cast<UINT8>(C));
    Bytes.push_back(static_cast<UINT8>(C >> 8));
  }
  return Bytes;
}
std::vector<UINT8> AsciiBytes(const std::string& Text) {
  return std::vector<UINT8>(Text.begin(), Text.end());
}

const std::u16string Added = u"devpath-protocols: added beside the firmware's to-text and "
                             u"utilities (load option \"replace\" puts them in its place)";
const std::u16string Replaced = u"devpath-protocols: to-text and utilities in the firmware's "
                                u"place (1 handle each), from-text added";

// The firmware of U-Boot 2023.01: to-text and utilities on one handle of its own, no
// from-text.
class ProtocolDriverEntryTest : public FirmwareTest {
protected:
  EFI_DEVICE_PATH_TO_TEXT_PROTOCOL TheirToText{};
  EFI_DEVICE_PATH_UTILITIES_PROTOCOL TheirUtilities{};
  EFI_HANDLE FirmwareHandle = nullptr;
  void SetUp() override {
    FirmwareTest::SetUp();
    FirmwareHandle = Firmware.AddFirmwareProtocol(Guids[0], &TheirToText);
    Firmware.AddFirmwareProtocol(Guids[2], &TheirUtilities, FirmwareHandle);
  }
  void* Located(size_t I) {
    void* Interface = nullptr;
    EXPECT_EQ(Firmware.BootServices.LocateProtocol(Guids[I], nullptr, &Interface), EFI_SUCCESS);
    return Interface;
  }
  // Our handle: the one the entry's installation made, which must carry all three and
  // the marker, whatever the mode.
  void ExpectOurHandleComplete() {
    UINTN Count = 0;
    EFI_HANDLE* Handles = nullptr;
    ASSERT_EQ(Firmware.BootServices.LocateHandleBuffer(ByProtocol, &DevicePathLibraryMarkerGuid,
                                                       nullptr, &Count, &Handles),
              EFI_SUCCESS);
    ASSERT_EQ(Count, 1u);
    for (size_t I = 0; I < 3; ++I)
      EXPECT_EQ(Firmware.InterfaceOn(Handles[0], Guids[I]), Ours[I]) << "protocol " << I;
    Firmware.BootServices.FreePool(Handles);
  }
};

struct OptionCase {
  const char* Name;
  std::vector<UINT8> Options;
  bool Replace;
  std::u16string Line; // the console's whole text, without its line end
};

// How the load options read: UCS-2 (U-Boot's bootargs with its terminator, a Driver####
// option's optional data without one) or ASCII, words between blanks, the text ending at
// its size or its terminator.
TEST_F(ProtocolDriverEntryTest, LoadOptionsChooseTheMode) {
  std::vector<UINT8> OddSize = Ucs2Bytes(u"replace");
  OddSize.push_back(0x20);
  const OptionCase Cases[] = {
      {"none", {}, false, Added},
      {"UCS-2, no terminator", Ucs2Bytes(u"replace"), true, Replaced},
      {"UCS-2, terminated, a word after it", Ucs2Bytes(std::u16string(u"replace\0quiet", 13)), true,
       Replaced},
      {"UCS-2, odd size", OddSize, true, Replaced},
      {"ASCII", AsciiBytes("replace"), true, Replaced},
      {"ASCII, terminated", AsciiBytes(std::string("replace\0", 8)), true, Replaced},
      {"UCS-2, quiet", Ucs2Bytes(u"quiet replace"), true, u""},
      {"ASCII, quiet only", AsciiBytes("quiet"), false, u""},
      {"UCS-2, other words around it", Ucs2Bytes(u"  console=ttyS0\treplace\r\nroot=/dev/vda "),
       true, Replaced + u"; ignored load options: console=ttyS0 root=/dev/vda"},
      {"ASCII, near misses", AsciiBytes("Replace replaced replac"), false,
       Added + u"; ignored load options: Replace replaced replac"},
      {"the size ends the word", Ucs2Bytes(u"repl"), false,
       Added + u"; ignored load options: repl"},
      {"controls shown as ?", Ucs2Bytes(u"a\x7F\x85\xD800\xE9"), false,
       Added + u"; ignored load options: a???\xE9"},
      {"a long word", AsciiBytes(std::string(70, 'w')), false,
       Added + u"; ignored load options: " + std::u16string(70, u'w')},
      {"the shown range's edges", Ucs2Bytes(u"~\x9F\xA0\xD7FF\xDC00\xDFFF\xE000"), false,
       Added + u"; ignored load options: ~?\xA0\xD7FF??\xE000"},
      {"one byte", AsciiBytes("x"), false, Added + u"; ignored load options: x"},
  };
  for (const OptionCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    FakeFirmware Fw;
    EFI_DEVICE_PATH_TO_TEXT_PROTOCOL ToText{};
    EFI_DEVICE_PATH_UTILITIES_PROTOCOL Utilities{};
    const EFI_HANDLE Theirs = Fw.AddFirmwareProtocol(Guids[0], &ToText);
    Fw.AddFirmwareProtocol(Guids[2], &Utilities, Theirs);
    Fw.SetLoadOptions(Case.Options);
    EXPECT_EQ(Fw.StartImage(ProtocolDriverEntry), EFI_SUCCESS);
    EXPECT_EQ(Fw.InterfaceOn(Theirs, Guids[0]),
              Case.Replace ? Ours[0] : static_cast<const void*>(&ToText));
    EXPECT_EQ(Fw.InterfaceOn(Theirs, Guids[2]),
              Case.Replace ? Ours[2] : static_cast<const void*>(&Utilities));
    EXPECT_EQ(Fw.Reinstalls.size(), Case.Replace ? 2u : 0u);
    EXPECT_EQ(Utf8(Fw.Console), Utf8(Case.Line.empty() ? u"" : Case.Line + u"\r\n"));
    EXPECT_EQ(Fw.LiveBlockCount(), 0u);
  }
}

TEST_F(ProtocolDriverEntryTest, WithoutReplaceLocateProtocolGivesTheFirmwares) {
  ASSERT_EQ(Firmware.StartImage(ProtocolDriverEntry), EFI_SUCCESS);
  EXPECT_EQ(Located(0), &TheirToText);
  EXPECT_EQ(Located(1), Ours[1]) << "the firmware has no from-text";
  EXPECT_EQ(Located(2), &TheirUtilities);
  ExpectOurHandleComplete();
}

// Every handle that carries a firmware instance gets ours in its place, each reinstallation
// naming the instance that handle had; our handle keeps all three and the marker.
TEST_F(ProtocolDriverEntryTest, ReplaceTakesEveryFirmwareHandle) {
  EFI_DEVICE_PATH_TO_TEXT_PROTOCOL SecondToText{};
  const EFI_HANDLE Second = Firmware.AddFirmwareProtocol(Guids[0], &SecondToText);
  Firmware.SetLoadOptions(Ucs2Bytes(u"replace"));
  ASSERT_EQ(Firmware.StartImage(ProtocolDriverEntry), EFI_SUCCESS);
  for (size_t I = 0; I < 3; ++I)
    EXPECT_EQ(Located(I), Ours[I]) << "protocol " << I;
  EXPECT_EQ(Firmware.InterfaceOn(Second, Guids[0]), Ours[0]);
  ASSERT_EQ(Firmware.Reinstalls.size(), 3u);
  const std::pair<EFI_HANDLE, void*> Expected[] = {
      {FirmwareHandle, &TheirToText}, {Second, &SecondToText}, {FirmwareHandle, &TheirUtilities}};
  for (size_t I = 0; I < 3; ++I) {
    EXPECT_EQ(Firmware.Reinstalls[I].Handle, Expected[I].first) << I;
    EXPECT_EQ(Firmware.Reinstalls[I].OldInterface, Expected[I].second) << I;
  }
  ExpectOurHandleComplete();
  EXPECT_EQ(Utf8(Firmware.Console),
            "devpath-protocols: to-text in the firmware's place (2 handles), from-text added, "
            "utilities in the firmware's place (1 handle)\r\n");
}

// A handle whose instance the firmware will not give up keeps it; the others are replaced,
// the driver succeeds and the line tells.
TEST_F(ProtocolDriverEntryTest, ARefusedReinstallationKeepsTheFirmwaresInstance) {
  EFI_DEVICE_PATH_TO_TEXT_PROTOCOL SecondToText{};
  const EFI_HANDLE Second = Firmware.AddFirmwareProtocol(Guids[0], &SecondToText);
  Firmware.RefuseReinstallOn = {FirmwareHandle};
  Firmware.SetLoadOptions(AsciiBytes("replace"));
  ASSERT_EQ(Firmware.StartImage(ProtocolDriverEntry), EFI_SUCCESS);
  EXPECT_EQ(Firmware.InterfaceOn(FirmwareHandle, Guids[0]), &TheirToText);
  EXPECT_EQ(Firmware.InterfaceOn(FirmwareHandle, Guids[2]), &TheirUtilities);
  EXPECT_EQ(Firmware.InterfaceOn(Second, Guids[0]), Ours[0]);
  ExpectOurHandleComplete();
  EXPECT_EQ(Utf8(Firmware.Console),
            "devpath-protocols: to-text in the firmware's place on 1 of 2 handles, the "
            "firmware's kept on 1 (the firmware refused: Access Denied), from-text added, "
            "utilities in the firmware's place on 0 of 1 handles, the firmware's kept on 1 (the "
            "firmware refused: Access Denied)\r\n");
}

// The firmware cannot list the handles (its pool is out): nothing is replaced, the driver's
// own handle still serves, and no block is left behind.
TEST_F(ProtocolDriverEntryTest, HandlesThatCannotBeListedKeepTheFirmwares) {
  Firmware.SetLoadOptions(AsciiBytes("replace"));
  Firmware.FailAllocation(1, true);
  ASSERT_EQ(Firmware.StartImage(ProtocolDriverEntry), EFI_SUCCESS);
  Firmware.FailAllocation(0);
  EXPECT_EQ(Firmware.Reinstalls.size(), 0u);
  EXPECT_EQ(Located(0), &TheirToText);
  ExpectOurHandleComplete();
  EXPECT_EQ(Utf8(Firmware.Console),
            "devpath-protocols: to-text added, the firmware's kept: its handles could not be "
            "listed (Out of Resources), from-text added, utilities added, the firmware's kept: "
            "its handles could not be listed (Out of Resources)\r\n");
}

// A second start is refused whatever its options: nothing is installed or reinstalled
// again, and only "quiet" silences the refusal's line.
TEST_F(ProtocolDriverEntryTest, ASecondStartChangesNothingWhateverItsOptions) {
  struct Start {
    const char16_t* First;
    const char16_t* Second;
    const char* SecondLine;
  };
  const Start Starts[] = {
      {u"", u"replace", "devpath-protocols: already started, nothing changed\r\n"},
      {u"replace", u"replace", "devpath-protocols: already started, nothing changed\r\n"},
      {u"replace", u"replace quiet", ""},
  };
  for (const Start& S : Starts) {
    SCOPED_TRACE(Utf8(S.First) + " then " + Utf8(S.Second));
    FakeFirmware Fw;
    EFI_DEVICE_PATH_TO_TEXT_PROTOCOL ToText{};
    const EFI_HANDLE Theirs = Fw.AddFirmwareProtocol(Guids[0], &ToText);
    Fw.SetLoadOptions(Ucs2Bytes(S.First));
    ASSERT_EQ(Fw.StartImage(ProtocolDriverEntry), EFI_SUCCESS);
    const size_t Installs = Fw.Installs.size(), Reinstalls = Fw.Reinstalls.size();
    void* const Before = Fw.InterfaceOn(Theirs, Guids[0]);
    Fw.Console.clear();
    Fw.SetLoadOptions(Ucs2Bytes(S.Second));
    EXPECT_EQ(Fw.StartImage(ProtocolDriverEntry), EFI_ALREADY_STARTED);
    EXPECT_EQ(Fw.Installs.size(), Installs);
    EXPECT_EQ(Fw.Reinstalls.size(), Reinstalls);
    EXPECT_EQ(Fw.InterfaceOn(Theirs, Guids[0]), Before);
    EXPECT_EQ(Utf8(Fw.Console), S.SecondLine);
    EXPECT_EQ(Fw.LiveBlockCount(), 0u);
  }
}

// Where the firmware has none of the three, both modes add them and say so; a failed
// installation says why and is the entry's status; a firmware without a console gets no line.
TEST(ProtocolDriverEntryLine, FirmwareWithoutInstancesFailuresAndNoConsole) {
  for (const char16_t* Options : {u"", u"replace"}) {
    FakeFirmware Fw;
    Fw.SetLoadOptions(Ucs2Bytes(Options));
    EXPECT_EQ(Fw.StartImage(ProtocolDriverEntry), EFI_SUCCESS);
    EXPECT_EQ(Utf8(Fw.Console), "devpath-protocols: to-text, from-text and utilities added\r\n")
        << Utf8(Options);
    EXPECT_TRUE(Fw.Reinstalls.empty());
  }
  FakeFirmware Refusing;
  Refusing.InstallStatus = EFI_OUT_OF_RESOURCES;
  Refusing.SetLoadOptions(Ucs2Bytes(u"replace"));
  EXPECT_EQ(Refusing.StartImage(ProtocolDriverEntry), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Utf8(Refusing.Console), "devpath-protocols: not installed (Out of Resources)\r\n");
  EXPECT_TRUE(Refusing.Reinstalls.empty());

  FakeFirmware Silent;
  Silent.SystemTable.ConOut = nullptr;
  EXPECT_EQ(Silent.StartImage(ProtocolDriverEntry), EFI_SUCCESS);
  EXPECT_TRUE(Silent.Console.empty());
}

} // namespace
