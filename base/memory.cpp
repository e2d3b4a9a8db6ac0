// SPDX-License-Identifier: MIT
#include "base/memory.h"
#include "base/firmware.h"

// Copies and clears raw bytes, and wraps the firmware's pool calls so that a failed allocation
// shows as a null pointer. The pool routines go through SavedBootServices, which must be set
// before they run. PoolAllocCopy and PoolRealloc build on PoolAlloc and CopyBytes, and the caller
// releases the block they return.
void* CopyBytes(void* Destination, const void* Source, UINTN Count) {
  UINT8* To = static_cast<UINT8*>(Destination);
  const UINT8* From = static_cast<const UINT8*>(Source);
  if (Count == 0) return Destination;
#if defined(__OPTIMIZE_SIZE__)
  // Built for size, byte by byte: upwards, or from the top down when the destination
  // starts inside the source.
  if (From >= To || From + Count - 1 < To) {
    for (UINTN I = 0; I < Count; ++I)
      To[I] = From[I];
    return Destination;
  }
#else
  // Copying upwards works unless the destination starts inside the source, past its first byte:
  // for 8 bytes at 100, a destination of 107 fails this test and 108 passes.
  if (From >= To || From + Count - 1 < To) {
    UINTN Words = Count / 8;
    for (UINTN I = 0; I < Words; ++I) {
      UINT64 Word;
      // The whole word is loaded before it is stored, so a destination just below the source
      // overwrites no unread bytes.
      __builtin_memcpy(&Word, From, 8);
      __builtin_memcpy(To, &Word, 8);
      From += 8;
      To += 8;
    }
    // The rest in at most three moves.
    if (Count & 4) {
      UINT32 Word;
      __builtin_memcpy(&Word, From, 4);
      __builtin_memcpy(To, &Word, 4);
      From += 4;
      To += 4;
    }
    if (Count & 2) {
      UINT16 Word;
      __builtin_memcpy(&Word, From, 2);
      __builtin_memcpy(To, &Word, 2);
      From += 2;
      To += 2;
    }
    if (Count & 1) To[0] = From[0];
    return Destination;
  }
#endif
  // The destination starts inside the source: copy from the top down.
  for (UINTN I = Count; I > 0; --I)
    To[I - 1] = From[I - 1];
  return Destination;
}

void* ZeroBytes(void* Buffer, UINTN Count) {
  UINT8* To = static_cast<UINT8*>(Buffer);
#if defined(__OPTIMIZE_SIZE__)
  // Built for size, byte by byte.
  for (UINTN I = 0; I < Count; ++I)
    To[I] = 0;
#else
  const UINT64 Zero = 0;
  for (UINTN I = 0; I < Count / 8; ++I, To += 8)
    __builtin_memcpy(To, &Zero, 8);
  for (UINTN I = 0; I < Count % 8; ++I)
    To[I] = 0;
#endif
  return Buffer;
}

void* PoolAlloc(UINTN Size) {
  void* Block = nullptr;
  EFI_STATUS Status = SavedBootServices->AllocatePool(EfiBootServicesData, Size, &Block);
  return EfiError(Status) ? nullptr : Block;
}

void* PoolAllocCopy(UINTN Size, const void* Source) {
  void* Block = PoolAlloc(Size);
  if (Block != nullptr && Size != 0) CopyBytes(Block, Source, Size);
  return Block;
}

void* PoolRealloc(UINTN OldSize, UINTN NewSize, void* OldBuffer) {
  void* Block = PoolAlloc(NewSize);
  // The old block is still allocated and unchanged here, so the caller keeps it on failure.
  if (Block == nullptr) return nullptr;
  // Bytes past the carried-over part stay zero: growing from 4 to 10 leaves six.
  if (NewSize != 0) ZeroBytes(Block, NewSize);
  if (OldBuffer == nullptr) return Block;
  CopyBytes(Block, OldBuffer, OldSize < NewSize ? OldSize : NewSize);
  SavedBootServices->FreePool(OldBuffer);
  return Block;
}

void PoolFree(void* Buffer) {
  SavedBootServices->FreePool(Buffer);
}
