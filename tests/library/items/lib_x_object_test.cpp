/*
 * Takes CLibXObject from an .x mesh on disk, through the loaded mesh and the library textures, to
 * the chunk written out again. The load tests put a file in m_dir, call Load with a path there and
 * check the mesh, the poly object and the log. Texture names are looked up in m_doc->m_Textures,
 * so what the library holds before Load decides the numbers a material gets. Written chunks are
 * compared with a header followed by the source bytes, while the patch and search tests work on
 * images in memory.
 */
#include "library/items/LibXObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d/SkinnedMesh.h"
#include "platform/win/LowIo.h"
#include "tests/library/items/ObjectFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XFileBuilder.h"

using namespace testing_support;

namespace {

// Overrides GetObjectKind with a fixed 0, a value no test here reads.
class XObject : public CLibXObject {
public:
  int GetObjectKind() override { return 0; }
};

class LibXObject : public ObjectTest {
protected:
  std::string WriteX(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = m_dir.file(name);
    WriteBytes(path, bytes);
    return path;
  }
  // Replaces the first occurrence of from. A pattern that isn't in the text makes find return
  // npos, and replace then throws std::out_of_range, so a mistyped pattern can't quietly leave the
  // tree unchanged.
  std::vector<uint8_t> TextTree(const std::string& from = "", const std::string& to = "") {
    std::string text = kTextTreeX;
    if (!from.empty()) text.replace(text.find(from), from.size(), to);
    return std::vector<uint8_t>(text.begin(), text.end());
  }
  // What WriteXFile appends to an empty file, and its result.
  std::vector<uint8_t> Chunk(CLibXObject& object, float scale, int* result = nullptr) {
    const std::string path = m_dir.file("chunk.bin");
    TFile file;
    EXPECT_TRUE(file.Open(path.c_str(), _O_RDWR | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE));
    const int rc = object.WriteXFile(file, scale);
    if (result) *result = rc;
    // The handle is closed before ReadBytes opens the path again, and the -1 keeps file from
    // holding a handle number that is no longer its own.
    _close(file.m_hFile);
    file.m_hFile = -1;
    return ReadBytes(path);
  }
  // The 12 bytes expected ahead of the mesh: the header's size, the size of header and mesh
  // together, and the scale. A mesh of 100 bytes gives 12 and 112.
  static std::vector<uint8_t> Header(size_t length, float scale) {
    XChunkHeader h{12, static_cast<int32_t>(length + 12), scale};
    std::vector<uint8_t> bytes(sizeof h);
    std::memcpy(bytes.data(), &h, sizeof h);
    return bytes;
  }
};

}  // namespace

// Load is given oak.obj, which doesn't exist, and has to find oak.x next to it. The library ends
// up with both textures in material order, so leaves.tga is 0 and bark.tga is 1.
TEST_F(LibXObject, LoadTakesTheMeshBesideTheSourceAndFillsTheTextureMap) {
  WriteX("oak.x", TextTree());
  XObject object;
  EXPECT_TRUE(object.Load(m_dir.file("oak.obj").c_str()));
  SkinnedMeshC* mesh = object.GetMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_TRUE(object.IsLoaded());
  EXPECT_EQ(LibraryNames(), (std::vector<std::string>{"leaves.tga", "bark.tga"}));
  CString mapped;
  EXPECT_TRUE(object.GetTextureMap().Lookup("C:\\art\\bark.tga", mapped));
  SMeshContainer& c = *mesh->m_pFirst;
  EXPECT_EQ(c.m_materials[0].m_textureIndex, 0);
  EXPECT_EQ(c.m_materials[1].m_textureIndex, 1);
  EXPECT_EQ(c.m_attributeTable[1].AttribId, 1u);
  // Every v is one minus the file's: the triangle's third corner has v 0.25.
  unsigned char* bytes = nullptr;
  ASSERT_EQ(c.m_pSkinMesh->LockVertexBuffer(0, 0, &bytes, 0), S_OK);
  const auto* v = reinterpret_cast<const D3DVERTEX*>(bytes);
  EXPECT_FLOAT_EQ(v[2].tv, 0.75f);
  // A v of 1 in the file becomes 1 - 1 = 0.
  EXPECT_FLOAT_EQ(v[5].tv, 0.0f);
  c.m_pSkinMesh->UnlockVertexBuffer();
}

// 255 stands for a material without a library texture. The low lod picture is not added to the
// library either, which leaves bark.tga as its single entry.
TEST_F(LibXObject, LowLodPictureAndUnknownTexturesGet255) {
  WriteX("oak.x", TextTree("leaves.tga", "low lod.tga"));
  XObject object;
  object.Load(m_dir.file("oak.x").c_str());
  ASSERT_NE(object.GetMesh(), nullptr);
  SMeshContainer& c = *object.GetMesh()->m_pFirst;
  EXPECT_EQ(c.m_materials[0].m_textureIndex, 255);
  EXPECT_EQ(c.m_attributeTable[0].AttribId, 255u);
  EXPECT_EQ(LibraryNames(), (std::vector<std::string>{"bark.tga"}));

  // Binding looks up without adding: with bark.tga gone nothing is known.
  delete m_doc->m_Textures[0];
  // RemoveAt drops the slot but doesn't free the texture, hence the delete before it. The slot
  // must be gone before BindMeshTextures looks names up, or the lookup would meet a dangling
  // pointer.
  m_doc->m_Textures.RemoveAt(0);
  object.BindMeshTextures();
  EXPECT_EQ(c.m_attributeTable[0].AttribId, 255u);
  EXPECT_EQ(c.m_attributeTable[1].AttribId, 255u);
  EXPECT_TRUE(LibraryNames().empty());
}

// The textures are in the library beforehand in another order, so the groups must carry library
// positions: leaves.tga is material 0 but entry 2, and bark.tga is entry 1.
TEST_F(LibXObject, PolyObjectGroupsReferToLibraryTextures) {
  AddLibraryTextures({"grass.tga", "bark.tga", "leaves.tga"});
  WriteX("oak.x", TextTree());
  XObject object;
  object.Load(m_dir.file("oak.x").c_str());
  tagPolyObject* poly = object.GetPolyObject();
  ASSERT_NE(poly, nullptr);
  std::vector<GroupView> groups = GroupsOf(poly);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].texture, 2);
  EXPECT_EQ(groups[1].texture, 1);
  EXPECT_EQ(groups[1].triangles.size(), 2u);
  // A second call returns the same object instead of building another.
  EXPECT_EQ(object.GetPolyObject(), poly);
  // Named by its file, as the course build tells the library's trees apart.
  EXPECT_STREQ(poly->Name(), "oak.x");
}

// The name has 32 characters, so the cut falls inside it and the extension is lost:
// a_tree_with_a_rather_lon remains.
TEST_F(LibXObject, ThePolyObjectTakesTheFirst24CharactersOfTheFileName) {
  const std::string name = "a_tree_with_a_rather_long_name.x";
  WriteX(name, TextTree());
  XObject object;
  object.Load(m_dir.file(name).c_str());
  tagPolyObject* poly = object.GetPolyObject();
  ASSERT_NE(poly, nullptr);
  EXPECT_EQ(std::string(poly->Name()), name.substr(0, 24));
}

TEST_F(LibXObject, MissingOrBrokenMeshIsReportedAndGivesNoPolyObject) {
  XObject missing;
  missing.Load(m_dir.file("elm.obj").c_str());
  EXPECT_EQ(missing.GetMesh(), nullptr);
  EXPECT_FALSE(missing.IsLoaded());
  EXPECT_EQ(missing.GetPolyObject(), nullptr);
  // Starts at the success value, so the check below needs WriteXFile to return a failure.
  int rc = 0;
  EXPECT_TRUE(Chunk(missing, 1.0f, &rc).empty());
  EXPECT_NE(rc, 0);
  // The log keeps one line per entry: the message's line break becomes blanks.
  EXPECT_NE(m_log->Text().find("The 3d object elm.obj has no associated .x file mesh.  Unable to find the file " +
                               missing.GetXPath().str() + "  This tree/bush will not show up in the game"),
            std::string::npos);

  m_log->Clear();
  // The face 3;3,2,4;; loses its last index and its closing marks: the file is found, but the
  // conversion fails.
  WriteX("ash.x", TextTree("3;3,2,4;;", "3;3,2,"));
  XObject broken;
  broken.Load(m_dir.file("ash.x").c_str());
  EXPECT_EQ(broken.GetMesh(), nullptr);
  EXPECT_NE(m_log->Text().find("An error occured converting " + broken.GetXPath().str() +
                               " to a DirectX mesh.  File might be corrupt or different format."),
            std::string::npos);
}

// The name is replaced in place. C:\art\bark.tga takes 15 bytes and bark.tga 8, so seven zeros
// follow it. The stored count and every later offset stay valid, because the body keeps its
// length.
TEST_F(LibXObject, WrittenChunkCarriesTheLibraryNamesPaddedToTheStoredLength) {
  AddLibraryTextures({"bark.tga", "leaves.tga"});
  const std::vector<uint8_t> file = BinaryTreeX();
  WriteX("oak.x", file);
  XObject object;
  object.Load(m_dir.file("oak.x").c_str());
  int rc = -1;
  std::vector<uint8_t> chunk = Chunk(object, 2.5f, &rc);
  EXPECT_EQ(rc, 0);
  std::vector<uint8_t> expected = Header(file.size(), 2.5f);
  std::vector<uint8_t> body = file;
  const std::string stored = "C:\\art\\bark.tga";
  auto at = std::search(body.begin(), body.end(), stored.begin(), stored.end());
  ASSERT_NE(at, body.end());
  std::fill(at, at + static_cast<long>(stored.size()), 0);
  std::memcpy(&*at, "bark.tga", 8);
  expected.insert(expected.end(), body.begin(), body.end());
  EXPECT_EQ(Hex(chunk), Hex(expected));

  // The written file still loads, with the short name.
  std::vector<uint8_t> written(chunk.begin() + 12, chunk.end());
  SkinnedMeshManagerC manager;
  // LoadMeshHierarchy sets this to a mesh that the test has to delete itself.
  SkinnedMeshC* mesh = nullptr;
  ASSERT_EQ(manager.LoadMeshHierarchy(written.data(), mesh, static_cast<unsigned long>(written.size())), S_OK);
  EXPECT_EQ(std::string(mesh->m_pFirst->m_materials[1].m_textureFile.c_str()), "bark.tga");
  delete mesh;
}

// Both textures of the tree are in the library, yet its text form goes out byte for byte. The bare
// mesh has no names to replace.
TEST_F(LibXObject, TextFilesAndFilesWithoutTexturesAreWrittenUnchanged) {
  AddLibraryTextures({"bark.tga", "leaves.tga"});
  const std::string bare = "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n";
  for (const std::vector<uint8_t>& file : {TextTree(), std::vector<uint8_t>(bare.begin(), bare.end())}) {
    WriteX("oak.x", file);
    XObject object;
    object.Load(m_dir.file("oak.x").c_str());
    std::vector<uint8_t> expected = Header(file.size(), 1.0f);
    expected.insert(expected.end(), file.begin(), file.end());
    EXPECT_EQ(Chunk(object, 1.0f), expected);
  }
}

TEST_F(LibXObject, PatchLeavesNamesThatDoNotFitOrRunPastTheEnd) {
  AddLibraryTextures({"a-very-long-library-name.tga", "bark.tga"});
  XObject object;
  object.SetTextureListing(1);
  // Builds the bytes around one stored name: two zeros, the tag, four fixed bytes, the count with
  // its low byte first, the name and four closing bytes. The count is passed separately so that it
  // can disagree with the name's real length.
  auto Image = [](const std::string& name, uint32_t count) {
    std::vector<uint8_t> b(2, 0);
    const std::string tag = "TextureFilename";
    b.insert(b.end(), tag.begin(), tag.end());
    b.insert(b.end(), {0x0A, 0, 0x02, 0});
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(count >> (8 * i)));
    b.insert(b.end(), name.begin(), name.end());
    b.insert(b.end(), {0x14, 0, 0x0B, 0});
    return b;
  };
  // Names are matched without their folder, and the result is padded to the count: x\bark.tga has
  // 10 characters, so bark.tga gets two zeros. With a count of 300 the image ends long before the
  // name would, and nothing may be touched.
  struct Case {
    std::string name;
    uint32_t count;
    std::string expectedName;
  } cases[] = {
      {"x\\bark.tga", 10, std::string("bark.tga\0\0", 10)},
      {"a-very-long-library-name.tga", 28, "a-very-long-library-name.tga"},
      {"dir\\a-very-long-library-name.tga", 32, std::string("a-very-long-library-name.tga\0\0\0\0", 32)},
      {"bark.tga", 300, "bark.tga"},  // the count runs past the end
      {std::string(300, 'q') + "bark.tga", 308, std::string(300, 'q') + "bark.tga"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = Image(c.name, c.count);
    object.PatchXTextureNames(image.data(), image.size());
    std::vector<uint8_t> expected = Image(c.expectedName, c.count);
    EXPECT_EQ(Hex(image), Hex(expected)) << c.name;
  }
  // A library name longer than the stored one is not written.
  static_cast<TestItem*>(m_doc->m_Textures[1])->SetNames("x", "bark.tga", "a-much-longer-name-than-bark.tga");
  std::vector<uint8_t> image = Image("bark.tga", 8);
  // The library name now has 32 characters against 8 stored bytes. Writing it would run over the
  // closing bytes, so the image stays as it was and the log tells of it.
  object.PatchXTextureNames(image.data(), image.size());
  EXPECT_EQ(image, Image("bark.tga", 8));
  EXPECT_NE(m_log->Text().find("does not fit"), std::string::npos);
}

// The tag fills offsets 3 to 17, so an end of 18 gives no match and an end of 19 does. The second
// tag touches the end of the text and is not found. The doubled T checks that a failed try at
// offset 2 doesn't skip the match at 3.
TEST(FindBytes, AMatchNeedsAByteBehindIt) {
  const std::string text = "xxTTextureFilename!TextureFilename";
  const auto* start = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* end = start + text.size();
  EXPECT_EQ(FindBytes(start, "TextureFilename", end), start + 3);
  EXPECT_EQ(FindBytes(start + 4, "TextureFilename", end), nullptr);
  EXPECT_EQ(FindBytes(start, "TextureFilename", start + 18), nullptr);
  EXPECT_EQ(FindBytes(start, "TextureFilename", start + 19), start + 3);
}
