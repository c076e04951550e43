/*
 * Paints a described picture pixel by pixel and saves it as a Targa or bitmap file. WritePicture
 * checks the size, gets the pixels from PaintPicture and copies them into a CDib, which does the
 * saving. PaintPicture makes one Painter per picture; its Paint picks a pattern method, and that
 * method fills the shared image through Set or Cover. Noise and grain depend on seed and position
 * alone, so no random state passes from pixel to pixel. Order matters only where one shape is
 * drawn over another.
 */
#include "tools/mklibrary/Pictures.h"

#include <algorithm>
#include <cstdint>

#include "platform/util/Dib.h"

namespace mklibrary {
namespace {

// Checked by WritePicture only. At this side the ellipse test in TeeBox (radii 192 and 96) still
// fits in 32 bits; a larger limit needs those products rechecked.
constexpr int kMaxSide = 4096;

// Zero would pass the bit test by itself, hence n > 0. For 64, 64 & 63 is 0; for 96, 96 & 95 is
// 64.
bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// A well-mixed 32-bit hash: the tool's only source of "randomness", fixed by
// the picture's seed.
uint32_t Mix(uint32_t h) {
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

// Mixes y first and x into the result, so (x, y) and (y, x) get unrelated values. The arithmetic
// is unsigned, so overflow wraps and negative coordinates are fine.
uint32_t Hash(uint32_t seed, int x, int y) {
  return Mix(seed * 0x9E3779B9u ^ Mix(static_cast<uint32_t>(x) * 0x85EBCA6Bu ^ Mix(static_cast<uint32_t>(y) + 0x632BE5ABu)));
}

// The remainder of a negative number is negative in C++, so n is added before the second
// remainder: Wrap(-1, 8) is 7. n must be positive.
int Wrap(int i, int n) { return ((i % n) + n) % n; }

// 256 * smoothstep(f / cell).
int Smooth(int f, int cell) {
  // Eases the blend so that noise has no visible creases at lattice lines. Halfway, f = 4 in a
  // cell of 8, gives 256 * 16 * 16 / 512 = 128.
  const int64_t t = f, c = cell;
  return static_cast<int>((256 * t * t * (3 * c - 2 * t)) / (c * c * c));
}

// Value noise 0..255 on a lattice of `cell` pixels that wraps at the period,
// so textures tile.
int ValueNoise(uint32_t seed, int x, int y, int cell, int periodX, int periodY) {
  // The period should be a multiple of the cell, or the last cell is cut short and a seam shows.
  // With period 128 and cell 32 there are four lattice columns, and column 4 wraps to column 0.
  const int nx = std::max(1, periodX / cell), ny = std::max(1, periodY / cell);
  const int cx = x / cell, cy = y / cell;
  auto at = [&](int i, int j) { return static_cast<int>(Hash(seed, Wrap(i, nx), Wrap(j, ny)) & 255); };
  const int wx = Smooth(x % cell, cell), wy = Smooth(y % cell, cell);
  const int top = at(cx, cy) * (256 - wx) + at(cx + 1, cy) * wx;
  const int bottom = at(cx, cy + 1) * (256 - wx) + at(cx + 1, cy + 1) * wx;
  // The horizontal and vertical weights each add up to 256, together 65536, which the shift by 16
  // takes out again.
  return (top * (256 - wy) + bottom * wy) >> 16;
}

// Octaves of value noise from `cell` down, each half the weight of the one
// before; 0..255.
int Fractal(uint32_t seed, int x, int y, int cell, int octaves, int periodX, int periodY) {
  int sum = 0, weight = 0, w = 256;
  // Stops early once the cell shrinks to nothing: cell 2 with four octaves uses only cells 2 and
  // 1. Dividing by the summed weights keeps the range at 0..255 all the same.
  for (int o = 0; o < octaves && cell >= 1; ++o, cell /= 2, w /= 2) {
    sum += ValueNoise(seed + static_cast<uint32_t>(o) * 101u, x, y, cell, periodX, periodY) * w;
    weight += w;
  }
  // 128 is the middle of the range, which callers subtract to get no change of shade.
  return weight ? sum / weight : 128;
}

// Fine per-pixel grain, -amp..amp.
int Grain(uint32_t seed, int x, int y, int amp) {
  // The odd modulus makes the range symmetric: amp 10 gives 0..20, then -10..10. The changed seed
  // keeps grain apart from the other uses of the same seed.
  return static_cast<int>(Hash(seed ^ 0xA5A5u, x, y) % static_cast<uint32_t>(2 * amp + 1)) - amp;
}

int Clamp255(int v) { return std::clamp(v, 0, 255); }

// Channels are plain ints that may leave 0..255 while shades are added up; Set clamps them when
// the pixel is stored.
struct Colour {
  int r, g, b;
};

Colour FromRgb(uint32_t rgb) {
  return {static_cast<int>((rgb >> 16) & 255), static_cast<int>((rgb >> 8) & 255), static_cast<int>(rgb & 255)};
}

Colour Shade(Colour c, int delta) { return {c.r + delta, c.g + delta, c.b + delta}; }

// a + (b - a) * t / 256
Colour Blend(Colour a, Colour b, int t) {
  return {a.r + (b.r - a.r) * t / 256, a.g + (b.g - a.g) * t / 256, a.b + (b.b - a.b) * t / 256};
}

// Rises from 0 to half the period and falls back: with period 12, v = 3 gives 3, 6 gives 6 and 11
// gives 1.
int Triangle(int v, int period) {
  const int p = Wrap(v, period);
  return p < period / 2 ? p : period - p;
}

// Keeps a reference to the plan, so the plan must outlive the painter. Paint moves the image out,
// so a painter serves for one picture.
class Painter {
public:
  explicit Painter(const PicturePlan& spec)
      : m_spec(spec), m_w(spec.width), m_h(spec.height), m_base(FromRgb(spec.colour)) {
    m_image.width = m_w;
    m_image.height = m_h;
    // All zero means transparent black, the ground that Blades, Leaves and Indicator leave
    // showing.
    m_image.pixels.assign(static_cast<size_t>(m_w) * static_cast<size_t>(m_h) * 4, 0);
  }

  Rgba Paint() {
    switch (m_spec.pattern) {
      case Pattern::Fairway: Grass(32, 6, 10, true); break;
      case Pattern::Rough: Rough(); break;
      case Pattern::Green: Grass(8, 10, 4, false); break;
      case Pattern::Fringe: Grass(16, 7, 6, false); break;
      case Pattern::TeeBox: TeeBox(); break;
      case Pattern::Sand: Sand(); break;
      case Pattern::Water: Water(); break;
      case Pattern::Path: Path(); break;
      // For 128x128, Reeds gets 21 blades with tops in rows 16 to 79, and GrassBlades 64 thinner
      // ones with tops in rows 64 to 105.
      case Pattern::Reeds: Blades(m_w / 6, m_h / 8, m_h / 2, 3); break;
      case Pattern::GrassBlades: Blades(m_w / 2, m_h / 2, m_h / 3, 1); break;
      case Pattern::Leaves: Leaves(); break;
      case Pattern::Indicator: Indicator(); break;
      case Pattern::Sky: Sky(); break;
      case Pattern::Bowl: Grass(32, 5, 8, false); break;
      case Pattern::Checker: Checker(); break;
      case Pattern::Brick: Brick(); break;
      case Pattern::RoofTiles: RoofTiles(); break;
    }
    return std::move(m_image);
  }

private:
  // The first byte of pixel (x, y), which lies inside the picture.
  size_t Index(int x, int y) const {
    return (static_cast<size_t>(y) * static_cast<size_t>(m_w) + static_cast<size_t>(x)) * 4;
  }
  // Pixels outside the picture are dropped, so shapes may run over the edge. What was there is
  // replaced, alpha included.
  void Set(int x, int y, Colour c, int alpha = 255) {
    if (x < 0 || y < 0 || x >= m_w || y >= m_h) return;
    uint8_t* p = &m_image.pixels[Index(x, y)];
    p[0] = static_cast<uint8_t>(Clamp255(c.r));
    p[1] = static_cast<uint8_t>(Clamp255(c.g));
    p[2] = static_cast<uint8_t>(Clamp255(c.b));
    p[3] = static_cast<uint8_t>(Clamp255(alpha));
  }
  // Paints only where the new alpha is higher, so overlapping shapes keep
  // their solid cores.
  void Cover(int x, int y, Colour c, int alpha) {
    if (x < 0 || y < 0 || x >= m_w || y >= m_h) return;
    if (m_image.pixels[Index(x, y) + 3] < alpha) Set(x, y, c, alpha);
  }
  int Noise(int x, int y, int cell, int octaves) {
    // A cell larger than the picture would break the tiling, so it is cut to the shorter side.
    // Sides and cells are powers of two, so the cell then divides both.
    return Fractal(m_spec.seed, x, y, std::min({cell, m_w, m_h}), octaves, m_w, m_h);
  }
  // Lengths are given for a picture 128 wide: 6 becomes 24 at width 512. The floor of 1 keeps
  // small results usable as radius or divisor.
  int Scaled(int n) const { return std::max(1, n * m_w / 128); }

  // A larger spread means weaker noise: 6 allows about 21 levels either way. Eight stripes fit the
  // width, an even number, so light meets dark where copies of the texture join.
  void Grass(int cell, int spread, int grain, bool stripes) {
    const int band = std::max(1, m_w / 8);
    for (int y = 0; y < m_h; ++y)
      for (int x = 0; x < m_w; ++x) {
        int d = (Noise(x, y, cell, 4) - 128) / spread + Grain(m_spec.seed, x, y, grain);
        if (stripes) d += ((x / band) & 1) ? 9 : -9;
        Set(x, y, Shade(m_base, d));
      }
  }

  void Rough() {
    for (int y = 0; y < m_h; ++y)
      for (int x = 0; x < m_w; ++x) {
        // Vertical streaks four pixels long read as blades.
        const int streak = static_cast<int>(Hash(m_spec.seed + 7, x, y / 4) & 31) - 16;
        const int d = (Noise(x, y, 16, 4) - 128) / 4 + streak;
        Set(x, y, Shade(m_base, d));
      }
  }

  void TeeBox() {
    // The grass goes first, because the divots overwrite it.
    Grass(16, 8, 6, false);
    const int cell = Scaled(32);
    const Colour soil = FromRgb(0x6B4A2B);
    for (int cy = 0; cy < m_h / cell; ++cy)
      for (int cx = 0; cx < m_w / cell; ++cx) {
        const uint32_t h = Hash(m_spec.seed + 3, cx, cy);
        // About one cell in three gets a divot; other bits of the same hash place it.
        if (h % 3 != 0) continue;
        const int rx = Scaled(6), ry = Scaled(3);
        // At width 128 the cell is 32 and rx is 6, so the centre lies 6 to 25 into the cell and
        // the ellipse stays within it.
        const int ox = cx * cell + static_cast<int>((h >> 8) % static_cast<uint32_t>(cell - 2 * rx)) + rx;
        const int oy = cy * cell + static_cast<int>((h >> 16) % static_cast<uint32_t>(cell - 2 * ry)) + ry;
        for (int y = -ry; y <= ry; ++y)
          for (int x = -rx; x <= rx; ++x)
            if (x * x * ry * ry + y * y * rx * rx <= rx * rx * ry * ry) Set(ox + x, oy + y, Shade(soil, Grain(h, x, y, 8)));
      }
  }

  void Sand() {
    for (int y = 0; y < m_h; ++y)
      for (int x = 0; x < m_w; ++x) {
        const int n = Noise(x, y, 32, 3);
        // Noise shifts the phase by up to 31 rows, which bends the ripples. At width 128 the
        // period is 12 and the ripple runs from -4 to 4.
        const int ripple = Triangle(y + n / 8, std::max(4, Scaled(12))) * 16 / std::max(4, Scaled(12)) - 4;
        Set(x, y, Shade(m_base, (n - 128) / 8 + ripple + Grain(m_spec.seed, x, y, 14)));
      }
  }

  void Water() {
    const int period = std::max(4, Scaled(16));
    for (int y = 0; y < m_h; ++y)
      for (int x = 0; x < m_w; ++x) {
        const int n = Noise(x, y, 16, 3);
        const int wave = Triangle(x + 2 * y + n / 4, period) * 24 / period - 6;
        Colour c = Shade(m_base, (n - 128) / 10 + wave);
        // Only crests get the highlight. With period 16, a triangle value of 8 gives wave 6, while
        // 7 gives 4 and is left out.
        if (wave > 4) c = Blend(c, Colour{230, 240, 255}, 40);
        Set(x, y, c);
      }
  }

  void Path() {
    for (int y = 0; y < m_h; ++y)
      for (int x = 0; x < m_w; ++x) {
        // Each 3x3 block shares one hash value and so reads as a single stone.
        const int stone = static_cast<int>(Hash(m_spec.seed, x / 3, y / 3) & 63) - 32;
        Set(x, y, Shade(m_base, stone / 2 + (Noise(x, y, 32, 3) - 128) / 8 + Grain(m_spec.seed, x, y, 6)));
      }
  }

  // Blades grow from the bottom row on a transparent ground: solid cores with
  // half-transparent edges, darker towards the root.
  void Blades(int count, int minTop, int topSpread, int maxHalfWidth) {
    for (int k = 0; k < count; ++k) {
      // Separate bits of one hash choose root, top, lean and width, so each blade is fixed by the
      // seed and its number.
      const uint32_t h = Hash(m_spec.seed, k, 11);
      const int root = static_cast<int>(h % static_cast<uint32_t>(m_w));
      const int top = minTop + static_cast<int>((h >> 8) % static_cast<uint32_t>(std::max(1, topSpread)));
      const int lean = static_cast<int>((h >> 16) % 9) - 4;
      const int half = 1 + static_cast<int>((h >> 24) % static_cast<uint32_t>(maxHalfWidth));
      const int length = std::max(1, m_h - top);
      for (int y = top; y < m_h; ++y) {
        const int along = (m_h - y) * 256 / length;  // 0 at the root, 256 at the tip
        const int centre = root + Scaled(lean * 4) * along / 256;
        // Dividing by 300 rather than 256 keeps a core at the tip: a half width of 3 narrows to 3
        // - 768 / 300 = 1, not 0.
        const int width = std::max(0, half - (half * along) / 300);
        const Colour c = Shade(m_base, along / 6 - 20);
        // One extra pixel on each side forms the half-transparent edge.
        for (int dx = -width - 1; dx <= width + 1; ++dx) {
          // A blade that leaves one side comes back on the other, so the picture tiles
          // horizontally.
          const int x = Wrap(centre + dx, m_w);
          Cover(x, y, c, (dx < -width || dx > width) ? 110 : 255);
        }
      }
    }
  }

  void Leaves() {
    const int count = std::max(4, m_w * m_h / 900);
    for (int k = 0; k < count; ++k) {
      const uint32_t h = Hash(m_spec.seed, k, 23);
      const int ox = static_cast<int>(h % static_cast<uint32_t>(m_w));
      const int oy = static_cast<int>((h >> 10) % static_cast<uint32_t>(m_h));
      const int rx = Scaled(6 + static_cast<int>((h >> 20) % 8)), ry = std::max(1, rx / 2);
      const Colour c = Shade(m_base, static_cast<int>((h >> 24) % 40) - 20);
      // 64 bits are needed: at width 4096 rx can be 416 and ry 208, and the product is about 7.5
      // billion.
      const int64_t outer = int64_t(rx) * rx * ry * ry;
      for (int y = -ry - 1; y <= ry + 1; ++y)
        for (int x = -rx - 1; x <= rx + 1; ++x) {
          const int64_t d = int64_t(x) * x * ry * ry + int64_t(y) * y * rx * rx;
          // d equals outer on the ellipse itself. Up to 3/4 of it the leaf is solid, from there to
          // 5/4 it has a soft rim, and beyond that nothing is drawn.
          if (d > outer * 5 / 4) continue;
          const Colour leaf = y == 0 ? Shade(c, -30) : c;  // the middle vein
          Cover(Wrap(ox + x, m_w), Wrap(oy + y, m_h), leaf, d <= outer * 3 / 4 ? 255 : 120);
        }
    }
  }

  // A ball on a disk of the indicator's colour, the corners transparent. The
  // variant says how the ball lies: 0 sitting up, 1 sunk in, 2 on a peg,
  // 3 in a crater.
  void Indicator() {
    // At 64x64 the disk's radius is 28 and the ball's is 7. Everything here uses Set, so the order
    // is disk, then peg or crater, then ball on top.
    const int cx = m_w / 2, cy = m_h / 2, r = m_w * 7 / 16, ball = std::max(2, m_w / 9);
    for (int y = 0; y < m_h; ++y)
      for (int x = 0; x < m_w; ++x) {
        const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        if (d2 > (r + 1) * (r + 1)) continue;
        Colour c = d2 > (r * 4 / 5) * (r * 4 / 5) ? Shade(m_base, -50) : Shade(m_base, Grain(m_spec.seed, x, y, 10));
        // The one-pixel ring just outside the radius is half transparent, which softens the disk's
        // edge.
        Set(x, y, c, d2 > r * r ? 128 : 255);
      }
    int by = cy;
    if (m_spec.variant == 1) by = cy + ball / 2;
    if (m_spec.variant == 2) {
      by = cy - ball;
      for (int y = by + ball; y < cy + r / 2; ++y)
        for (int x = cx - 1; x <= cx + 1; ++x) Set(x, y, Colour{250, 250, 240});
    }
    // The crater is a darker ring around the ball, from radius 8 to 14 when the ball's radius is
    // 7.
    if (m_spec.variant == 3)
      for (int y = -ball * 2; y <= ball * 2; ++y)
        for (int x = -ball * 2; x <= ball * 2; ++x)
          if (x * x + y * y <= 4 * ball * ball && x * x + y * y > (ball + 1) * (ball + 1))
            Set(cx + x, cy + y, Shade(m_base, -30));
    for (int y = -ball; y <= ball; ++y)
      for (int x = -ball; x <= ball; ++x) {
        if (x * x + y * y > ball * ball) continue;
        if (m_spec.variant == 1 && y > 0) continue;  // the lower half is under the surface
        // The upper left half is lighter, as if lit from there.
        const int light = (x + y < 0) ? 5 : -25;
        Set(cx + x, by + y, Shade(Colour{240, 240, 235}, light));
      }
  }

  // One sector of four of a panorama: hills continue from one sector into
  // the next (the noise wraps after four sector widths).
  void Sky() {
    const int sectors = 4;
    const int horizon = m_h * 5 / 8;
    const int period = m_w * sectors;
    const Colour zenith = m_base, pale{200, 220, 240}, hills{70, 100, 70};
    for (int x = 0; x < m_w; ++x) {
      // The column within the whole panorama: at width 512, sector 1 starts at 512, right after
      // sector 0's column 511. Noise and grain must use gx, not x, or the sectors would not join.
      const int gx = m_spec.variant * m_w + x;
      // The noise is read along one row, giving one ridge height per column. At height 512 the
      // ridge is 320 - (noise - 64), between rows 129 and 384.
      const int ridge = horizon - (Fractal(m_spec.seed, gx, 0, std::min(64, m_w), 4, period, 64) - 64) * m_h / 512;
      for (int y = 0; y < m_h; ++y) {
        if (y < ridge) {
          Colour c = Blend(zenith, pale, y * 256 / std::max(1, ridge));
          // Doubling y makes clouds wider than they are tall; the vertical period is doubled to
          // match. The other seed keeps them from following the ridge.
          const int cloud = Fractal(m_spec.seed + 50, gx, y * 2, std::min(32, m_w), 4, period, m_h * 2);
          // Cloud cover grows from noise 150 and reaches its cap of 220 out of 256 at 205, so some
          // sky colour always shows through.
          if (cloud > 150) c = Blend(c, Colour{250, 250, 250}, std::min(220, (cloud - 150) * 4));
          Set(x, y, c);
        } else {
          const int depth = (y - ridge) * 256 / std::max(1, m_h - ridge);
          Set(x, y, Shade(Blend(Shade(hills, 30), hills, depth), Grain(m_spec.seed, gx, y, 6)));
        }
      }
    }
  }

  void Checker() {
    const int cell = std::max(1, m_w / 8);
    for (int y = 0; y < m_h; ++y)
      for (int x = 0; x < m_w; ++x) Set(x, y, (((x / cell) + (y / cell)) & 1) ? Shade(m_base, -60) : m_base);
  }

  void Brick() {
    const int rowH = std::max(2, m_h / 8), brickW = std::max(2, m_w / 4), mortar = std::max(1, m_w / 64);
    const Colour grout{190, 185, 175};
    for (int y = 0; y < m_h; ++y) {
      const int row = y / rowH;
      const int shift = (row & 1) ? brickW / 2 : 0;
      for (int x = 0; x < m_w; ++x) {
        // Wrapping before the division keeps a brick whole across the side edge. At width 128, odd
        // rows shift by 16: x = 112 gives bx 0 and x = 0 gives bx 16, both brick 0 with one shade.
        const int bx = Wrap(x + shift, m_w);
        if (y % rowH < mortar || bx % brickW < mortar) {
          Set(x, y, Shade(grout, Grain(m_spec.seed, x, y, 6)));
          continue;
        }
        const int brick = static_cast<int>(Hash(m_spec.seed, bx / brickW, row) % 40) - 20;
        Set(x, y, Shade(m_base, brick + Grain(m_spec.seed, x, y, 10)));
      }
    }
  }

  void RoofTiles() {
    const int rowH = std::max(2, m_h / 8), tileW = std::max(2, m_w / 8);
    for (int y = 0; y < m_h; ++y) {
      const int row = y / rowH, inRow = y % rowH;
      const int shift = (row & 1) ? tileW / 2 : 0;
      for (int x = 0; x < m_w; ++x) {
        const int tx = Wrap(x + shift, m_w);
        const int tile = static_cast<int>(Hash(m_spec.seed, tx / tileW, row) % 24) - 12;
        int d = tile + 20 - inRow * 40 / rowH;  // lighter where the tile above overlaps
        // Draws the shadow under a tile's lower edge and the joint at its left side. In a 16-pixel
        // row the slope runs from +20 to -17 before this darkening.
        if (inRow == rowH - 1 || tx % tileW == 0) d -= 50;
        Set(x, y, Shade(m_base, d + Grain(m_spec.seed, x, y, 6)));
      }
    }
  }

  const PicturePlan& m_spec;
  const int m_w, m_h;
  const Colour m_base;
  Rgba m_image;
};

}  // namespace

Rgba PaintPicture(const PicturePlan& spec) {
  Rgba image = Painter(spec).Paint();
  // Patterns with a transparent ground show it as opaque black in these formats, since only the
  // alpha byte changes.
  if (spec.format != ImageFile::Tga32)
    for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
  return image;
}

bool WritePicture(const PicturePlan& spec, const std::string& path, std::string* error) {
  // Checked before painting, because the noise lattice counts on these sizes and PaintPicture does
  // not check them itself. error is written only on failure and must not be null then.
  if (!IsPowerOfTwo(spec.width) || !IsPowerOfTwo(spec.height) || spec.width > kMaxSide || spec.height > kMaxSide) {
    *error = spec.file + ": the size " + std::to_string(spec.width) + "x" + std::to_string(spec.height) +
             " is not a power of two up to " + std::to_string(kMaxSide);
    return false;
  }
  const Rgba image = PaintPicture(spec);
  const bool alpha = spec.format == ImageFile::Tga32;
  CDib dib;
  if (!dib.Create(image.width, image.height, alpha ? 32 : 24)) {
    *error = spec.file + ": cannot make a picture of that size";
    return false;
  }
  const int bytes = alpha ? 4 : 3;
  for (int y = 0; y < image.height; ++y) {
    // The image class stores the bottom row first.
    unsigned char* row = dib.Bits() + static_cast<int64_t>(image.height - 1 - y) * dib.Stride();
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 4];
      unsigned char* q = row + x * bytes;
      // The image class takes blue first, while Rgba holds red first, so the two are swapped.
      q[0] = p[2];
      q[1] = p[1];
      q[2] = p[0];
      if (alpha) q[3] = p[3];
    }
  }
  const bool ok = spec.format == ImageFile::Bmp24 ? dib.Write(path.c_str()) : dib.WriteTarga(path.c_str());
  if (!ok) *error = path + ": " + CDib::StatusText(dib.LastStatus());
  return ok;
}

}  // namespace mklibrary
