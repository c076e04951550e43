// Drawing for the built-in pictures: a float RGBA canvas that is painted at a
// multiple of the final size and averaged down, so shapes get soft edges and
// the alpha of an icon is exactly 0 outside its shape and 255 inside.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace mkbuiltins {

struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
};

// Colours are given as 0..255 bytes.
constexpr Rgba Rgb(int r, int g, int b, float a = 1.0f) {
  return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f, a};
}
float Clamp01(float v);
Rgba Mix(Rgba x, Rgba y, float t);
Rgba Scale(Rgba c, float f);  // rgb times f, clamped; alpha kept

// A region in picture units (one unit = one final pixel).
struct Box {
  float x0, y0, x1, y1;
};

using Shape = std::function<bool(float x, float y)>;
using Paint = std::function<Rgba(float x, float y)>;

class Canvas {
public:
  // A transparent canvas for a width x height picture, painted at factor
  // samples per picture pixel in each direction.
  Canvas(int width, int height, int factor);

  int Width() const { return m_width; }
  int Height() const { return m_height; }

  // Paints every sample of the box whose centre lies inside the shape with
  // the paint's colour, laid over what is there.
  void Fill(const Box& box, const Shape& inside, const Paint& paint);
  void Fill(const Box& box, const Shape& inside, Rgba colour);
  // The whole picture.
  void Fill(const Paint& paint);

  // The picture at its final size, rows top first, as 8-bit RGBA.
  std::vector<uint8_t> Resolve() const;

private:
  int m_width, m_height, m_factor;
  std::vector<Rgba> m_samples;  // premultiplied
};

// Shapes, in picture units.
Shape Circle(float cx, float cy, float r);
Shape Ellipse(float cx, float cy, float rx, float ry);
Shape Ring(float cx, float cy, float outer, float inner);
// A segment with round ends, radius r.
Shape Capsule(float x0, float y0, float x1, float y1, float r);
Shape Rect(float x0, float y0, float x1, float y1);
Shape RoundRect(float x0, float y0, float x1, float y1, float radius);
// Even-odd rule over the closed polygon.
Shape Polygon(std::vector<float> xy);
Shape And(Shape a, Shape b);
Shape AndNot(Shape a, Shape b);
Shape Or(Shape a, Shape b);

Box BoxAround(float cx, float cy, float rx, float ry);
Box BoxOf(float x0, float y0, float x1, float y1);  // any corner order

// A fixed-seed generator (xorshift32): the same seed, the same numbers.
class Random {
public:
  explicit Random(uint32_t seed) : m_state(seed ? seed : 0x9E3779B9u) {}
  uint32_t Next();
  float Unit();                   // [0, 1)
  float Range(float lo, float hi);  // [lo, hi)

private:
  uint32_t m_state;
};

// Smooth value noise in [0, 1) over the plane, cells of the given size.
float Noise(float x, float y, float cell, uint32_t seed);
// A hash of a lattice point in [0, 1).
float Hash01(int x, int y, uint32_t seed);

}  // namespace mkbuiltins
