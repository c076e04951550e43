/*
 * Paints shapes on a grid finer than the final picture and averages it down, which gives smooth
 * edges. A Shape answers whether a point is inside, a Paint gives the colour there, and Fill
 * blends that colour into the samples it hits, so later fills lie over earlier ones. Resolve then
 * turns the samples into RGBA bytes without changing them. Coordinates are in final pixels
 * throughout, whatever the sampling factor. The random and noise functions use integer arithmetic
 * on a seed, so equal seeds repeat the same values.
 */
#include "tools/mkbuiltins/Raster.h"

#include <algorithm>
#include <cmath>

namespace mkbuiltins {

namespace {
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::floor(Clamp01(v) * 255.0f + 0.5f)); }
float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }
}  // namespace

// NaN comes out as 0, since std::max returns its first argument when the comparison fails.
float Clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

Rgba Mix(Rgba x, Rgba y, float t) {
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

Rgba Scale(Rgba c, float f) { return {Clamp01(c.r * f), Clamp01(c.g * f), Clamp01(c.b * f), c.a}; }

Canvas::Canvas(int width, int height, int factor)
    : m_width(width), m_height(height), m_factor(factor),
      m_samples(static_cast<size_t>(width) * static_cast<size_t>(factor) * static_cast<size_t>(height) * static_cast<size_t>(factor)) {}

void Canvas::Fill(const Box& box, const Shape& inside, const Paint& paint) {
  const int sw = m_width * m_factor;
  const int sh = m_height * m_factor;
  const float step = 1.0f / static_cast<float>(m_factor);
  // Rounds outwards and clips to the canvas: with factor 4, an x range of 5.1 to 5.6 covers
  // samples 20 to 22. A shape is cut off where it leaves its box.
  const int sx0 = std::max(0, static_cast<int>(std::floor(box.x0 * static_cast<float>(m_factor))));
  const int sy0 = std::max(0, static_cast<int>(std::floor(box.y0 * static_cast<float>(m_factor))));
  const int sx1 = std::min(sw, static_cast<int>(std::ceil(box.x1 * static_cast<float>(m_factor))));
  const int sy1 = std::min(sh, static_cast<int>(std::ceil(box.y1 * static_cast<float>(m_factor))));
  for (int sy = sy0; sy < sy1; ++sy) {
    const float y = (static_cast<float>(sy) + 0.5f) * step;
    for (int sx = sx0; sx < sx1; ++sx) {
      const float x = (static_cast<float>(sx) + 0.5f) * step;
      if (!inside(x, y)) continue;
      const Rgba c = paint(x, y);
      const float a = Clamp01(c.a);
      Rgba& d = m_samples[static_cast<size_t>(sy) * static_cast<size_t>(sw) + static_cast<size_t>(sx)];
      // Stored colour is already multiplied by alpha: half-transparent full red over a sample of
      // zeros leaves r = 0.5 and a = 0.5. Resolve relies on this when it divides by the alpha sum.
      d.r = Clamp01(c.r) * a + d.r * (1.0f - a);
      d.g = Clamp01(c.g) * a + d.g * (1.0f - a);
      d.b = Clamp01(c.b) * a + d.b * (1.0f - a);
      d.a = a + d.a * (1.0f - a);
    }
  }
}

void Canvas::Fill(const Box& box, const Shape& inside, Rgba colour) {
  Fill(box, inside, [colour](float, float) { return colour; });
}

void Canvas::Fill(const Paint& paint) {
  Fill(Box{0, 0, static_cast<float>(m_width), static_cast<float>(m_height)},
       [](float, float) { return true; }, paint);
}

std::vector<uint8_t> Canvas::Resolve() const {
  std::vector<uint8_t> out(static_cast<size_t>(m_width) * static_cast<size_t>(m_height) * 4);
  const int sw = m_width * m_factor;
  const float n = static_cast<float>(m_factor * m_factor);
  for (int y = 0; y < m_height; ++y) {
    for (int x = 0; x < m_width; ++x) {
      Rgba sum;
      for (int j = 0; j < m_factor; ++j) {
        for (int i = 0; i < m_factor; ++i) {
          const Rgba& s = m_samples[static_cast<size_t>(y * m_factor + j) * static_cast<size_t>(sw) + static_cast<size_t>(x * m_factor + i)];
          sum.r += s.r;
          sum.g += s.g;
          sum.b += s.b;
          sum.a += s.a;
        }
      }
      uint8_t* p = &out[(static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)) * 4];
      const float a = sum.a / n;
      p[3] = ToByte(a);
      // Dividing by the alpha sum, not the sample count, keeps empty samples from darkening an
      // edge. With factor 2 and one opaque red sample of four, alpha becomes 64 while red stays
      // 255.
      if (sum.a > 0.0f) {
        p[0] = ToByte(sum.r / sum.a);
        p[1] = ToByte(sum.g / sum.a);
        p[2] = ToByte(sum.b / sum.a);
      } else {
        p[0] = p[1] = p[2] = 0;
      }
    }
  }
  return out;
}

Shape Circle(float cx, float cy, float r) {
  return [=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}

Shape Ellipse(float cx, float cy, float rx, float ry) {
  return [=](float x, float y) {
    const float u = (x - cx) / rx;
    const float v = (y - cy) / ry;
    return u * u + v * v <= 1.0f;
  };
}

Shape Ring(float cx, float cy, float outer, float inner) {
  return AndNot(Circle(cx, cy, outer), Circle(cx, cy, inner));
}

Shape Capsule(float x0, float y0, float x1, float y1, float r) {
  return [=](float x, float y) {
    const float dx = x1 - x0;
    const float dy = y1 - y0;
    const float len2 = dx * dx + dy * dy;
    // Position of the nearest point along the segment; the clamp below gives the round ends. A
    // segment of zero length takes t = 0 and becomes a circle.
    float t = len2 > 0.0f ? ((x - x0) * dx + (y - y0) * dy) / len2 : 0.0f;
    t = Clamp01(t);
    const float ex = x - (x0 + t * dx);
    const float ey = y - (y0 + t * dy);
    return ex * ex + ey * ey <= r * r;
  };
}

Shape Rect(float x0, float y0, float x1, float y1) {
  return [=](float x, float y) { return x >= x0 && x < x1 && y >= y0 && y < y1; };
}

Shape RoundRect(float x0, float y0, float x1, float y1, float radius) {
  return [=](float x, float y) {
    if (x < x0 || x >= x1 || y < y0 || y >= y1) return false;
    // Nearest point of the rectangle shrunk by the radius, so only the corners are rounded. The
    // radius must not exceed half of either side, because std::clamp needs its lower bound not
    // above the upper.
    const float cx = std::clamp(x, x0 + radius, x1 - radius);
    const float cy = std::clamp(y, y0 + radius, y1 - radius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
  };
}

Shape Polygon(std::vector<float> xy) {
  return [xy = std::move(xy)](float x, float y) {
    bool in = false;
    const size_t n = xy.size() / 2;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
      const float xi = xy[2 * i], yi = xy[2 * i + 1];
      const float xj = xy[2 * j], yj = xy[2 * j + 1];
      // Counts the edges crossed to the right of the point; an odd count means inside, whichever
      // way the outline winds. Horizontal edges fail the first test, so the division never meets a
      // zero height.
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
  };
}

Shape And(Shape a, Shape b) {
  return [a = std::move(a), b = std::move(b)](float x, float y) { return a(x, y) && b(x, y); };
}

Shape AndNot(Shape a, Shape b) {
  return [a = std::move(a), b = std::move(b)](float x, float y) { return a(x, y) && !b(x, y); };
}

Shape Or(Shape a, Shape b) {
  return [a = std::move(a), b = std::move(b)](float x, float y) { return a(x, y) || b(x, y); };
}

Box BoxAround(float cx, float cy, float rx, float ry) { return {cx - rx - 1, cy - ry - 1, cx + rx + 1, cy + ry + 1}; }

Box BoxOf(float x0, float y0, float x1, float y1) {
  return {std::min(x0, x1) - 1, std::min(y0, y1) - 1, std::max(x0, x1) + 1, std::max(y0, y1) + 1};
}

// The steps only shift and xor, so a state of zero would stay zero for good.
uint32_t Random::Next() {
  m_state ^= m_state << 13;
  m_state ^= m_state >> 17;
  m_state ^= m_state << 5;
  return m_state;
}

// Keeps 24 bits, which a float holds exactly, so the result stays below 1.
float Random::Unit() { return static_cast<float>(Next() >> 8) / 16777216.0f; }

float Random::Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }

float Hash01(int x, int y, uint32_t seed) {
  uint32_t h = seed * 0x9E3779B1u;
  h ^= static_cast<uint32_t>(x) * 0x85EBCA77u;
  h = (h << 13) | (h >> 19);
  h ^= static_cast<uint32_t>(y) * 0xC2B2AE3Du;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return static_cast<float>(h >> 8) / 16777216.0f;
}

float Noise(float x, float y, float cell, uint32_t seed) {
  const float u = x / cell;
  const float v = y / cell;
  // Floor rather than a plain cast, so negative positions work: u = -0.25 gives cell -1 and
  // fraction 0.75. Neighbouring cells share corner hashes, which makes the noise continuous.
  const int ix = static_cast<int>(std::floor(u));
  const int iy = static_cast<int>(std::floor(v));
  const float fx = Smooth(u - static_cast<float>(ix));
  const float fy = Smooth(v - static_cast<float>(iy));
  const float a = Hash01(ix, iy, seed);
  const float b = Hash01(ix + 1, iy, seed);
  const float c = Hash01(ix, iy + 1, seed);
  const float d = Hash01(ix + 1, iy + 1, seed);
  return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

}  // namespace mkbuiltins
