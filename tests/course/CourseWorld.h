// A course-building world for tests: a scratch folder with a registry of its
// own, the log captured, a document in settings mode whose texture list holds
// named test items, and helpers for OBJ text and the little-endian bytes of
// the terrain file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "library/IniFileSubstitute.h"
#include "library/Lights.h"
#include "library/TallowmereDoc.h"
#include "shared/CourseData.h"
#include "shared/Gallery.h"
#include "tests/library/TestItem.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSupport.h"

namespace testing_support {

class CourseWorld : public ::testing::Test {
protected:
  // What the log holds so far.
  std::string Log() { return m_log.Text(); }
  // How often the text stands in the log.
  int LogCount(const std::string& text) {
    const std::string log = Log();
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
  void ClearLog() { m_log.Clear(); }

  void AddTextures(std::initializer_list<const char*> names) {
    for (const char* name : names) doc.m_Textures.Add(TestItem::Named(name, name));
  }
  void SetPath(const char* key, const std::string& value) {
    doc.m_Settings.WriteStr("intermediate files", key, value.c_str());
  }
  void SetVertexColorOnly(bool on) { doc.GetLightPage(140)->m_bVertexColorOnly = on ? 1 : 0; }

  TempDir dir;
  // Libraries and courses a test registers stay in its own folder.
  ScopedEnv m_registry{"TALLOWMERE_REGISTRY", dir.file("registry").c_str()};
  LogCapture m_log;
  CTallowmereDoc doc;
};

// Little-endian bytes of the terrain file, written out by hand.
class DatBytes {
public:
  DatBytes& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  DatBytes& F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return U32(v);
  }
  DatBytes& Name(const std::string& name) {
    U32(static_cast<uint32_t>(name.size()));
    bytes.insert(bytes.end(), name.begin(), name.end());
    return *this;
  }
  DatBytes& Vertex(float x, float y, float z, uint32_t color, float u, float v) {
    F32(x).F32(y).F32(z).U32(color).F32(u).F32(v);
    return U32(0).U32(0);
  }
  DatBytes& Triangle(uint32_t a, uint32_t b, uint32_t c) { return U32(a).U32(b).U32(c); }

  std::vector<uint8_t> bytes;
};

constexpr uint32_t kBlack = 0xFF000000u;

// Two grass triangles and a reversed copy of the first, a rock face with two
// corners on one point, a face of a polygroup that is no library texture,
// and a vertex that no face uses (x -20, y 100, z 30).
constexpr const char* kSmallTerrain =
    "# terrain\n"
    "v 0 5 0\n"
    "v 10 6 0\n"
    "v 10 7 10\n"
    "v 0 8 10\n"
    "v -20 100 30\n"
    "vt 0 0\n"
    "vt 1 0\n"
    "vt 1 1\n"
    "vt 0 1\n"
    "usemtl grass.tga\n"
    "f 1/1 2/2 3/3\n"
    "f 1/1 3/3 4/4\n"
    "f 3/3 2/2 1/1\n"
    "usemtl rock.tga\n"
    "f 1/1 2/2 2/2\n"
    "usemtl moss.tga\n"
    "f 2/2 1/1 4/4\n";

// The file worked out by hand. Grass points in the order of first use:
// 0 (0,5,0), 1 (10,6,0), 2 (10,7,10), 3 (0,8,10). Its triangles as added:
// (0,1,2), (0,2,3), (2,1,0), and moss's (1,0,3); sorted by their sorted
// indices 012, 012, 013, 023, the second 012 dropped, each in its winding.
// Moss's face came last, so the chunk carries its name. Rock keeps the two
// points of its collapsed face and no triangle; sand got nothing.
inline std::vector<uint8_t> SmallTerrainDat() {
  DatBytes d;
  d.U32(0x05092001).U32(3).U32(6);
  d.F32(-20).F32(5).F32(0).F32(10).F32(8).F32(30);
  d.U32(3);
  d.Name("moss.tga").U32(4);
  d.Vertex(0, 5, 0, kBlack, 0, 0).Vertex(10, 6, 0, kBlack, 1, 0);
  d.Vertex(10, 7, 10, kBlack, 1, 1).Vertex(0, 8, 10, kBlack, 0, 1);
  d.U32(3).Triangle(0, 1, 2).Triangle(1, 0, 3).Triangle(0, 2, 3);
  d.Name("unknown").U32(2);
  d.Vertex(0, 5, 0, kBlack, 0, 0).Vertex(10, 6, 0, kBlack, 1, 0);
  d.U32(0);
  d.Name("unknown").U32(0).U32(0);
  return d.bytes;
}

// The small terrain as the document's terrain OBJ over the textures grass,
// rock and sand; `dat` is where its terrain file goes.
class SmallTerrainWorld : public CourseWorld {
protected:
  void SetUp() override {
    AddTextures({"grass.tga", "rock.tga", "sand.tga"});
    obj = dir.file("terrain.obj");
    dat = dir.file("terrain.dat");
    WriteText(obj, kSmallTerrain);
    SetPath("DGN File", obj);
  }
  // The terrain file and the course file of a whole build.
  void SetBuildFiles() {
    course = dir.file("course.QZK");
    SetPath("Dat File", dat);
    SetPath("Max Detail", course);
  }

  std::string obj, dat, course;
};

// A written course read by the literal offsets of docs/qzk-format.md.
class WrittenCourse {
public:
  explicit WrittenCourse(std::vector<uint8_t> file) : bytes(std::move(file)) {}

  bool Whole() const { return bytes.size() >= sizeof(tagCourse); }
  tagCourse Header() const {
    tagCourse header;
    std::memcpy(static_cast<void*>(&header), bytes.data(), sizeof header);
    return header;
  }
  uint32_t U32(size_t at) const {
    if (at + 4 > bytes.size()) {
      ADD_FAILURE() << "a read at " << at << " of a course of " << bytes.size() << " bytes";
      return 0;
    }
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  }
  // Section k (0 textures, 2 position, 3 panorama, 4 galleries): its file
  // offset and size from its descriptor.
  uint32_t SectionAt(int k) const { return U32(0x324 + 19u * static_cast<size_t>(k) + 8); }
  uint32_t SectionSize(int k) const { return U32(0x324 + 19u * static_cast<size_t>(k) + 12); }

  // The patch records in table order.
  std::vector<tagPatch> Patches() const {
    const tagCourse header = Header();
    std::vector<tagPatch> patches;
    for (int p = 0; p < header.m_numPatches; ++p) {
      tagPatch patch;
      std::memcpy(static_cast<void*>(&patch), bytes.data() + PatchRecord(p), sizeof patch);
      patches.push_back(patch);
    }
    return patches;
  }
  size_t PatchRecord(int p) const { return Header().m_patchTable + static_cast<size_t>(p) * sizeof(tagPatch); }
  // Every tree record, patch after patch.
  std::vector<TreeRecord> Trees() const {
    std::vector<TreeRecord> trees;
    const std::vector<tagPatch> patches = Patches();
    for (size_t p = 0; p < patches.size(); ++p)
      for (int t = 0; t < patches[p].m_numTrees; ++t) {
        TreeRecord tree;
        std::memcpy(static_cast<void*>(&tree),
                    bytes.data() + PatchRecord(static_cast<int>(p)) + static_cast<size_t>(patches[p].m_trees) +
                        static_cast<size_t>(t) * sizeof tree,
                    sizeof tree);
        trees.push_back(tree);
      }
    return trees;
  }
  // The terrain vertices of every patch.
  std::vector<TerrainVertex> Vertices() const {
    std::vector<TerrainVertex> vertices;
    const std::vector<tagPatch> patches = Patches();
    for (size_t p = 0; p < patches.size(); ++p)
      for (uint32_t i = 0; i < patches[p].m_numVertices; ++i) {
        TerrainVertex v;
        std::memcpy(&v, bytes.data() + PatchRecord(static_cast<int>(p)) + size_t(patches[p].m_vertices) + i * sizeof v,
                    sizeof v);
        vertices.push_back(v);
      }
    return vertices;
  }
  // The section count of gallery g (0 to 17), -1 when it was never added
  // (or the course has no gallery table).
  int GallerySections(int g) const {
    const uint32_t table = SectionAt(4);
    if (SectionSize(4) < 144 || U32(table + 8u * static_cast<uint32_t>(g) + 4) == 0) return -1;
    return static_cast<int>(U32(table + U32(table + 8u * static_cast<uint32_t>(g))));
  }
  GallerySection GallerySectionOf(int g, int s) const {
    const uint32_t table = SectionAt(4);
    const size_t at = table + U32(table + 8u * static_cast<uint32_t>(g)) + 4 + 116u * static_cast<size_t>(s);
    GallerySection section;
    if (at + sizeof section > bytes.size())
      ADD_FAILURE() << "gallery " << g << " has no section " << s;
    else
      std::memcpy(static_cast<void*>(&section), bytes.data() + at, sizeof section);
    return section;
  }

  std::vector<uint8_t> bytes;
};

}  // namespace testing_support
