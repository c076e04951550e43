// The course compiler's lights: a sun light with its colours, direction,
// contrast function and Lambert type, the clamp colours and the
// vertex-colour-only switch shared by all lights, and the global list of the
// lights that the compiler's lighting uses.
#pragma once

#include <vector>

#include "platform/util/Vector.h"

// A colour with components from 0 to 1.
struct LightColorC {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};
inline bool operator==(const LightColorC& x, const LightColorC& y) {
  return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}

// How lit intensities are shaped.
enum LightContrastFunction : int {
  kContrastNone = 0,
  kContrastHermite = 1,
  kContrastHermiteSpread = 2,  // Hermite, spread to the clamp range
};

// How the angle between light and surface gives the intensity.
enum LightLambertType : int {
  kLambertDotProduct = 0,   // "Dot Product"
  kLambertHalfDot = 1,      // "(1 + Dot) / 2"
};

class BaseLightC {
public:
  BaseLightC() = default;
  // A light leaves the global list when it is destroyed.
  virtual ~BaseLightC();
  BaseLightC(const BaseLightC&) = default;
  BaseLightC& operator=(const BaseLightC&) = default;

  // The clamp colours that every light's result is kept within.
  static void SetClampValues(const LightColorC& minimum, const LightColorC& maximum);
  static const LightColorC& GetClampMin();
  static const LightColorC& GetClampMax();
  // Whether lighting keeps the vertex colours as they are (for all lights).
  static void VertexColorOnly(bool on);
  static bool IsVertexColorOnly();

  void SetDiffuse(const LightColorC& color) { m_diffuse = color; }
  const LightColorC& GetDiffuse() const { return m_diffuse; }
  void SetAmbient(const LightColorC& color) { m_ambient = color; }
  const LightColorC& GetAmbient() const { return m_ambient; }
  // The direction the light shines in.
  void SetDirection(const VectorC& direction) { m_direction = direction; }
  const VectorC& GetDirection() const { return m_direction; }
  void SetContrastFunction(int function) { m_contrastFunction = function; }
  int GetContrastFunction() const { return m_contrastFunction; }
  void SetLambertType(int type) { m_lambertType = type; }
  int GetLambertType() const { return m_lambertType; }

private:
  LightColorC m_diffuse{1.0f, 1.0f, 1.0f, 1.0f};
  LightColorC m_ambient;
  VectorC m_direction{0.0f, -1.0f, 0.0f};
  int m_contrastFunction = kContrastNone;
  int m_lambertType = kLambertDotProduct;
};

// A directional light like the sun.
class SunLightC : public BaseLightC {
public:
  // A light shining along the vector.
  explicit SunLightC(const VectorC& direction) { SetDirection(direction); }
};

// Empties the global light list (the lights themselves belong to their makers).
void ltRemoveLights();
// Appends a light to the global list; null (a disabled light) adds nothing.
void ltAddLight(BaseLightC* light);
// The lights in the global list, in the order they were added.
const std::vector<BaseLightC*>& ltGetLights();
