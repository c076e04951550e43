/*
 * Checks how the sky dome object loads, splits its mesh and survives an archive. The dome and a
 * plain structure load the same small OBJ strip, and their meshes are compared corner by corner to
 * show that they differ only at texture seams. Other cases check which picture Load picks as the
 * thumbnail. The fixture supplies the document, temporary folder and log.
 */
#include "library/items/LibSkyDome.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "library/FileSearch.h"
#include "library/TallowmereDoc.h"
#include "library/items/LibStructure.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CFile.h"
#include "platform/win/Path.h"
#include "tests/library/items/ObjectFixture.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

using LibSkyDome = ObjectTest;

// A 2 by 2 TGA picture (type 2, 24 bits).
std::vector<uint8_t> TinyTga() {
  std::vector<uint8_t> bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0};
  for (int i = 0; i < 4; ++i) bytes.insert(bytes.end(), {0x40, 0x80, 0xC0});
  return bytes;
}

// Three triangles over five points; point 1 moves by 0.05 in u between its
// first two faces; point 2's coordinates in the last face are given.
std::string Strip(const char* lastFaceUv) {
  // OBJ indices start at 1, so lastFaceUv is the sixth coordinate pair and only corner 2/6 uses
  // it. Point 2 has 0.8 0 in the first face, so the caller sets the size of the jump.
  return std::string(
             "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nv 2 1 0\n"
             "vt 0.9 0\nvt 0.8 0\nvt 0.9 1\nvt 0.95 0\nvt 0.8 1\nvt ") +
         lastFaceUv +
         "\nvt 0.2 1\n"
         "usemtl sky.tga\n"
         "f 1/1 2/2 3/3\nf 1/4 4/5 3/3\nf 2/6 5/7 4/5\n";
}

}  // namespace

TEST_F(LibSkyDome, AnswersItsKindIdClassAndSplitsAtSeams) {
  CLibSkyDome dome;
  EXPECT_EQ(dome.GetObjectKind(), 7);
  EXPECT_EQ(dome.GetPolyObjectId(), 667);
  EXPECT_TRUE(dome.SplitsAtSeams());
  EXPECT_STREQ(dome.GetRuntimeClass()->m_lpszClassName, "CLibSkyDome");
  EXPECT_EQ(dome.GetRuntimeClass()->m_wSchema, 1u);

  // Archive loading also creates objects through the runtime class, so the split setting has to be
  // in place right after default construction.
  std::unique_ptr<CObject> created(RUNTIME_CLASS(CLibSkyDome)->CreateObject());
  auto* made = dynamic_cast<CLibSkyDome*>(created.get());
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->SplitsAtSeams());
  EXPECT_EQ(made->GetTextureList(), &m_doc->m_Textures);
}

TEST_F(LibSkyDome, DomeAndStructureDifferOnlyWhereTextureCoordinatesJump) {
  struct Case {
    const char* uv;    // point 2's coordinates in the last face (0.8 0 in the first)
    float u, v;
  } const kCases[] = {{"0.1 0", 0.1f, 0.0f}, {"0.8 0.5", 0.8f, 0.5f}};
  AddLibraryTextures({"sky.tga"});
  for (const Case& c : kCases) {
    std::string path = WriteObj("pan.obj", Strip(c.uv));
    CLibSkyDome dome;
    dome.Load(path.c_str());
    CLibStructure structure;
    structure.Load(path.c_str());
    std::vector<GroupView> d = GroupsOf(dome.GetPolyObject());
    std::vector<GroupView> s = GroupsOf(structure.GetPolyObject());
    ASSERT_EQ(d.size(), 1u);
    ASSERT_EQ(s.size(), 1u);
    // The structure keeps one vertex per point, five in all, while the dome adds a sixth for point
    // 2. That point jumps by 0.7 in u or 0.5 in v; point 1's shift of 0.05 causes no split.
    EXPECT_EQ(s[0].vertices.size(), 5u) << c.uv;
    EXPECT_EQ(d[0].vertices.size(), 6u) << c.uv;
    ASSERT_EQ(d[0].triangles.size(), 3u);
    ASSERT_EQ(s[0].triangles.size(), 3u);
    for (size_t t = 0; t < 3; ++t) {
      for (int j = 0; j < 3; ++j) {
        const TerrainVertex& a = d[0].Corner(t, j);
        const TerrainVertex& b = s[0].Corner(t, j);
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.z, b.z);
        // Point 2 has x 1 in the OBJ text and 12 once loaded. The other corners of the last face
        // have y 1 in the text, so they do not match.
        const bool jump = t == 2 && a.x == 12.0f && a.y == 0.0f;
        if (jump) {
          // The dome keeps the face's own coordinates, the structure the shared point's.
          EXPECT_EQ(a.u, c.u);
          EXPECT_EQ(a.v, c.v);
          EXPECT_EQ(b.u, 0.8f);
          EXPECT_EQ(b.v, 0.0f);
        } else {
          EXPECT_EQ(a.u, b.u) << t << " " << j;
          EXPECT_EQ(a.v, b.v) << t << " " << j;
        }
      }
    }
  }
}

TEST_F(LibSkyDome, DomeReadBackFromADocumentSplitsAtSeams) {
  CLibSkyDome dome;
  dome.Load(WriteObj("pan.obj", kTwoTextureSquare).c_str());
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    // Writing through a CObject pointer also records the class, which lets the load below create a
    // CLibSkyDome without being told the type.
    ar << static_cast<const CObject*>(&dome);
    ar.Close();
  }
  CMemFile in(file.Bytes());
  CArchive ar(&in, CArchive::load);
  CObject* object = nullptr;
  ar >> object;
  std::unique_ptr<CObject> owned(object);
  auto* back = dynamic_cast<CLibSkyDome*>(object);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->SplitsAtSeams());
  // The file name and texture map come back from the archive, but the dome does not count as
  // loaded.
  EXPECT_FALSE(back->IsLoaded());
  EXPECT_EQ(back->GetFileName(), "pan.obj");
  EXPECT_EQ(back->GetTextureMap().GetCount(), 2);
}

TEST_F(LibSkyDome, LoadTakesTheThumbnailFromTheLowPictureInThePanoramaFolder) {
  std::string panoramas = m_dir.file("panoramas");
  ASSERT_TRUE(tpath::MakeDir(panoramas));
  // The folder must be set before Load, which looks there for the object's file name with -low.tga
  // added.
  m_doc->WritePath(CFileSearch::PathKey(kFilePanoramas, true), (panoramas + "/").c_str());
  std::string picture = panoramas + "/pan.obj-low.tga";
  WriteBytes(picture, TinyTga());

  CLibSkyDome dome;
  EXPECT_TRUE(dome.Load(WriteObj("pan.obj", kTwoTextureSquare).c_str()));
  EXPECT_TRUE(dome.IsLoaded());
  ASSERT_NE(dome.GetThumbnail(), nullptr);
  EXPECT_EQ(dome.GetThumbnail()->GetFileName(), "pan.obj-low.tga.bmp");
  EXPECT_TRUE(dome.GetThumbnail()->IsLoaded());
}

TEST_F(LibSkyDome, MissingLowPictureKeepsTheObjectsThumbnail) {
  std::string path = WriteObj("pan.obj", kTwoTextureSquare);
  // This picture lies beside the object and no -low picture is written, so Load uses this one. The
  // empty log below shows that the missing picture is not reported.
  WriteBytes(path + ".tga", TinyTga());
  CLibSkyDome dome;
  EXPECT_TRUE(dome.Load(path.c_str()));
  ASSERT_NE(dome.GetThumbnail(), nullptr);
  EXPECT_EQ(dome.GetThumbnail()->GetFileName(), "pan.obj.tga");
  EXPECT_EQ(m_log->Text(), "");
}
