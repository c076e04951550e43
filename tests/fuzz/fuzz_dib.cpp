// CDib: a BMP (or, without the BMP signature, a TGA) read from memory, every
// pixel read back, a copy made, and the image stored again and read back to
// the same pixels.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/util/Dib.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

void Walk(const CDib& dib) {
  int w = dib.Width(), h = dib.Height();
  long long budget = 1 << 20;
  uint8_t rgba[4];
  for (int y = 0; y < h && budget > 0; ++y)
    for (int x = 0; x < w && budget > 0; ++x, --budget) {
      dib.GetPixelRGBA(x, y, rgba);
      dib.GetPixel(x, y);
    }
  dib.GetPixelRGBA(-1, 0, rgba);
  dib.GetPixelRGBA(w, h, rgba);
}

// The stored row that holds row y of the picture counted from its top.
int StoredRow(const CDib& dib, int y) { return dib.TopDown() ? y : dib.Height() - 1 - y; }

// What was stored reads back as the same picture.
void ExpectSamePixels(const CDib& a, const CDib& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) __builtin_trap();
  long long budget = 1 << 16;
  for (int y = 0; y < a.Height() && budget > 0; ++y)
    for (int x = 0; x < a.Width() && budget > 0; ++x, --budget) {
      uint8_t p[4], q[4];
      a.GetPixelRGBA(x, StoredRow(a, y), p);
      b.GetPixelRGBA(x, StoredRow(b, y), q);
      for (int i = 0; i < 3; ++i)
        if (p[i] != q[i]) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::Init();
  const std::span<const uint8_t> in(data, size);
  CDib dib;
  if (dib.Load(in)) {
    Walk(dib);
    CDib copy(dib);
    Walk(copy);
    std::vector<uint8_t> out;
    if (dib.BmpBytes(out)) {
      CDib back;
      if (!back.Load(out)) __builtin_trap();
      ExpectSamePixels(dib, back);
    }
    if (dib.Bpp() >= 24 && dib.TargaBytes(out)) {
      CDib back;
      if (!back.LoadTarga(out)) __builtin_trap();
      ExpectSamePixels(dib, back);
    }
  }
  CDib tga;
  if (tga.LoadTarga(in)) Walk(tga);
  return 0;
}
