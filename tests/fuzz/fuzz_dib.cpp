// CDib: a BMP (or, without the BMP signature, a TGA) read from a file, then
// every pixel read back, a copy made and the image written again.
#include <cstdint>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::Init();
  static const std::string in = fuzz_support::File("in.pic");
  static const std::string out = fuzz_support::File("out.pic");
  fuzz_support::WriteFile(in, data, size);

  CDib dib;
  if (dib.Load(in.c_str())) {
    Walk(dib);
    CDib copy(dib);
    Walk(copy);
    if (dib.Write(out.c_str())) {
      CDib back;
      back.Load(out.c_str());
    }
    if (dib.Bpp() >= 24) dib.WriteTarga(out.c_str());
  }
  CDib tga;
  if (tga.LoadTarga(in.c_str())) Walk(tga);
  return 0;
}
