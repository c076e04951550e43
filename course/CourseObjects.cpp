// The placed objects of a course: structures and tournament objects become
// terrain-like polygons of the compiler, and every tree locator plants a
// library tree, each kind read from its numbered OBJ files.
#include <string>

#include "course/CourseBuilder.h"
#include "library/IniFileSubstitute.h"
#include "library/ProgramSwitches.h"
#include "library/TallowmereDoc.h"
#include "library/items/Lib3DTree.h"
#include "library/items/LibStructure.h"
#include "platform/assettools/Log.h"
#include "platform/assettools/ObjFile.h"
#include "platform/coursecompiler/CourseCompiler.h"
#include "platform/coursecompiler/Patch.h"
#include "platform/coursedata/LibraryC.h"
#include "platform/util/Guid.h"
#include "platform/util/Random.h"
#include "platform/win/Number.h"
#include "platform/win/Path.h"
#include "shared/CourseFiles.h"
#include "shared/PolyObject.h"

namespace {

constexpr const char* kLocatorsKey = "DXF Objects";
constexpr const char* kLibraryKey = "Bitmaps 16";
constexpr int kLibraryPathLength = 32767;

// Structures are read at the scale their own files give (0 means 1),
// locators at 1.
constexpr float kStructureObjScale = 0.0f;
constexpr float kLocatorObjScale = 1.0f;
constexpr int kStructurePolyObjectId = 667;
constexpr int kLocatorPolyObjectId = 0;
constexpr int kStructureIndexSize = 2;
constexpr int kTerrainIndexSize = 4;
// Turns the small object's default scale of 12 into 1.
constexpr float kLocatorRescale = 0.083333336f;
// 2 pi as a float: a tree's turn is rn() times this.
constexpr float kFullTurn = 6.2831855f;
constexpr const char* kTreeExtension = ".x";

// While structures are added: 16-bit indices, as tagPolyGroup holds them,
// and no normal averaging; both put back on every way out.
class StructureCompilerSettings {
public:
  explicit StructureCompilerSettings(GameCompiler& compiler)
      : m_compiler(compiler), m_normals(compiler.ComputeNormals(false)) {
    m_compiler.SetPolyIndexSize(kStructureIndexSize);
  }
  ~StructureCompilerSettings() {
    m_compiler.SetPolyIndexSize(kTerrainIndexSize);
    m_compiler.ComputeNormals(m_normals);
  }
  StructureCompilerSettings(const StructureCompilerSettings&) = delete;
  StructureCompilerSettings& operator=(const StructureCompilerSettings&) = delete;

private:
  GameCompiler& m_compiler;
  bool m_normals;
};

// A poly object built in memory, freed at the end of the scope.
class BuiltPolyObject {
public:
  BuiltPolyObject() = default;
  ~BuiltPolyObject() { DeletePolyObject(m_object); }
  BuiltPolyObject(const BuiltPolyObject&) = delete;
  BuiltPolyObject& operator=(const BuiltPolyObject&) = delete;
  tagPolyObject*& Slot() { return m_object; }
  tagPolyObject* Get() const { return m_object; }

private:
  tagPolyObject* m_object = nullptr;
};

// Whether a library tree's stored name (its object's name: the first 24
// characters of its file name) is the document tree's file name, ignoring case.
bool SameTreeName(const char* stored, const CString& itemName) {
  const CString name(std::string(stored, strnlen(stored, tagPolyObject::kNameLength)));
  return !name.IsEmpty() && name.CompareNoCase(itemName.Left(static_cast<int>(tagPolyObject::kNameLength))) == 0;
}

}  // namespace

void CCourseBuilder::AddStructureObjects(const CString& firstPath) {
  if (!m_pCompiler) return;
  // The objects made here and their course space are this document's.
  DocumentInProgress document(m_pDoc);
  StructureCompilerSettings settings(*m_pCompiler);
  WalkNumberedFiles(firstPath, [this](const CString& file) { AddStructureFile(file); });
}

void CCourseBuilder::AddStructureFile(const CString& path) {
  OBJFile reader(path, OBJFile::kReadVertexColours, kStructureObjScale);
  bool more = true;
  while (more) {
    CString name;
    Patch_s patch;
    CLibStructure structure;
    structure.SetSplitAtSeams(true);
    more = AddOBJEntitiesToPatch(&structure, reader, patch, name, true);
    BuiltPolyObject poly;
    patch.PolyObjFromStructPolys(poly.Slot(), kStructurePolyObjectId);
    tagPolyObject* object = poly.Get();
    if (!object) continue;
    for (int g = 0; g < object->m_numGroups; ++g) {
      const tagPolyGroup* group = object->Group(g);
      m_pCompiler->AddTerrainPolys(group->m_texture, &m_libraryId, group->m_numPoints, object->PointsOf(g),
                                   group->m_numPolys, object->PolysOf(g));
    }
  }
}

void CCourseBuilder::AddTreeLocators() {
  if (!m_pCompiler) return;
  DocumentInProgress document(m_pDoc);
  const CString first = GetIntermediateFile(kLocatorsKey);
  const CString libraryPath = m_pSettings->ReadString(settings::kIntermediateFiles, kLibraryKey, kLibraryPathLength);
  LibraryC library;
  if (libraryPath.IsEmpty() || !library.Init(libraryPath.c_str())) {
    Error("Unable to open the library", false);
    return;
  }
  // An empty name keeps the library opened first.
  library.Init("");
  // Tree indices are those of the document's tree list: only the library
  // written from this document can be planted from.
  const bool ours = CGUIDUtils::IsEqualGuid(&library.Header().m_guid, &m_libraryId);
  if (!ours)
    Error(
        FormatC("The library %s is %s, not the document's library %s: no tree is planted from it.", libraryPath.c_str(),
                CGUIDUtils::ToString(library.Header().m_guid).c_str(), CGUIDUtils::ToString(m_libraryId).c_str())
            .c_str(),
        false);
  WalkNumberedFiles(first, [&](const CString& file) { AddLocatorFile(file, ours ? &library : nullptr); });
}

void CCourseBuilder::AddLocatorFile(const CString& path, const LibraryC* library) {
  OBJFile reader(path, OBJFile::kReadVertexColours, kLocatorObjScale);
  bool more = true;
  while (more) {
    CString name;
    Patch_s patch;
    CLibSmallObject marker;
    marker.Rescale(kLocatorRescale, kLocatorRescale, kLocatorRescale);
    BuiltPolyObject poly;
    {
      // A locator's polygroup names a tree, never a texture.
      ScopedSwitch quiet(&ProgramSwitches::reportMissingTextures, false);
      more = AddOBJEntitiesToPatch(&marker, reader, patch, name, true);
      patch.PolyObjFromStructPolys(poly.Slot(), kLocatorPolyObjectId);
    }
    if (!poly.Get()) continue;

    std::string title;
    tpath::SplitPath(name.view(), nullptr, nullptr, &title, nullptr);
    CString tree = CString(title) + kTreeExtension;
    StripTreeNamePrefix(tree);
    const int index = m_pDoc->m_Trees.FindItemByFileName(tree, false);
    CDrawableBmp* item = index >= 0 ? m_pDoc->m_Trees[index] : nullptr;
    const tagPolyObject* stored = item && library ? library->Get3DObjectBySize(index, kLargeObject) : nullptr;
    const bool planted = stored && SameTreeName(stored->Name(), item->GetFileName()) && library->GetSmallObject(index);
    if (planted) {
      const float angle = rn() * kFullTurn;
      m_pCompiler->Add3DObject(poly.Get(), nullptr, angle, index, &m_libraryId);
    } else {
      Error(FormatC("Unable to add a tree for the locator: %s", tree.c_str()).c_str(), false);
    }
  }
}
