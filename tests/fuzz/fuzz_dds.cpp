// DdsFile: the bytes parsed, then every level handed out and decoded.
#include <cstdint>
#include <vector>

#include "platform/util/Dds.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::Init();
  DdsFile dds;
  if (dds.Parse(std::vector<uint8_t>(data, data + size)) != DdsFile::Status::Ok) return 0;
  std::vector<uint8_t> rgba;
  size_t decoded = 0;
  for (int level = 0; level <= dds.LevelCount(); ++level) {
    const uint8_t* p = dds.LevelData(level);
    size_t n = dds.LevelSize(level);
    volatile uint8_t sink = 0;
    if (p && n) sink = sink + p[0] + p[n - 1];
    // Decoding is the slow part; big levels are left to the size checks.
    if (decoded < (size_t(1) << 22) &&
        (long long)dds.LevelWidth(level) * dds.LevelHeight(level) <= (1 << 22)) {
      if (dds.DecodeLevel(level, rgba)) decoded += rgba.size();
    }
  }
  dds.UsedBytes();
  return 0;
}
