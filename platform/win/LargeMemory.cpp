#include "platform/win/LargeMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
// The huge page size of x86-64 and AArch64 Linux; blocks smaller than one stay
// ordinary.
constexpr size_t kHugePage = size_t(2) << 20;
}  // namespace

void* AllocateLarge(size_t bytes) {
  if (bytes == 0) return nullptr;
  if (bytes < kHugePage) return std::calloc(1, bytes);
  if (bytes > SIZE_MAX - kHugePage) return nullptr;
  const size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* block = std::aligned_alloc(kHugePage, size);
  if (!block) return nullptr;
#ifdef MADV_HUGEPAGE
  // Advice only: without huge pages the block is ordinary memory.
  madvise(block, size, MADV_HUGEPAGE);
#endif
  std::memset(block, 0, size);
  return block;
}

void FreeLarge(void* block) { std::free(block); }
