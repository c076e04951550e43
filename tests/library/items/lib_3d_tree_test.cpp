/*
 * Checks the tree item from loading to output: finding its medium and low levels, removing name
 * prefixes, locating the trunk in a picture, storing and reloading, and writing what the five
 * writer passes need. The fixture points the document's three level folders at temporary hi, med
 * and low folders; WriteTree fills them, and a test loads the hi file so that the tree looks up
 * the other two levels itself. State that outlives one tree, such as the generic low level count,
 * sits in the shared document, so the order in which a test loads its trees matters.
 */
#include "library/items/Lib3DTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "library/items/RememberedSchema.h"
#include "platform/mfc/CArchive.h"
#include "platform/util/Dib.h"
#include "platform/util/FilePath.h"
#include "platform/win/LowIo.h"
#include "tests/library/items/ItemTestSupport.h"
#include "tests/library/items/ObjectFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XFileBuilder.h"

using namespace testing_support;

namespace {

// One textured triangle, 2 wide, 4 high and 1 deep. It has some extent on each axis, so fitting it
// to another box can be checked in width, height and depth.
const char kLowObj[] =
    "v 0 0 0\nv 2 0 0\nv 2 4 1\nvt 0 0\nvt 1 0\nvt 1 1\no low\nusemtl low.tga\nf 1/1 2/2 3/3\n";

class Lib3DTreeTest : public ObjectTest {
protected:
  // The folder paths are stored with a trailing slash. The level lookup depends on these document
  // paths, because Load is handed only the file in hi.
  void SetUp() override {
    ObjectTest::SetUp();
    for (const char* sub : {"hi", "med", "low"}) tpath::MakeDir(m_dir.file(sub));
    m_doc->WritePathById(kPathHiLodTrees, (m_dir.file("hi") + "/").c_str());
    m_doc->WritePathById(kPathMedLodTrees, (m_dir.file("med") + "/").c_str());
    m_doc->WritePathById(kPathLowLodTrees, (m_dir.file("low") + "/").c_str());
  }
  // hi/<name>.x and med/<name>.x (the text tree), and low/<name>.obj when asked.
  std::string WriteTree(const std::string& name, bool withLow, bool withMedium = true) {
    // The length comes from strlen, so the terminating zero stays out of the file. The pass 3
    // check builds its expected bytes the same way.
    const std::vector<uint8_t> x(kTextTreeX, kTextTreeX + std::strlen(kTextTreeX));
    WriteBytes(m_dir.file("hi/" + name + ".x"), x);
    if (withMedium) WriteBytes(m_dir.file("med/" + name + ".x"), x);
    if (withLow) WriteText(m_dir.file("low/" + name + ".obj"), kLowObj);
    // Callers pass this path straight to Load; the med and low files are left for the tree to
    // discover.
    return m_dir.file("hi/" + name + ".x");
  }
  // What the tree writes in one writer pass.
  std::vector<uint8_t> Pass(CLib3DTree& tree, int pass) {
    // Both files are truncated at each call, so the result holds the bytes of this pass alone and
    // calls can be compared with one another.
    const std::string index = m_dir.file("index.bin"), data = m_dir.file("data.bin");
    TFile indexFile, dataFile;
    EXPECT_TRUE(indexFile.Open(index.c_str(), _O_RDWR | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE));
    EXPECT_TRUE(dataFile.Open(data.c_str(), _O_RDWR | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE));
    tree.WriteEntry(indexFile, dataFile, pass);
    // The data file is closed before it is read back by name, and the handle is set to -1 so that
    // the TFile no longer refers to the closed descriptor.
    _close(dataFile.m_hFile);
    dataFile.m_hFile = -1;
    return ReadBytes(data);
  }
};

// A 32-bit TGA whose first stored row is opaque from column first to last.
void WriteTrunkPicture(const std::string& path, int width, int first, int last) {
  CDib image;
  ASSERT_TRUE(image.Create(width, 4, 32));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned char* p = image.GetPixel(x, y);
      p[0] = p[1] = p[2] = 100;
      // Stored row 0 stays transparent, while rows 1 to 3 are opaque from first to last inclusive.
      // A run beyond the width, such as 70 to 80 in 64 columns, leaves the whole picture
      // transparent.
      p[3] = (y >= 1 && x >= first && x <= last) ? 255 : 0;
    }
  ASSERT_TRUE(image.WriteTarga(path.c_str()));
}

}  // namespace

TEST_F(Lib3DTreeTest, LoadFindsTheThreeLevelsInTheirFolders) {
  CLib3DTree tree;
  EXPECT_TRUE(tree.Load(WriteTree("oak", true).c_str()));
  EXPECT_EQ(tree.GetFileName(), "oak.x");
  EXPECT_FLOAT_EQ(tree.GetScaleY(), 10.48f);
  ASSERT_NE(tree.GetMesh(), nullptr);
  ASSERT_NE(tree.GetMediumLod(), nullptr);
  EXPECT_NE(tree.GetMediumLod()->GetMesh(), nullptr);
  // The medium level reports kind 1 and the low level kind 2, which tells the two apart even when
  // their files have the same base name.
  EXPECT_EQ(tree.GetMediumLod()->GetObjectKind(), 1);
  ASSERT_NE(tree.GetLowLod(), nullptr);
  EXPECT_FALSE(tree.HasGenericLowLod());
  EXPECT_EQ(tree.GetLowLod()->GetFileName(), "oak.obj");
  EXPECT_EQ(tree.GetLowLod()->GetObjectKind(), 2);
  EXPECT_FLOAT_EQ(tree.GetLowLod()->GetScaleX(), 12.0f);
  EXPECT_EQ(m_doc->m_nGenericLowLodUsed, 0);
  // The thumbnail name keeps the tree's whole file name and appends .tga, and it lies in the low
  // folder rather than beside the tree.
  EXPECT_EQ(tree.GetThumbName(), CString((m_dir.file("low") + "/oak.x.tga").c_str()));
}

TEST_F(Lib3DTreeTest, AMissingLowLevelMakesThisAndEveryLaterTreeGeneric) {
  CLib3DTree elm;
  elm.Load(WriteTree("elm", false).c_str());
  EXPECT_TRUE(elm.HasGenericLowLod());
  // The count is kept in the document, not in the tree, which is how one tree's missing level
  // reaches the trees loaded after it.
  EXPECT_EQ(m_doc->m_nGenericLowLodUsed, 1);
  EXPECT_EQ(elm.GetLowLod()->GetFileName(), "GENERIC LOW TREE LOD.obj");
  // Without a rendered picture the thumbnail stays and the log says so.
  EXPECT_NE(m_log->Text().find("was not generated"), std::string::npos);

  // This tree does have its own low/oak.obj, yet it gets the generic level because elm has already
  // switched the document over.
  CLib3DTree oak;
  oak.Load(WriteTree("oak", true).c_str());
  EXPECT_TRUE(oak.HasGenericLowLod());
  EXPECT_EQ(oak.GetLowLod()->GetFileName(), "GENERIC LOW TREE LOD.obj");
}

TEST_F(Lib3DTreeTest, TreeNamePrefixesAreRemoved) {
  // The setting is a comma-separated list, so T_ and X_ are two separate prefixes.
  m_doc->m_Settings.WriteStr("Misc", "Tree name prefix", "T_,X_");
  // The text is removed wherever it occurs in the file name: twice in T_T_oak, and at the end of
  // X_ashT_, where both listed prefixes go. The folder part is left alone, so C:\T_trees keeps its
  // name.
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"C:\\trees\\T_oak.x", "C:\\trees\\oak.x"},
      {"C:\\trees\\T_T_oak.x", "C:\\trees\\oak.x"},
      {"C:\\trees\\X_ashT_.x", "C:\\trees\\ash.x"},
      {"C:\\T_trees\\fir.x", "C:\\T_trees\\fir.x"},
  };
  for (const Case& c : cases) {
    CString path(c.path);
    StripTreeNamePrefix(path);
    EXPECT_EQ(path, c.expected);
  }
  // Only oak.x exists on disk. Loading T_oak.x gives a mesh because the prefix is removed before
  // the file is read.
  WriteTree("oak", true);
  CLib3DTree tree;
  tree.Load(m_dir.file("hi/T_oak.x").c_str());
  EXPECT_EQ(tree.GetFileName(), "oak.x");
  EXPECT_NE(tree.GetMesh(), nullptr);
}

TEST_F(Lib3DTreeTest, TrunkCentreIsTheMiddleOfANarrowOpaqueRun) {
  // The result is the middle column divided by the width: columns 40 to 44 give 42 / 64 = 0.65625,
  // and 0 to 15 give 7.5 / 64 = 0.1171875. The run 10 to 50 is 41 columns wide, too wide for a
  // trunk, so the answer falls back to 0.5.
  struct Case {
    int first, last;
    float expected;
  } cases[] = {{40, 44, 0.65625f}, {10, 50, 0.5f}, {0, 15, 0.1171875f}};
  for (const Case& c : cases) {
    const std::string path = m_dir.file("trunk.tga");
    WriteTrunkPicture(path, 64, c.first, c.last);
    EXPECT_FLOAT_EQ(GetTrunkCentre(path.c_str()), c.expected) << c.first;
  }
  // With no opaque pixel, or no file at all, the centre is again the default 0.5.
  WriteTrunkPicture(m_dir.file("clear.tga"), 64, 70, 80);
  EXPECT_FLOAT_EQ(GetTrunkCentre(m_dir.file("clear.tga").c_str()), 0.5f);
  EXPECT_FLOAT_EQ(GetTrunkCentre(m_dir.file("none.tga").c_str()), 0.5f);
}

TEST_F(Lib3DTreeTest, GenericLowLevelIsTheCrossedBillboard) {
  AddLibraryTextures({"grass.tga"});
  CLib3DTree tree;
  tree.Load(WriteTree("elm", false).c_str());
  tagPolyObject* poly = tree.GetLowLod()->GetPolyObject();
  ASSERT_NE(poly, nullptr);
  std::vector<GroupView> groups = GroupsOf(poly);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].texture, 0);
  ASSERT_EQ(groups[0].vertices.size(), 8u);
  // Two quads of four vertices each, cut into two triangles apiece. The second quad repeats the
  // pattern of the first with 4 added to each index.
  const uint16_t kIndices[12] = {0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5};
  // Entry i is corner i % 3 of triangle i / 3, so i = 7 checks corner 1 of triangle 2, which must
  // be vertex 5.
  for (size_t i = 0; i < 12; ++i) EXPECT_EQ(groups[0].triangles[i / 3].v[i % 3], kIndices[i]);
  const TerrainVertex& v3 = groups[0].vertices[3];
  // The billboard is defined in small units and scaled by 12: a half width of 0.5 becomes 6 and a
  // height of 2 becomes 24. The box limits checked below follow from the same numbers.
  EXPECT_FLOAT_EQ(v3.x, 0.5f * 12.0f);
  EXPECT_FLOAT_EQ(v3.y, 2.0f * 12.0f);
  EXPECT_FLOAT_EQ(v3.v, 0.01f);
  EXPECT_FLOAT_EQ(v3.u2, 1.0f);
  EXPECT_EQ(v3.color, 0xFFFFFFFFu);
  const TerrainVertex& v4 = groups[0].vertices[4];
  EXPECT_FLOAT_EQ(v4.z, -0.5f * 12.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(poly->m_minX), -6.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(poly->m_maxY), 24.0f);
}

TEST_F(Lib3DTreeTest, SerialiseKeepsTheLevelsAndReadsOlderSchemas) {
  CLib3DTree tree;
  tree.Load(WriteTree("oak", true).c_str());
  std::vector<uint8_t> bytes = StoreObject(&tree);
  std::unique_ptr<CObject> back(LoadObject(bytes));
  auto* restored = dynamic_cast<CLib3DTree*>(back.get());
  ASSERT_NE(restored, nullptr);
  ASSERT_NE(restored->GetMediumLod(), nullptr);
  EXPECT_EQ(restored->GetMediumLod()->GetPath(), tree.GetMediumLod()->GetPath());
  EXPECT_EQ(restored->GetLowLod()->GetPath(), tree.GetLowLod()->GetPath());
  EXPECT_FALSE(restored->HasGenericLowLod());
  // Storing the restored tree must give identical bytes, which also covers stored fields that are
  // not compared one by one above.
  EXPECT_EQ(StoreObject(restored), bytes);

  // Without a medium level the int32 0 stands where the marker would.
  std::vector<uint8_t> loneBytes;
  {
    CLib3DTree bare;
    // Only the name is set and nothing is loaded, so the stored tree has no medium level and its
    // low level is empty.
    bare.SetFileName(m_dir.file("hi/ash.x").c_str());
    loneBytes = StoreObject(&bare);
    ASSERT_GE(loneBytes.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(loneBytes.end() - 4, loneBytes.end()), (std::vector<uint8_t>{0, 0, 0, 0}));
  }
  std::unique_ptr<CObject> bareBack(LoadObject(loneBytes));
  EXPECT_EQ(dynamic_cast<CLib3DTree*>(bareBack.get())->GetMediumLod(), nullptr);

  // Schema 1: the object payload only; the low level comes back empty.
  const std::string schemaTag = "CLib3DTree";
  std::vector<uint8_t> old = loneBytes;
  // The archive writes a new class as a 16-bit schema, a 16-bit name length and then the name. The
  // schema's low byte is therefore four bytes before the name.
  const auto at = std::search(old.begin(), old.end(), schemaTag.begin(), schemaTag.end());
  ASSERT_NE(at, old.end());
  ASSERT_EQ(*(at - 4), 3);  // the stored schema's low byte
  *(at - 4) = 1;
  CLibSmallObject emptyLow;
  // The older layout is made by cutting from the end, so the order matters: the four marker bytes
  // come last and the low level's payload lies just before them.
  old.resize(old.size() - 4);  // no medium marker
  // Drop the low level's payload: everything the empty low object stores.
  std::vector<uint8_t> lowBytes;
  {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    // The qualified call stores the base class payload alone. Its size is what has to be cut from
    // the tree's bytes.
    emptyLow.CLib3DObject::Serialize(ar);
    ar.Close();
    lowBytes = file.Bytes();
  }
  ASSERT_GE(old.size(), lowBytes.size());
  old.resize(old.size() - lowBytes.size());
  std::unique_ptr<CObject> oldBack(LoadObject(old));
  auto* oldTree = dynamic_cast<CLib3DTree*>(oldBack.get());
  ASSERT_NE(oldTree, nullptr);
  ASSERT_NE(oldTree->GetLowLod(), nullptr);
  EXPECT_TRUE(oldTree->GetLowLod()->GetPath().IsEmpty());
  EXPECT_EQ(oldTree->GetMediumLod(), nullptr);
}

TEST_F(Lib3DTreeTest, WriterPassesWriteTheLevels) {
  CLib3DTree tree;
  tree.Load(WriteTree("oak", true).c_str());
  // Pass 0 and 1: the tree's and the medium level's poly objects.
  std::vector<uint8_t> high = Pass(tree, 0);
  std::string problem;
  EXPECT_TRUE(CheckStoredPolyObject(high.data(), high.size(), &problem)) << problem;
  // WriteTree puts the same .x text in hi and med, so the medium level must produce exactly the
  // bytes of the high one.
  EXPECT_EQ(Pass(tree, 1), high);
  // Pass 2: the low level fitted to the tree's box.
  std::vector<uint8_t> low = Pass(tree, 2);
  ASSERT_TRUE(CheckStoredPolyObject(low.data(), low.size(), &problem)) << problem;
  tagPolyObject* treePoly = tree.GetPolyObject();
  tagPolyObject* lowPoly = tree.GetLowLod()->GetPolyObject();
  // These sizes are read after the pass, so they show that the fitting changes the low level's own
  // poly object and not just the bytes written.
  EXPECT_FLOAT_EQ(lowPoly->Width(), treePoly->Width());
  EXPECT_FLOAT_EQ(lowPoly->Height(), treePoly->Height());
  EXPECT_FLOAT_EQ(lowPoly->Depth(), treePoly->Depth());
  // Pass 3: only the tree's .x chunk, and the missing animation is named.
  const std::vector<uint8_t> x(kTextTreeX, kTextTreeX + std::strlen(kTextTreeX));
  std::vector<uint8_t> anim = Pass(tree, 3);
  // The chunk is a 12-byte header followed by the .x file unchanged.
  ASSERT_EQ(anim.size(), x.size() + 12);
  EXPECT_EQ(std::vector<uint8_t>(anim.begin() + 12, anim.end()), x);
  EXPECT_NE(m_log->Text().find("has no animation.  Make sure the file " +
                               CFilePath(tree.GetPath()).ReplaceNameExt("oak_a", ".x").str() + " exists"),
            std::string::npos);
  // With oak.ax its bytes follow the chunk.
  WriteText(m_dir.file("hi/oak.ax"), "sway");
  anim = Pass(tree, 3);
  EXPECT_EQ(std::string(anim.end() - 4, anim.end()), "sway");
  // Pass 4: the medium level's .x chunk, scaled by the heights (both 4 here).
  std::vector<uint8_t> medium = Pass(tree, 4);
  ASSERT_EQ(medium.size(), x.size() + 12);
  // The scale is the last float of the 12-byte header, at offset 8. Here it is 4 / 4 = 1.
  float scale = 0;
  std::memcpy(&scale, medium.data() + 8, 4);
  EXPECT_FLOAT_EQ(scale, 1.0f);
}

TEST_F(Lib3DTreeTest, TooMuchDataIsReportedAndWrittenAllTheSame) {
  // Five faces use the same three points but five different materials. Each material becomes a
  // group with its own three vertices, giving 15 points, 5 polys and 5 groups, one group over the
  // limit of 4.
  std::string text = "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 5; 3;0,1,2;, 3;0,1,2;, 3;0,1,2;, 3;0,1,2;, "
                     "3;0,1,2;; MeshMaterialList { 5; 5; 0,1,2,3,4;; ";
  for (int i = 0; i < 5; ++i)
    text += "Material { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; TextureFilename { \"t" + std::to_string(i) + ".tga\"; } } ";
  text += "} }\n";
  WriteText(m_dir.file("hi/big.x"), text);
  CLib3DTree tree;
  tree.Load(m_dir.file("hi/big.x").c_str());
  // Exceeding the limit only adds a log entry; the poly object is still written and must pass the
  // structure check.
  std::vector<uint8_t> bytes = Pass(tree, 0);
  std::string problem;
  EXPECT_TRUE(CheckStoredPolyObject(bytes.data(), bytes.size(), &problem)) << problem;
  EXPECT_NE(m_log->Text().find("big.x has too much data. Model :  Points = 15 Polys 5 Groups =5 Max :  Points = 1024 "
                               "Polys 1024 Groups =4"),
            std::string::npos)
      << m_log->Text();
}

TEST(RemoveSubstring, RemovesEveryOccurrenceLeftToRight) {
  CString text("abTTab");
  RemoveSubstring(text, "T");
  EXPECT_EQ(text, "abab");
  // Taking the inner "ab" out of "aabb" brings the outer letters together as a new "ab". That one
  // stays, because text already passed is not searched again.
  CString nested("aabb");
  RemoveSubstring(nested, "ab");
  EXPECT_EQ(nested, "ab");
  CString unchanged("oak");
  // An empty search text leaves the string as it is.
  RemoveSubstring(unchanged, "");
  EXPECT_EQ(unchanged, "oak");
}

// A tree is an item of the document's tree list: a saved document opens
// with it again.
TEST_F(Lib3DTreeTest, ADocumentWithATreeOpensAgainWithIt) {
  auto* tree = new CLib3DTree;
  tree->Load(WriteTree("elm", true).c_str());
  m_doc->m_Trees.Add(tree);
  // The fixture's stand-in textures are not stored by a document.
  m_doc->m_Textures.DeleteAllItems();
  CMemFile stored;
  {
    CArchive ar(&stored, CArchive::store);
    m_doc->Serialize(ar);
    // The archive has to be closed before the bytes are taken, since it buffers what it stores.
    ar.Close();
  }
  CTallowmereDoc reopened;
  CMemFile file(stored.Bytes());
  CArchive ar(&file, CArchive::load);
  reopened.Serialize(ar);
  ASSERT_EQ(reopened.m_Trees.GetSize(), 1);
  auto* back = dynamic_cast<CLib3DTree*>(reopened.m_Trees[0]);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetPath(), tree->GetPath());
  ASSERT_NE(back->GetMediumLod(), nullptr);
  EXPECT_EQ(back->GetMediumLod()->GetPath(), tree->GetMediumLod()->GetPath());
}
