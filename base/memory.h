// SPDX-License-Identifier: MIT
// Overlap-safe copy, zero fill, and the boot-services pool primitives.
#pragma once
#include "platform/efi.h"

void* CopyBytes(void* Destination, const void* Source, UINTN Count);
void* ZeroBytes(void* Buffer, UINTN Count);

void* PoolAlloc(UINTN Size);
void* PoolAllocCopy(UINTN Size, const void* Source);
// OldSize is the number of bytes to carry over, not necessarily the old block's size.
void* PoolRealloc(UINTN OldSize, UINTN NewSize, void* OldBuffer);
void PoolFree(void* Buffer);
