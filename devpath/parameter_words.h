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
