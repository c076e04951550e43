// The stored bitmaps: the missing-picture placeholder, the sound thumbnail and
// the course markers.
#include "tools/mkbuiltins/Pictures.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace mkbuiltins {

namespace {

Image Resolve(const Canvas& c) { return Image{c.Width(), c.Height(), c.Resolve()}; }

}  // namespace

// A blank page with a folded corner and a red cross over it.
std::vector<uint8_t> InvalidBitmap() {
  Canvas c(64, 64, 4);
  c.Fill([](float, float) { return Rgb(212, 208, 200); });
  const Shape page = Polygon({12, 5, 42, 5, 53, 16, 53, 59, 12, 59});
  c.Fill(Box{0, 0, 64, 64}, page, Rgb(90, 90, 90));
  // Drawn about 1.2 pixels inside the grey page, so the grey left showing becomes the border. Fill
  // order matters: a later opaque fill hides what lies under it.
  c.Fill(Box{0, 0, 64, 64}, Polygon({13.2f, 6.2f, 41.4f, 6.2f, 51.8f, 16.6f, 51.8f, 57.8f, 13.2f, 57.8f}),
         Rgb(255, 255, 255));
  c.Fill(Box{0, 0, 64, 64}, Polygon({41, 5, 53, 17, 41, 17}), Rgb(90, 90, 90));
  c.Fill(Box{0, 0, 64, 64}, Polygon({42.2f, 7.8f, 50.4f, 15.9f, 42.2f, 15.9f}), Rgb(190, 190, 190));
  const Shape cross = Or(Capsule(20, 24, 45, 49, 3.6f), Capsule(45, 24, 20, 49, 3.6f));
  c.Fill(Box{0, 0, 64, 64}, cross, Rgb(220, 16, 16));
  // Resolving averages the samples of a pixel, so edge pixels hold mixes of the colours that meet
  // there. The ramps supply such in-between colours, for instance white to red along the cross.
  // The counts add up to 64, within the 256 entries that 8 bits can index.
  const std::vector<PaletteColour> palette = RampPalette({
      {Rgb(0, 0, 0), Rgb(255, 255, 255), 32},
      {Rgb(212, 208, 200), Rgb(90, 90, 90), 8},
      {Rgb(255, 255, 255), Rgb(220, 16, 16), 12},
      {Rgb(90, 90, 90), Rgb(220, 16, 16), 8},
      {Rgb(190, 190, 190), Rgb(220, 16, 16), 4},
  });
  return EncodeDib8(Resolve(c), palette);
}

// A loudspeaker sending out three sound waves.
std::vector<uint8_t> SoundThumbnail() {
  Canvas c(40, 47, 4);
  const Rgba background = Rgb(255, 255, 255);
  c.Fill([background](float, float) { return background; });
  const Box all{0, 0, 40, 47};
  // Magnet box and cone.
  c.Fill(all, Rect(5, 18, 12, 29), Rgb(60, 60, 70));
  c.Fill(all, Polygon({11, 18, 21, 9, 21, 38, 11, 29}), Rgb(60, 60, 70));
  c.Fill(all, Rect(6.2f, 19.2f, 10.8f, 27.8f), Rgb(130, 130, 145));
  c.Fill(all, Polygon({12.2f, 19.6f, 19.8f, 12.6f, 19.8f, 34.4f, 12.2f, 27.4f}), Rgb(150, 150, 165));
  // Waves: arcs round the cone's mouth.
  for (int i = 0; i < 3; ++i) {
    const float r = 7.0f + 5.5f * static_cast<float>(i);
    const Shape arc = And(Ring(20.0f, 23.5f, r + 1.2f, r - 1.2f), [](float x, float y) {
      // Keeps only a wedge opening to the right of the centre: at x = 24 it allows y within 5 of
      // 23.5. Without it the rings would close into full circles behind the cone.
      return x > 22.0f && std::fabs(y - 23.5f) < (x - 20.0f) * 1.25f;
    });
    c.Fill(all, arc, Rgb(30, 90, 200));
  }
  const std::vector<PaletteColour> palette = RampPalette({
      {Rgb(255, 255, 255), Rgb(60, 60, 70), 16},
      {Rgb(255, 255, 255), Rgb(30, 90, 200), 12},
      {Rgb(60, 60, 70), Rgb(150, 150, 165), 6},
      {Rgb(150, 150, 165), Rgb(255, 255, 255), 6},
  });
  return EncodeDib8(Resolve(c), palette);
}

// White at the top fading to black at the bottom, the edge of the fade
// rippling a little across the strip.
std::vector<uint8_t> WaterMask() {
  Image image{256, 768, std::vector<uint8_t>(256u * 768u * 4u)};
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const float t = static_cast<float>(y) / 767.0f;
      // The wave repeats every 64 columns, so the 256 columns hold four whole waves and the left
      // and right edges join up. The y term shifts the wave from row to row.
      const float ripple = 0.02f * std::sin(static_cast<float>(x) * 6.2831853f / 64.0f + static_cast<float>(y) * 0.02f);
      // The second sine vanishes at both ends of t, which pins the top row to white and the bottom
      // row to black. Halfway down the ripple is strongest, about 0.02 * 255 = 5 grey levels
      // either way. The clamp keeps the byte conversion below in range.
      const float v = Clamp01(1.0f - t + ripple * std::sin(t * 3.14159265f));
      const uint8_t grey = static_cast<uint8_t>(std::floor(v * 255.0f + 0.5f));
      uint8_t* p = &image.rgba[(static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 4];
      p[0] = p[1] = p[2] = grey;
      p[3] = 255;
    }
  }
  return EncodeDib8(image, RampPalette({{Rgb(0, 0, 0), Rgb(255, 255, 255), 256}}));
}

// Dense upright blades of grass in many greens.
std::vector<uint8_t> GrassStrip() {
  Canvas c(64, 768, 2);
  c.Fill([](float x, float y) {
    const float n = Noise(x, y, 6.0f, 212u) * 0.6f + Noise(x, y, 2.0f, 213u) * 0.4f;
    return Mix(Rgb(28, 70, 20), Rgb(60, 112, 40), n);
  });
  // The picture depends on the number and order of the draws: adding, dropping or swapping one in
  // the loop changes the blades after it.
  Random rng(212u);
  for (int i = 0; i < 2600; ++i) {
    // Roots may lie beyond the sides or the bottom so that the borders fill up too: a blade rooted
    // at 780 and 16 long has its tip at 764. Fill drops what falls outside the canvas.
    const float bx = rng.Range(-2, 66);
    const float by = rng.Range(0, 780);
    const float len = rng.Range(6, 16);
    const float lean = rng.Range(-0.3f, 0.3f);
    const float w = rng.Range(1.0f, 2.0f);
    const Rgba colour = Mix(Rgb(40, 96, 30), Rgb(130, 190, 80), rng.Unit());
    const float tx = bx + lean * len;
    const float ty = by - len;
    c.Fill(BoxOf(bx - w, by, tx + w, ty), Polygon({bx - w * 0.5f, by, tx, ty, bx + w * 0.5f, by}), colour);
  }
  return EncodeDib24(Resolve(c));
}

// Sky, far mountains, hills, a tree line and the fairway in front.
std::vector<uint8_t> PanThumb() {
  const int w = 483;
  const int h = 51;
  Canvas c(w, h, 2);
  const Box all{0, 0, static_cast<float>(w), static_cast<float>(h)};
  c.Fill([](float, float y) { return Mix(Rgb(70, 130, 210), Rgb(200, 225, 245), Clamp01(y / 30.0f)); });
  // Clouds.
  Random rng(182u);
  for (int i = 0; i < 14; ++i) {
    const float x = rng.Range(0, static_cast<float>(w));
    const float y = rng.Range(4, 14);
    const float rx = rng.Range(6, 16);
    c.Fill(all, Ellipse(x, y, rx, rx * 0.3f), Rgb(250, 250, 252, 0.85f));
  }
  // Noise is read at y = 0, so the crest height depends on x alone. The weights add up to 1, which
  // keeps the crest between base - amplitude and base: 14 to 30 for the mountains. A ridge fills
  // everything down to the bottom edge, so the far ones must be painted first.
  auto ridge = [](float base, float amplitude, float cell, uint32_t seed) {
    return [=](float x, float y) {
      return y > base - amplitude * (0.6f * Noise(x, 0, cell, seed) + 0.4f * Noise(x, 0, cell / 3.0f, seed + 1));
    };
  };
  c.Fill(all, ridge(30, 16, 60, 1821u), [](float, float y) { return Mix(Rgb(120, 140, 170), Rgb(150, 165, 185), y / 51.0f); });
  c.Fill(all, ridge(36, 9, 35, 1822u), [](float x, float y) {
    return Scale(Rgb(80, 130, 70), 0.85f + 0.25f * Noise(x, y, 8.0f, 1823u));
  });
  c.Fill(all, ridge(41, 6, 3, 1824u), [](float x, float y) {
    return Scale(Rgb(30, 70, 30), 0.8f + 0.3f * Noise(x, y, 2.0f, 1825u));
  });
  // Starts at 41, the base of the tree line, so no gap opens between the two. From there to the
  // bottom edge at 51 the mix factor runs from 0 to 1.
  c.Fill(all, [](float, float y) { return y > 41.0f; }, [](float x, float y) {
    const float stripe = (static_cast<int>(std::floor(x / 24.0f)) & 1) ? 1.0f : 0.9f;
    return Scale(Mix(Rgb(80, 150, 60), Rgb(110, 180, 80), (y - 41.0f) / 10.0f), stripe);
  });
  const std::vector<PaletteColour> palette = RampPalette({
      {Rgb(70, 130, 210), Rgb(200, 225, 245), 32},
      {Rgb(200, 225, 245), Rgb(250, 250, 252), 8},
      {Rgb(120, 140, 170), Rgb(150, 165, 185), 12},
      {Rgb(60, 100, 55), Rgb(110, 165, 90), 24},
      {Rgb(20, 50, 20), Rgb(45, 95, 45), 20},
      {Rgb(70, 135, 55), Rgb(120, 195, 90), 24},
      {Rgb(150, 165, 185), Rgb(60, 100, 55), 8},
      {Rgb(45, 95, 45), Rgb(120, 140, 170), 8},
  });
  return EncodeDib8(Resolve(c), palette);
}

// A round flagstick lit from the left, its foot dark.
std::vector<uint8_t> Pole() {
  Canvas c(8, 512, 4);
  c.Fill([](float x, float y) {
    const float across = (x - 4.0f) / 4.0f;
    // Brightest at across = -0.35, which is x = 2.6, where it gives 0.95. Towards the right edge
    // the parabola falls just below zero and the clamp holds it at 0.
    const float light = Clamp01(0.95f - 0.55f * (across + 0.35f) * (across + 0.35f));
    const Rgba stick = Scale(Rgb(255, 240, 170), 0.35f + 0.7f * light);
    return y > 496.0f ? Scale(Rgb(80, 80, 80), 0.5f + 0.6f * light) : stick;
  });
  const std::vector<PaletteColour> palette = RampPalette({
      {Rgb(80, 75, 50), Rgb(255, 245, 190), 32},
      {Rgb(20, 20, 20), Rgb(110, 110, 110), 16},
  });
  return EncodeDib8(Resolve(c), palette);
}

// The cup seen from the tee: a small dark ellipse in the green; the second
// has a light lip along its far edge.
std::vector<uint8_t> Hole(int variant) {
  if (variant != 1 && variant != 2) throw std::invalid_argument("hole variant 1 or 2");
  Canvas c(9, 5, 8);
  const Box all{0, 0, 9, 5};
  c.Fill([](float, float) { return Rgb(70, 170, 76); });
  // Has to come before the dark ellipse, which covers most of it. Both end at y = 4.6, but this
  // one starts at 0 and the dark one at 0.6, so a light rim remains along the top.
  if (variant == 2) c.Fill(all, Ellipse(4.5f, 2.3f, 4.3f, 2.3f), Rgb(235, 235, 230));
  c.Fill(all, Ellipse(4.5f, 2.6f, 4.0f, 2.0f), [](float, float y) {
    return Mix(Rgb(10, 10, 10), Rgb(50, 50, 50), Clamp01(y / 5.0f));
  });
  const std::vector<PaletteColour> palette = RampPalette({
      {Rgb(0, 0, 0), Rgb(70, 170, 76), 16},
      {Rgb(70, 170, 76), Rgb(235, 235, 230), 8},
      {Rgb(0, 0, 0), Rgb(235, 235, 230), 8},
  });
  return EncodeDib8(Resolve(c), palette);
}

// One unit wide, two high, standing on the origin; texture "low lod.tga",
// whose rows run from the bottom (v 0) to the top (v 1).
std::string GenericLowTreeObj() {
  struct Corner {
    float x, y, z, u, v;
  };
  static constexpr Corner kCorners[] = {
      {-0.5f, 0, 0, 0, 0}, {-0.5f, 2, 0, 0, 1}, {0.5f, 0, 0, 1, 0}, {0.5f, 2, 0, 1, 1},
      {0, 0, -0.5f, 0, 0}, {0, 2, -0.5f, 0, 1}, {0, 0, 0.5f, 1, 0}, {0, 2, 0.5f, 1, 1},
  };
  // OBJ counts from 1, so these are the array indices plus one. Both triangles of a quad wind the
  // same way; swapping two corners would turn one of them round.
  static constexpr int kFaces[4][3] = {{1, 2, 3}, {4, 3, 2}, {5, 6, 7}, {8, 7, 6}};
  std::string text = "o generic_low_tree_lod\n";
  char line[96];
  for (const Corner& c : kCorners) {
    std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", c.x, c.y, c.z);
    text += line;
  }
  for (const Corner& c : kCorners) {
    std::snprintf(line, sizeof line, "vt %.6f %.6f\n", c.u, c.v);
    text += line;
  }
  text += "usemtl low lod.tga\n";
  for (const auto& f : kFaces) {
    // One number serves for both position and texture coordinate, because the two loops above
    // write the corners in the same order.
    std::snprintf(line, sizeof line, "f %d/%d %d/%d %d/%d\n", f[0], f[0], f[1], f[1], f[2], f[2]);
    text += line;
  }
  return text;
}

}  // namespace mkbuiltins
