// SPDX-License-Identifier: MIT
// Little-endian reads and writes at any address: node fields are packed.
#pragma once
#include "platform/efi.h"

inline UINT16 ReadU16(const void* At) {
  const UINT8* P = static_cast<const UINT8*>(At);
  return static_cast<UINT16>(P[0] | (P[1] << 8));
}
inline UINT32 ReadU32(const void* At) {
  const UINT8* P = static_cast<const UINT8*>(At);
  return static_cast<UINT32>(P[0]) | (static_cast<UINT32>(P[1]) << 8) |
         (static_cast<UINT32>(P[2]) << 16) | (static_cast<UINT32>(P[3]) << 24);
}
inline UINT64 ReadU64(const void* At) {
  const UINT8* P = static_cast<const UINT8*>(At);
  // Spelled out byte by byte, so that the compiler sees one 64-bit load where the machine
  // has one.
  return static_cast<UINT64>(P[0]) | (static_cast<UINT64>(P[1]) << 8) |
         (static_cast<UINT64>(P[2]) << 16) | (static_cast<UINT64>(P[3]) << 24) |
         (static_cast<UINT64>(P[4]) << 32) | (static_cast<UINT64>(P[5]) << 40) |
         (static_cast<UINT64>(P[6]) << 48) | (static_cast<UINT64>(P[7]) << 56);
}
inline void WriteU16(void* At, UINT16 Value) {
  UINT8* P = static_cast<UINT8*>(At);
  P[0] = static_cast<UINT8>(Value);
  P[1] = static_cast<UINT8>(Value >> 8);
}
// Stores spelled out, like the loads: the compiler merges them where the machine allows.
inline void WriteU32(void* At, UINT32 Value) {
  UINT8* P = static_cast<UINT8*>(At);
  P[0] = static_cast<UINT8>(Value);
  P[1] = static_cast<UINT8>(Value >> 8);
  P[2] = static_cast<UINT8>(Value >> 16);
  P[3] = static_cast<UINT8>(Value >> 24);
}
inline void WriteU64(void* At, UINT64 Value) {
  WriteU32(At, static_cast<UINT32>(Value));
  WriteU32(static_cast<UINT8*>(At) + 4, static_cast<UINT32>(Value >> 32));
}
// Most significant byte first (FibreEx, SasEx and iSCSI fields).
inline void WriteU64BigEndian(void* At, UINT64 Value) {
  WriteU64(At, __builtin_bswap64(Value));
}
inline UINT64 ReadU64BigEndian(const void* At) {
  return __builtin_bswap64(ReadU64(At));
}
