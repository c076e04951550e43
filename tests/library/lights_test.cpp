/*
 * Checks a document's light pages: their defaults, how their settings pass through the document's
 * ini store, and the lights made from them. A CLightPage holds plain numbers, and BuildLight turns
 * them into a SunLightC while also setting the clamp range and the vertex-colour switch that all
 * lights share. AddCourseLights and SelectTreeLight decide which of the built lights are in the
 * list from ltGetLights, which the vertex lighting uses. That list and the clamp limits live
 * outside any document, so one test or document can affect the next.
 */
#include "library/Lights.h"

#include <gtest/gtest.h>

#include <string>

#include "library/IniFileSubstitute.h"
#include "library/TallowmereDoc.h"
#include "platform/coursecompiler/Light.h"
#include "platform/coursecompiler/VertexLighting.h"
#include "platform/util/Vector.h"

namespace {

std::string Setting(IniFileSubstitute& store, const char* section, const char* key) {
  return store.ReadString(section, key, 500).str();
}

// One ambient value serves for all three components, and the colour has no field because each page
// starts with 255 in every component.
struct Expected {
  int number;
  bool enabled;
  int contrast;
  int lambert;
  int ambient;
  float direction[3];
};

void ExpectPage(const CLightPage& page, const Expected& e) {
  // The helper runs for several pages, so the trace adds the light number to a failure message.
  SCOPED_TRACE(e.number);
  EXPECT_EQ(page.m_nLightNumber, e.number);
  EXPECT_EQ(page.m_bEnabled != 0, e.enabled);
  EXPECT_EQ(page.m_nContrastFunc, e.contrast);
  EXPECT_EQ(page.m_nLambertType, e.lambert);
  EXPECT_EQ(page.m_bVertexColorOnly, 0);
  for (int c : page.m_nColor) EXPECT_EQ(c, 255);
  for (int c : page.m_nAmbient) EXPECT_EQ(c, e.ambient);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(page.m_fDirection[i], e.direction[i]);
  EXPECT_EQ(page.m_pLight != nullptr, e.enabled);  // enabled lights are built at construction
}

class LightsTest : public ::testing::Test {
protected:
  // TearDown runs before the doc member is destroyed, and it empties the shared list so that no
  // light stays there for the next test.
  void TearDown() override { ltRemoveLights(); }
  CTallowmereDoc doc;
};

}  // namespace

TEST_F(LightsTest, NewDocumentHasItsEightLightsAtTheirDefaults) {
  const float d[3] = {0.0f, -0.7071068f, 0.7071068f};
  const Expected kCourse1{139, true, 2, 0, 25, {d[0], d[1], d[2]}};
  ExpectPage(*doc.m_pCourseLights[0], kCourse1);
  // Course lights are numbered 139 to 143, followed by 144 for the tree, 145 for the structure and
  // 146 for the low-detail tree light. Of the course lights only the first starts enabled.
  for (int i = 1; i < 5; ++i) ExpectPage(*doc.m_pCourseLights[i], {139 + i, false, 0, 0, 25, {d[0], d[1], d[2]}});
  ExpectPage(*doc.m_pTreeLight, {144, true, 2, 1, 25, {d[0], d[1], d[2]}});
  ExpectPage(*doc.m_pStructLight, {145, true, 2, 1, 25, {d[0], d[1], d[2]}});
  ExpectPage(*doc.m_pLowLodTreeLight, {146, true, 2, 1, 180, {-53.0f, 0.0f, 0.0f}});
  EXPECT_EQ(doc.m_pStructLight->m_nKind, kLightStructure);
  EXPECT_EQ(doc.m_pLowLodTreeLight->m_nKind, kLightTree);
  EXPECT_EQ(CLightPage::s_nClampMax, 255);
  EXPECT_EQ(CLightPage::s_nClampMin, 128);
  EXPECT_EQ(doc.m_Settings.GetSize(), 0);  // defaults are not written into the settings
}

TEST_F(LightsTest, SettingsRoundTripThroughTheStore) {
  // Index 2 is light 139 + 2 = 141, which gives the section name "Light141" below.
  CLightPage& page = *doc.m_pCourseLights[2];
  page.m_nColor[0] = 1;
  // Values outside 0 to 255 are stored and read back unchanged; they are reduced only when a light
  // is built.
  page.m_nColor[1] = -2;
  page.m_nColor[2] = 300;
  page.AmbientRed() = 10;
  page.AmbientGreen() = 20;
  page.AmbientBlue() = 30;
  page.m_fDirection[0] = 10.5f;
  page.m_fDirection[1] = -20.0f;
  page.m_fDirection[2] = 30.25f;
  page.m_bEnabled = 1;
  page.m_nContrastFunc = 1;
  page.m_bVertexColorOnly = 1;
  page.m_nLambertType = 1;
  CLightPage::s_nClampMax = 200;
  CLightPage::s_nClampMin = 100;
  page.SaveToIni();

  IniFileSubstitute& s = doc.m_Settings;
  EXPECT_EQ(Setting(s, "Light141", "color"), "1,-2,300");
  EXPECT_EQ(Setting(s, "Light141", "ambient"), "10,20,30");
  // Directions are written with six decimals, so a value that needs more digits would come back
  // rounded.
  EXPECT_EQ(Setting(s, "Light141", "direction"), "10.500000,-20.000000,30.250000");
  EXPECT_EQ(Setting(s, "Light141", "contrast func"), "1");
  EXPECT_EQ(Setting(s, "Light141", "enabled"), "1");
  EXPECT_EQ(Setting(s, "Light141", "add to diffuse"), "1");
  EXPECT_EQ(Setting(s, "Light141", "LambertType"), "1");
  // The clamp has a section of its own because it belongs to all pages, and the maximum is written
  // before the minimum.
  EXPECT_EQ(Setting(s, "globalClamp", "clamp"), "200,100");
  // The store keeps section and key joined in one lower-case string, so a lookup doesn't depend on
  // the case of either.
  EXPECT_EQ(s.GetAt(0)->key, "light141color");

  CLightPage copy(141, kLightCourse);  // reads through GetDoc: the document above
  EXPECT_EQ(copy.m_nColor[1], -2);
  EXPECT_EQ(copy.m_nColor[2], 300);
  EXPECT_EQ(copy.m_nAmbient[0], 30);  // kept in the order of controls 1100, 1099, 1098
  EXPECT_EQ(copy.m_nAmbient[2], 10);
  EXPECT_FLOAT_EQ(copy.m_fDirection[0], 10.5f);
  EXPECT_FLOAT_EQ(copy.m_fDirection[2], 30.25f);
  EXPECT_EQ(copy.m_bEnabled, 1);
  EXPECT_EQ(copy.m_nContrastFunc, 1);
  EXPECT_EQ(copy.m_bVertexColorOnly, 1);
  EXPECT_EQ(copy.m_nLambertType, 1);
  EXPECT_EQ(CLightPage::s_nClampMax, 200);
  EXPECT_EQ(CLightPage::s_nClampMin, 100);
}

TEST_F(LightsTest, MissingOrMalformedSettingsLeaveFieldsAlone) {
  IniFileSubstitute& s = doc.m_Settings;
  // A setting with too few numbers is ignored as a whole: "1,2" changes no colour component, and
  // "7" changes neither clamp limit.
  s.WriteStr("Light142", "color", "1,2");
  s.WriteStr("Light142", "direction", "x");
  s.WriteStr("Light142", "enabled", "");
  // A stored -1 counts as missing, so the contrast function keeps its default of 0.
  s.WriteStr("Light142", "contrast func", "-1");
  s.WriteStr("Light142", "LambertType", "0");
  s.WriteStr("globalClamp", "clamp", "7");
  CLightPage page(142, kLightTree);
  for (int c : page.m_nColor) EXPECT_EQ(c, 255);
  EXPECT_FLOAT_EQ(page.m_fDirection[1], -0.7071068f);
  EXPECT_EQ(page.m_bEnabled, 0);
  EXPECT_EQ(page.m_nContrastFunc, 0);
  EXPECT_EQ(page.m_nLambertType, 0);  // a present 0 is applied over the tree default 1
  EXPECT_EQ(CLightPage::s_nClampMax, 255);
  EXPECT_EQ(CLightPage::s_nClampMin, 128);
}

TEST_F(LightsTest, ColourComponentsAreTheirLowEightBits) {
  struct Case {
    int value;
    // Each value is masked to eight bits and divided by 255: -1 becomes 255 and so 1.0, 256
    // becomes 0, 51 gives 0.2, and -255 becomes 1, or 1/255.
    float component;
  } const kCases[] = {{-1, 1.0f}, {256, 0.0f}, {255, 1.0f}, {0, 0.0f}, {51, 0.2f}, {-255, 1.0f / 255.0f}};
  CLightPage& page = *doc.m_pCourseLights[0];
  for (const Case& c : kCases) {
    page.m_nColor[0] = page.m_nColor[1] = page.m_nColor[2] = c.value;
    page.AmbientRed() = page.AmbientGreen() = page.AmbientBlue() = c.value;
    SunLightC* light = page.BuildLight();
    // Course light 1 is enabled in a new document, so BuildLight has a light to return.
    ASSERT_NE(light, nullptr);
    EXPECT_FLOAT_EQ(light->GetDiffuse().r, c.component) << c.value;
    EXPECT_FLOAT_EQ(light->GetDiffuse().b, c.component) << c.value;
    // The alpha is fixed and doesn't follow the colour values: 1 for diffuse and 0 for ambient.
    EXPECT_FLOAT_EQ(light->GetDiffuse().a, 1.0f);
    EXPECT_FLOAT_EQ(light->GetAmbient().g, c.component) << c.value;
    EXPECT_FLOAT_EQ(light->GetAmbient().a, 0.0f);
  }
}

TEST_F(LightsTest, AmbientSettingIsRedGreenBlueOfControls1098To1100) {
  doc.m_Settings.WriteStr("Light143", "ambient", "10,20,30");
  // Light 143 is off by default, and BuildLight returns null for a disabled page, so it has to be
  // enabled in the settings first.
  doc.m_Settings.WriteNum("Light143", "enabled", 1);
  CLightPage page(143, kLightCourse);
  EXPECT_EQ(*page.IntField(CLightPage::kAmbientRed), 10);
  // The setting is in red, green, blue order and goes to controls 1098, 1099 and 1100, although
  // m_nAmbient holds them the other way round. Going through IntField avoids depending on that
  // order.
  EXPECT_EQ(*page.IntField(1098), 10);
  EXPECT_EQ(*page.IntField(1099), 20);
  EXPECT_EQ(*page.IntField(1100), 30);
  SunLightC* light = page.BuildLight();
  ASSERT_NE(light, nullptr);
  EXPECT_FLOAT_EQ(light->GetAmbient().r, 10.0f / 255.0f);
  EXPECT_FLOAT_EQ(light->GetAmbient().g, 20.0f / 255.0f);
  EXPECT_FLOAT_EQ(light->GetAmbient().b, 30.0f / 255.0f);
}

TEST_F(LightsTest, BuildLightSetsDirectionClampAndSwitches) {
  CLightPage& page = *doc.m_pTreeLight;
  page.m_fDirection[0] = -53.0f;
  page.m_fDirection[1] = 20.0f;
  page.m_fDirection[2] = 0.0f;
  page.m_bVertexColorOnly = 1;
  page.m_nContrastFunc = 1;
  CLightPage::s_nClampMin = 51;
  // The clamp limits are masked like the colours: 256 + 102 keeps 102, and 102/255 is 0.4. The
  // minimum of 51 gives 0.2.
  CLightPage::s_nClampMax = 256 + 102;
  SunLightC* light = page.BuildLight();
  ASSERT_NE(light, nullptr);
  // The angles give a vector towards the light, while SunLightC stores the direction in which the
  // light travels, hence the negated components.
  VectorC toLight = MayaAnglesToGameVector(-53.0f, 20.0f, 0.0f);
  EXPECT_FLOAT_EQ(light->GetDirection().x, -toLight.x);
  EXPECT_FLOAT_EQ(light->GetDirection().y, -toLight.y);
  EXPECT_FLOAT_EQ(light->GetDirection().z, -toLight.z);
  EXPECT_EQ(light->GetLambertType(), 1);
  EXPECT_EQ(light->GetContrastFunction(), 1);
  // The vertex-colour switch and the clamp are static in BaseLightC, so building one page's light
  // changes them for every light.
  EXPECT_TRUE(BaseLightC::IsVertexColorOnly());
  EXPECT_TRUE((BaseLightC::GetClampMin() == LightColorC{0.2f, 0.2f, 0.2f, 1.0f}));
  EXPECT_TRUE((BaseLightC::GetClampMax() == LightColorC{0.4f, 0.4f, 0.4f, 1.0f}));
  EXPECT_EQ(page.BuildLight(), light);  // the same object, updated
  page.m_bVertexColorOnly = 0;
  page.BuildLight();
  EXPECT_FALSE(BaseLightC::IsVertexColorOnly());
}

TEST_F(LightsTest, DisabledLightIsDeletedAndAddsNothing) {
  CLightPage& first = *doc.m_pCourseLights[0];
  CLightPage& third = *doc.m_pCourseLights[2];
  // Enabling a page only sets a field; its light is made when AddCourseLights builds the pages.
  third.m_bEnabled = 1;
  doc.AddCourseLights();
  ASSERT_EQ(ltGetLights().size(), 2u);
  // The list follows the order of the pages, and disabled pages leave no gap in it.
  EXPECT_EQ(ltGetLights()[0], first.m_pLight);
  EXPECT_EQ(ltGetLights()[1], third.m_pLight);

  first.m_bEnabled = 0;
  EXPECT_EQ(first.BuildLight(), nullptr);
  // The page clears its pointer along with deleting the light, so nothing can reach the deleted
  // object through it.
  EXPECT_EQ(first.m_pLight, nullptr);
  ASSERT_EQ(ltGetLights().size(), 1u);  // a deleted light leaves the list
  // Adding the course lights again doesn't list a light twice.
  doc.AddCourseLights();
  ASSERT_EQ(ltGetLights().size(), 1u);
  EXPECT_EQ(ltGetLights()[0], third.m_pLight);
}

TEST_F(LightsTest, ACourseWithEveryLightDisabledIsLitByTheFirstCourseLightDefaults) {
  // Course light 1 as a new document has it, and then every course light
  // disabled with the vertex colours off (black): the same colours, not black.
  const VectorC kNormals[] = {{0, 1, 0}, {0, 0, -1}, {0.6f, 0, -0.8f}, {0, -1, 0}};
  doc.AddCourseLights();
  ASSERT_EQ(ltGetLights().size(), 1u);
  uint32_t lit[4];
  // The colours under the default light are recorded first and serve as the expected result once
  // every light is off. The four normals point up, along negative z, at a slant and down, and each
  // has length 1.
  for (int i = 0; i < 4; ++i) lit[i] = ltLightVertex({0, 0, 0}, kNormals[i], 0xFF000000u);
  doc.m_pCourseLights[0]->m_bEnabled = 0;
  doc.AddCourseLights();
  // The list must really be empty here, so the equal colours below come from the fallback inside
  // the lighting and not from a light left behind.
  ASSERT_TRUE(ltGetLights().empty());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ltLightVertex({0, 0, 0}, kNormals[i], 0xFF000000u), lit[i]) << i;
  // 25 + 128 = 153, which is 0x99 in each of the three colour channels, with the alpha kept at
  // 0xFF.
  EXPECT_EQ(lit[0], 0xFF999999u);  // ambient 25 and the clamp minimum 128
  EXPECT_EQ(lit[1], 0xFFFFFFFFu);
}

TEST_F(LightsTest, OnlyTheCourseLightsDecideWhetherTheCourseKeepsItsVertexColours) {
  // The tree light keeps its vertex colours; a course with every light off
  // must not inherit that.
  doc.m_pTreeLight->m_bVertexColorOnly = 1;
  doc.SelectTreeLight(false);
  ASSERT_TRUE(BaseLightC::IsVertexColorOnly());
  for (CLightPage* page : doc.m_pCourseLights) page->m_bEnabled = 0;
  doc.AddCourseLights();
  EXPECT_FALSE(BaseLightC::IsVertexColorOnly());
  // The last enabled course light sets it.
  doc.m_pCourseLights[1]->m_bEnabled = 1;
  doc.m_pCourseLights[1]->m_bVertexColorOnly = 1;
  doc.AddCourseLights();
  EXPECT_TRUE(BaseLightC::IsVertexColorOnly());
  // Page 3 comes after page 1 and has its switch off, so its value replaces the one that page 1
  // set.
  doc.m_pCourseLights[3]->m_bEnabled = 1;
  doc.AddCourseLights();
  EXPECT_FALSE(BaseLightC::IsVertexColorOnly());
}

// SelectTreeLight replaces the contents of the list: the course light added first is gone
// afterwards. True picks the low-detail tree light, recognisable by its ambient value of 180, and
// false the normal one.
TEST_F(LightsTest, SelectTreeLightMakesOneLightActive) {
  doc.AddCourseLights();
  doc.SelectTreeLight(true);
  ASSERT_EQ(ltGetLights().size(), 1u);
  EXPECT_EQ(ltGetLights()[0], doc.m_pLowLodTreeLight->m_pLight);
  EXPECT_FLOAT_EQ(ltGetLights()[0]->GetAmbient().r, 180.0f / 255.0f);
  doc.SelectTreeLight(false);
  ASSERT_EQ(ltGetLights().size(), 1u);
  EXPECT_EQ(ltGetLights()[0], doc.m_pTreeLight->m_pLight);
}

TEST_F(LightsTest, LightsOfADestroyedDocumentLeaveTheList) {
  {
    CTallowmereDoc other;
    other.AddCourseLights();
    // The fixture's own document has built lights too, yet the count is 1: building a light
    // doesn't by itself leave it in the list.
    EXPECT_EQ(ltGetLights().size(), 1u);
  }
  EXPECT_TRUE(ltGetLights().empty());
}

// SetDefaults isn't the state of a new document for this page. Light 143 starts disabled with
// contrast function 0, but SetDefaults enables it, sets the contrast function to 2 and builds its
// light. It also resets the clamp, which the other pages share.
TEST_F(LightsTest, SetDefaultsKeepsVertexColourAndLambert) {
  CLightPage& page = *doc.m_pCourseLights[4];
  page.m_bVertexColorOnly = 1;
  page.m_nLambertType = 1;
  page.m_nColor[0] = 3;
  CLightPage::s_nClampMax = 9;
  page.SetDefaults();
  EXPECT_EQ(page.m_bVertexColorOnly, 1);
  EXPECT_EQ(page.m_nLambertType, 1);
  EXPECT_EQ(page.m_nColor[0], 255);
  EXPECT_EQ(page.m_nContrastFunc, 2);
  EXPECT_EQ(page.m_bEnabled, 1);
  EXPECT_EQ(CLightPage::s_nClampMax, 255);
  EXPECT_NE(page.m_pLight, nullptr);
}

// The structure light has no page in the sheet, so it can't be reached there. Code that uses a
// page index must expect the five course lights first, then the tree light and the low-detail tree
// light.
TEST_F(LightsTest, SheetShowsSevenPagesWithoutTheStructureLight) {
  std::vector<CLightPage*> pages = LightSheetPages(doc);
  ASSERT_EQ(pages.size(), 7u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(pages[static_cast<size_t>(i)], doc.m_pCourseLights[i]);
  EXPECT_EQ(pages[5], doc.m_pTreeLight);
  EXPECT_EQ(pages[6], doc.m_pLowLodTreeLight);
}

TEST(LightControls, RangesFollowTheExchangeOrder) {
  const UINT kOrder[] = {1077, 1096, 1090, 1091, 1092, 1093, 1094, 1095, 1100, 1099, 1098};
  // The sizes are compared first so that the loop can't index past a shorter range table.
  ASSERT_EQ(std::size(kLightControlRanges), std::size(kOrder));
  for (size_t i = 0; i < std::size(kOrder); ++i) {
    const LightControlRange& r = kLightControlRanges[i];
    EXPECT_EQ(r.controlId, kOrder[i]);
    // Controls 1093 to 1095 hold angles and allow up to 360 either way; the others stop at 255.
    // Only 1077 and 1096 refuse negative numbers, so a colour of -2 is a valid entry.
    double limit = (r.controlId >= 1093 && r.controlId <= 1095) ? 360 : 255;
    EXPECT_EQ(r.maximum, limit) << r.controlId;
    EXPECT_EQ(r.minimum, (r.controlId == 1077 || r.controlId == 1096) ? 0 : -limit) << r.controlId;
  }
}
