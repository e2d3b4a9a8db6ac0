// SPDX-License-Identifier: MIT
// The word lists of the node parsers, one test per parameter field that takes words, so
// that a checker outside the library reads the same lists the parsers read.
#pragma once
#include "platform/efi.h"

bool IsHardDriveSignatureWord(const CHAR16* Text); // MBR, GPT
bool IsAtaChannelWord(const CHAR16* Text);         // Primary, Secondary
bool IsAtaDriveWord(const CHAR16* Text);           // Master, Slave
bool IsIpProtocolWord(const CHAR16* Text);         // TCP, UDP
bool IsIpv4TypeWord(const CHAR16* Text);           // Static, DHCP
bool IsIpv6OriginWord(const CHAR16* Text);         // Static, StatelessAutoConfigure, ...
bool IsFlowControlWord(const CHAR16* Text);        // None, Hardware, XonXoff
bool IsBbsDeviceTypeWord(const CHAR16* Text);      // Floppy, HD, CDROM, ...

// The UART, SAS topology and iSCSI login fields.
bool IsUartDefaultWord(const CHAR16* Text);         // DEFAULT (baud rate, data bits)
bool IsUartParityWord(const CHAR16* Text);          // D, N, E, O, M, S
bool IsUartStopBitsWord(const CHAR16* Text);        // D, 1, 1.5, 2
bool IsSasNoTopologyWord(const CHAR16* Text);       // NoTopology
bool IsSasDeviceWord(const CHAR16* Text);           // SATA, SAS
bool IsSasPlacementWord(const CHAR16* Text);        // External, Internal
bool IsSasConnectionWord(const CHAR16* Text);       // Expanded, Direct
bool IsIScsiDigestWord(const CHAR16* Text);         // None, CRC32C
bool IsIScsiAuthenticationWord(const CHAR16* Text); // None, CHAP_UNI, CHAP_BI
bool IsIScsiProtocolWord(const CHAR16* Text);       // TCP, reserved

// What the parsers read where a field's text is not a word or a number.
UINT32 EisaIdOfText(const CHAR16* Text);    // the ACPI HID and CID texts, PNP0A03
UINTN MacAddressBytes(UINT8 InterfaceType); // 6 for interface types 0 and 1, else 32
