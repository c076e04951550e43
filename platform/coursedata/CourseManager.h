// The reader of compiled courses (docs/qzk-format.md): maps the file, checks
// every offset, count and index before anything is walked, and serves the
// header, the patches with their terrain tables, poly objects and trees, and
// the textures' render flags.
//
// The file is mapped through FileMapperC in the mode MakeReadWrite set when
// Init runs: read-only (changes stay in this process) or read-write (what is
// written into the patches' bytes reaches the file; call UpdateChecksum when
// done). Loading a patch writes nothing into the file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/coursedata/LibraryC.h"
#include "platform/util/FileMapper.h"
#include "shared/CourseData.h"
#include "shared/CompiledCourse.h"
#include "shared/PolyObject.h"

class CourseInfoC;

// A checker of courses; the program constructs none.
class CourseChecker {
public:
  CourseChecker() = default;
  CourseChecker(const CourseChecker&) = default;
  CourseChecker& operator=(const CourseChecker&) { return *this; }
  virtual ~CourseChecker() = default;
  virtual bool CheckCourse(const tagCourse& header) = 0;
  virtual bool CheckPatch(const tagPatch& patch) = 0;
};

class CourseManager {
public:
  static constexpr int kMaxLibraries = 32;
  static constexpr int kRenderPropsSize = 256;

  // `checker` is kept and not used (the program passes null).
  explicit CourseManager(CourseChecker* checker);
  CourseManager(const CourseManager&) = delete;
  CourseManager& operator=(const CourseManager&) = delete;
  // Closes the course; g_pCurrentCourse no longer points here afterwards.
  ~CourseManager();

  // Maps the course file (through the path layer) and checks it; with
  // `verifyChecksum` a wrong checksum refuses it too. False, with GetError()
  // telling why (and a log entry), when it cannot be read or fails a check;
  // nothing of an earlier course stays open.
  bool Init(const char* path, bool verifyChecksum);
  // The same over bytes the caller keeps alive while the course is open;
  // changes to the patches go into those bytes.
  bool InitFromBytes(std::span<uint8_t> bytes, bool verifyChecksum);
  void Close();
  bool IsOpen() const { return m_pCourse != nullptr; }
  const std::string& GetError() const { return m_error; }
  // The course's bytes (empty when none is open).
  std::span<uint8_t> Bytes() const { return m_bytes; }

  // Recomputes the checksum over the course's bytes and stores it at 0x012
  // (in read-write mode that reaches the file). Call once after changing the
  // course in place. False when no course is open.
  bool UpdateChecksum();

  // Inline accessors; a course must be open.
  tagCourse* GetCourse() const { return m_pCourse; }
  int GetVersion() const { return m_pCourse->m_version & tagCourse::kVersionMask; }
  GUID GetCourseGUID() const { return m_pCourse->m_guid; }
  CourseInfoHeader2* GetPositionInfo() const {
    return reinterpret_cast<CourseInfoHeader2*>(m_bytes.data() + m_pCourse->m_positionInfo);
  }
  CourseInfoC* GetCourseInfo() const { return m_pInfo; }
  int GetNumTextures() const { return m_pCourse->m_numTextures; }
  int GetNum3DObjects() const { return m_pCourse->m_num3DObjects; }
  int PatchCount() const { return m_pCourse->m_numPatches; }
  tagPatch* GetPatchTablePtr() const { return reinterpret_cast<tagPatch*>(m_bytes.data() + m_pCourse->m_patchTable); }
  void BeginPatchIteration() { m_iterator = 0; }
  int GetMaxObjectCount() const { return m_maxObjectCount; }
  int GetMaxPointsCount() const { return m_maxPointsCount; }
  // The render flags of a texture; 0 for an index the course does not have.
  uint32_t GetRenderProps(unsigned short texture) const {
    return texture < kRenderPropsSize ? m_renderProps[texture] : 0;
  }
  const tagPolyObject* GetSmallObject(int index) const { return Get3DObjectBySize(index, kSmallObject); }
  const tagPolyObject* GetMediumObject(int index) const { return Get3DObjectBySize(index, kMediumObject); }
  const tagPolyObject* GetLargeObject(int index) const { return Get3DObjectBySize(index, kLargeObject); }
  // Library slot i (0 <= i < 32): the course's library of that table entry,
  // null when i is out of range or the library could not be opened.
  LibraryC* GetLibrary(int i) const { return i >= 0 && i < kMaxLibraries ? m_libraries[i] : nullptr; }

  // Tree `index` of the course's first library at the given level of detail;
  // null when there is none.
  const tagPolyObject* Get3DObjectBySize(int index, ObjectSizeE size) const;

  // Makes patch i's geometry and tree records available (they are mapped
  // already; this marks the patch loaded). False for an index out of range.
  bool LoadAPatch(int i);
  // Makes the patch's terrain tables valid and marks it loaded; false for a
  // record that is not one of this course's patch table.
  bool LoadPatchTerrainOnly(tagPatch& patch);
  // The next loaded patch from the iterator on, its index in *index when
  // given; null after the last.
  tagPatch* GetNextLoadedPatch(int* index);
  // The texture's record (its render flags at byte 10); null for an index
  // the course does not have.
  const tagCourseTexture* GetTextureInfo(unsigned short texture) const;

  // The patch's tables, resolved against its record; the patch must be one
  // of this course's.
  tagPolyObject* PolyObjectOf(const tagPatch& patch) const { return patch.PolyObject(); }

private:
  bool Attach(std::span<uint8_t> bytes, bool verifyChecksum);
  bool Fail(const std::string& why);
  void OpenLibraries();

  // The fields the inline accessors read, in their order, then the rest.
  tagCourse* m_pCourse = nullptr;
  int32_t m_iterator = 0;
  int32_t m_maxObjectCount = 0;
  int32_t m_maxPointsCount = 0;
  uint32_t m_renderProps[kRenderPropsSize] = {};
  CourseInfoC* m_pInfo = nullptr;
  LibraryC* m_libraries[kMaxLibraries] = {};

  [[maybe_unused]] CourseChecker* m_pChecker;
  FileMapperC m_mapper;
  std::span<uint8_t> m_bytes;
  std::vector<bool> m_loaded;
  std::string m_error;
};

// The current course of the mapped-mode terrain queries; null when none.
extern CourseManager* g_pCurrentCourse;

// Makes a course the current one for a scope; the previous one is current
// again afterwards.
class ScopedCurrentCourse {
public:
  explicit ScopedCurrentCourse(CourseManager* course) : m_previous(g_pCurrentCourse) { g_pCurrentCourse = course; }
  ~ScopedCurrentCourse() { g_pCurrentCourse = m_previous; }
  ScopedCurrentCourse(const ScopedCurrentCourse&) = delete;
  ScopedCurrentCourse& operator=(const ScopedCurrentCourse&) = delete;

private:
  CourseManager* m_previous;
};
