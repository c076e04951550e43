// A sound reference: one of the game's built-in sounds by number, or a sound
// file by path. Lies, collision rectangles and sound items hold one by value.
#pragma once

#include <cstdint>

#include "platform/mfc/CString.h"
#include "platform/win/Types.h"

class CArchive;

class SoundRefC {
public:
  // The id of "no built-in sound": the reference names a sound file, or nothing.
  static constexpr int32_t kNoSoundId = -1;

  // No sound: id -1, empty name and path.
  SoundRefC() = default;
  // A built-in sound, named by the string table's text of the string id.
  SoundRefC(int32_t soundId, UINT stringId);
  // A sound file; see SetFromPath.
  SoundRefC(const CString& path, bool keepName);
  SoundRefC(const SoundRefC& other) { Copy(other); }
  SoundRefC& operator=(const SoundRefC& other) {
    Copy(other);
    return *this;
  }

  // Takes id, name and path of the other reference.
  void Copy(const SoundRefC& other);
  // The name becomes the string table's text of the id ("" for an unknown id).
  void SetFromStringId(UINT stringId);
  // A sound file: id -1, the path lower-cased, and unless keepName is set the
  // name becomes the path's file title (no folder, no extension).
  void SetFromPath(const CString& path, bool keepName);
  // Stores the path lower-cased.
  void SetPath(const CString& path);

  // With an id of 0 or more here, equal when the ids are equal; otherwise
  // equal when the paths are equal byte for byte. So the left operand decides.
  bool operator==(const SoundRefC& other) const;
  bool operator!=(const SoundRefC& other) const { return !(*this == other); }

  // Path and name as framework strings, then the id as int32, in both
  // directions. A read path is stored lower-cased like every other path.
  // Throws the archive's exception on a short read.
  void Serialize(CArchive& ar);

  int32_t GetId() const { return m_id; }
  void SetId(int32_t id) { m_id = id; }
  const CString& GetName() const { return m_name; }
  void SetName(const CString& name) { m_name = name; }
  const CString& GetPath() const { return m_path; }

private:
  int32_t m_id = kNoSoundId;
  CString m_name;
  CString m_path;  // always lower case
};
