#include "shared/CompilerTypes.h"

#include <algorithm>
#include <cfloat>

#include "platform/assettools/Log.h"
#include "platform/win/LowIo.h"

TFile::~TFile() {
  if (m_hFile != -1 && m_bOwnsHandle) _close(m_hFile);
}

bool TFile::Open(const char* name, int flags, int permission) {
  if (m_hFile != -1) return false;
  if (!(flags & _O_TEXT)) flags |= _O_BINARY;
  m_hFile = _sopen(name, flags & 0xFFFF, _SH_DENYNO, permission & 0xFFFF);
  return m_hFile != -1;
}

CourseFileC::~CourseFileC() {
  delete m_pCourse;
  m_pCourse = nullptr;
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
