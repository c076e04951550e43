// What one texture costs the texture tool, in process: a 512x512 picture
// compressed with its full mip chain, without alpha (DXT1) and with alpha
// (DXT3); and the same from a TGA file to a .dds file, as one run of the tool
// does it (less the process start).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/util/Dib.h"
#include "tools/dxtex/DxtConvert.h"

namespace {

constexpr int kSide = 512;

// Something like a terrain texture: broad gradients with grain on top.
dxtex::RgbaImage Texture(bool alpha) {
  dxtex::RgbaImage image;
  image.width = image.height = kSide;
  image.alpha = alpha;
  image.rgba.resize(size_t(kSide) * kSide * 4);
  uint32_t s = 2463534242u;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      s ^= s << 13;
      s ^= s >> 17;
      s ^= s << 5;
      uint8_t* p = &image.rgba[(size_t(y) * kSide + size_t(x)) * 4];
      const int grain = int(s & 31) - 16;
      p[0] = uint8_t(std::clamp(60 + x / 8 + grain, 0, 255));
      p[1] = uint8_t(std::clamp(120 + y / 6 + grain, 0, 255));
      p[2] = uint8_t(std::clamp(40 + (x + y) / 16 + grain / 2, 0, 255));
      p[3] = alpha ? uint8_t(uint32_t(x * 255 / (kSide - 1)) ^ (s >> 27)) : 255;
    }
  return image;
}

void EncodeInMemory(benchmark::State& state, bool alpha) {
  const dxtex::RgbaImage image = Texture(alpha);
  const DdsFormat format = alpha ? DdsFormat::Dxt3 : DdsFormat::Dxt1;
  for (auto _ : state) benchmark::DoNotOptimize(dxtex::EncodeDds(image, format, true));
}

void EncodeDxt1(benchmark::State& state) { EncodeInMemory(state, false); }
void EncodeDxt3Alpha(benchmark::State& state) { EncodeInMemory(state, true); }

// Writes the picture as a TGA in a scratch folder and converts file to file.
void ConvertFile(benchmark::State& state, bool alpha) {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("dxtex-bench-" + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(dir);
  const dxtex::RgbaImage image = Texture(alpha);
  CDib dib;
  dib.Create(kSide, kSide, 32);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const uint8_t* p = &image.rgba[(size_t(kSide - 1 - y) * kSide + size_t(x)) * 4];
      uint8_t* q = dib.GetPixel(x, y);
      q[0] = p[2];
      q[1] = p[1];
      q[2] = p[0];
      q[3] = p[3];
    }
  const std::string src = dir + "/t.tga", dst = dir + "/t.tga.dds";
  if (alpha)
    dib.WriteTarga(src.c_str());
  else {
    CDib rgb;
    rgb.Create(kSide, kSide, 24);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        for (int c = 0; c < 3; ++c) rgb.GetPixel(x, y)[c] = dib.GetPixel(x, y)[c];
    rgb.WriteTarga(src.c_str());
  }
  const DdsFormat format = alpha ? DdsFormat::Dxt3 : DdsFormat::Dxt1;
  std::string error;
  for (auto _ : state)
    if (!dxtex::ConvertTexture(src, format, true, dst, error)) state.SkipWithError(error.c_str());
  std::filesystem::remove_all(dir);
}

void ConvertFileDxt1(benchmark::State& state) { ConvertFile(state, false); }
void ConvertFileDxt3Alpha(benchmark::State& state) { ConvertFile(state, true); }

}  // namespace

BENCHMARK(EncodeDxt1)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(EncodeDxt3Alpha)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(ConvertFileDxt1)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(ConvertFileDxt3Alpha)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
