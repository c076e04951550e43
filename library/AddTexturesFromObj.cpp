// Add Textures From .obj: the textures named by the designer's intermediate
// OBJ files (terrain, structures, tournament objects, sky domes) become
// texture items of the document, and, when the user agrees, the trees named
// by the object placement files become tree items.
#include <memory>
#include <utility>

#include "library/FileSearch.h"
#include "library/ProgramSwitches.h"
#include "library/TallowmereDoc.h"
#include "library/items/BestGuessTexture.h"
#include "library/items/Lib3DTree.h"
#include "library/items/LibSkyDome.h"
#include "platform/assettools/ObjFile.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/WaitCursor.h"
#include "platform/win/Path.h"
#include "resources/StringTable.h"
#include "shared/CourseFiles.h"

namespace {

// Default material names of modelling tools, never a texture.
constexpr const char* kDefaultMaterialName = "lambert";
constexpr float kObjScale = 1.0f;
constexpr const char* kAddObjectsQuestion = "Would you like to add 3D Objects?";
constexpr const char* kNoSkyDomeMessage =
    "No sky dome exists so there will be no skydome textures in the library.  Remember to add a skydome and do "
    "this process again.";

// The items made for files that do not exist, deleted when the run ends.
class MissingList {
public:
  MissingList() = default;
  ~MissingList() { m_items.DeleteAllItems(); }
  MissingList(const MissingList&) = delete;
  MissingList& operator=(const MissingList&) = delete;
  CDrawableBmpArray& Items() { return m_items; }

private:
  CDrawableBmpArray m_items;
};

// The item goes into the list when its source file exists, else into the
// missing list; true when it went into the list.
bool KeepWhenFound(CDrawableBmp* item, CDrawableBmpArray& list, CDrawableBmpArray& missing) {
  const bool found = tpath::Exists(item->GetPath().view());
  (found ? list : missing).Add(item);
  return found;
}

}  // namespace

void CTallowmereDoc::OnAddTexturesFromObj() {
  CWaitCursor wait;
  MissingList missing;

  {
    ScopedSwitch terrain(&ProgramSwitches::terrainTextures, true);
    m_pFileSearch->SetKind(kFileTerrain);
    AddTexturesFromObj(ReadPathById(kPathTerrain), missing.Items());
  }

  if (m_bInteractive && AppMessageBox(kAddObjectsQuestion, ids::kWarningCaption, MB_YESNO) == IDYES) {
    CString path = ReadPathById(kPathObjectPlacement);
    m_pFileSearch->SetKind(kFileHiLodObjects);
    while (tpath::Exists(path.view())) {
      AddTreesFromObj(path, missing.Items());
      if (!IncrementPathNumber(path)) break;
    }
  }

  {
    ScopedSwitch structures(&ProgramSwitches::structureTextures, true);
    m_pFileSearch->SetKind(kFileStructures);
    AddTexturesFromNumberedObjs(ReadPathById(kPathStructures), missing.Items());
  }
  {
    ScopedSwitch tournament(&ProgramSwitches::tournamentTextures, true);
    m_pFileSearch->SetKind(kFileTournamentObjects);
    AddTexturesFromNumberedObjs(ReadPathById(kPathTournament), missing.Items());
  }

  m_pFileSearch->SetKind(kFilePanoramas);
  for (int i = 0; i < m_SkyDomes.GetSize(); ++i)
    if (auto* dome = dynamic_cast<CLibSkyDome*>(m_SkyDomes[i])) AddTexturesFromObj(dome->GetPath(), missing.Items());
  if (m_SkyDomes.GetSize() == 0 && m_bInteractive) AppMessageBox(kNoSkyDomeMessage, ids::kErrorCaption, MB_OK);
}

void CTallowmereDoc::AddTexturesFromNumberedObjs(CString path, CDrawableBmpArray& missing) {
  WalkNumberedFiles(std::move(path), [&](const CString& file) { AddTexturesFromObj(file, missing); });
}

void CTallowmereDoc::AddTexturesFromObj(const char* path, CDrawableBmpArray& missing) {
  SetMissingFileQuestion(true);
  if (!path || !tpath::Exists(path)) return;
  OBJFile reader(path, OBJFile::kReadVertexColours, kObjScale);
  CString name;
  while (reader.NextTexture(name)) {
    if (m_Textures.FindItemByFileName(name, false) >= 0 || missing.FindItemByFileName(name, false) >= 0) continue;
    name.MakeLower();
    if (name.IsEmpty() || name.Find(kDefaultMaterialName) >= 0) continue;
    auto texture = std::make_unique<CBestGuessTexture>();
    texture->Load(name);
    if (KeepWhenFound(texture.release(), m_Textures, missing)) SetModifiedFlag(TRUE);
  }
}

void CTallowmereDoc::AddTreesFromObj(const char* path, CDrawableBmpArray& missing) {
  const CString folder = ReadPathById(kPathHiLodTrees);
  if (folder.IsEmpty()) return;
  OBJFile reader(path, OBJFile::kReadVertexColours, kObjScale);
  CString name;
  while (reader.NextTexture(name)) {
    MakeTreeXPath(name, folder);
    const int index = m_Trees.FindItemByFileName(name, false);
    if (index >= 0) {
      if (auto* tree = dynamic_cast<CLib3DTree*>(m_Trees[index])) tree->LoadTextures();
      continue;
    }
    if (missing.FindItemByFileName(name, false) >= 0) continue;
    m_pFileSearch->SetKind(kFileHiLodObjects);
    auto tree = std::make_unique<CLib3DTree>();
    tree->Load(name);
    if (KeepWhenFound(tree.release(), m_Trees, missing)) SetModifiedFlag(TRUE);
  }
}
