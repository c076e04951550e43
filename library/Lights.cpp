/*
 * Holds a light's settings as plain numbers and moves them between the settings store, the page's
 * controls and the course compiler's light. A page starts from defaults and lays the stored values
 * over them; IntField and FloatField then hand out the addresses of its fields, so an edit changes
 * the page at once but reaches the light only with the next BuildLight. The clamp pair is static:
 * making, loading or resetting one page changes it for all. BuildLight passes the pair and the
 * vertex colour switch on to static functions of BaseLightC, so these aren't kept per light
 * either.
 */
#include "library/Lights.h"

#include "library/IniFileSubstitute.h"
#include "library/TallowmereDoc.h"
#include "platform/coursecompiler/Light.h"
#include "platform/util/Vector.h"
#include "platform/win/Number.h"

namespace {
constexpr int kStringBufferSize = 500;
constexpr int kUnsetNumber = -1;

constexpr const char* kColorKey = "color";
constexpr const char* kAmbientKey = "ambient";
constexpr const char* kDirectionKey = "direction";
constexpr const char* kContrastKey = "contrast func";
constexpr const char* kEnabledKey = "enabled";
constexpr const char* kVertexColorOnlyKey = "add to diffuse";
constexpr const char* kLambertKey = "LambertType";
constexpr const char* kClampSection = "globalClamp";
constexpr const char* kClampKey = "clamp";

// A setting's low 8 bits as a colour component: -1 gives 1.0, 256 gives 0.
float Component(int32_t value) { return static_cast<float>(static_cast<uint8_t>(value)) / 255.0f; }

// The -1 passed as default stands for a missing key, so a stored -1 can't be told from none and
// leaves the field alone too.
void ApplyNumber(IniFileSubstitute& settings, const char* section, const char* key, int32_t& field) {
  int value = settings.GetInt(section, key, kUnsetNumber);
  if (value != kUnsetNumber) field = value;
}
}  // namespace

int32_t CLightPage::s_nClampMax = CLightPage::kDefaultClampMax;
int32_t CLightPage::s_nClampMin = CLightPage::kDefaultClampMin;

// Colours may be negative here, but Component keeps only their low 8 bits: -255 becomes 1 and
// gives 1/255, not 0. The ambient controls come blue first, as in m_nAmbient.
const LightControlRange kLightControlRanges[11] = {
    {CLightPage::kClampMaxControl, 0, 255},   {CLightPage::kClampMinControl, 0, 255},
    {CLightPage::kColorRed, -255, 255},       {CLightPage::kColorGreen, -255, 255},
    {CLightPage::kColorBlue, -255, 255},      {CLightPage::kDirectionX, -360, 360},
    {CLightPage::kDirectionY, -360, 360},     {CLightPage::kDirectionZ, -360, 360},
    {CLightPage::kAmbientBlue, -255, 255},    {CLightPage::kAmbientGreen, -255, 255},
    {CLightPage::kAmbientRed, -255, 255},
};

// These values remain wherever the store has no usable setting. They differ from SetDefaults,
// which enables the light and picks the Hermite spread. m_pLight must start as null, because
// BuildLight and the destructor both test or delete it.
CLightPage::CLightPage(int lightNumber, int kind)
    : m_nColor{kDefaultColor, kDefaultColor, kDefaultColor},
      m_fDirection{kDefaultDirection[0], kDefaultDirection[1], kDefaultDirection[2]},
      m_bEnabled(0),
      m_nAmbient{kDefaultAmbient, kDefaultAmbient, kDefaultAmbient},
      m_nContrastFunc(kContrastNone),
      m_bVertexColorOnly(0),
      m_nLambertType(kind == kLightCourse ? kLambertDotProduct : kLambertHalfDot),
      m_nLightNumber(lightNumber),
      m_nKind(kind),
      m_pLight(nullptr) {
  // The shared pair goes back to its defaults for the existing pages as well. LoadFromIni has to
  // follow, so that a stored pair wins again.
  s_nClampMax = kDefaultClampMax;
  s_nClampMin = kDefaultClampMin;
  LoadFromIni();
}

// A pointer returned by BuildLight is no longer valid after this.
CLightPage::~CLightPage() { delete m_pLight; }

// Changes the fields and the light but not the store, which keeps its old values until SaveToIni.
// BuildLight comes last because it reads the fields set before it.
void CLightPage::SetDefaults() {
  s_nClampMin = kDefaultClampMin;
  s_nClampMax = kDefaultClampMax;
  for (int32_t& c : m_nColor) c = kDefaultColor;
  for (int32_t& c : m_nAmbient) c = kDefaultAmbient;
  for (int i = 0; i < 3; ++i) m_fDirection[i] = kDefaultDirection[i];
  m_nContrastFunc = kContrastHermiteSpread;
  m_bEnabled = 1;
  BuildLight();
}

void CLightPage::SectionName(int lightNumber, char* buffer, int size) {
  SprintfC(buffer, static_cast<size_t>(size), "Light%d", lightNumber);
}

void CLightPage::LoadFromIni() {
  CTallowmereDoc* doc = GetDoc();
  if (doc) LoadFromIni(doc->m_Settings);
}

void CLightPage::SaveToIni() {
  CTallowmereDoc* doc = GetDoc();
  if (doc) SaveToIni(doc->m_Settings);
}

// Numbers are scanned into locals first, since a scan can fill some of them and then stop. A
// colour "10,20" gives 2 numbers instead of 3, and all three components keep their values.
void CLightPage::LoadFromIni(IniFileSubstitute& settings) {
  char section[32];
  SectionName(m_nLightNumber, section, sizeof section);
  char text[kStringBufferSize];
  int a, b, c;
  float x, y, z;
  // A value is taken only when it holds every number of its form.
  if (settings.ReadStr(section, kColorKey, text, sizeof text) && SscanfC(text, "%d,%d,%d", &a, &b, &c) == 3) {
    m_nColor[0] = a;
    m_nColor[1] = b;
    m_nColor[2] = c;
  }
  // The text is in red, green, blue order but the array is in blue, green, red; the accessors do
  // the swap, here and in SaveToIni.
  if (settings.ReadStr(section, kAmbientKey, text, sizeof text) && SscanfC(text, "%d,%d,%d", &a, &b, &c) == 3) {
    AmbientRed() = a;
    AmbientGreen() = b;
    AmbientBlue() = c;
  }
  if (settings.ReadStr(section, kDirectionKey, text, sizeof text) &&
      SscanfC(text, "%f,%f,%f", &x, &y, &z) == 3) {
    m_fDirection[0] = x;
    m_fDirection[1] = y;
    m_fDirection[2] = z;
  }
  ApplyNumber(settings, section, kContrastKey, m_nContrastFunc);
  ApplyNumber(settings, section, kEnabledKey, m_bEnabled);
  ApplyNumber(settings, section, kVertexColorOnlyKey, m_bVertexColorOnly);
  ApplyNumber(settings, section, kLambertKey, m_nLambertType);
  // The maximum comes first, as in "255,128". The section belongs to no single light, so loading
  // any page sets the pair for all of them.
  if (settings.ReadStr(kClampSection, kClampKey, text, sizeof text) && SscanfC(text, "%d,%d", &a, &b) == 2) {
    s_nClampMax = a;
    s_nClampMin = b;
  }
}

void CLightPage::SaveToIni(IniFileSubstitute& settings) {
  char section[32];
  SectionName(m_nLightNumber, section, sizeof section);
  settings.WriteStr(section, kColorKey, FormatC("%d,%d,%d", m_nColor[0], m_nColor[1], m_nColor[2]).c_str());
  settings.WriteStr(section, kAmbientKey,
                    FormatC("%d,%d,%d", AmbientRed(), AmbientGreen(), AmbientBlue()).c_str());
  // "%f" writes six decimals, so the default -0.7071068 is stored as -0.707107 and comes back
  // slightly changed.
  settings.WriteStr(section, kDirectionKey,
                    FormatC("%f,%f,%f", static_cast<double>(m_fDirection[0]), static_cast<double>(m_fDirection[1]),
                            static_cast<double>(m_fDirection[2]))
                        .c_str());
  settings.WriteNum(section, kContrastKey, m_nContrastFunc);
  settings.WriteNum(section, kEnabledKey, m_bEnabled);
  settings.WriteNum(section, kVertexColorOnlyKey, m_bVertexColorOnly);
  settings.WriteNum(section, kLambertKey, m_nLambertType);
  // Must keep the order maximum, minimum that LoadFromIni expects. Saving any one light writes the
  // pair.
  settings.WriteStr(kClampSection, kClampKey, FormatC("%d,%d", s_nClampMax, s_nClampMin).c_str());
}

SunLightC* CLightPage::BuildLight() {
  // Disabling frees the light, so pointers from earlier builds must be dropped. While the page
  // stays enabled, the same object is updated and its address holds.
  if (!m_bEnabled) {
    delete m_pLight;
    m_pLight = nullptr;
    return nullptr;
  }
  VectorC toLight = MayaAnglesToGameVector(m_fDirection[0], m_fDirection[1], m_fDirection[2]);
  if (!m_pLight) m_pLight = new SunLightC(toLight);
  // Set on each build, also right after the constructor, so a new and a reused light both end up
  // with the negated vector.
  m_pLight->SetDirection(-toLight);
  // The page gives no alpha for the diffuse colour; an opaque light.
  m_pLight->SetDiffuse({Component(m_nColor[0]), Component(m_nColor[1]), Component(m_nColor[2]), 1.0f});
  m_pLight->SetAmbient({Component(AmbientRed()), Component(AmbientGreen()), Component(AmbientBlue()), 0.0f});
  // The defaults 128 and 255 give a range from about 0.502 to 1.0, the same for red, green and
  // blue.
  float lo = Component(s_nClampMin);
  float hi = Component(s_nClampMax);
  BaseLightC::SetClampValues({lo, lo, lo, 1.0f}, {hi, hi, hi, 1.0f});
  BaseLightC::VertexColorOnly(m_bVertexColorOnly != 0);
  m_pLight->SetContrastFunction(m_nContrastFunc);
  m_pLight->SetLambertType(m_nLambertType);
  return m_pLight;
}

// The result points at the live field, so writing through it needs no further store into the page.
// Direction controls give null here, as they hold floats; ask FloatField for them.
int32_t* CLightPage::IntField(UINT controlId) {
  switch (controlId) {
    case kClampMaxControl: return &s_nClampMax;
    case kClampMinControl: return &s_nClampMin;
    case kColorRed: return &m_nColor[0];
    case kColorGreen: return &m_nColor[1];
    case kColorBlue: return &m_nColor[2];
    case kEnabledCheck: return &m_bEnabled;
    case kAmbientRed: return &AmbientRed();
    case kAmbientGreen: return &AmbientGreen();
    case kAmbientBlue: return &AmbientBlue();
    case kVertexColorOnlyCheck: return &m_bVertexColorOnly;
    default: return nullptr;
  }
}

float* CLightPage::FloatField(UINT controlId) {
  switch (controlId) {
    case kDirectionX: return &m_fDirection[0];
    case kDirectionY: return &m_fDirection[1];
    case kDirectionZ: return &m_fDirection[2];
    default: return nullptr;
  }
}

// An id without a page is left out, so the result can be shorter than kLightSheetPages and its
// indices may not match. The pointers stay the document's.
std::vector<CLightPage*> LightSheetPages(CTallowmereDoc& doc) {
  std::vector<CLightPage*> pages;
  for (UINT id : kLightSheetPages) {
    if (CLightPage* page = doc.GetLightPage(static_cast<int>(id))) pages.push_back(page);
  }
  return pages;
}
