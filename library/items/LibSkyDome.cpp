/*
 * Loads a dome as an OBJ object split at texture seams, with its thumbnail from a separate
 * picture: file name "hills" gives "hills-low.tga", sought among the panoramas.
 */
#include "library/items/LibSkyDome.h"

#include "library/FileSearch.h"
#include "library/TallowmereDoc.h"

IMPLEMENT_SERIAL(CLibSkyDome, CDrawableBmp, CLibSkyDome::kSchema)

CLibSkyDome::CLibSkyDome() { m_bSplitAtSeams = 1; }

bool CLibSkyDome::Load(const char* path) {
  CLibOBJObject::Load(path);
  m_bSplitAtSeams = 1;
  CString picture;
  picture.Format(kLowPictureFormat, m_strFileName.c_str());
  CTallowmereDoc* doc = GetDoc();
  if (doc && doc->m_pFileSearch) picture = doc->m_pFileSearch->GetPath(kFilePanoramas, picture);
  SetThumbFile(picture);
  return true;
}
