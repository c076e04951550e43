// What the tests of the 3D object items share: a document whose texture list
// the objects use, a texture class for that list, the missing-file question
// off, a captured log, OBJ files written into a scratch folder, and views of
// built and stored poly objects.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "library/DrawableBmpArray.h"
#include "library/FileSearch.h"
#include "library/TallowmereDoc.h"
#include "platform/assettools/Log.h"
#include "platform/win/Path.h"
#include "shared/CompilerTypes.h"
#include "shared/PolyObject.h"
#include "tests/library/TestItem.h"
#include "tests/library/items/ItemTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PromptScript.h"
#include "tests/library/SwitchesWatch.h"
#include "tests/support/TestSupport.h"

namespace testing_support {

// A library texture that takes its names straight from the path it loads.
class FakeTexture : public TestItem {
public:
  bool Load(const char* path) override {
    ++loads;
    std::string p = path ? path : "";
    size_t cut = p.find_last_of("\\/");
    std::string name = cut == std::string::npos ? p : p.substr(cut + 1);
    SetNames(p.c_str(), name.c_str(), name.c_str());
    return true;
  }
};

// One group of a poly object as plain values.
struct GroupView {
  int texture = -1;
  std::vector<TerrainVertex> vertices;
  std::vector<tagPolyTriangle> triangles;
  // The position of vertex j of triangle t.
  const TerrainVertex& Corner(size_t t, int j) const { return vertices.at(triangles.at(t).v[j]); }
};

// The groups of a poly object built in memory.
inline std::vector<GroupView> GroupsOf(tagPolyObject* poly) {
  std::vector<GroupView> groups;
  if (!poly) return groups;
  for (int g = 0; g < poly->m_numGroups; ++g) {
    GroupView view;
    const tagPolyGroup* group = poly->Group(g);
    view.texture = group->m_texture;
    const TerrainVertex* points = poly->PointsOf(g);
    const tagPolyTriangle* polys = poly->PolysOf(g);
    for (int i = 0; i < group->m_numPoints; ++i) view.vertices.push_back(points[i]);
    for (int i = 0; i < group->m_numPolys; ++i) view.triangles.push_back(polys[i]);
    groups.push_back(view);
  }
  return groups;
}

// A document for the objects of one test, with FakeTexture as its texture
// class: the scratch folder stands in for the registry and the data folder,
// the built-in pictures go to "<dir>/Bitmaps", the missing-file question is
// off, no prompt is expected, and the items' switches are put back after.
class ObjectTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetMissingFileQuestion(false);
    m_previousFactory = CDrawableBmpArray::SetTextureFactory(
        {[] { return static_cast<CDrawableBmp*>(new FakeTexture); }, [](CDrawableBmp&) {}});
    m_doc = new CTallowmereDoc;
    m_bitmaps = m_dir.file("Bitmaps");
    tpath::MakeDir(m_bitmaps);
    m_doc->WritePath("indicator", (m_bitmaps + "/").c_str());
    m_log = new LogCapture;
  }
  void TearDown() override {
    delete m_log;
    delete m_doc;
    CDrawableBmpArray::SetTextureFactory(m_previousFactory);
  }

  // Writes an OBJ file into the scratch folder; its path.
  std::string WriteObj(const std::string& name, const std::string& text) {
    std::string path = m_dir.file(name);
    WriteText(path, text);
    return path;
  }
  // Appends textures of these file names to the document's texture list.
  void AddLibraryTextures(std::initializer_list<const char*> names) {
    for (const char* name : names) m_doc->m_Textures.Add(FakeTexture::Named(name, name, name));
  }
  // The file names of the document's textures, in order.
  std::vector<std::string> LibraryNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < m_doc->m_Textures.GetSize(); ++i) names.push_back(m_doc->m_Textures[i]->GetFileName().str());
    return names;
  }

  ScopedCurrentFolder m_folder;  // tree loading enters the trees' folders
  TempDir m_dir;
  ScopedEnv m_registry{"TALLOWMERE_REGISTRY", m_dir.file("registry").c_str()};
  ScopedEnv m_data{"XDG_DATA_HOME", m_dir.file("data").c_str()};
  ItemSwitchesScope m_switches;
  PromptScript m_prompts;
  std::string m_bitmaps;
  CTallowmereDoc* m_doc = nullptr;
  LogCapture* m_log = nullptr;

private:
  CDrawableBmpArray::TextureFactory m_previousFactory;
};

// Two triangles over one square, one texture each.
inline const char* kTwoTextureSquare =
    "v 0 0 0\n"
    "v 1 0 0\n"
    "v 1 2 0\n"
    "v 0 2 0\n"
    "vt 0 0\n"
    "vt 1 0\n"
    "vt 1 1\n"
    "vt 0 1\n"
    "o square\n"
    "usemtl a.tga\n"
    "f 1/1 2/2 3/3\n"
    "usemtl b.tga\n"
    "f 1/1 3/3 4/4\n";

}  // namespace testing_support
