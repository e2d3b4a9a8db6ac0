// SPDX-License-Identifier: MIT
// The shipped driver images, loaded by our own PE32+ loader and called from the
// host: the payload driver's headers, its start-up against the HOB list cases, and
// its own parsers and printers against the shared node case table; the protocol
// driver's headers, its installation, and its protocols through the protocol checks.
// The AArch64 and RISC-V 64 images are mapped and read, not run: their headers, their
// relocations and the payload driver's exported tables.
#include "devpath/device_path.h"
#include "tests/hob_list_cases.h"
#include "tests/node_case_runner.h"
#include "tests/pe_image.h"
#include "tests/protocol_checks.h"
#include "tests/test_support.h"
#include <cctype>
#include <cstring>

namespace {

constexpr uint16_t MachineAmd64 = 0x8664;
constexpr uint16_t SubsystemBootServiceDriver = 11;

std::vector<uint8_t> ReadImage(const char* Path) {
  std::string Error;
  std::vector<uint8_t> Bytes = ReadFileBytes(Path, &Error);
  if (Bytes.empty()) ADD_FAILURE() << Error;
  return Bytes;
}

const std::vector<uint8_t>& ImageFile() {
  static const std::vector<uint8_t> File = ReadImage(PAYLOAD_DRIVER_IMAGE);
  return File;
}

const std::vector<uint8_t>& ProtocolImageFile() {
  static const std::vector<uint8_t> File = ReadImage(PROTOCOL_DRIVER_IMAGE);
  return File;
}

bool InsideImage(const MappedImage& Image, const void* Pointer, size_t SizeOfImage) {
  const uint8_t* At = static_cast<const uint8_t*>(Pointer);
  return At >= Image.Base() && At < Image.Base() + SizeOfImage;
}

// The three exported tables of a mapped image, row by row as the host library's: every text
// inside the image, every handler where IsCode finds code, each table ended by its null row.
template <typename CodeCheck>
void ExpectExportedTables(const MappedImage& Image, size_t SizeOfImage, CodeCheck IsCode) {
  std::string Error;
  auto* Parsers = static_cast<const TextToNodeRow*>(Image.Export("TextToNodeTable", &Error));
  ASSERT_NE(Parsers, nullptr) << Error;
  auto* Printers = static_cast<const NodeToTextRow*>(Image.Export("NodeToTextTable", &Error));
  ASSERT_NE(Printers, nullptr) << Error;
  auto* Names = static_cast<const NodeTypeNameRow*>(Image.Export("NodeTypeNameTable", &Error));
  ASSERT_NE(Names, nullptr) << Error;
  EXPECT_EQ(Image.Export("NoSuchTable", &Error), nullptr);

  for (size_t I = 0; I < TextToNodeRowCount; ++I) {
    ASSERT_TRUE(InsideImage(Image, Parsers[I].Keyword, SizeOfImage)) << "keyword row " << I;
    EXPECT_EQ(Utf8(Parsers[I].Keyword), Utf8(TextToNodeTable[I].Keyword)) << "keyword row " << I;
    EXPECT_TRUE(IsCode(reinterpret_cast<const void*>(Parsers[I].Parser))) << "parser row " << I;
  }
  EXPECT_EQ(Parsers[TextToNodeRowCount].Keyword, nullptr);
  EXPECT_EQ(Parsers[TextToNodeRowCount].Parser, nullptr);
  for (size_t I = 0; I < NodeToTextRowCount; ++I) {
    EXPECT_EQ(Printers[I].Type, NodeToTextTable[I].Type) << "printer row " << I;
    EXPECT_EQ(Printers[I].SubType, NodeToTextTable[I].SubType) << "printer row " << I;
    EXPECT_TRUE(IsCode(reinterpret_cast<const void*>(Printers[I].Printer))) << "printer row " << I;
  }
  EXPECT_EQ(Printers[NodeToTextRowCount].Printer, nullptr);
  for (size_t I = 0; I < NodeTypeNameRowCount; ++I) {
    EXPECT_EQ(Names[I].Type, NodeTypeNameTable[I].Type);
    ASSERT_TRUE(InsideImage(Image, Names[I].Name, SizeOfImage)) << "type name row " << I;
    EXPECT_EQ(Utf8(Names[I].Name), Utf8(NodeTypeNameTable[I].Name));
  }
  EXPECT_EQ(Names[NodeTypeNameRowCount].Name, nullptr);
}

// PE32+ of the machine, a boot service driver with no imports and base relocations, no
// section both writable and executable, its entry in code.
void ExpectBootServiceDriverHeaders(const PeHeaders& H, uint16_t Machine) {
  EXPECT_EQ(H.Magic, 0x20B);
  EXPECT_EQ(H.Machine, Machine);
  EXPECT_EQ(H.Subsystem, SubsystemBootServiceDriver);
  EXPECT_EQ(H.ImportRva, 0u) << "the image has an import directory";
  EXPECT_EQ(H.ImportSize, 0u) << "the image has an import directory";
  EXPECT_NE(H.RelocationRva, 0u) << "the image has no relocation directory";
  EXPECT_NE(H.RelocationSize, 0u) << "the image has no relocation directory";
  bool EntryIsCode = false;
  for (const PeHeaders::Section& S : H.Sections) {
    EXPECT_FALSE((S.Characteristics & SectionWrite) && (S.Characteristics & SectionExecute))
        << "section " << S.Name << " is both writable and executable";
    if ((S.Characteristics & SectionExecute) && H.AddressOfEntryPoint >= S.VirtualAddress &&
        H.AddressOfEntryPoint < S.VirtualAddress + S.VirtualSize)
      EntryIsCode = true;
  }
  EXPECT_TRUE(EntryIsCode) << "the entry point is not in an executable section";
}

TEST(ImageLoader, HeadersAreThoseOfABootServiceDriver) {
  PeHeaders H;
  std::string Error;
  ASSERT_TRUE(ReadPeHeaders(ImageFile(), &H, &Error)) << Error;
  ExpectBootServiceDriverHeaders(H, MachineAmd64);
  EXPECT_NE(H.ExportRva, 0u) << "the image has no export directory";
}

// The loader itself: it must refuse a relocation kind it does not apply rather
// than leave a pointer unrelocated.
TEST(ImageLoader, RefusesRelocationsOtherThanDir64) {
  std::vector<uint8_t> File = ImageFile();
  PeHeaders H;
  std::string Error;
  ASSERT_TRUE(ReadPeHeaders(File, &H, &Error)) << Error;
  const PeHeaders::Section* Reloc = nullptr;
  for (const PeHeaders::Section& S : H.Sections)
    if (H.RelocationRva >= S.VirtualAddress && H.RelocationRva < S.VirtualAddress + S.VirtualSize)
      Reloc = &S;
  ASSERT_NE(Reloc, nullptr);
  const size_t FirstEntry = Reloc->RawOffset + (H.RelocationRva - Reloc->VirtualAddress) + 8;
  File[FirstEntry + 1] = static_cast<uint8_t>((File[FirstEntry + 1] & 0x0F) | 0x30); // HIGHLOW
  MappedImage Image;
  EXPECT_FALSE(Image.Map(File, &Error));
  EXPECT_NE(Error.find("type 3 refused"), std::string::npos) << Error;
}

// Every pointer in the exported tables must have been moved to the mapped copy:
// a table left at the preferred base would point outside it.
TEST(ImageLoader, ExportedTablesAreRelocatedIntoTheMappedImage) {
  MappedImage Image;
  std::string Error;
  ASSERT_TRUE(Image.Map(ImageFile(), &Error)) << Error;
  EXPECT_NE(Image.RelocationDelta(), 0u);
  EXPECT_GT(Image.RelocationsApplied(), 0u);
  PeHeaders H;
  ASSERT_TRUE(ReadPeHeaders(ImageFile(), &H, &Error));

  ExpectExportedTables(Image, H.SizeOfImage, [&](const void* Handler) {
    return InsideImage(Image, Handler, H.SizeOfImage);
  });
}

// The image keeps its HOB list once found, so each case gets a fresh copy.
TEST(ImageLoader, DriverEntryHoldsForEveryHobListCase) {
  for (const HobListCase& Case : HobListCases()) {
    MappedImage Image;
    std::string Error;
    ASSERT_TRUE(Image.Map(ImageFile(), &Error)) << Error;
    FakeFirmware Fw;
    HobListFixture Fixture(Case);
    Fixture.Publish(Fw);
    EXPECT_EQ(Image.Entry()(reinterpret_cast<EFI_HANDLE>(0x5A5A), &Fw.SystemTable), EFI_SUCCESS)
        << Case.Name;
    for (const std::string& Failure : Fixture.Check(Fw))
      ADD_FAILURE() << Case.Name << ": " << Failure;
    EXPECT_EQ(Fw.LiveBlockCount(), 0u) << Case.Name;
    EXPECT_EQ(Fw.Faults, 0u) << Case.Name;
  }
}

// The image's parsers allocate through the pool its entry saw; the runner frees
// through the host library's. Both are the fixture's firmware, so one pool.
class ImageNodeCaseTest : public FirmwareTest {};

TEST_F(ImageNodeCaseTest, EveryCaseHoldsOnTheImageHandlers) {
  MappedImage Image;
  std::string Error;
  ASSERT_TRUE(Image.Map(ImageFile(), &Error)) << Error;
  ASSERT_EQ(Image.Entry()(nullptr, &Firmware.SystemTable), EFI_SUCCESS);
  NodeTables Tables{static_cast<const TextToNodeRow*>(Image.Export("TextToNodeTable", &Error)),
                    static_cast<const NodeToTextRow*>(Image.Export("NodeToTextTable", &Error))};
  ASSERT_NE(Tables.Parsers, nullptr) << Error;
  ASSERT_NE(Tables.Printers, nullptr) << Error;

  size_t FailedCases = 0;
  for (size_t I = 0; I < NodeCaseCount; ++I) {
    const size_t LiveBefore = Firmware.LiveBlockCount();
    std::vector<std::string> Failures = CheckNodeCase(Tables, NodeCases[I]);
    if (Firmware.LiveBlockCount() != LiveBefore)
      Failures.push_back(std::to_string(Firmware.LiveBlockCount() - LiveBefore) +
                         " pool blocks leaked");
    if (!Failures.empty()) ++FailedCases;
    for (const std::string& Failure : Failures)
      ADD_FAILURE() << DescribeCase(NodeCases[I]) << ": " << Failure;
  }
  EXPECT_EQ(FailedCases, 0u) << "of " << NodeCaseCount << " cases";
}

// ---- The protocol driver ----

TEST(ProtocolImage, HeadersAreThoseOfABootServiceDriverWithoutExports) {
  PeHeaders H;
  std::string Error;
  ASSERT_TRUE(ReadPeHeaders(ProtocolImageFile(), &H, &Error)) << Error;
  EXPECT_EQ(H.Magic, 0x20B);
  EXPECT_EQ(H.Machine, MachineAmd64);
  EXPECT_EQ(H.Subsystem, SubsystemBootServiceDriver);
  EXPECT_EQ(H.ImportSize, 0u) << "the image has an import directory";
  EXPECT_NE(H.RelocationSize, 0u) << "the image has no relocation directory";
  EXPECT_EQ(H.ExportSize, 0u) << "its interface is the protocols, not exported tables";
}

// The image's entry on the fixture's firmware: its pool is the one the checks free
// through, and its installation hands over the interfaces, which must lie in the image.
class ProtocolImageTest : public FirmwareTest {
protected:
  MappedImage Image;
  ProtocolSet Set{};
  void SetUp() override {
    FirmwareTest::SetUp();
    std::string Error;
    ASSERT_TRUE(Image.Map(ProtocolImageFile(), &Error)) << Error;
    const size_t CallsBefore = Firmware.AllocationCalls;
    ASSERT_EQ(Image.Entry()(reinterpret_cast<EFI_HANDLE>(0x5A5A), &Firmware.SystemTable),
              EFI_SUCCESS);
    EXPECT_EQ(Firmware.AllocationCalls, CallsBefore) << "the entry allocates nothing";
    ASSERT_TRUE(TakeInstalledProtocols(Firmware, &Set));
    PeHeaders H;
    ASSERT_TRUE(ReadPeHeaders(ProtocolImageFile(), &H, &Error));
    for (const void* Interface :
         {static_cast<const void*>(Set.ToText), static_cast<const void*>(Set.FromText),
          static_cast<const void*>(Set.Utilities)})
      ASSERT_TRUE(InsideImage(Image, Interface, H.SizeOfImage)) << "an interface outside the image";
  }
};

TEST_F(ProtocolImageTest, NodeCases) {
  CheckNodeCasesThroughProtocols(Set, Firmware);
}

TEST_F(ProtocolImageTest, WholePaths) {
  CheckWholePathsThroughProtocols(Set, Firmware);
}

TEST_F(ProtocolImageTest, KeywordPaths) {
  CheckKeywordPathsThroughProtocols(Set, Firmware);
}

TEST_F(ProtocolImageTest, Utilities) {
  CheckUtilities(Set, Firmware);
}

TEST_F(ProtocolImageTest, AllocationFailures) {
  CheckAllocationFailures(Set, Firmware);
}

// The image started twice on one firmware installs one set of protocols.
TEST(ProtocolImage, ASecondStartReturnsAlreadyStarted) {
  MappedImage Image;
  std::string Error;
  ASSERT_TRUE(Image.Map(ProtocolImageFile(), &Error)) << Error;
  FakeFirmware Fw;
  EXPECT_EQ(Image.Entry()(nullptr, &Fw.SystemTable), EFI_SUCCESS);
  EXPECT_EQ(Image.Entry()(nullptr, &Fw.SystemTable), EFI_ALREADY_STARTED);
  EXPECT_EQ(Fw.Installs.size(), 1u);
  EXPECT_EQ(Fw.LiveBlockCount(), 0u);
}

// The entry returns what the installation returned.
TEST(ProtocolImage, TheEntryReturnsTheInstallationsStatus) {
  MappedImage Image;
  std::string Error;
  ASSERT_TRUE(Image.Map(ProtocolImageFile(), &Error)) << Error;
  FakeFirmware Fw;
  Fw.InstallStatus = EFI_OUT_OF_RESOURCES;
  EXPECT_EQ(Image.Entry()(nullptr, &Fw.SystemTable), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Fw.Installs.size(), 1u);
}

// The image started with "replace" in its load options (UCS-2, as U-Boot's bootargs reach
// it) on a firmware with a to-text instance of its own: afterwards the firmware's handle
// carries the image's interface, and the console line says so.
TEST(ProtocolImage, ReplacesTheFirmwaresInstanceWhenItsLoadOptionsSaySo) {
  MappedImage Image;
  std::string Error;
  ASSERT_TRUE(Image.Map(ProtocolImageFile(), &Error)) << Error;
  FakeFirmware Fw;
  EFI_DEVICE_PATH_TO_TEXT_PROTOCOL Theirs{};
  const EFI_HANDLE Handle = Fw.AddFirmwareProtocol(&EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID, &Theirs);
  const std::u16string Options = u"replace";
  const UINT8* Bytes = reinterpret_cast<const UINT8*>(Options.c_str());
  Fw.SetLoadOptions(std::vector<UINT8>(Bytes, Bytes + (Options.size() + 1) * 2));
  EXPECT_EQ(Image.Entry()(Fw.ImageHandle, &Fw.SystemTable), EFI_SUCCESS);
  ProtocolSet Set{};
  ASSERT_TRUE(TakeInstalledProtocols(Fw, &Set));
  EXPECT_EQ(Fw.InterfaceOn(Handle, &EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID), Set.ToText);
  EXPECT_EQ(Utf8(Fw.Console), "devpath-protocols: to-text in the firmware's place (1 handle), "
                              "from-text and utilities added\r\n");
  EXPECT_EQ(Fw.LiveBlockCount(), 0u);
}

// ---- The images of the other machines ----

struct ForeignImage {
  const char* File; // under IMAGE_DIRECTORY
  uint16_t Machine;
  bool ExportsTables; // the payload driver
};

class ForeignImageTest : public testing::TestWithParam<ForeignImage> {
protected:
  std::vector<uint8_t> File;
  PeHeaders H;
  void SetUp() override {
    File = ReadImage((std::string(IMAGE_DIRECTORY) + "/" + GetParam().File).c_str());
    ASSERT_FALSE(File.empty());
    std::string Error;
    ASSERT_TRUE(ReadPeHeaders(File, &H, &Error)) << Error;
  }
  bool InSection(const MappedImage& Image, const void* Pointer, uint32_t Characteristic) const {
    const uint8_t* At = static_cast<const uint8_t*>(Pointer);
    for (const PeHeaders::Section& S : H.Sections)
      if ((S.Characteristics & Characteristic) && At >= Image.Base() + S.VirtualAddress &&
          At < Image.Base() + S.VirtualAddress + S.VirtualSize)
        return true;
    return false;
  }
};

TEST_P(ForeignImageTest, HeadersAreThoseOfABootServiceDriver) {
  ExpectBootServiceDriverHeaders(H, GetParam().Machine);
  EXPECT_EQ(H.ExportSize != 0, GetParam().ExportsTables);
}

// Mapped away from its base, every pointer of the exported tables must land in the mapped
// copy: keywords and names in it, parsers and printers in its code.
TEST_P(ForeignImageTest, RelocatesAndExportsItsTables) {
  MappedImage Image;
  std::string Error;
  ASSERT_TRUE(Image.Map(File, &Error)) << Error;
  EXPECT_NE(Image.RelocationDelta(), 0u);
  EXPECT_GT(Image.RelocationsApplied(), 0u);
  if (!GetParam().ExportsTables) {
    EXPECT_EQ(Image.Export("TextToNodeTable", &Error), nullptr);
    return;
  }
  ExpectExportedTables(Image, H.SizeOfImage, [&](const void* Handler) {
    return InSection(Image, Handler, SectionExecute);
  });
}

constexpr uint16_t MachineArm64 = 0xAA64;
constexpr uint16_t MachineRiscV64 = 0x5064;
INSTANTIATE_TEST_SUITE_P(
    Machines, ForeignImageTest,
    testing::Values(ForeignImage{"aa64/payload-driver.efi", MachineArm64, true},
                    ForeignImage{"aa64/devpath-protocols.efi", MachineArm64, false},
                    ForeignImage{"riscv64/payload-driver.efi", MachineRiscV64, true},
                    ForeignImage{"riscv64/devpath-protocols.efi", MachineRiscV64, false}),
    [](const testing::TestParamInfo<ForeignImage>& Info) {
      std::string Name = Info.param.File;
      for (char& C : Name)
        if (!std::isalnum(static_cast<unsigned char>(C))) C = '_';
      return Name;
    });

} // namespace
