// SPDX-License-Identifier: MIT
// What the firmware test application's checks share: the run's state, its console
// lines, and the failures it counts. Its last line is "PASS" or "FAIL: " and the
// first failure.
#pragma once
#include "base/memory.h"
#include "base/unaligned.h"
#include "devpath/device_path.h"
#include "print/format.h"

inline constexpr UINTN LineChars = 400;

inline constexpr EFI_GUID LoadedImageDevicePathGuid = {
    0xBC62157E, 0x3E33, 0x4FEC, {0x99, 0x20, 0x2D, 0x3B, 0x36, 0xD7, 0x50, 0xDF}};
inline constexpr EFI_GUID DevicePathProtocolGuid = {
    0x09576E91, 0x6D3F, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

struct Run {
  EFI_HANDLE ImageHandle;
  EFI_SYSTEM_TABLE* SystemTable;
  EFI_BOOT_SERVICES* Boot;
  UINTN Failures;
  CHAR16* FirstFailure; // pool copy of the first failure's text
  UINTN NodesRoundTripped, FilePathNodes, GenericNodes, PathsSeen;
};

inline void Say(Run* R, const CHAR16* Text) {
  R->SystemTable->ConOut->OutputString(R->SystemTable->ConOut, Text);
}

template <typename... Args> void SayFormatted(Run* R, WideFormat<Args...> Format, Args... Values) {
  CHAR16* Line = static_cast<CHAR16*>(PoolAlloc(LineChars * sizeof(CHAR16)));
  if (Line == nullptr) return;
  PrintToUcs2(Line, LineChars * sizeof(CHAR16), Format, Values...);
  Say(R, Line);
  PoolFree(Line);
}

template <typename... Args> void Fail(Run* R, WideFormat<Args...> Format, Args... Values) {
  CHAR16* Line = static_cast<CHAR16*>(PoolAlloc(LineChars * sizeof(CHAR16)));
  ++R->Failures;
  if (Line == nullptr) return;
  PrintToUcs2(Line, LineChars * sizeof(CHAR16), Format, Values...);
  Say(R, u"  failed: ");
  Say(R, Line);
  Say(R, u"\r\n");
  if (R->FirstFailure == nullptr)
    R->FirstFailure = Line;
  else
    PoolFree(Line);
}

// Upper-case hexadecimal of Count bytes, in a new pool string.
inline CHAR16* HexOf(const UINT8* Bytes, UINTN Count) {
  constexpr CHAR16 Digits[] = u"0123456789ABCDEF";
  CHAR16* Text = static_cast<CHAR16*>(PoolAlloc((Count * 2 + 1) * sizeof(CHAR16)));
  if (Text == nullptr) return nullptr;
  for (UINTN I = 0; I < Count; ++I) {
    Text[2 * I] = Digits[Bytes[I] >> 4];
    Text[2 * I + 1] = Digits[Bytes[I] & 0xF];
  }
  Text[Count * 2] = 0;
  return Text;
}

inline UINT64 Address(const void* Pointer) {
  return reinterpret_cast<UINTN>(Pointer);
}

inline bool BytesEqual(const UINT8* A, const UINT8* B, UINTN Count) {
  for (UINTN I = 0; I < Count; ++I)
    if (A[I] != B[I]) return false;
  return true;
}

// A UART node's default codes 0 for baud rate and data bits print as "DEFAULT" and
// read back as the fixed values 115200 and 8: rewrites a copy of the node to what its
// text reads back to. Other nodes are left as they are.
inline void WriteUartReadBackDefaults(UINT8* Node) {
  constexpr UINT8 UartSubType = 0x0E;
  constexpr UINTN UartBaud = 8, UartDataBits = 16, UartLength = 19;
  if (Node[0] != MessagingDevicePath || Node[1] != UartSubType || ReadU16(Node + 2) < UartLength)
    return;
  if (ReadU64(Node + UartBaud) == 0) WriteU64(Node + UartBaud, 115200);
  if (Node[UartDataBits] == 0) Node[UartDataBits] = 8;
}

// The protocol driver, started before the application: finds its handle by the marker
// and checks its protocols against the firmware's paths and the protocols LocateProtocol
// gives: the firmware's own, or with Replaced (the driver was started with "replace") ours.
void CheckProtocolDriver(Run* R, bool Replaced);
