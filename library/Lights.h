// The settings of one of the document's eight lights (its page shows them),
// read from and written to the document's settings store, and the light of
// the course compiler built from them. One clamp pair is shared by all lights.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/Types.h"

class CTallowmereDoc;
class IniFileSubstitute;
class SunLightC;

// What a light is for.
enum LightKind : int {
  kLightCourse = 0,
  kLightTree = 1,
  kLightStructure = 2,
};

class CLightPage {
public:
  // The page's dialog template.
  static constexpr UINT kDialogId = 213;

  // Defaults of a new page and of SetDefaults.
  static constexpr int kDefaultColor = 255;
  static constexpr int kDefaultAmbient = 25;
  static constexpr float kDefaultDirection[3] = {0.0f, -0.7071068f, 0.7071068f};
  static constexpr int kDefaultClampMax = 255;
  static constexpr int kDefaultClampMin = 128;

  // Control ids.
  enum Control : UINT {
    kClampMaxControl = 1077,
    kClampMinControl = 1096,
    kColorRed = 1090,
    kColorGreen = 1091,
    kColorBlue = 1092,
    kDirectionX = 1093,
    kDirectionY = 1094,
    kDirectionZ = 1095,
    kEnabledCheck = 1097,
    kAmbientRed = 1098,
    kAmbientGreen = 1099,
    kAmbientBlue = 1100,
    kContrastNoneRadio = 1018,
    kContrastHermiteRadio = 1019,
    kContrastSpreadRadio = 1020,
    kVertexColorOnlyCheck = 1101,
    kLambertDotRadio = 1103,
    kLambertHalfRadio = 1104,
  };

  // A page for the light of that string id and kind: white, ambient 25,
  // direction (0, -0.7071068, 0.7071068), disabled, no contrast function,
  // Lambert "Dot Product" for course lights and "(1 + Dot) / 2" for the
  // others; the shared clamp pair back to 255 and 128; then LoadFromIni.
  CLightPage(int lightNumber, int kind);
  // Deletes the light.
  ~CLightPage();
  CLightPage(const CLightPage&) = delete;
  CLightPage& operator=(const CLightPage&) = delete;

  // Clamp 128 to 255, white, ambient 25, the default direction, contrast
  // function 2, enabled; then BuildLight. Vertex colour only and Lambert type
  // stay.
  void SetDefaults();
  // Reads the light's settings from the store of the current document
  // (GetDoc); missing or malformed settings leave their fields unchanged.
  void LoadFromIni();
  // Writes every setting of the light and the shared clamp pair into the
  // store of the current document.
  void SaveToIni();
  // The same with a given store.
  void LoadFromIni(IniFileSubstitute& settings);
  void SaveToIni(IniFileSubstitute& settings);
  // The light for the course compiler, updated in place on every build; null
  // (the light deleted) when the page is disabled.
  SunLightC* BuildLight();

  // The settings section of the light: "Light<number>".
  static void SectionName(int lightNumber, char* buffer, int size);

  // The int field that a control (not a radio button) shows, null for
  // another id; the clamp controls give the shared pair.
  int32_t* IntField(UINT controlId);
  // The float field of a direction control, null for another id.
  float* FloatField(UINT controlId);

  int32_t m_nColor[3];        // red, green, blue (1090, 1091, 1092)
  float m_fDirection[3];      // x, y, z in degrees (1093, 1094, 1095)
  int32_t m_bEnabled;         // 1097
  int32_t m_nAmbient[3];      // in the order of controls 1100, 1099, 1098: blue, green, red
  int32_t m_nContrastFunc;    // 0 none, 1 Hermite, 2 Hermite spread to the clamp range
  int32_t m_bVertexColorOnly; // 1101, kept under "add to diffuse"
  int32_t m_nLambertType;     // 0 dot product, 1 (1 + dot) / 2
  int32_t m_nLightNumber;     // the string id, caption and settings number
  int32_t m_nKind;            // LightKind
  SunLightC* m_pLight;        // owned; null when disabled or not built

  // The clamp pair shared by all lights (0 to 255).
  static int32_t s_nClampMax;
  static int32_t s_nClampMin;

  // Ambient components by colour.
  int32_t& AmbientRed() { return m_nAmbient[2]; }
  int32_t& AmbientGreen() { return m_nAmbient[1]; }
  int32_t& AmbientBlue() { return m_nAmbient[0]; }
};

// The data exchange of a light page, in exchange order: each control with the
// range of values the page accepts.
struct LightControlRange {
  UINT controlId;
  double minimum;
  double maximum;
};
extern const LightControlRange kLightControlRanges[11];

// The radio buttons of a page: the control of each value of a field.
constexpr UINT kContrastRadios[3] = {CLightPage::kContrastNoneRadio, CLightPage::kContrastHermiteRadio,
                                     CLightPage::kContrastSpreadRadio};
constexpr UINT kLambertRadios[2] = {CLightPage::kLambertDotRadio, CLightPage::kLambertHalfRadio};

// The string ids of the lights the light sheet shows, in its page order: the
// five course lights, the tree light, the low-LOD tree light (not the
// structure light).
constexpr UINT kLightSheetPages[7] = {139, 140, 141, 142, 143, 144, 146};

// The document's pages in the light sheet's order.
std::vector<CLightPage*> LightSheetPages(CTallowmereDoc& doc);
