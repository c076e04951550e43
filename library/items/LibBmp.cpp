#include "library/items/LibBmp.h"

#include <vector>

#include "library/TallowmereDoc.h"
#include "platform/mfc/CArchive.h"
#include "platform/win/LowIo.h"
#include "platform/win/Path.h"
#include "shared/CompilerTypes.h"

IMPLEMENT_SERIAL(CLibBmp, CObject, 1)

void CLibBmp::Serialize(CArchive& ar) {
  CDrawableBmp::Serialize(ar);
  if (ar.IsStoring()) {
    ar << m_nBitDepth << static_cast<int>(m_bListed);
    return;
  }
  int listed = 1;
  ar >> m_nBitDepth;
  CTallowmereDoc* doc = GetDoc();
  if (!doc || doc->GetVersion() >= 2) ar >> listed;
  m_bListed = static_cast<uint8_t>(listed);
  SetFileName(CString(m_strPath));
}

void CLibBmp::WriteData(TFile& dataFile) {
  std::vector<char> bytes;
  if (FILE* f = tpath::Open(m_strPath.view(), "rb")) {
    char buf[8192];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    fclose(f);
  }
  uint32_t length = static_cast<uint32_t>(bytes.size());
  _write(dataFile.m_hFile, &length, sizeof length);
  if (length) _write(dataFile.m_hFile, bytes.data(), length);
}

void FreeDibMemory(CDib&) {}

void MakeThumbnailBitmap(CLibBmp& bitmap, const char* imagePath) {
  if (!tpath::Exists(imagePath)) return;
  CString thumb = CString(imagePath) + ".bmp";
  if (!tpath::Exists(thumb.view())) tpath::Copy(imagePath, thumb.view(), true);
  bitmap.Load(thumb);
  bitmap.m_bLoaded = 1;
}

CString BuiltinBitmaps::PathOf(UINT id) {
  CString path;
  path.Format("%s/builtin-%u.bmp", tpath::TempFolder().c_str(), id);
  return path;
}
