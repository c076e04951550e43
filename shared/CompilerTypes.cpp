/*
 * Carries out the ownership rules of the compiler's types: destructors close handles and free
 * headers and strings, and assignments give each object its own copies. Lighting builds on
 * PostData, whose assignment copies the strings before Lighting copies its two halves. PostData's
 * own virtual operations do nothing, so a derived class overrides those it needs, as Lighting does
 * for the seek.
 */
#include "shared/CompilerTypes.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cstring>
#include <iterator>

#include "platform/assettools/Log.h"
#include "platform/mfc/CFile.h"
#include "platform/mfc/CString.h"
#include "platform/win/LowIo.h"

TFile::~TFile() {
  if (m_hFile != -1 && m_bOwnsHandle) _close(m_hFile);
}

bool TFile::Open(const char* name, int flags, int permission) {
  if (m_hFile != -1) return false;
  // Text mode would translate line ends and so alter binary data.
  if (!(flags & _O_TEXT)) flags |= _O_BINARY;
  m_hFile = _sopen(name, flags & 0xFFFF, _SH_DENYNO, permission & 0xFFFF);
  return m_hFile != -1;
}

CourseFileC::~CourseFileC() {
  delete m_pCourse;
  m_pCourse = nullptr;
  // The base destructor runs after this one; with the handle at -1 it does not close it a second
  // time.
  if (m_hFile != -1 && _close(m_hFile) == 0) m_hFile = -1;
}

Point3DClass::Point3DClass(const D3DVERTEX& vertex)
    : m_flags(kHasTexturePt),
      m_x(vertex.x),
      m_y(vertex.y),
      m_z(vertex.z),
      m_nx(vertex.nx),
      m_ny(vertex.ny),
      m_nz(vertex.nz),
      m_u(vertex.tu),
      m_v(vertex.tv) {}

void Point3DRef::VirtualError() { Error("Virtual Func", false); }

PointTable::PointTable(int n) {
  // For n = 10 the capacity is 11 and the growth step 5; a negative n gives 0 and 1.
  m_capacity = std::max(n + 1, 0);
  m_growBy = std::max(n / 2, 1);
  m_points.reserve(static_cast<size_t>(m_capacity));
  ResetMinMax();
  m_readPos = 0;
}

void PointTable::ResetMinMax() {
  m_minX = m_minY = m_minZ = FLT_MAX;
  m_maxX = m_maxY = m_maxZ = -FLT_MAX;
  m_rangeX = m_rangeY = m_rangeZ = 0;
}

LibraryManagerC& LibraryManagerC::operator=(const LibraryManagerC& other) {
  // Needed because the loop deletes each header before it copies the other's.
  if (this == &other) return *this;
  for (int i = 0; i < kMaxCourseFiles; ++i) {
    CourseFileC& mine = m_files[i];
    const CourseFileC& theirs = other.m_files[i];
    delete mine.m_pCourse;
    mine.m_pCourse = theirs.m_pCourse ? new tagCourse(*theirs.m_pCourse) : nullptr;
  }
  std::copy(std::begin(other.m_lib), std::end(other.m_lib), std::begin(m_lib));
  m_count = other.m_count;
  return *this;
}

PostData& PostData::operator=(const PostData& other) {
  if (this == &other) return *this;
  // Sets m_numStrings too, which bounds the loop below.
  AllocStrings(other.m_numStrings);
  for (int i = 0; i < m_numStrings; ++i) m_strings[i] = other.m_strings[i];
  m_lib = other.m_lib;
  return *this;
}

PostData::~PostData() { delete[] m_strings; }

bool PostData::GenerateData(CString&, CString&, CString&) { return false; }

void PostData::SeekToDesc(CFile&, tagCourse&) {}

void PostData::AllocStrings(int count) {
  delete[] m_strings;
  // Cleared before the allocation, so that if it throws the destructor finds null and not the
  // freed array.
  m_strings = nullptr;
  m_numStrings = 0;
  if (count <= 0) return;
  m_strings = new CString[static_cast<size_t>(count)];
  m_numStrings = count;
}

CString& PostData::String(int i) {
  assert(i >= 0 && i < m_numStrings);
  return m_strings[i];
}

Lighting::Lighting() : m_halves(new LightingHalf[2]) {}

Lighting::Lighting(const Lighting& other) : PostData(other), m_halves(new LightingHalf[2]) {
  std::memcpy(static_cast<void*>(m_halves.get()), other.m_halves.get(), 2 * sizeof(LightingHalf));
}

Lighting& Lighting::operator=(const Lighting& other) {
  if (this == &other) return *this;
  PostData::operator=(other);
  std::memcpy(static_cast<void*>(m_halves.get()), other.m_halves.get(), 2 * sizeof(LightingHalf));
  return *this;
}

void Lighting::SeekToDesc(CFile& file, tagCourse& header) { file.Seek(header.m_lightingDesc, CFile::begin); }
