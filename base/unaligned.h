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
  return static_cast<UINT64>(ReadU32(P)) | (static_cast<UINT64>(ReadU32(P + 4)) << 32);
}
inline void WriteU16(void* At, UINT16 Value) {
  UINT8* P = static_cast<UINT8*>(At);
  P[0] = static_cast<UINT8>(Value);
  P[1] = static_cast<UINT8>(Value >> 8);
}
inline void WriteU32(void* At, UINT32 Value) {
  UINT8* P = static_cast<UINT8*>(At);
  for (int I = 0; I < 4; ++I) P[I] = static_cast<UINT8>(Value >> (8 * I));
}
inline void WriteU64(void* At, UINT64 Value) {
  UINT8* P = static_cast<UINT8*>(At);
  for (int I = 0; I < 8; ++I) P[I] = static_cast<UINT8>(Value >> (8 * I));
}
// Most significant byte first (FibreEx, SasEx and iSCSI fields).
inline void WriteU64BigEndian(void* At, UINT64 Value) {
  UINT8* P = static_cast<UINT8*>(At);
  for (int I = 0; I < 8; ++I) P[I] = static_cast<UINT8>(Value >> (56 - 8 * I));
}
inline UINT64 ReadU64BigEndian(const void* At) {
  const UINT8* P = static_cast<const UINT8*>(At);
  UINT64 Value = 0;
  for (int I = 0; I < 8; ++I) Value = (Value << 8) | P[I];
  return Value;
}
