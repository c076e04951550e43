/*
 * Carries a texture's collision values between memory and three stores: the document archive, an
 * ini section and the packed record of the library. Of these, just the archive holds the image
 * size and the rect, so reading an ini leaves both as they were. The archive and the record take
 * restitution and slip as floats, while the ini holds their bit patterns as integers.
 */
#include "library/items/LibObjRect.h"

#include <algorithm>
#include <cstring>

#include "library/items/IniBits.h"
#include "platform/mfc/CArchive.h"
#include "platform/util/Profile.h"
#include "resources/StringTable.h"

IMPLEMENT_SERIAL(CLibObjRect, CObject, 1)

namespace {
constexpr const char* kKeyKind = "r0";
constexpr const char* kKeyRestitution = "r1";
constexpr const char* kKeySlip = "r2";
constexpr const char* kKeySoundId = "r3";
constexpr const char* kKeySoundName = "r4";
constexpr const char* kKeySoundPath = "r5";
}  // namespace

RECT CLibObjRect::GetRect() const { return m_rect.ToPixels(RECT{0, 0, m_width, m_height}); }

CString CLibObjRect::GetKindName() const { return GetObjRectKindName(m_kind); }

void CLibObjRect::Serialize(CArchive& ar) {
  m_sound.Serialize(ar);
  if (ar.IsStoring()) {
    ar << static_cast<int>(m_width) << static_cast<int>(m_height) << static_cast<int>(m_kind) << m_restitution
       << m_slip;
    ar << m_rect.topLeft.x << m_rect.topLeft.y << m_rect.bottomRight.x << m_rect.bottomRight.y;
    return;
  }
  int width = 0, height = 0, kind = 0;
  // Must read in the order the storing branch writes, as the archive holds no keys to tell the
  // values apart.
  ar >> width >> height >> kind >> m_restitution >> m_slip;
  m_width = width;
  m_height = height;
  m_kind = kind;
  ar >> m_rect.topLeft.x >> m_rect.topLeft.y >> m_rect.bottomRight.x >> m_rect.bottomRight.y;
}

bool CLibObjRect::WriteIni(ProfileC& profile, const char* section) const {
  bool ok = profile.WriteInt(section, kKeyKind, m_kind);
  // The call stands left of && so that this key is still written after an earlier one failed.
  ok = profile.WriteInt(section, kKeyRestitution, FloatToIniBits(m_restitution)) && ok;
  ok = profile.WriteInt(section, kKeySlip, FloatToIniBits(m_slip)) && ok;
  ok = profile.WriteInt(section, kKeySoundId, m_sound.GetId()) && ok;
  ok = profile.WriteString(section, kKeySoundName, m_sound.GetName()) && ok;
  ok = profile.WriteString(section, kKeySoundPath, m_sound.GetPath()) && ok;
  return ok;
}

void CLibObjRect::ReadIni(const ProfileC& profile, const char* section) {
  m_kind = profile.GetInt(section, kKeyKind, 0);
  // A missing key reads as 0, whose bits are 0.0, so it does not give the default 0.1.
  m_restitution = IniBitsToFloat(profile.GetInt(section, kKeyRestitution, 0));
  m_slip = IniBitsToFloat(profile.GetInt(section, kKeySlip, 0));
  m_sound.SetId(profile.GetInt(section, kKeySoundId, 0));
  char text[kIniStringSize];
  profile.GetString(section, kKeySoundName, text, kIniStringSize);
  m_sound.SetName(text);
  profile.GetString(section, kKeySoundPath, text, kIniStringSize);
  m_sound.SetPath(text);
}

void CLibObjRect::GetLibraryRecord(BYTE record[kRecordSize]) const {
  LibObjRectRecord block{};
  block.kind = static_cast<uint8_t>(m_kind & 0xFF);
  block.restitution = m_restitution;
  block.slip = m_slip;
  // Ids above 65535 wrap: 70000 is stored as 4464.
  block.sound = static_cast<int16_t>(static_cast<uint16_t>(m_sound.GetId() & 0xFFFF));
  std::memcpy(record, &block, sizeof block);
}

CString GetObjRectKindName(int32_t kind) {
  // Loaded once per kind for the whole process.
  static CString cache[CLibObjRect::kKindCount];
  // Keeps the index inside both tables: -1 becomes 0 and 9 becomes 5.
  int32_t k = std::clamp<int32_t>(kind, 0, CLibObjRect::kKindCount - 1);
  if (cache[k].IsEmpty()) cache[k] = LoadStringId(ids::kObjRectKindNames[k]);
  return cache[k];
}
