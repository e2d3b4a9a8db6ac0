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
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParsePcCard(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseMemoryMapped(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseCtrl(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseBmc(CHAR16* Text);
void EFIAPI PrintPci(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
void EFIAPI PrintPcCard(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
void EFIAPI PrintMemoryMapped(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
void EFIAPI PrintCtrl(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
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
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseCdrom(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseMedia(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseFv(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseFvFile(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseOffset(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseRamDisk(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseVirtualDisk(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseVirtualCd(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParsePersistentVirtualDisk(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParsePersistentVirtualCd(CHAR16* Text);
void EFIAPI PrintHardDrive(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
void EFIAPI PrintCdrom(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
void EFIAPI PrintMedia(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
void EFIAPI PrintFilePath(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
void EFIAPI PrintFv(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
void EFIAPI PrintFvFile(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
void EFIAPI PrintOffset(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
void EFIAPI PrintRamDisk(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);

// BBS node (devpath/nodes/bbs.cpp)
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseBbs(CHAR16* Text);
void EFIAPI PrintBbs(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
