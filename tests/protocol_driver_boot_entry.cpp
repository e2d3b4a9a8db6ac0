// SPDX-License-Identifier: MIT
// The Driver#### entry that starts the protocol driver with "replace" at every boot, made
// from Linux with the README's `devpath boot-entries add --driver` command: the tool's
// optional data, fed to the driver as its image's load options on the fake firmware, must
// be read as "replace" (UCS-2 from --optional-data-text, ASCII from --optional-data-hex).
#include "devpath/path.h"
#include "devpath/protocols.h"
#include "entry/protocol_driver_entry.h"
#include "tests/test_support.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

const std::string GlobalVariableGuid = "8be4df61-93ca-11d2-aa0d-00e098032b8c";

std::string ReadFile(const std::string& Path) {
  std::ifstream File(Path, std::ios::binary);
  std::stringstream Bytes;
  Bytes << File.rdbuf();
  return Bytes.str();
}

// A disk image of 4096 sectors: an MBR with partition 1 (an EFI system partition) from
// sector 2048, as --disk reads one.
void WriteDisk(const std::string& Path) {
  std::string Disk(4096 * 512, '\0');
  const UINT8 Signature[4] = {0x04, 0x00, 0xED, 0x5E};
  const UINT8 Entry[16] = {0x00, 0xFE, 0xFF, 0xFF, 0xEF, 0xFE, 0xFF, 0xFF,
                           0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00};
  std::copy(Signature, Signature + 4, Disk.begin() + 440);
  std::copy(Entry, Entry + 16, Disk.begin() + 446);
  Disk[510] = '\x55';
  Disk[511] = '\xAA';
  std::ofstream(Path, std::ios::binary) << Disk;
}

// The optional data of an efivarfs file's load option (past the variable's attributes), as
// the library decodes the option; nothing when it does not decode.
std::vector<UINT8> OptionalData(const std::string& File) {
  const auto* Bytes = reinterpret_cast<const UINT8*>(File.data());
  LoadOption Option{};
  if (File.size() < 4 ||
      DecodeLoadOption(Bytes + 4, File.size() - 4, &Option).Error != PathError::None)
    return {};
  const UINT8* Data = Bytes + 4 + Option.OptionalDataOffset;
  return std::vector<UINT8>(Data, Data + Option.OptionalDataSize);
}

struct ToolForm {
  const char* Arguments;
  std::vector<UINT8> Stored;
};

TEST(ProtocolDriverBootEntry, WhatTheToolStoresTheDriverReadsAsReplace) {
  const ToolForm Forms[] = {
      {"--optional-data-text replace", {'r', 0, 'e', 0, 'p', 0, 'l', 0, 'a', 0, 'c', 0, 'e', 0}},
      {"--optional-data-hex 7265706C616365", {'r', 'e', 'p', 'l', 'a', 'c', 'e'}},
  };
  for (const ToolForm& Form : Forms) {
    SCOPED_TRACE(Form.Arguments);
    char Template[] = "/tmp/devpath_driver_entry_XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    const std::string Dir = Template;
    WriteDisk(Dir + "/disk.img");
    const std::string Command =
        std::string(DEVPATH_TOOL) + " boot-entries add --driver --dir " + Dir +
        " --label 'device path protocols' --disk " + Dir +
        "/disk.img --part 1 --loader '\\EFI\\devpath\\devpath-protocols.efi' " + Form.Arguments +
        " > " + Dir + "/out.txt 2>&1";
    ASSERT_EQ(std::system(Command.c_str()), 0) << ReadFile(Dir + "/out.txt");
    const std::string Variable = Dir + "/Driver0000-" + GlobalVariableGuid;
    const std::vector<UINT8> Data = OptionalData(ReadFile(Variable));
    EXPECT_EQ(Data, Form.Stored) << "the optional data as the tool stores it";

    FakeFirmware Fw;
    EFI_DEVICE_PATH_TO_TEXT_PROTOCOL TheirToText{};
    const EFI_HANDLE Theirs =
        Fw.AddFirmwareProtocol(&EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID, &TheirToText);
    Fw.SetLoadOptions(Data);
    EXPECT_EQ(Fw.StartImage(ProtocolDriverEntry), EFI_SUCCESS);
    EXPECT_EQ(Fw.InterfaceOn(Theirs, &EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID),
              &DevicePathToTextInterface);
    EXPECT_EQ(Utf8(Fw.Console), "devpath-protocols: to-text in the firmware's place (1 handle), "
                                "from-text and utilities added\r\n");
    std::filesystem::remove_all(Dir);
  }
}

} // namespace
