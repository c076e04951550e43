// The lie-indicator icons: most are a round badge of the surface with a golf
// ball sitting on it or sunk into it; tee, tee box, hole and unplayable have
// shapes of their own.
#include <cmath>
#include <functional>

#include "tools/mkbuiltins/Pictures.h"

namespace mkbuiltins {

namespace {

constexpr int kSize = 64;
constexpr int kFactor = 4;
constexpr float kCentre = 32.0f;
// The badge spans 2.5 to 61.5 in both directions, which leaves a margin of 2.5 units to the
// picture's edges.
constexpr float kBadgeRadius = 29.5f;
constexpr float kRimWidth = 1.6f;
const Box kAll{0, 0, kSize, kSize};

using Details = std::function<void(Canvas&, const Shape& clip)>;

// Positions are in picture units with y growing downwards, so the default ball reaches from y = 23
// to y = 43.
struct Ball {
  float cx = kCentre, cy = 33.0f, r = 10.0f;
  float cover = 0.0f;  // share of the ball's height hidden by the surface
};

// A surface: its ground colour and what lies on it (blades, pebbles...).
struct Surface {
  // Passed through Lit when drawn, so it should hold the colour before the badge's lighting.
  Paint ground;
  Details details;  // may be empty
  Details front;    // drawn over the ball's hidden part, may be empty
};

// Light from the top left over the whole badge.
Paint Lit(Paint paint) {
  return [paint = std::move(paint)](float x, float y) {
    // The factor falls from 1.10 in the top left corner to 0.90 in the bottom right one; the
    // middle, (32, 32), gets exactly 1.
    const float f = 1.10f - 0.20f * Clamp01((x * 0.35f + y * 0.65f) / kSize);
    return Scale(paint(x, y), f);
  };
}

// Shades the point as if it lay on the front of a sphere: its offset from the centre gives the
// surface normal, and the normal against the light gives the brightness.
Rgba BallColour(const Ball& ball, float x, float y) {
  const float nx = (x - ball.cx) / ball.r;
  const float ny = (y - ball.cy) / ball.r;
  // Points just outside the circle would make the root's argument negative; they are held at the
  // rim's value.
  const float nz = std::sqrt(std::fmax(0.0f, 1.0f - nx * nx - ny * ny));
  // Light direction (-0.45, -0.6, 0.66), normalised.
  const float d = std::fmax(0.0f, nx * -0.4506f + ny * -0.6008f + nz * 0.6609f);
  // Half the brightness is there without light, so the shaded side does not fall below 0.5. At the
  // ball's centre d is 0.66 and v is 0.83.
  float v = 0.50f + 0.50f * d;
  // Dimples: a staggered grid over the ball's face, shallower towards its rim.
  const float u = nx * 4.5f;
  // Odd columns are moved by half a cell. The floor and the lowest bit keep columns alternating
  // left of the centre too, where u is negative.
  const float w = ny * 4.5f + 0.5f * static_cast<float>(static_cast<int>(std::floor(u)) & 1);
  const float du = u - std::floor(u) - 0.5f;
  const float dw = w - std::floor(w) - 0.5f;
  // A dimple is a disc of about 0.26 of a cell; nz fades it from 10 percent darker at the centre
  // to nothing at the rim.
  if (du * du + dw * dw < 0.07f) v *= 1.0f - 0.10f * nz;
  // The high power keeps the highlight small: it adds 0.35 where the surface faces the light and
  // next to nothing at the ball's centre.
  const float shine = std::pow(d, 24.0f) * 0.35f;
  return {v * 0.97f + shine, v * 0.97f + shine, v + shine, 1.0f};
}

// Only the shadow is cut to the clip. The ball and its outline are drawn whole, so the caller must
// place the ball inside the shape.
void DrawBall(Canvas& c, const Ball& ball, const Shape& clip) {
  // Shadow under the ball.
  c.Fill(BoxAround(ball.cx + 2, ball.cy + ball.r - 1, ball.r + 1, 4),
         And(clip, Ellipse(ball.cx + 2.0f, ball.cy + ball.r - 1.0f, ball.r + 0.5f, 3.2f)), Rgb(0, 0, 0, 0.35f));
  c.Fill(BoxAround(ball.cx, ball.cy, ball.r, ball.r), Circle(ball.cx, ball.cy, ball.r),
         [ball](float x, float y) { return BallColour(ball, x, y); });
  // Thin outline so the white ball reads on light ground.
  c.Fill(BoxAround(ball.cx, ball.cy, ball.r, ball.r), Ring(ball.cx, ball.cy, ball.r, ball.r - 0.6f),
         Rgb(120, 120, 130, 0.6f));
}

// The part of the ball under the surface: below a slightly wavy line.
Shape CoveredPart(const Ball& ball, uint32_t seed) {
  // Without cover the line lies at the ball's lowest point, y = 43 for the default ball. A cover
  // of 0.48 raises it by 9.6 to 33.4.
  const float line = ball.cy + ball.r - 2.0f * ball.r * ball.cover;
  // The circle is a little larger than the ball so that its outline is hidden along with it.
  return And(Circle(ball.cx, ball.cy, ball.r + 0.8f), [line, seed](float x, float y) {
    return y > line + 1.2f * (Noise(x, 0, 3.0f, seed) - 0.5f);
  });
}

// Sinks a ball by drawing it whole and then painting the surface again over its lower part.
// Because the same paint and details are used, the repainted part joins the surroundings without a
// seam.
void DrawSurfaceWithBall(Canvas& c, const Shape& clip, const Surface& s, const Ball* ball, uint32_t seed) {
  c.Fill(kAll, clip, Lit(s.ground));
  if (s.details) s.details(c, clip);
  // Without a ball the front layer is skipped as well.
  if (!ball) return;
  DrawBall(c, *ball, clip);
  if (ball->cover > 0.0f) {
    const Shape covered = And(clip, CoveredPart(*ball, seed));
    // The ground comes first again: it hides the ball and keeps half-transparent details from
    // being laid over themselves twice.
    c.Fill(kAll, covered, Lit(s.ground));
    // The second run must draw exactly what the first one did, so a details function has to start
    // its random numbers from the same seed on each call.
    if (s.details) s.details(c, covered);
  }
  // Uses the whole clip, not just the covered part, so blades may rise across the visible ball.
  if (s.front) s.front(c, clip);
}

// The ring lies inside the badge, from radius 27.9 to 29.5. It is drawn after the surface, or the
// surface would paint over it.
void DrawRim(Canvas& c, Rgba colour) {
  c.Fill(kAll, Ring(kCentre, kCentre, kBadgeRadius, kBadgeRadius - kRimWidth), colour);
}

Shape Badge() { return Circle(kCentre, kCentre, kBadgeRadius); }

// Grains: each one-unit cell a little lighter or darker.
Paint Grainy(Rgba base, float amount, uint32_t seed) {
  return [=](float x, float y) {
    // The floors give the points of one cell the same hash, so a grain has a single shade.
    const float h = Hash01(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)), seed);
    return Scale(base, 1.0f + amount * (h - 0.5f));
  };
}

// Blades of grass standing on the ground, leaning a little.
struct BladeStyle {
  int count;
  Rgba dark, light;
  float minLength, maxLength;
  float width;
  // Greatest sideways travel of the tip per unit of length, to either side.
  float lean;
  bool curled;
};

// The area bounds the feet of the blades; the tips rise above it and the clip cuts what sticks
// out. Five random values are taken per blade in a fixed order, so adding or moving one changes
// the pictures of all users.
void DrawBlades(Canvas& c, const Shape& clip, const BladeStyle& style, Box area, uint32_t seed) {
  Random rng(seed);
  for (int i = 0; i < style.count; ++i) {
    const float bx = rng.Range(area.x0, area.x1);
    const float by = rng.Range(area.y0, area.y1);
    const float len = rng.Range(style.minLength, style.maxLength);
    const float lean = rng.Range(-style.lean, style.lean);
    const Rgba colour = Mix(style.dark, style.light, rng.Unit());
    // A blade of length 8 with a lean of 0.35 ends 2.8 to the side and 8 above its foot.
    const float tx = bx + lean * len;
    const float ty = by - len;
    std::vector<float> xy;
    if (style.curled) {
      // The middle gets less than a third of the tip's shift but a push of 1.5 the same way. With
      // length 10 and lean 0.1 it lies 1.8 to the side and the tip only 1.0, so the blade hooks
      // back.
      const float mx = bx + lean * len * 0.3f + (lean >= 0 ? 1.5f : -1.5f);
      const float my = by - len * 0.55f;
      // Up the left side to the tip and down the right side; the middle is narrower than the foot.
      xy = {bx - style.width * 0.5f, by, mx - style.width * 0.3f, my, tx, ty, mx + style.width * 0.3f, my,
            bx + style.width * 0.5f, by};
    } else {
      xy = {bx - style.width * 0.5f, by, tx, ty, bx + style.width * 0.5f, by};
    }
    c.Fill(BoxOf(bx - style.width - 2, by, tx + 2, ty), And(clip, Polygon(xy)), colour);
  }
}

// Round stones with a highlight at their upper left.
void DrawPebbles(Canvas& c, const Shape& clip, int count, Rgba dark, Rgba light, float minR, float maxR,
                 uint32_t seed) {
  // Stones are drawn one after the other, so later ones lie on top of earlier ones.
  Random rng(seed);
  for (int i = 0; i < count; ++i) {
    const float x = rng.Range(2, 62);
    const float y = rng.Range(2, 62);
    const float rx = rng.Range(minR, maxR);
    const float ry = rx * rng.Range(0.65f, 0.95f);
    const Rgba colour = Mix(dark, light, rng.Unit());
    // Three layers: the full stone in a darker shade, a smaller one moved up and left that leaves
    // the dark edge widest at the lower right, and the highlight.
    c.Fill(BoxAround(x, y, rx, ry), And(clip, Ellipse(x, y, rx, ry)), Scale(colour, 0.75f));
    c.Fill(BoxAround(x, y, rx, ry), And(clip, Ellipse(x - 0.3f, y - 0.3f, rx * 0.85f, ry * 0.8f)), colour);
    c.Fill(BoxAround(x, y, rx, ry), And(clip, Ellipse(x - rx * 0.35f, y - ry * 0.4f, rx * 0.3f, ry * 0.25f)),
           Mix(colour, Rgb(255, 255, 255), 0.45f));
  }
}

// Long thin chips at every angle.
void DrawChips(Canvas& c, const Shape& clip, int count, Rgba dark, Rgba light, uint32_t seed) {
  Random rng(seed);
  for (int i = 0; i < count; ++i) {
    const float x = rng.Range(2, 62);
    const float y = rng.Range(2, 62);
    const float len = rng.Range(2.5f, 5.0f);
    const float wid = rng.Range(0.8f, 1.4f);
    // Half a turn is enough, as a chip turned by 180 degrees looks the same.
    const float angle = rng.Range(0.0f, 3.14159265f);
    // Half the length along the chip and, below, half the width at right angles to it. A len of 5
    // therefore makes a chip 10 units long.
    const float ax = std::cos(angle) * len, ay = std::sin(angle) * len;
    const float bx = -std::sin(angle) * wid, by = std::cos(angle) * wid;
    const Rgba colour = Mix(dark, light, rng.Unit());
    c.Fill(BoxAround(x, y, len + 1, len + 1),
           And(clip, Polygon({x - ax - bx, y - ay - by, x + ax - bx, y + ay - by, x + ax + bx, y + ay + by,
                              x - ax + bx, y - ay + by})),
           colour);
  }
}

// --- the looks ---------------------------------------------------------------

// Mown grass: stripes across the badge.
Paint MownStripes(Rgba a, Rgba b, float width, float slope, uint32_t seed) {
  return [=](float x, float y) {
    // The slope tilts the stripes; 0 makes them vertical. With width 9 and slope 0.6 the point
    // (10, 20) gives 22 / 9, so band 2, which is even and takes b. Rounding down keeps the stripes
    // alternating where x + slope * y is negative.
    const float band = std::floor((x + slope * y) / width);
    const Rgba base = (static_cast<int>(band) & 1) ? a : b;
    return Scale(base, 0.94f + 0.12f * Noise(x, y, 2.0f, seed));
  };
}

Image Resolve(const Canvas& c) { return Image{kSize, kSize, c.Resolve()}; }

Image Fairway(uint32_t seed) {
  Canvas c(kSize, kSize, kFactor);
  Surface s{MownStripes(Rgb(64, 150, 56), Rgb(88, 176, 70), 9.0f, 0.6f, seed), {}, {}};
  // The default cover of 0 leaves the ball fully visible.
  Ball ball;
  DrawSurfaceWithBall(c, Badge(), s, &ball, seed);
  DrawRim(c, Rgb(30, 90, 30));
  return Resolve(c);
}

Image Fringe(uint32_t seed) {
  Canvas c(kSize, kSize, kFactor);
  const BladeStyle blades{160, Rgb(96, 160, 60), Rgb(150, 205, 96), 1.5f, 3.0f, 0.8f, 0.4f, false};
  // The functions copy what they use, blades and seed included, and draw the same short grass over
  // the ball's foot again.
  Surface s{MownStripes(Rgb(112, 178, 72), Rgb(126, 192, 82), 4.0f, -1.0f, seed),
            [=](Canvas& cv, const Shape& clip) { DrawBlades(cv, clip, blades, {2, 4, 62, 64}, seed); },
            {}};
  Ball ball;
  // Hides the lowest 2.4 units of the ball, from about y = 40.6 down.
  ball.cover = 0.12f;
  DrawSurfaceWithBall(c, Badge(), s, &ball, seed);
  DrawRim(c, Rgb(60, 110, 40));
  return Resolve(c);
}

Image PuttingGreen(uint32_t seed) {
  Canvas c(kSize, kSize, kFactor);
  Surface s{[seed](float x, float y) {
              // Slanted stripes 12 units wide, 3 percent darker and lighter in turn.
              const float stripe = (static_cast<int>(std::floor((x - y * 0.2f) / 12.0f)) & 1) ? 0.97f : 1.03f;
              return Scale(Rgb(70, 182, 80), stripe * (0.97f + 0.06f * Noise(x, y, 4.0f, seed)));
            },
            {},
            {}};
  Ball ball;
  DrawSurfaceWithBall(c, Badge(), s, &ball, seed);
  DrawRim(c, Rgb(30, 110, 40));
  return Resolve(c);
}

// One set of values per depth, shared by Rough and WeedRough so that both kinds of grass deepen in
// the same steps.
struct Depth {
  int blades;
  int frontBlades;
  float cover;
  float darkness;  // 1 for light, smaller for deeper
};

constexpr Depth kLight{70, 10, 0.25f, 1.0f};
constexpr Depth kMedium{130, 18, 0.48f, 0.85f};
constexpr Depth kDeep{200, 30, 0.72f, 0.70f};

Image Rough(const Depth& depth, uint32_t seed) {
  Canvas c(kSize, kSize, kFactor);
  // The same darkness scales the ground, the blades and the rim, which keeps their contrast alike
  // at each depth.
  const Rgba ground = Scale(Rgb(52, 118, 40), depth.darkness);
  const BladeStyle blades{depth.blades, Scale(Rgb(34, 92, 28), depth.darkness),
                          Scale(Rgb(96, 168, 60), depth.darkness), 4.0f, 9.0f, 1.2f, 0.35f, false};
  Ball ball;
  ball.cover = depth.cover;
  // The longest front blade grows with the cover: 10 units in the light rough, 13.76 in the deep
  // one.
  const BladeStyle front{depth.frontBlades, blades.dark, blades.light, 5.0f, 8.0f + 8.0f * depth.cover, 1.3f, 0.3f,
                         false};
  const float baseY = ball.cy + ball.r;
  // These functions copy the ball, so its cover must be set before this point.
  Surface s{[=](float x, float y) { return Scale(ground, 0.85f + 0.3f * Noise(x, y, 3.0f, seed)); },
            [=](Canvas& cv, const Shape& clip) { DrawBlades(cv, clip, blades, {0, 6, 64, 66}, seed); },
            [=](Canvas& cv, const Shape& clip) {
              // The feet lie in a strip round the ball's lowest point, y 41 to 46 and x 20 to 44,
              // and the blades grow up in front of it. The changed seed keeps them from repeating
              // the ground's blades.
              DrawBlades(cv, clip, front, {ball.cx - ball.r - 2, baseY - 2, ball.cx + ball.r + 2, baseY + 3},
                         seed + 1);
            }};
  DrawSurfaceWithBall(c, Badge(), s, &ball, seed);
  DrawRim(c, Scale(Rgb(24, 64, 20), depth.darkness));
  return Resolve(c);
}

Image WeedRough(const Depth& depth, uint32_t seed) {
  Canvas c(kSize, kSize, kFactor);
  const Rgba ground = Scale(Rgb(112, 118, 48), depth.darkness);
  // Weeds are wider than grass blades, and there are two thirds as many: 46, 86 and 133 for the
  // three depths.
  const BladeStyle weeds{depth.blades * 2 / 3, Scale(Rgb(92, 100, 30), depth.darkness),
                         Scale(Rgb(176, 170, 70), depth.darkness), 4.0f, 10.0f, 2.0f, 0.6f, true};
  Ball ball;
  ball.cover = depth.cover;
  const BladeStyle front{depth.frontBlades, weeds.dark, weeds.light, 5.0f, 8.0f + 8.0f * depth.cover, 2.0f, 0.5f,
                         true};
  const float baseY = ball.cy + ball.r;
  // Gives 8, 11 and 15 flowers from light to deep.
  const int flowers = 5 + depth.frontBlades / 3;
  Surface s{[=](float x, float y) { return Scale(ground, 0.8f + 0.4f * Noise(x, y, 4.0f, seed)); },
            [=](Canvas& cv, const Shape& clip) {
              // The weeds go first so that the flower heads lie on top of them.
              DrawBlades(cv, clip, weeds, {0, 6, 64, 66}, seed);
              // Small yellow and white flower heads among the weeds.
              Random rng(seed + 7);
              for (int i = 0; i < flowers; ++i) {
                const float x = rng.Range(6, 58), y = rng.Range(6, 58);
                const Rgba petal = (i & 1) ? Rgb(250, 226, 70) : Rgb(245, 245, 235);
                // The petals are a disc with a smaller, darker one in its middle; odd and even
                // flowers differ in colour.
                cv.Fill(BoxAround(x, y, 2, 2), And(clip, Circle(x, y, 1.6f)), petal);
                cv.Fill(BoxAround(x, y, 1, 1), And(clip, Circle(x, y, 0.6f)), Rgb(200, 120, 20));
              }
            },
            [=](Canvas& cv, const Shape& clip) {
              DrawBlades(cv, clip, front, {ball.cx - ball.r - 2, baseY - 2, ball.cx + ball.r + 2, baseY + 3},
                         seed + 1);
            }};
  DrawSurfaceWithBall(c, Badge(), s, &ball, seed);
  DrawRim(c, Scale(Rgb(70, 70, 24), depth.darkness));
  return Resolve(c);
}

// Sand with raked lines; the deeper the lie, the more of the ball it hides.
Image Sand(float cover, Rgba colour, bool friedEgg, uint32_t seed) {
  Canvas c(kSize, kSize, kFactor);
  Ball ball;
  ball.cover = cover;
  const Paint grains = Grainy(colour, 0.16f, seed);
  Surface s{[=](float x, float y) {
              // Waves in y about 5.7 units apart, bent gently by the inner sine along x. The
              // result runs from 0 to 1 and changes the brightness from 0.95 to 1.03.
              const float rake = 0.5f + 0.5f * std::sin((y + 2.0f * std::sin(x * 0.12f)) * 1.1f);
              return Scale(grains(x, y), 0.95f + 0.08f * rake);
            },
            [=](Canvas& cv, const Shape& clip) {
              // A shallow hollow round the ball, lit from the top left.
              cv.Fill(BoxAround(ball.cx, ball.cy + ball.r * 0.7f, ball.r + 6, 6),
                      And(clip, Ellipse(ball.cx + 1, ball.cy + ball.r * (1.0f - cover), ball.r + 4.0f,
                                        3.0f + 4.0f * cover)),
                      Rgb(120, 90, 40, 0.30f + 0.25f * cover));
              // A lighter ring of thrown-up sand, 13.5 to 17 units from a point just below the
              // ball's centre.
              if (friedEgg) {
                cv.Fill(BoxAround(ball.cx, ball.cy, ball.r + 9, ball.r + 9),
                        And(clip, Ring(ball.cx, ball.cy + 2, ball.r + 7.0f, ball.r + 3.5f)),
                        Mix(colour, Rgb(255, 250, 235), 0.45f));
              }
            },
            {}};
  DrawSurfaceWithBall(c, Badge(), s, &ball, seed);
  DrawRim(c, Scale(colour, 0.55f));
  return Resolve(c);
}

// Draws the ball itself instead of using DrawSurfaceWithBall, as a ball under water has no shadow
// and is tinted as a whole.
Image Water(uint32_t seed) {
  Canvas c(kSize, kSize, kFactor);
  const Shape badge = Badge();
  c.Fill(kAll, badge, Lit([seed](float x, float y) {
           // Only the tops of the sine, above 0.82, become light crests; the noise breaks up their
           // regular spacing of about 7 units.
           const float wave = std::sin(y * 0.9f + 2.2f * std::sin(x * 0.16f) + 6.0f * Noise(x, y, 12.0f, seed));
           const Rgba deep = Mix(Rgb(20, 70, 160), Rgb(40, 120, 210), Clamp01(1.0f - y / kSize));
           return wave > 0.82f ? Mix(deep, Rgb(170, 215, 250), 0.6f) : deep;
         }));
  // A ball lying under the surface, seen through the water.
  Ball ball;
  ball.cy = 35.0f;
  c.Fill(BoxAround(ball.cx, ball.cy, ball.r, ball.r), Circle(ball.cx, ball.cy, ball.r), [ball](float x, float y) {
    return Mix(BallColour(ball, x, y), Rgb(40, 110, 200), 0.55f);
  });
  // Three flattened ripples with half-widths of 13, 18 and 23 that fade outwards, with opacities
  // 0.7, 0.52 and 0.34. Each is an ellipse minus a slightly smaller one.
  for (int i = 0; i < 3; ++i) {
    const float r = 13.0f + 5.0f * static_cast<float>(i);
    c.Fill(kAll,
           And(badge, AndNot(Ellipse(kCentre, 35.0f, r, r * 0.45f), Ellipse(kCentre, 35.0f, r - 1.0f, r * 0.45f - 0.8f))),
           Rgb(200, 230, 255, 0.7f - 0.18f * static_cast<float>(i)));
  }
  DrawRim(c, Rgb(10, 40, 110));
  return Resolve(c);
}

Image Asphalt(uint32_t seed) {
  Canvas c(kSize, kSize, kFactor);
  Surface s{[seed](float x, float y) {
              // Cells of two thirds of a unit. High hashes become light stones, low ones dark
              // pits, and the rest show the base colour.
              const float h = Hash01(static_cast<int>(std::floor(x * 1.5f)), static_cast<int>(std::floor(y * 1.5f)), seed);
              Rgba base = Scale(Rgb(62, 62, 68), 0.9f + 0.2f * Noise(x, y, 6.0f, seed));
              if (h > 0.88f) return Rgb(150, 150, 150);
              if (h < 0.10f) return Rgb(30, 30, 34);
              return base;
            },
            {},
            {}};
  Ball ball;
  DrawSurfaceWithBall(c, Badge(), s, &ball, seed);
  // A painted line across the road.
  c.Fill(kAll, And(Badge(), Rect(0, 52, 64, 55)), Rgb(240, 210, 40, 0.9f));
  // Drawn after the road line so that the rim covers the line's ends.
  DrawRim(c, Rgb(25, 25, 28));
  return Resolve(c);
}

Image Cement(uint32_t seed) {
  Canvas c(kSize, kSize, kFactor);
  Surface s{[seed](float x, float y) {
              // Joints one unit wide every 18 units, starting at x = 13, 31 and 49 and at y = 15,
              // 33 and 51.
              const float fx = std::fmod(x + 5.0f, 18.0f);
              const float fy = std::fmod(y + 3.0f, 18.0f);
              if (fx < 1.0f || fy < 1.0f) return Rgb(120, 120, 116);
              return Scale(Rgb(192, 190, 182), 0.92f + 0.16f * Noise(x, y, 1.5f, seed));
            },
            {},
            {}};
  Ball ball;
  DrawSurfaceWithBall(c, Badge(), s, &ball, seed);
  DrawRim(c, Rgb(100, 100, 96));
  return Resolve(c);
}

// Lumps of coal: cells round scattered points, dark edges between them.
Image Coal(uint32_t seed) {
  Canvas c(kSize, kSize, kFactor);
  std::vector<float> points;
  Random rng(seed);
  // Stored flat as x, y pairs, which is why the search below steps by two.
  for (int i = 0; i < 40; ++i) {
    points.push_back(rng.Range(0, 64));
    points.push_back(rng.Range(0, 64));
  }
  // Finds the nearest and second nearest point by squared distance, for each place that is
  // painted.
  Surface s{[points, seed](float x, float y) {
              float best = 1e9f, second = 1e9f;
              size_t bestIndex = 0;
              for (size_t i = 0; i < points.size(); i += 2) {
                const float d = (x - points[i]) * (x - points[i]) + (y - points[i + 1]) * (y - points[i + 1]);
                if (d < best) {
                  // The old nearest point becomes the second before it is replaced; otherwise it
                  // would be lost.
                  second = best;
                  best = d;
                  bestIndex = i;
                } else if (d < second) {
                  second = d;
                }
              }
              // Zero midway between two points, so small values mark the seams. The roots are
              // needed because a difference of squares would make seam widths depend on how far
              // apart the points are.
              const float edge = std::sqrt(second) - std::sqrt(best);
              if (edge < 0.8f) return Rgb(8, 8, 10);
              // Hashing the point's index gives each lump one shade throughout.
              const float facet = Hash01(static_cast<int>(bestIndex), 0, seed);
              // Brighter up and to the left of the lump's point: 2 units off both ways gives 0.5 +
              // 4 * 0.08 = 0.82.
              const float towardLight = Clamp01(0.5f + ((points[bestIndex] - x) + (points[bestIndex + 1] - y)) * 0.08f);
              return Scale(Rgb(48, 48, 56), 0.6f + 0.5f * facet + 0.5f * towardLight);
            },
            {},
            {}};
  Ball ball;
  DrawSurfaceWithBall(c, Badge(), s, &ball, seed);
  DrawRim(c, Rgb(0, 0, 0));
  return Resolve(c);
}

Image Dirt(uint32_t seed) {
  Canvas c(kSize, kSize, kFactor);
  Surface s{[seed](float x, float y) {
              // Broad patches with finer ones over them; the weights add up to 1, and the other
              // seed keeps the two patterns apart.
              const float n = 0.65f * Noise(x, y, 8.0f, seed) + 0.35f * Noise(x, y, 2.5f, seed + 3);
              return Mix(Rgb(98, 64, 36), Rgb(150, 108, 64), n);
            },
            [seed](Canvas& cv, const Shape& clip) {
              DrawPebbles(cv, clip, 18, Rgb(80, 52, 30), Rgb(128, 90, 56), 1.0f, 2.2f, seed + 5);
            },
            {}};
  Ball ball;
  ball.cover = 0.08f;
  DrawSurfaceWithBall(c, Badge(), s, &ball, seed);
  DrawRim(c, Rgb(60, 38, 20));
  return Resolve(c);
}

Image Gravel(uint32_t seed) {
  Canvas c(kSize, kSize, kFactor);
  // A flat colour is enough here, as it only shows between the stones.
  Surface s{[](float, float) { return Rgb(74, 68, 60); },
            [seed](Canvas& cv, const Shape& clip) {
              DrawPebbles(cv, clip, 150, Rgb(110, 104, 96), Rgb(196, 190, 178), 1.4f, 3.0f, seed);
            },
            {}};
  Ball ball;
  ball.cover = 0.12f;
  DrawSurfaceWithBall(c, Badge(), s, &ball, seed);
  DrawRim(c, Rgb(50, 46, 40));
  return Resolve(c);
}

Image WoodChip(uint32_t seed) {
  Canvas c(kSize, kSize, kFactor);
  Surface s{[](float, float) { return Rgb(92, 52, 24); },
            [seed](Canvas& cv, const Shape& clip) {
              DrawChips(cv, clip, 170, Rgb(150, 84, 36), Rgb(214, 150, 82), seed);
            },
            {}};
  Ball ball;
  // Chips are laid again over the lowest 3 units of the ball.
  ball.cover = 0.15f;
  DrawSurfaceWithBall(c, Badge(), s, &ball, seed);
  DrawRim(c, Rgb(70, 36, 14));
  return Resolve(c);
}

// A square teeing ground with its two markers and a teed-up ball.
Image TeeBox(uint32_t seed) {
  Canvas c(kSize, kSize, kFactor);
  const Shape square = RoundRect(4, 4, 60, 60, 8);
  c.Fill(kAll, square, Lit(MownStripes(Rgb(70, 158, 60), Rgb(92, 180, 72), 8.0f, 0.0f, seed)));
  // The border is the square minus one set in by 1.5. The inner corner radius is smaller by the
  // same 1.5, so the border keeps its width round the corners.
  c.Fill(kAll, AndNot(square, RoundRect(5.5f, 5.5f, 58.5f, 58.5f, 6.5f)), Rgb(36, 96, 34));
  for (float x : {14.0f, 50.0f}) {
    // Used for shading only: the marker takes its light and dimples from BallColour, and the
    // factors below cut green and blue to turn it red.
    Ball marker{x, 16.0f, 4.5f, 0};
    c.Fill(BoxAround(x + 1, 20, 5, 2), Ellipse(x + 1.0f, 20.0f, 4.5f, 1.5f), Rgb(0, 0, 0, 0.35f));
    c.Fill(BoxAround(x, 16, 5, 5), Circle(x, 16.0f, 4.5f), [marker](float px, float py) {
      const Rgba shade = BallColour(marker, px, py);
      return Rgba{shade.r * 0.95f, shade.g * 0.18f, shade.b * 0.15f, 1.0f};
    });
  }
  // The peg, then the ball on it.
  c.Fill(kAll, Polygon({29.5f, 44.0f, 34.5f, 44.0f, 33.0f, 47.0f, 32.5f, 53.0f, 31.5f, 53.0f, 31.0f, 47.0f}),
         Rgb(230, 196, 130));
  // Its lowest point is 34.5 + 9.5 = 44, just the top of the peg, which is drawn first.
  Ball ball{kCentre, 34.5f, 9.5f, 0};
  DrawBall(c, ball, square);
  return Resolve(c);
}

// A wooden tee with a ball on it; the picture is just their outline.
Image Tee(uint32_t) {
  Canvas c(kSize, kSize, kFactor);
  const Shape peg = Polygon({21.0f, 30.0f, 43.0f, 30.0f, 40.0f, 34.0f, 34.5f, 37.0f, 33.8f, 58.0f, 32.0f, 63.0f,
                             30.2f, 58.0f, 29.5f, 37.0f, 24.0f, 34.0f});
  c.Fill(kAll, peg, [](float x, float y) {
    // Lightest at x = 31, just left of the middle, and down to 0 at 12 units to either side, which
    // makes the peg look round.
    const float across = 1.0f - std::fabs(x - 31.0f) / 12.0f;
    return Scale(Mix(Rgb(200, 150, 80), Rgb(240, 205, 140), Clamp01(across)), 1.05f - 0.2f * y / kSize);
  });
  // The peg minus a slightly smaller copy leaves a thin dark outline. Both lists of points must be
  // changed together.
  c.Fill(kAll, AndNot(peg, Polygon({22.5f, 30.6f, 41.5f, 30.6f, 39.5f, 33.4f, 34.0f, 36.2f, 33.2f, 57.8f, 32.0f, 61.5f,
                                    30.8f, 57.8f, 30.0f, 36.2f, 24.5f, 33.4f})),
         Rgb(140, 96, 44));
  // Reaches down to y = 30.5 and so overlaps the peg's top at 30. DrawBall is not used, since its
  // shadow would fall where there is no ground.
  Ball ball{kCentre, 17.0f, 13.5f, 0};
  c.Fill(kAll, Circle(ball.cx, ball.cy, ball.r), [ball](float x, float y) { return BallColour(ball, x, y); });
  c.Fill(kAll, Ring(ball.cx, ball.cy, ball.r, ball.r - 0.8f), Rgb(120, 120, 130));
  return Resolve(c);
}

// The cup in the green with the flagstick and its flag.
Image HoleFlag(uint32_t seed) {
  Canvas c(kSize, kSize, kFactor);
  const Shape badge = Badge();
  c.Fill(kAll, badge, Lit([seed](float x, float y) {
           return Scale(Rgb(70, 182, 80), 0.95f + 0.1f * Noise(x, y, 4.0f, seed));
         }));
  // Drawn before the flagstick and the flag, which cross it: the stick reaches the top of the
  // badge and the flag's tip lies beyond its edge.
  DrawRim(c, Rgb(30, 110, 40));
  c.Fill(kAll, Ellipse(kCentre, 46.0f, 11.0f, 4.6f), Rgb(230, 230, 225));
  // Narrower than the light ellipse and a little lower, so a pale lip stays visible, widest at the
  // top.
  c.Fill(kAll, Ellipse(kCentre, 46.4f, 10.0f, 4.0f), [](float, float y) {
    return Mix(Rgb(10, 10, 10), Rgb(60, 60, 60), Clamp01((y - 42.0f) / 8.0f));
  });
  // The lower end at y = 47 lies within the dark opening, so the stick seems to stand in the cup.
  c.Fill(kAll, Capsule(kCentre, 47.0f, kCentre, 3.0f, 1.0f), [](float x, float) {
    return Mix(Rgb(250, 250, 240), Rgb(170, 170, 160), Clamp01((x - 31.0f) / 2.0f));
  });
  c.Fill(kAll, Polygon({33.0f, 3.0f, 58.0f, 9.5f, 33.0f, 16.0f}), [](float x, float y) {
    const float wave = 0.9f + 0.1f * std::sin(x * 0.5f + y * 0.2f);
    return Scale(Rgb(224, 28, 30), wave);
  });
  return Resolve(c);
}

// A red cross.
Image Unplayable(uint32_t) {
  Canvas c(kSize, kSize, kFactor);
  const Shape cross = Or(Capsule(13, 13, 51, 51, 8.5f), Capsule(51, 13, 13, 51, 8.5f));
  c.Fill(kAll, cross, Rgb(120, 0, 0));
  // The same strokes with a radius smaller by 1.7, which leaves that much of the dark red as a
  // border.
  const Shape inner = Or(Capsule(13, 13, 51, 51, 6.8f), Capsule(51, 13, 13, 51, 6.8f));
  c.Fill(kAll, inner, [](float x, float y) {
    return Mix(Rgb(255, 80, 70), Rgb(200, 0, 0), Clamp01((x + y) / 128.0f));
  });
  return Resolve(c);
}

const Rgba kLightSand = Rgb(238, 220, 168);
const Rgba kSand = Rgb(222, 196, 136);
const Rgba kDeepSand = Rgb(204, 172, 112);

}  // namespace

// Picks the picture by id. An id that is not listed gives an empty image, with both sides 0 and no
// pixels.
Image DrawLie(unsigned id) {
  // The product wraps at 32 bits. As the factor is odd, different ids give different seeds, and
  // the same id gets the same seed on each run.
  const uint32_t seed = id * 2654435761u;
  switch (id) {
    case 177: return Unplayable(seed);
    case 176: return Tee(seed);
    case 175: return HoleFlag(seed);
    case 178: return Fairway(seed);
    case 200: return Asphalt(seed);
    case 201: return Cement(seed);
    case 202: return Coal(seed);
    case 203: return Dirt(seed);
    case 204: return Fringe(seed);
    case 205: return Gravel(seed);
    case 206: return PuttingGreen(seed);
    case 225: return TeeBox(seed);
    case 214: return Rough(kLight, seed);
    case 207: return Rough(kMedium, seed);
    case 215: return Rough(kDeep, seed);
    // The four sand lies differ mainly in cover: the surface line rises from about y = 40 through
    // 35 and 30 to 25.8. Only the deepest has the ring.
    case 218: return Sand(0.15f, kLightSand, false, seed);
    case 208: return Sand(0.40f, kSand, false, seed);
    case 219: return Sand(0.65f, kDeepSand, false, seed);
    case 220: return Sand(0.86f, kSand, true, seed);
    case 210: return Water(seed);
    case 216: return WeedRough(kLight, seed);
    case 209: return WeedRough(kMedium, seed);
    case 217: return WeedRough(kDeep, seed);
    case 211: return WoodChip(seed);
    default: return {};
  }
}

}  // namespace mkbuiltins
