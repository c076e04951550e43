// Blocks for large arrays that are read at random (the terrain table): taken
// from the system in whole huge pages where it has them, so that scattered
// reads miss the address translation cache far less often.
#pragma once

#include <cstddef>

// A block of at least `bytes` bytes, zeroed, aligned for any type; null when
// memory cannot be had or `bytes` is 0. Free it with FreeLarge.
void* AllocateLarge(size_t bytes);
// Frees a block of AllocateLarge; null is ignored.
void FreeLarge(void* block);
