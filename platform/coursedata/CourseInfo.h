// The description of a registered course or library: its name and file
// from the registry entry under "Courses" (or "Libraries"), and the game's
// other files of it, which the registry entry does not hold (empty here).
#pragma once

#include "platform/coursedata/CourseRegEntry.h"
#include "platform/mfc/CString.h"
#include "platform/win/Types.h"

class CourseInfoC {
public:
  CourseInfoC() = default;
  CourseInfoC(const CourseInfoC&) = default;
  CourseInfoC& operator=(const CourseInfoC&) = default;
  virtual ~CourseInfoC() = default;

  // Reads "Name" and "Filename" of the entry; the GUID becomes the given
  // one. False when the entry has no "Filename".
  virtual bool Init(CourseRegEntry& entry, GUID guid);
  // The same for the entry of `guid` under the list key (ListKey()).
  virtual bool Init(GUID guid);

  GUID GetGuid() const { return m_guid; }
  const char* GetName() const { return m_name; }
  const char* GetFileName() const { return m_fileName; }
  const char* GetPictureFile() const { return m_pictureFile; }
  const char* GetFlagFile() const { return m_flagFile; }
  const char* GetMusicFile() const { return m_musicFile; }
  const char* GetAVIFile() const { return m_aviFile; }
  const char* GetTextFile() const { return m_textFile; }
  const char* GetAudioPath() const { return m_audioPath; }
  int IsFullSwap() const { return m_fullSwap; }
  uint32_t SwapSize() const { return m_swapSize; }

protected:
  // "Software\\Velkaro\\Tarnholt\\Courses"
  virtual const char* ListKey() const;

  CString m_name, m_fileName, m_pictureFile, m_flagFile, m_musicFile, m_aviFile, m_textFile, m_audioPath;
  GUID m_guid{};
  int32_t m_fullSwap = 0;
  uint32_t m_swapSize = 0;
};

class LibraryInfoC : public CourseInfoC {
public:
  bool Init(CourseRegEntry& entry, GUID guid) override { return CourseInfoC::Init(entry, guid); }
  bool Init(GUID guid) override { return CourseInfoC::Init(guid); }

protected:
  // "Software\\Velkaro\\Tarnholt\\Libraries"
  const char* ListKey() const override;
};
