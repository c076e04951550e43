// The terrain intermediate file: checked from bytes and, when it passes, every
// vertex and triangle of every chunk walked.
#include <cstdint>
#include <span>
#include <string>

#include "course/TerrainDatFormat.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::Init();
  TerrainDat dat;
  std::string problem;
  if (!ParseTerrainDat(std::span<const uint8_t>(data, size), dat, problem)) {
    if (problem.empty()) __builtin_trap();  // every refusal says why
    return 0;
  }
  volatile float sink = 0;
  for (const TerrainDatChunk& chunk : dat.chunks) {
    for (uint32_t i = 0; i < chunk.vertexCount; ++i) sink = sink + chunk.Vertex(i).x;
    for (uint32_t t = 0; t < chunk.triangleCount; ++t)
      for (int k = 0; k < 3; ++k)
        if (chunk.Index(t, k) >= chunk.vertexCount) __builtin_trap();
  }
  return 0;
}
