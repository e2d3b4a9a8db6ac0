// SPDX-License-Identifier: MIT
// Every keyword parser and node printer, by family source (devpath/nodes/<family>.cpp).
#pragma once
#include "devpath/device_path.h"

// Generic nodes and the end of instance (devpath/generic.cpp)
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParsePathNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseHardwarePath(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseAcpiPath(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseMsg(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseMediaPath(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseBbsPath(CHAR16* Text);
void EFIAPI PrintEndOfInstance(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);

// Hardware nodes (devpath/nodes/hardware.cpp)
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParsePci(CHAR16* Text);
// Like the other hardware parsers, this only forwards to the Build function of the same name with
// a null room, so a change to the accepted text belongs in the NumericKind behind the builder, not
// here.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParsePcCard(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseMemoryMapped(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseCtrl(CHAR16* Text);
// The text gives the one-byte interface type first and the base address second, which is also the
// order of the two fields in the node.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseBmc(CHAR16* Text);
// Both flags are ignored. The device comes first in the text although the function is stored
// first: with byte 4 holding 1 and byte 5 holding 3, the output is Pci(0x3,0x1).
void EFIAPI PrintPci(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
// The only field is the byte at offset 4, so a bare 4-byte node prints as PcCard(0x0).
void EFIAPI PrintPcCard(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
// The type is 32-bit and prints with 0x%x, while start and end are 64-bit and need 0x%lx. A node
// cut to 16 bytes still shows its type and start, and its end prints as zero.
void EFIAPI PrintMemoryMapped(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
// The controller number takes all 32 bits at offset 4, which makes the fixed part 8 bytes long.
void EFIAPI PrintCtrl(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
// The 64-bit base address follows the one-byte interface type directly, at offset 5, so it must
// not be read through an aligned 64-bit pointer. Its end, 5 + 8, gives the node length of 13.
void EFIAPI PrintBmc(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);

// ACPI nodes (devpath/nodes/acpi.cpp)
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseAcpi(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParsePciRoot(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParsePcieRoot(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseFloppy(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseKeyboard(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseSerial(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseParallelPort(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseAcpiEx(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseAcpiExp(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseAcpiAdr(CHAR16* Text);
void EFIAPI PrintAcpi(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
void EFIAPI PrintAcpiEx(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
void EFIAPI PrintAcpiAdr(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);

// Vendor-defined nodes (devpath/nodes/vendor.cpp)
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseVenHw(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseVenMsg(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseVenPcAnsi(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseVenVt100(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseVenVt100Plus(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseVenUtf8(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUartFlowCtrl(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseSas(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseDebugPort(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseVenMedia(CHAR16* Text);
void EFIAPI PrintVendorNode(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);

// Storage bus nodes (devpath/nodes/storage.cpp)
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseAta(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseScsi(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseFibre(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseFibreEx(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseI1394(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseI2O(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseSasEx(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseNvme(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUfs(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseSd(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseEmmc(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUnit(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseSata(CHAR16* Text);
void EFIAPI PrintAta(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
void EFIAPI PrintScsi(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
void EFIAPI PrintFibre(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
void EFIAPI PrintFibreEx(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
void EFIAPI PrintSasEx(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
void EFIAPI PrintNvme(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
void EFIAPI PrintUfs(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
void EFIAPI PrintSd(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
void EFIAPI PrintEmmc(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
void EFIAPI PrintI1394(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
void EFIAPI PrintUnit(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
void EFIAPI PrintSata(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
void EFIAPI PrintI2O(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);

// USB nodes (devpath/nodes/usb.cpp)
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsb(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbClass(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbAudio(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbCDCControl(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbHID(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbImage(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbPrinter(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbMassStorage(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbHub(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbCDCData(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbSmartCard(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbVideo(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbDiagnostic(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbWireless(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbDeviceFirmwareUpdate(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbIrdaBridge(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbTestAndMeasurement(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbWwid(CHAR16* Text);
void EFIAPI PrintUsb(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
void EFIAPI PrintUsbWwid(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
void EFIAPI PrintUsbClass(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);

// UART node (devpath/nodes/uart.cpp)
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUart(CHAR16* Text);
void EFIAPI PrintUart(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);

// Network nodes (devpath/nodes/network.cpp)
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseInfiniband(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseMac(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseIPv4(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseIPv6(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseIScsi(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseVlan(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseDns(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUri(CHAR16* Text);
void EFIAPI PrintMac(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
void EFIAPI PrintIPv4(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
void EFIAPI PrintIPv6(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
void EFIAPI PrintInfiniband(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
void EFIAPI PrintIScsi(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
void EFIAPI PrintVlan(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
void EFIAPI PrintDns(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
void EFIAPI PrintUri(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);

// Wireless nodes (devpath/nodes/wireless.cpp)
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseBluetooth(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseWiFi(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseBluetoothLE(CHAR16* Text);
void EFIAPI PrintBluetooth(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
void EFIAPI PrintWiFi(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
void EFIAPI PrintBluetoothLE(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);

// Media nodes (devpath/nodes/media.cpp)
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseHardDrive(CHAR16* Text);
// The media parsers from here down to ParsePersistentVirtualCd also do no work of their own: each
// hands its text and a null room to its builder and returns what that returns, including a null
// pointer when no node could be made.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseCdrom(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseMedia(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseFv(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseFvFile(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseOffset(CHAR16* Text);
// The general RAM disk form names its type with a GUID. If that GUID is one of the four in
// RamDiskKinds, the node prints back under the matching keyword, such as VirtualDisk, and not as
// RamDisk.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseRamDisk(CHAR16* Text);
// This and the next three keywords imply the type GUID, so their text has only start, end and
// instance. PrintRamDisk finds the keyword again by comparing the GUID stored in the node.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseVirtualDisk(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseVirtualCd(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParsePersistentVirtualDisk(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParsePersistentVirtualCd(CHAR16* Text);
// The signature type byte decides how the signature field is read: type 1 prints its first 32 bits
// as eight hex digits (0x1234 gives 0x00001234), type 2 prints all 16 bytes as a GUID. With
// another type the signature is not read and a literal 0 holds its place, as in
// HD(1,0,0,0x800,0x1000), so start and size stay the fourth and fifth parameters. A partition
// number of 0xFFFFFFFF prints as -1.
void EFIAPI PrintHardDrive(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
// DisplayOnly selects a second NumericKind over the same node layout, with one field in place of
// three: CDROM(0x1) instead of CDROM(0x1,0x20,0x400). The short form loses start and size, so it
// cannot rebuild the node.
void EFIAPI PrintCdrom(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
// The GUID is taken from a local 20-byte copy, so a node that ends inside its GUID prints zeros
// for the missing bytes instead of reading beyond the node.
void EFIAPI PrintMedia(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
// Prints the bare path with no keyword or parentheses. The space after the 4-byte header is
// divided into whole 16-bit characters, so an odd last byte is dropped: a node of 9 bytes has room
// for (9 - 4) / 2 = 2 characters. A node of 4 bytes or fewer has room for none and prints an empty
// string.
void EFIAPI PrintFilePath(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
// Shares its layout with PrintMedia and PrintFvFile; only the keyword differs, so a node handed to
// the wrong one of the three would print a plausible but false name.
void EFIAPI PrintFv(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
void EFIAPI PrintFvFile(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
// Shows only the start and end; the reserved 32-bit field before them is left out, so its value
// does not survive a trip through text.
void EFIAPI PrintOffset(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
// Compares the type GUID with RamDiskKinds in table order, and the first match supplies a complete
// format without the GUID, such as VirtualDisk(0x1000,0x2000,0). An unknown type falls through to
// the RamDisk form, which adds the GUID as fourth parameter. The 16-bit instance is widened to 32
// bits before printing, so 65535 does not turn negative under %d.
void EFIAPI PrintRamDisk(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);

// BBS node (devpath/nodes/bbs.cpp)
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseBbs(CHAR16* Text);
// A known device type prints as its word and another as hex: type 2 gives HD, type 7 gives 0x7.
// With the description Disk and a zero status flag the full text is BBS(HD,Disk,0x0); DisplayOnly
// drops the flag and prints BBS(HD,Disk). The description is read from the node itself, not from
// the fixed copy, so its length is bounded by the node length as well as by the zero byte.
void EFIAPI PrintBbs(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);

// The same parsers as the path layer calls them, with room for the node (device_path.h), by
// family as above; the ACPI address list grows its own block and has no builder.
EFI_DEVICE_PATH_PROTOCOL* BuildPathNode(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildHardwarePath(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildAcpiPath(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildMsg(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildMediaPath(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildBbsPath(CHAR16* Text, NodeRoom* Room);
// Each hardware builder shares one NumericKind with its printer, so field order, widths and format
// must be changed together there; a static_assert checks every hardware format against its field
// list. The PCI kind lists the fields in text order, device then function, not in order of offset.
EFI_DEVICE_PATH_PROTOCOL* BuildPci(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildPcCard(CHAR16* Text, NodeRoom* Room);
// Three numbers fill the node without gaps: 4 header bytes, a 4-byte type and two 8-byte addresses
// make 24.
EFI_DEVICE_PATH_PROTOCOL* BuildMemoryMapped(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildCtrl(CHAR16* Text, NodeRoom* Room);
// The base address is the only hardware field whose kind sets the third member to true, which
// makes unprefixed digits hexadecimal: BMC(1,10) stores the address 0x10, not ten.
EFI_DEVICE_PATH_PROTOCOL* BuildBmc(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildAcpi(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildPciRoot(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildPcieRoot(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildFloppy(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildKeyboard(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildSerial(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildParallelPort(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildAcpiEx(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildAcpiExp(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildVenHw(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildVenMsg(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildVenPcAnsi(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildVenVt100(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildVenVt100Plus(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildVenUtf8(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildUartFlowCtrl(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildSas(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildDebugPort(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildVenMedia(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildAta(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildScsi(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildFibre(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildFibreEx(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildI1394(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildI2O(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildSasEx(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildNvme(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildUfs(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildSd(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildEmmc(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildUnit(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildSata(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildUsb(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildUsbClass(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildUsbAudio(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildUsbCDCControl(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildUsbHID(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildUsbImage(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildUsbPrinter(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildUsbMassStorage(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildUsbHub(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildUsbCDCData(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildUsbSmartCard(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildUsbVideo(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildUsbDiagnostic(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildUsbWireless(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildUsbDeviceFirmwareUpdate(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildUsbIrdaBridge(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildUsbTestAndMeasurement(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildUsbWwid(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildUart(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildInfiniband(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildMac(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildIPv4(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildIPv6(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildIScsi(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildVlan(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildDns(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildUri(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildBluetooth(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildWiFi(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildBluetoothLE(CHAR16* Text, NodeRoom* Room);
// Takes all five parameters before making the node, the signature too even when it goes unused, so
// start and size are always the fourth and fifth. MBR writes signature type 1, format 1 and a
// 32-bit number into the first 4 of the 16 signature bytes; GPT writes 2, 2 and a GUID. A numeric
// type writes the type byte alone, so 1 is not equivalent to MBR. Returns null when the node
// cannot be made.
EFI_DEVICE_PATH_PROTOCOL* BuildHardDrive(CHAR16* Text, NodeRoom* Room);
// Text is parsed with the three-field kind; the one-field kind serves only the display-only
// printer.
EFI_DEVICE_PATH_PROTOCOL* BuildCdrom(CHAR16* Text, NodeRoom* Room);
// The media protocol, volume and file builders share ParseGuidNode, which writes one GUID after
// the 4-byte header for a length of 20. The sub-type is all that tells the three nodes apart.
EFI_DEVICE_PATH_PROTOCOL* BuildMedia(CHAR16* Text, NodeRoom* Room);
// Firmware volumes use sub-type 7 and firmware files 6, the reverse of the order in which the two
// builders are declared.
EFI_DEVICE_PATH_PROTOCOL* BuildFv(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildFvFile(CHAR16* Text, NodeRoom* Room);
// The reserved field at offset 4 is not in the kind, so the text has no parameter for it; the
// first number goes to offset 8 and the second to offset 16.
EFI_DEVICE_PATH_PROTOCOL* BuildOffset(CHAR16* Text, NodeRoom* Room);
// Passes a null kind, which makes ParseRamDiskOfKind take a fourth parameter, the type GUID. It
// comes last in the text but is stored at offset 20, ahead of the instance at 36. The instance
// keeps only its low 16 bits, so 65537 is stored as 1.
EFI_DEVICE_PATH_PROTOCOL* BuildRamDisk(CHAR16* Text, NodeRoom* Room);
// The type GUID is copied from RamDiskKinds at the index VirtualDiskKind. The enumerators carry no
// values of their own and must stay in the order of the table rows, or a keyword would write
// another keyword's GUID.
EFI_DEVICE_PATH_PROTOCOL* BuildVirtualDisk(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildVirtualCd(CHAR16* Text, NodeRoom* Room);
EFI_DEVICE_PATH_PROTOCOL* BuildPersistentVirtualDisk(CHAR16* Text, NodeRoom* Room);
// Differs from BuildVirtualCd only in the table row it picks; start, end and instance are read and
// stored the same way.
EFI_DEVICE_PATH_PROTOCOL* BuildPersistentVirtualCd(CHAR16* Text, NodeRoom* Room);
// The text order is type, description, status flag, while the node keeps the description last
// because its length varies. The node takes 8 bytes, the description and a zero byte, so Disk
// gives 13. Descriptions over 65526 characters return null before the length is cast to 16 bits,
// where it would wrap; 65526 itself gives exactly 65535. A type that matches no word is parsed as
// a number, and each description character keeps only its low 8 bits.
EFI_DEVICE_PATH_PROTOCOL* BuildBbs(CHAR16* Text, NodeRoom* Room);
