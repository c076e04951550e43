/*
 * Keeps an item's names in step, stores them in the document and brackets each payload put into
 * the library with an index record. A name is set either through the document's file search or as
 * it stands. The payload comes from the derived class's WriteData, which WriteEntry surrounds with
 * two readings of the file position. GetCRC reuses Serialize, so whatever a derived class stores
 * takes part in the checksum.
 */
#include "library/items/DrawableBmp.h"

#include <string>

#include "library/FileSearch.h"
#include "library/TallowmereDoc.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CFile.h"
#include "platform/util/Crc.h"
#include "platform/win/LowIo.h"
#include "platform/win/Path.h"
#include "shared/CompilerTypes.h"

IMPLEMENT_DYNAMIC(CDrawableBmp, CObject)

namespace {
// Name and extension of a path, without drive and folder.
CString NameAndExt(const char* path) {
  std::string name, ext;
  tpath::SplitPath(path ? path : "", nullptr, nullptr, &name, &ext);
  return CString(tpath::MakePath(nullptr, nullptr, name.c_str(), ext.c_str()));
}
}  // namespace

void ResolveFileName(const char* pathIn, CString& pathOut) {
  CString path(pathIn);
  CTallowmereDoc* doc = GetDoc();
  if (doc && doc->m_pFileSearch)
    pathOut = doc->m_pFileSearch->Locate(path, kFileMisc);
  else
    pathOut = path;
}

CDrawableBmp::CDrawableBmp() = default;

CDrawableBmp::~CDrawableBmp() = default;

void CDrawableBmp::SetFileName(const char* path) {
  // Taken from the path before the search, which may answer with another file, so MatchesName
  // still accepts the name first given.
  m_strOriginalName = NameAndExt(path);
  m_strPath = path;
  ResolveFileName(CString(m_strPath), m_strPath);
  m_strFileName = NameAndExt(m_strPath);
}

void CDrawableBmp::SetFileNameAsGiven(const char* path) {
  m_strOriginalName = NameAndExt(path);
  m_strPath = path;
  m_strFileName = m_strOriginalName;
}

void CDrawableBmp::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_strPath << m_strOriginalName << m_strFileName;
    return;
  }
  ar >> m_strPath >> m_strOriginalName >> m_strFileName;
  m_strPath.Replace("\\\\", "\\");
}

int32_t CDrawableBmp::WriteEntry(TFile& indexFile, TFile& dataFile, int pass) {
  uint32_t offset = static_cast<uint32_t>(_tell(dataFile.m_hFile));
  m_nPass = pass;
  WriteData(dataFile);
  // WriteData must leave the position at the end of its payload: a start at 1000 and an end at
  // 1500 record size 500.
  uint32_t size = static_cast<uint32_t>(_tell(dataFile.m_hFile)) - offset;
  LibIndexRecord record;
  record.SetLocations(static_cast<int>(offset));
  record.SetSize(static_cast<int>(size));
  _write(indexFile.m_hFile, &record, sizeof record);
  return static_cast<int32_t>(size);
}

DWORD CDrawableBmp::GetCRC() {
  CMemFile scratch;
  CArchive ar(&scratch, CArchive::store);
  Serialize(ar);
  // Closing flushes the archive's buffer into the memory file; bytes read before that could be
  // incomplete.
  ar.Close();
  const std::vector<BYTE>& bytes = scratch.Bytes();
  return CrcC::MakeCRC(bytes.data(), static_cast<unsigned long>(bytes.size()));
}

bool CDrawableBmp::MatchesName(const char* name) {
  if (!name) return false;
  return GetFileName().CompareNoCase(name) == 0 || GetOriginalName().CompareNoCase(name) == 0;
}
