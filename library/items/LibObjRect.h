// The collision rectangle of a texture: how the ball behaves when it strikes
// an object drawn with the texture (collision body, restitution, slip, impact
// sound) and the region of the texture image the values apply to.
#pragma once

#include <cstdint>

#include "library/items/NormRect.h"
#include "library/items/SoundRef.h"
#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"
#include "shared/LibObjRectRecord.h"

class ProfileC;

class CLibObjRect : public CObject {
  DECLARE_SERIAL(CLibObjRect)
public:
  static constexpr int kRecordSize = static_cast<int>(sizeof(LibObjRectRecord));
  static constexpr int32_t kKindCount = 6;  // kinds 0 to 5
  static constexpr float kDefaultRestitution = 0.1f;
  static constexpr float kDefaultSlip = 0.3f;
  // Room of the ini's sound name and path, terminator included.
  static constexpr int kIniStringSize = 256;

  // Kind 0, restitution 0.1, slip 0.3, no sound, size 0 by 0, rect (0, 0) to (0, 0).
  CLibObjRect() = default;
  CLibObjRect(const CLibObjRect& other) = default;
  CLibObjRect& operator=(const CLibObjRect& other) = default;
  ~CLibObjRect() override = default;

  void SetSize(int32_t width, int32_t height) {
    m_width = width;
    m_height = height;
  }
  // Stores the four fractions as given.
  void SetNormRect(float x0, float y0, float x1, float y1) { m_rect.Set(x0, y0, x1, y1); }
  // The rect in pixels of the (0, 0, width, height) image, right and bottom inclusive.
  RECT GetRect() const;
  void SetRestitution(float restitution) { m_restitution = restitution; }
  void SetSlip(float slip) { m_slip = slip; }

  // The name of this rectangle's kind.
  CString GetKindName() const;

  // Sound reference, width, height, kind, restitution, slip, then the rect's
  // four floats; no class tag or schema. A short read throws the archive's
  // exception.
  void Serialize(CArchive& ar) override;

  // Keys "r0" to "r5" of the section: kind, restitution and slip as their
  // bit patterns, sound id, name and path. False when the file cannot be written.
  bool WriteIni(ProfileC& profile, const char* section) const;
  // The same keys; a missing number reads as 0 and a missing string as "".
  void ReadIni(const ProfileC& profile, const char* section);

  // Fills the 19-byte library block: eight zero bytes, the kind's low 8 bits,
  // restitution, slip, the sound id's low 16 bits.
  void GetLibraryRecord(BYTE record[kRecordSize]) const;

  NormRectC m_rect;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_kind = 0;
  float m_restitution = kDefaultRestitution;
  float m_slip = kDefaultSlip;
  SoundRefC m_sound;
};

// The name of a collision kind from the string table; kinds below 0 count as
// 0 and above 5 as 5.
CString GetObjRectKindName(int32_t kind);
