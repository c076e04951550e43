/*
 * Keeps a sound's id, name and path, passing every path change through SetPath so that operator==
 * can compare lower-cased paths byte for byte.
 */
#include "library/items/SoundRef.h"

#include "platform/mfc/CArchive.h"
#include "platform/util/FilePath.h"
#include "resources/StringTable.h"

SoundRefC::SoundRefC(int32_t soundId, UINT stringId) : m_id(soundId) { SetFromStringId(stringId); }

SoundRefC::SoundRefC(const CString& path, bool keepName) { SetFromPath(path, keepName); }

void SoundRefC::Copy(const SoundRefC& other) {
  if (this == &other) return;
  m_id = other.m_id;
  m_name = other.m_name;
  SetPath(other.m_path);
}

void SoundRefC::SetFromStringId(UINT stringId) { m_name = LoadStringId(stringId); }

void SoundRefC::SetFromPath(const CString& path, bool keepName) {
  m_id = kNoSoundId;
  SetPath(path);
  if (!keepName) m_name = CFilePath(path).Name();
}

void SoundRefC::SetPath(const CString& path) {
  m_path = path;
  m_path.MakeLower();
}

bool SoundRefC::operator==(const SoundRefC& other) const {
  // An id of -1 here compares paths even when the other side has an id: -1 with an empty path
  // equals 800 with an empty path, but not the other way round.
  if (m_id >= 0) return m_id == other.m_id;
  return m_path == other.m_path;
}

void SoundRefC::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_path << m_name << static_cast<int>(m_id);
    return;
  }
  // Locals, so m_path and m_id change only after all three reads have succeeded.
  CString path;
  int id = kNoSoundId;
  ar >> path >> m_name >> id;
  SetPath(path);
  m_id = id;
}
