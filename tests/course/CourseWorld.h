// A course-building world for tests: a scratch folder, the log captured, a
// document in settings mode whose texture list holds named test items, and
// helpers for OBJ text and the little-endian bytes of the terrain file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "library/IniFileSubstitute.h"
#include "library/Lights.h"
#include "library/TallowmereDoc.h"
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

  std::string obj, dat;
};

}  // namespace testing_support
