/*
 * Opens a compiled course from a file or from the caller's bytes, and answers queries straight out
 * of those bytes. Both ways in close the earlier course and then go through Attach(), which
 * validates the bytes, points the accessors at them, caches maxima and render flags, and opens the
 * registered libraries. Loading a patch only sets a flag in m_loaded, which GetNextLoadedPatch()
 * walks with a shared iterator.
 */
#include "platform/coursedata/CourseManager.h"

#include <cstring>

#include "platform/assettools/Log.h"
#include "platform/coursedata/CourseCheck.h"
#include "platform/coursedata/CourseInfo.h"
#include "platform/coursedata/LibraryC.h"
#include "platform/win/Path.h"

CourseManager* g_pCurrentCourse = nullptr;

CourseManager::CourseManager(CourseChecker* checker) : m_pChecker(checker) {}

CourseManager::~CourseManager() {
  Close();
  if (g_pCurrentCourse == this) g_pCurrentCourse = nullptr;
}

// m_error is left alone, so the reason for an earlier failure can still be read after closing.
void CourseManager::Close() {
  m_pCourse = nullptr;
  m_iterator = 0;
  m_maxObjectCount = 0;
  m_maxPointsCount = 0;
  std::memset(m_renderProps, 0, sizeof(m_renderProps));
  delete m_pInfo;
  m_pInfo = nullptr;
  for (LibraryC*& library : m_libraries) {
    delete library;
    library = nullptr;
  }
  m_mapper.Close();
  m_bytes = {};
  m_loaded.clear();
}

// Closing first also drops a file that was mapped before the check refused it.
bool CourseManager::Fail(const std::string& why) {
  Close();
  m_error = why;
  Error(why.c_str());
  return false;
}

bool CourseManager::Init(const char* path, bool verifyChecksum) {
  Close();
  const std::string name = path ? path : "";
  if (name.empty() || !tpath::Exists(name)) return Fail("Unable to open the course " + name + ": there is no such file");
  if (tpath::FileSize(name) == 0) return Fail(name + ": truncated: the file holds 0 bytes, less than the 804-byte header");
  if (!m_mapper.Open(name.c_str())) return Fail("Unable to open the course " + name);
  const std::span<uint8_t> bytes(m_mapper.GetMem(), static_cast<size_t>(m_mapper.Size()));
  if (!Attach(bytes, verifyChecksum)) {
    const std::string why = m_error;
    return Fail(name + ": " + why);
  }
  return true;
}

bool CourseManager::InitFromBytes(std::span<uint8_t> bytes, bool verifyChecksum) {
  Close();
  if (!Attach(bytes, verifyChecksum)) {
    const std::string why = m_error;
    return Fail(why);
  }
  return true;
}

// Expects the state Close() leaves: the maxima below only grow, so they must start at 0. Patches
// with 3, 9 and 5 trees give m_maxObjectCount 9.
bool CourseManager::Attach(std::span<uint8_t> bytes, bool verifyChecksum) {
  CourseCheckOptions options;
  options.checksum = verifyChecksum;
  options.stopAtFirst = true;
  const std::vector<std::string> problems = ValidateCourseFile(bytes, options);
  if (!problems.empty()) {
    m_error = problems.front();
    return false;
  }
  m_error.clear();
  // Set before anything below runs, since PatchCount(), GetPatchTablePtr() and GetTextureInfo()
  // read through these two members.
  m_bytes = bytes;
  m_pCourse = reinterpret_cast<tagCourse*>(bytes.data());
  const int patches = PatchCount();
  m_loaded.assign(static_cast<size_t>(patches), false);
  const tagPatch* table = GetPatchTablePtr();
  for (int i = 0; i < patches; ++i) {
    m_maxObjectCount = std::max<int32_t>(m_maxObjectCount, table[i].m_numTrees);
    m_maxPointsCount = std::max<int32_t>(m_maxPointsCount, static_cast<int32_t>(table[i].m_numVertices));
  }
  // The second bound keeps a course with more than 256 textures from writing past the array.
  for (int t = 0; t < GetNumTextures() && t < kRenderPropsSize; ++t)
    m_renderProps[t] = GetTextureInfo(static_cast<unsigned short>(t))->RenderFlags();
  m_pInfo = new CourseInfoC;
  m_pInfo->Init(GetCourseGUID());
  OpenLibraries();
  return true;
}

// Slot i belongs to table entry i even when others fail: if entry 0 is not registered, slot 0
// stays null and entry 1 still lands in slot 1.
void CourseManager::OpenLibraries() {
  const tagDescriptor* d = reinterpret_cast<const tagDescriptor*>(m_bytes.data() + qzk::DescriptorOffset(qzk::kLibraries));
  const int count = GetCourseFileInfo(*m_pCourse).m_numLibraries;
  for (int i = 0; i < count && i < kMaxLibraries; ++i) {
    tagCourseLibrary entry;
    std::memcpy(&entry, m_bytes.data() + d->m_location3 + sizeof(tagCourseLibrary) * static_cast<size_t>(i), sizeof(entry));
    const std::string path = RegisteredLibraryPath(entry.m_guid);
    if (path.empty()) continue;
    auto* library = new LibraryC;
    // A library that cannot be read leaves its slot empty; the course itself
    // is still sound.
    if (library->Open(path.c_str()))
      m_libraries[i] = library;
    else
      delete library;
  }
}

bool CourseManager::UpdateChecksum() {
  if (!IsOpen()) return false;
  const DWORD crc = CourseFileChecksum(m_bytes);
  std::memcpy(m_bytes.data() + offsetof(tagCourse, m_checksum), &crc, sizeof(crc));
  return true;
}

// Looks only in slot 0 and does not fall back to a later library when that slot is empty.
const tagPolyObject* CourseManager::Get3DObjectBySize(int index, ObjectSizeE size) const {
  return m_libraries[0] ? m_libraries[0]->Get3DObjectBySize(index, size) : nullptr;
}

bool CourseManager::LoadAPatch(int i) {
  if (!IsOpen() || i < 0 || i >= PatchCount()) return false;
  m_loaded[static_cast<size_t>(i)] = true;
  return true;
}

bool CourseManager::LoadPatchTerrainOnly(tagPatch& patch) {
  if (!IsOpen()) return false;
  // Turns the reference back into an index by its byte distance from the table: three whole
  // records in gives index 3. The remainder test turns down a reference into the middle of a
  // record.
  const uint8_t* at = reinterpret_cast<const uint8_t*>(&patch);
  const uint8_t* table = reinterpret_cast<const uint8_t*>(GetPatchTablePtr());
  if (at < table || at >= table + sizeof(tagPatch) * static_cast<size_t>(PatchCount()) ||
      (at - table) % static_cast<ptrdiff_t>(sizeof(tagPatch)) != 0)
    return false;
  m_loaded[static_cast<size_t>((at - table) / static_cast<ptrdiff_t>(sizeof(tagPatch)))] = true;
  return true;
}

tagPatch* CourseManager::GetNextLoadedPatch(int* index) {
  if (!IsOpen()) return nullptr;
  while (m_iterator >= 0 && m_iterator < PatchCount()) {
    // Advanced before the test, so the next call resumes behind the patch returned. With patches 1
    // and 4 of 6 loaded, the calls give 1, 4, then null until BeginPatchIteration(); a patch
    // loaded behind the iterator is not seen before that.
    const int i = m_iterator++;
    if (!m_loaded[static_cast<size_t>(i)]) continue;
    if (index) *index = i;
    return GetPatchTablePtr() + i;
  }
  return nullptr;
}

const tagCourseTexture* CourseManager::GetTextureInfo(unsigned short texture) const {
  if (!IsOpen() || texture >= GetNumTextures()) return nullptr;
  const tagDescriptor* d = reinterpret_cast<const tagDescriptor*>(m_bytes.data() + qzk::DescriptorOffset(qzk::kTextures));
  return reinterpret_cast<const tagCourseTexture*>(m_bytes.data() + d->m_location3 +
                                                   sizeof(tagCourseTexture) * static_cast<size_t>(texture));
}
