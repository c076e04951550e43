/*
 * Keeps the clamp colours, the vertex-colour switch and the light list in one function-local
 * static that the functions here reach through Shared(). The list holds plain pointers, so a light
 * takes itself out when it is destroyed.
 */
#include "platform/coursecompiler/Light.h"

#include <algorithm>

namespace {
struct SharedLightState {
  LightColorC clampMin{0.0f, 0.0f, 0.0f, 1.0f};
  LightColorC clampMax{1.0f, 1.0f, 1.0f, 1.0f};
  bool vertexColorOnly = false;
  std::vector<BaseLightC*> lights;
};

SharedLightState& Shared() {
  static SharedLightState state;
  return state;
}
}  // namespace

BaseLightC::~BaseLightC() {
  // A page deletes its light when it is disabled or destroyed; the list must
  // not keep pointing at it.
  std::vector<BaseLightC*>& lights = Shared().lights;
  // Removes each occurrence, since ltAddLight does not check for duplicates and a light added
  // twice is listed twice.
  lights.erase(std::remove(lights.begin(), lights.end(), this), lights.end());
}

void BaseLightC::SetClampValues(const LightColorC& minimum, const LightColorC& maximum) {
  Shared().clampMin = minimum;
  Shared().clampMax = maximum;
}

const LightColorC& BaseLightC::GetClampMin() { return Shared().clampMin; }
const LightColorC& BaseLightC::GetClampMax() { return Shared().clampMax; }
void BaseLightC::VertexColorOnly(bool on) { Shared().vertexColorOnly = on; }
bool BaseLightC::IsVertexColorOnly() { return Shared().vertexColorOnly; }

void ltRemoveLights() { Shared().lights.clear(); }

void ltAddLight(BaseLightC* light) {
  if (light) Shared().lights.push_back(light);
}

const std::vector<BaseLightC*>& ltGetLights() { return Shared().lights; }
