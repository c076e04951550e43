#include "platform/coursecompiler/VertexLighting.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "shared/PolyObject.h"

namespace {

// Puts the light list, the clamp colours and the vertex-colour switch back.
class VertexLightingTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_lights = ltGetLights();
    m_min = BaseLightC::GetClampMin();
    m_max = BaseLightC::GetClampMax();
    m_colorOnly = BaseLightC::IsVertexColorOnly();
    ltRemoveLights();
    Clamp(0.0f, 1.0f);
    BaseLightC::VertexColorOnly(false);
  }
  void TearDown() override {
    m_made.clear();
    ltRemoveLights();
    for (BaseLightC* light : m_lights) ltAddLight(light);
    BaseLightC::SetClampValues(m_min, m_max);
    BaseLightC::VertexColorOnly(m_colorOnly);
  }
  static void Clamp(float lo, float hi) { BaseLightC::SetClampValues({lo, lo, lo, 1.0f}, {hi, hi, hi, 1.0f}); }
  // A light in the list, shining along the direction.
  SunLightC& Add(VectorC direction, LightColorC diffuse, LightColorC ambient, int lambert, int contrast) {
    m_made.push_back(std::make_unique<SunLightC>(direction));
    SunLightC& light = *m_made.back();
    light.SetDiffuse(diffuse);
    light.SetAmbient(ambient);
    light.SetLambertType(lambert);
    light.SetContrastFunction(contrast);
    ltAddLight(&light);
    return light;
  }
  SunLightC& AddWhite(VectorC direction, int lambert = kLambertDotProduct, int contrast = kContrastNone) {
    return Add(direction, {1, 1, 1, 1}, {0, 0, 0, 0}, lambert, contrast);
  }

  std::vector<std::unique_ptr<SunLightC>> m_made;

private:
  std::vector<BaseLightC*> m_lights;
  LightColorC m_min, m_max;
  bool m_colorOnly = false;
};

const VectorC kUp(0, 1, 0);
const VectorC kAnywhere(10, 2, 5);

struct PolyDeleter {
  void operator()(tagPolyObject* p) const { DeletePolyObject(p); }
};
using PolyPtr = std::unique_ptr<tagPolyObject, PolyDeleter>;

}  // namespace

// The vertex worked by hand in docs/lighting.md.
TEST_F(VertexLightingTest, TheWorkedVertexOfTheDocumentation) {
  Clamp(128.0f / 255.0f, 1.0f);
  Add({0, -0.6f, 0.8f}, {1.0f, 0.8f, 0.6f, 1}, {0.2f, 0.2f, 0.2f, 0}, kLambertDotProduct, kContrastNone);
  Add({0, 0.6f, 0.8f}, {0.5f, 0.5f, 0.5f, 1}, {0, 0, 0, 0}, kLambertHalfDot, kContrastHermiteSpread);
  const LightColorC lit = ltLightVertexColor(kAnywhere, kUp, {1, 1, 1, 128.0f / 255.0f});
  EXPECT_NEAR(lit.r, 1.0f, 1e-6f);
  EXPECT_NEAR(lit.g, 0.9568784f, 1e-5f);
  EXPECT_NEAR(lit.b, 0.8368784f, 1e-5f);
  EXPECT_FLOAT_EQ(lit.a, 128.0f / 255.0f);
  EXPECT_EQ(ltLightVertex(kAnywhere, kUp, 0x80FFFFFFu), 0x80FFF4D5u);
}

TEST_F(VertexLightingTest, LambertTypeContrastFunctionAndClampShapeOneLight) {
  struct Case {
    const char* what;
    VectorC direction;  // with the normal up: t = 0.6 shining (0, -0.6, 0.8)
    int lambert, contrast;
    float lo, hi;
    float expected;
  };
  const VectorC kT06(0, -0.6f, 0.8f), kTm06(0, 0.6f, 0.8f), kT1(0, -1, 0), kTm1(0, 1, 0);
  const Case kCases[] = {
      {"dot", kT06, kLambertDotProduct, kContrastNone, 0, 1, 0.6f},
      {"half dot", kT06, kLambertHalfDot, kContrastNone, 0, 1, 0.8f},
      {"dot facing away", kTm06, kLambertDotProduct, kContrastNone, 0, 1, 0.0f},
      {"half dot facing away", kTm06, kLambertHalfDot, kContrastNone, 0, 1, 0.2f},
      {"Hermite", kT06, kLambertDotProduct, kContrastHermite, 0, 1, 0.648f},
      {"half dot Hermite", kTm06, kLambertHalfDot, kContrastHermite, 0, 1, 0.104f},
      {"Hermite spread", kT06, kLambertDotProduct, kContrastHermiteSpread, 0.25f, 0.75f, 0.574f},
      {"Hermite spread facing away", kTm06, kLambertDotProduct, kContrastHermiteSpread, 0.25f, 0.75f, 0.25f},
      {"clamped to the maximum", kT1, kLambertDotProduct, kContrastNone, 0.25f, 0.75f, 0.75f},
      {"clamped to the minimum", kTm1, kLambertDotProduct, kContrastNone, 0.25f, 0.75f, 0.25f},
      {"crossed clamp, lit", kT1, kLambertDotProduct, kContrastNone, 0.8f, 0.3f, 0.3f},
      {"crossed clamp, dark", kTm1, kLambertDotProduct, kContrastNone, 0.8f, 0.3f, 0.3f},
      {"unknown types: dot, no contrast", kT06, 7, 9, 0, 1, 0.6f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Clamp(c.lo, c.hi);
    AddWhite(c.direction, c.lambert, c.contrast);
    const LightColorC lit = ltLightVertexColor(kAnywhere, kUp, {0, 0, 0, 1});
    EXPECT_NEAR(lit.r, c.expected, 1e-5f);
    EXPECT_NEAR(lit.g, c.expected, 1e-5f);
    EXPECT_NEAR(lit.b, c.expected, 1e-5f);
    m_made.clear();  // leaves the list with it
    ASSERT_TRUE(ltGetLights().empty());
  }
}

TEST_F(VertexLightingTest, LightsAddUpChannelByChannel) {
  Add({0, -1, 0}, {0.5f, 0.25f, 0}, {0.125f, 0, 0, 0}, kLambertDotProduct, kContrastNone);
  Add({0, -1, 0}, {0, 0.25f, 0.5f}, {0, 0, 0.125f, 0}, kLambertDotProduct, kContrastNone);
  const LightColorC lit = ltLightVertexColor(kAnywhere, kUp, {0, 0, 0, 1});
  EXPECT_FLOAT_EQ(lit.r, 0.625f);
  EXPECT_FLOAT_EQ(lit.g, 0.5f);
  EXPECT_FLOAT_EQ(lit.b, 0.625f);
}

TEST_F(VertexLightingTest, NormalsAndDirectionsOfAnyLengthAreNormalised) {
  AddWhite({0, -0.3f, 0.4f});  // t = 0.6 once normalised
  EXPECT_NEAR(ltLightVertexColor(kAnywhere, {0, 7, 0}, {0, 0, 0, 1}).r, 0.6f, 1e-5f);
  // A zero normal: t = 0, which "(1 + Dot) / 2" makes 0.5.
  m_made.clear();
  AddWhite({0, -1, 0}, kLambertHalfDot);
  EXPECT_NEAR(ltLightVertexColor(kAnywhere, {0, 0, 0}, {0, 0, 0, 1}).r, 0.5f, 1e-6f);
}

TEST_F(VertexLightingTest, VertexColourOnlyKeepsTheVertexOwnColour) {
  AddWhite({0, -1, 0});
  BaseLightC::VertexColorOnly(true);
  EXPECT_EQ(ltLightVertex(kAnywhere, kUp, 0x12345678u), 0x12345678u);
  BaseLightC::VertexColorOnly(false);
  EXPECT_EQ(ltLightVertex(kAnywhere, kUp, 0x12345678u), 0x12FFFFFFu);
}

TEST_F(VertexLightingTest, WithoutAnyLightTheVertexIsLitByTheDefaultCourseLight) {
  // Every course light disabled and vertex colours off (black): the first
  // course light's defaults light it; facing up it gets their ambient 25
  // plus the clamp minimum of "Hermite spread" (the light lies almost level).
  Clamp(128.0f / 255.0f, 1.0f);
  EXPECT_EQ(ltLightVertex(kAnywhere, kUp, 0xFF000000u), 0xFF999999u);
  // Facing the light (it shines along about +z), fully lit.
  EXPECT_EQ(ltLightVertex(kAnywhere, {0, 0, -1}, 0xFF000000u), 0xFFFFFFFFu);
}

TEST_F(VertexLightingTest, TreeLeavesAreLitAsARoundBodyAndOtherGroupsByTheirFaces) {
  // Group 0, a leaf: vertices left and right of the centre. Group 1: one
  // clockwise triangle facing -z, and a vertex that no triangle uses.
  PolyPtr poly(CreateEmptyPolyObject(2));
  ASSERT_TRUE(poly);
  ASSERT_NE(poly->CreateGroup(0, 1, 3, 0, nullptr, 0), nullptr);
  ASSERT_NE(poly->CreateGroup(1, 2, 4, 1, nullptr, 0), nullptr);
  poly->m_minX = -1;
  poly->m_maxX = 1;
  TerrainVertex* leaf = poly->PointsOf(0);
  leaf[0] = {-1, 0, 0, 0x40000000u, 0, 0, 0, 0};
  leaf[1] = {1, 0, 0, 0x40000000u, 0, 0, 0, 0};
  leaf[2] = {0, 0, 1, 0x40000000u, 0, 0, 0, 0};
  poly->PolysOf(0)[0] = {{0, 1, 2}};
  TerrainVertex* trunk = poly->PointsOf(1);
  trunk[0] = {0, 0, 0, 0xFF000000u, 0, 0, 0, 0};
  trunk[1] = {0, 1, 0, 0xFF000000u, 0, 0, 0, 0};
  trunk[2] = {1, 0, 0, 0xFF000000u, 0, 0, 0, 0};
  trunk[3] = {5, 5, 5, 0xFF000000u, 0, 0, 0, 0};
  poly->PolysOf(1)[0] = {{0, 1, 2}};
  poly->PolysOf(1)[1] = {{0, 1, 9}};  // outside the group: left out
  AddWhite({1, 0, 0});                  // from -x
  AddWhite({0, 0, 1});                  // from -z
  bool leaves[kTreeLeafFlagCount] = {};
  leaves[0] = true;
  ASSERT_TRUE(GenerateSpecificTreeLightingValues("course.qzk", poly.get(), -1, leaves));
  EXPECT_EQ(leaf[0].color, 0x40FFFFFFu);  // faces the first light
  EXPECT_EQ(leaf[1].color, 0x40000000u);  // faces away from both
  EXPECT_EQ(leaf[2].color, 0x40000000u);  // +z from the centre
  for (int i = 0; i < 3; ++i) EXPECT_EQ(trunk[i].color, 0xFFFFFFFFu) << i;  // the face looks at -z
  EXPECT_EQ(trunk[3].color, 0xFF000000u);  // no normal: t = 0
  // Without leaf flags the leaf group is lit by its face, which looks down:
  // (2, 0, 0) x (1, 0, 1) = (0, -2, 0).
  ASSERT_TRUE(GenerateSpecificTreeLightingValues("", poly.get(), -1, nullptr));
  EXPECT_EQ(leaf[0].color, 0x40000000u);
}

TEST_F(VertexLightingTest, GroupsFromTheLeafFlagCountOnAreNeverLeaves) {
  PolyPtr poly(CreateEmptyPolyObject(kTreeLeafFlagCount + 1));
  ASSERT_TRUE(poly);
  for (int g = 0; g <= kTreeLeafFlagCount; ++g) {
    ASSERT_NE(poly->CreateGroup(g, 0, 1, 0, nullptr, 0), nullptr);
    poly->PointsOf(g)[0] = {-1, 0, 0, 0xFF000000u, 0, 0, 0, 0};
  }
  poly->m_minX = -1;
  poly->m_maxX = 1;
  AddWhite({1, 0, 0});
  bool leaves[kTreeLeafFlagCount];
  for (bool& l : leaves) l = true;
  ASSERT_TRUE(GenerateSpecificTreeLightingValues("", poly.get(), -1, leaves));
  EXPECT_EQ(poly->PointsOf(kTreeLeafFlagCount - 1)[0].color, 0xFFFFFFFFu);
  EXPECT_EQ(poly->PointsOf(kTreeLeafFlagCount)[0].color, 0xFF000000u);  // no triangle, no normal
}

TEST_F(VertexLightingTest, TreeLightingRefusesWhatIsNotAnObjectBuiltInMemory) {
  EXPECT_FALSE(GenerateSpecificTreeLightingValues("", nullptr, -1, nullptr));
  tagPolyObject stored;
  EXPECT_FALSE(GenerateSpecificTreeLightingValues("", &stored, -1, nullptr));
}
