/*
 * Exercises 3D library objects from an OBJ file on disk to the bytes of their library payload.
 * Load reads the texture names into a map and adds them to the document's texture list;
 * GetPolyObject builds the geometry on demand, turning names into list indices through that map.
 * The built object is kept until the scale, the mapping or the textures it refers to change.
 * Further tests feed OBJ entities straight into a patch, and check the thumbnail's choice, drawing
 * and stored chunk. The document, the log and the file helpers come from the fixture.
 */
#include "library/items/Lib3DObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "library/FileSearch.h"
#include "library/TallowmereDoc.h"
#include "library/items/LibStructure.h"
#include "library/writer/TextureConversion.h"
#include "platform/assettools/ObjFile.h"
#include "platform/coursecompiler/Patch.h"
#include "platform/win/LowIo.h"
#include "shared/CompilerTypes.h"
#include "shared/PolyObject.h"
#include "tests/library/items/ObjectFixture.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

using Lib3DObject = ObjectTest;

// The map's pairs in iteration order.
std::vector<std::pair<std::string, std::string>> Pairs(const CMapStringToString& map) {
  // The order matters to callers, because GetTextureMapping and SetTextureMapping address a pair
  // by its position in this iteration.
  std::vector<std::pair<std::string, std::string>> pairs;
  for (POSITION pos = map.GetStartPosition(); pos;) {
    CString key, value;
    map.GetNextAssoc(pos, key, value);
    pairs.emplace_back(key.str(), value.str());
  }
  return pairs;
}

using PairList = std::vector<std::pair<std::string, std::string>>;

// The bytes an object writes as its library payload.
std::vector<uint8_t> PayloadOf(CDrawableBmp& item, const TempDir& dir) {
  // The file is closed before it is read back, so the bytes are complete. An object that writes
  // nothing gives an empty vector.
  std::string path = dir.file("payload.bin");
  TFile file;
  EXPECT_TRUE(file.Open(path.c_str(), _O_RDWR | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE));
  item.WriteData(file);
  _close(file.m_hFile);
  file.m_hFile = -1;
  return ReadBytes(path);
}

// A structure-like object whose kind and id tests can pick.
class KindObject : public CLibOBJObject {
public:
  explicit KindObject(int kind) : m_kind(kind) {}
  // The kind selects the folder in which FindTextureIndex resolves a name that the map lacks.
  int GetObjectKind() override { return m_kind; }

private:
  int m_kind;
};

}  // namespace

TEST_F(Lib3DObject, NewObjectUsesTheDocumentsTexturesAndDefaults) {
  CLibStructure object;
  // The object points at the document's own list, so later changes to that list are seen by the
  // object.
  EXPECT_EQ(object.GetTextureList(), &m_doc->m_Textures);
  EXPECT_FALSE(object.IsLoaded());
  EXPECT_EQ(object.GetTextureMap().GetCount(), 0);
  EXPECT_EQ(object.GetThumbnail(), nullptr);
  EXPECT_FALSE(object.HasPolyObject());
  EXPECT_FALSE(object.SplitsAtSeams());
  EXPECT_EQ(object.GetTextureListing(), 1);
  EXPECT_EQ(object.GetScaleX(), 12.0f);
  EXPECT_EQ(object.GetScaleY(), 12.0f);
  EXPECT_EQ(object.GetScaleZ(), 12.0f);
  EXPECT_EQ(object.GetOBJFileFlags(), 1u);
  EXPECT_EQ(object.GetPolyObjectId(), 666);
  EXPECT_EQ(object.GetObjectKind(), 4);
}

TEST_F(Lib3DObject, LoadingReadsTheTextureNamesAndAddsAllButTheLowLodPicture) {
  std::string path = WriteObj("hut.obj",
                              "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
                              "usemtl wall.tga\nf 1 2 3\n"
                              "usemtl hut low lod.tga\nf 1 3 2\n"
                              "usemtl roof.tga\nf 2 1 3\n"
                              "usemtl wall.tga\nf 3 2 1\n");
  // roof.tga is in the library beforehand, so loading has to find it at index 0 and append
  // wall.tga alone.
  AddLibraryTextures({"roof.tga"});
  CLibStructure object;
  // Set before Load, because loading passes this value on to the textures.
  object.SetTextureListing(0);
  EXPECT_TRUE(object.Load(path.c_str()));
  EXPECT_TRUE(object.IsLoaded());
  // The low lod picture stays in the map although it is kept out of the library, and wall.tga
  // appears once for its two uses.
  EXPECT_EQ(Pairs(object.GetTextureMap()), (PairList{{"wall.tga", "wall.tga"},
                                                     {"hut low lod.tga", "hut low lod.tga"},
                                                     {"roof.tga", "roof.tga"}}));
  EXPECT_EQ(LibraryNames(), (std::vector<std::string>{"roof.tga", "wall.tga"}));
  // Every texture the object adds or finds takes its listing value.
  EXPECT_FALSE(m_doc->m_Textures[0]->IsListed());
  EXPECT_FALSE(m_doc->m_Textures[1]->IsListed());
}

TEST_F(Lib3DObject, AddTextureAnswersTheLibraryIndexOrMinusOneForTheLowLodPicture) {
  AddLibraryTextures({"a.tga"});
  CLibStructure object;
  struct Case {
    const char* name;
    int index;
  } const kCases[] = {{"b.tga", 1}, {"a.tga", 0}, {"b.tga", 1}, {"tree low lod.tga", -1}, {"LOW LOD.TGA", 2}};
  // The cases run in order on one object: b.tga is appended as index 1 and found there the second
  // time. The low lod test respects case, so LOW LOD.TGA is an ordinary texture and becomes index
  // 2.
  for (const Case& c : kCases) EXPECT_EQ(object.AddTexture(c.name), c.index) << c.name;
  EXPECT_EQ(LibraryNames(), (std::vector<std::string>{"a.tga", "b.tga", "LOW LOD.TGA"}));
  // Four distinct names were given, and the low lod one counts here even though it got no index.
  EXPECT_EQ(object.GetTextureMap().GetCount(), 4);
  EXPECT_TRUE(m_doc->m_Textures[1]->IsListed());
}

TEST_F(Lib3DObject, TexturesTakeTheListingValueAsItIs) {
  // A document may hold any byte as an object's listing value; the textures
  // the object adds carry that byte, not just "listed".
  AddLibraryTextures({"a.tga"});
  CLibStructure object;
  // The first round finds a.tga and appends b.tga; later rounds find both and have to overwrite
  // the value from the round before.
  for (uint8_t listing : {uint8_t{2}, uint8_t{0}, uint8_t{255}}) {
    object.SetTextureListing(listing);
    object.AddTexture("a.tga");
    object.AddTexture("b.tga");
    EXPECT_EQ(m_doc->m_Textures[0]->GetListedFlag(), listing);
    EXPECT_EQ(m_doc->m_Textures[1]->GetListedFlag(), listing);
  }
}

TEST_F(Lib3DObject, AnObjectWithoutADocumentHasNoTextureList) {
  // No document exists while this object is made and asked, so each lookup has to cope with a
  // missing list and answer -1.
  delete m_doc;
  m_doc = nullptr;
  CLibStructure object;
  EXPECT_EQ(object.GetTextureList(), nullptr);
  EXPECT_EQ(object.AddTexture("a.tga"), -1);
  EXPECT_EQ(object.AddTextureToLibrary("a.tga"), -1);
  EXPECT_EQ(object.FindTextureIndex("a.tga"), -1);
  m_doc = new CTallowmereDoc;
}

TEST_F(Lib3DObject, UpperCaseObjExtensionStaysUnloadedYetBuildsWithDirectLookups) {
  std::string path = WriteObj("HUT.OBJ", kTwoTextureSquare);
  // The library order is the reverse of the order in the file, so an index that merely counted
  // groups would be wrong.
  AddLibraryTextures({"b.tga", "a.tga"});
  CLibStructure object;
  object.Load(path.c_str());
  EXPECT_FALSE(object.IsLoaded());
  // The extension check respects case, so Load reads no names from HUT.OBJ. The build below still
  // reads the file and looks its texture names up directly in the library.
  EXPECT_EQ(object.GetTextureMap().GetCount(), 0);
  std::vector<GroupView> groups = GroupsOf(object.GetPolyObject());
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].texture, 1);  // a.tga
  EXPECT_EQ(groups[1].texture, 0);  // b.tga
  // Both names were found; only the entity's second texture name is reported.
  EXPECT_EQ(m_log->Text(), "The object square has an invalid object name b.tga\r\n");
}

TEST_F(Lib3DObject, MissingSourceLeavesTheObjectEmptyAndReportsTheBuild) {
  std::string path = m_dir.file("gone.obj");
  CLibStructure object;
  // Load answers true even though the file is absent; IsLoaded is what tells whether the names
  // were read.
  EXPECT_TRUE(object.Load(path.c_str()));
  EXPECT_FALSE(object.IsLoaded());
  EXPECT_EQ(object.GetTextureMap().GetCount(), 0);
  EXPECT_EQ(object.GetPolyObject(), nullptr);
  EXPECT_EQ(m_log->Text(), "Unable to create an 3D object for " + object.GetPath().str() + "\r\n");
  // Without a built object the payload is empty, with no header or placeholder.
  EXPECT_TRUE(PayloadOf(object, m_dir).empty());
}

TEST_F(Lib3DObject, FindTextureIndexFollowsTheMap) {
  AddLibraryTextures({"a.tga", "b.tga", "c.tga"});
  KindObject object(kFileStructures);
  // An empty map: the name itself, by its file-name part.
  EXPECT_EQ(object.FindTextureIndex("b.tga"), 1);
  // Both kinds of slash separate folders, so this is looked up as c.tga.
  EXPECT_EQ(object.FindTextureIndex("x/y\\c.tga"), 2);
  EXPECT_EQ(object.FindTextureIndex("z.tga"), -1);
  EXPECT_EQ(object.FindTextureIndex(""), -1);

  // A mapped name gives its value; a name the map lacks is resolved into the
  // kind's folder and looked up under that path.
  m_doc->WritePath(CFileSearch::PathKey(kFileStructures, true), (m_dir.path() + "/tex/").c_str());
  // The folder setting has to be written first, because the resolved path is used as a map key
  // below.
  CString resolved = m_doc->m_pFileSearch->GetPath(kFileStructures, "Mossy.TGA");
  ASSERT_FALSE(resolved.IsEmpty());
  object.GetTextureMap().SetAt("a.tga", "c.tga");
  // From here on the map is not empty, which turns off direct lookups: b.tga is in the library,
  // yet it gives -1 because neither its name nor its resolved path is a key.
  object.GetTextureMap().SetAt(resolved, "b.tga");
  struct Case {
    const char* name;
    int index;
  } const kCases[] = {{"a.tga", 2}, {"b.tga", -1}, {"elsewhere/Mossy.TGA", 1}, {"Mossy.TGA", 1}, {"", -1}};
  // elsewhere/Mossy.TGA loses its folder, resolves to the second key and so reaches b.tga at index
  // 1.
  for (const Case& c : kCases) EXPECT_EQ(object.FindTextureIndex(c.name), c.index) << c.name;
}

TEST_F(Lib3DObject, ResolveTextureFilePutsTheNameIntoTheKindsFolder) {
  m_doc->WritePath(CFileSearch::PathKey(kFileSkydomes, true), (m_dir.path() + "/sky/").c_str());
  CString path = "c:\\art\\Clouds.TGA";
  // The path is changed in place: the folder it came with is dropped and the file name ends up in
  // lower case.
  ResolveTextureFile(path, kFileSkydomes);
  EXPECT_EQ(path, m_doc->m_pFileSearch->GetPath(kFileSkydomes, "Clouds.TGA"));
  EXPECT_NE(path.Find("clouds.tga"), -1);
  EXPECT_EQ(path.Find("art"), -1);
}

TEST_F(Lib3DObject, TextureMappingIsViewedAndSetInIterationOrder) {
  std::string path = WriteObj("hut.obj", kTwoTextureSquare);
  AddLibraryTextures({"a.tga", "b.tga"});
  CLibStructure object;
  object.Load(path.c_str());
  ASSERT_NE(object.GetPolyObject(), nullptr);

  CString name;
  EXPECT_TRUE(object.GetTextureMapping(0, name));
  EXPECT_EQ(name, "a.tga");
  EXPECT_TRUE(object.GetTextureMapping(1, name));
  EXPECT_EQ(name, "b.tga");
  // One past the last pair and a negative index are both answered with false.
  EXPECT_FALSE(object.GetTextureMapping(2, name));
  EXPECT_FALSE(object.GetTextureMapping(-1, name));

  // Replaces the value of the second pair, adds c.tga to the library and drops the built object,
  // whose indices no longer fit.
  object.SetTextureMapping(1, "c.tga");
  EXPECT_FALSE(object.HasPolyObject());
  EXPECT_EQ(LibraryNames(), (std::vector<std::string>{"a.tga", "b.tga", "c.tga"}));
  EXPECT_EQ(Pairs(object.GetTextureMap()), (PairList{{"a.tga", "a.tga"}, {"b.tga", "c.tga"}}));
  // Past the end sets the last entry.
  object.SetTextureMapping(7, "d.tga");
  EXPECT_EQ(Pairs(object.GetTextureMap()), (PairList{{"a.tga", "a.tga"}, {"b.tga", "d.tga"}}));

  // The next build uses the mapped textures.
  std::vector<GroupView> groups = GroupsOf(object.GetPolyObject());
  // The library now holds a, b, c and d, as c.tga stays after it was mapped away, so d.tga is
  // index 3.
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].texture, 0);
  EXPECT_EQ(groups[1].texture, 3);  // d.tga

  // Each value goes back to its key, and the built object is dropped again so that the next build
  // sees the change.
  object.ResetTextureMapping();
  EXPECT_FALSE(object.HasPolyObject());
  EXPECT_EQ(Pairs(object.GetTextureMap()), (PairList{{"a.tga", "a.tga"}, {"b.tga", "b.tga"}}));
}

TEST_F(Lib3DObject, SettingAMappingInAnEmptyMapMakesAnEntryWithAnEmptyKey) {
  CLibStructure object;
  // There is no pair to change, so the value is stored under an empty key and the texture still
  // joins the library.
  object.SetTextureMapping(0, "z.tga");
  EXPECT_EQ(Pairs(object.GetTextureMap()), (PairList{{"", "z.tga"}}));
  EXPECT_EQ(LibraryNames(), (std::vector<std::string>{"z.tga"}));
}

// The second face uses OBJ point 1 again with another u. A difference of 0.05 (0.25 to 0.3) shares
// the point, while 0.5 (0.25 to 0.75) makes a fifth vertex if splitting is on.
TEST_F(Lib3DObject, CornersShareAnObjPointUnlessTheySplitAtASeam) {
  struct Case {
    const char* u;
    bool split;
    size_t vertices;
  } const kCases[] = {
      {"0.3", true, 4u},    // close enough to share even when splitting
      {"0.75", true, 5u},   // a seam: a point of its own
      {"0.75", false, 4u},  // no splitting: shared, with the first face's coordinates
      {"0.25", true, 4u},
  };
  AddLibraryTextures({"a.tga"});
  for (const Case& c : kCases) {
    std::string path = WriteObj("seam.obj", std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"
                                                        "vt 0.25 0.5\nvt 0 0\nvt 0 1\nvt ") +
                                                c.u + " 0.5\nusemtl a.tga\nf 1/1 2/2 3/3\nf 1/4 4/2 2/2\n");
    CLibStructure object;
    // Set before the first GetPolyObject, so that the build already follows it.
    object.SetSplitAtSeams(c.split);
    object.Load(path.c_str());
    std::vector<GroupView> groups = GroupsOf(object.GetPolyObject());
    ASSERT_EQ(groups.size(), 1u) << c.u;
    const GroupView& g = groups[0];
    EXPECT_EQ(g.vertices.size(), c.vertices) << c.u << " " << c.split;
    ASSERT_EQ(g.triangles.size(), 2u);
    // Corner 0 of both triangles is OBJ point 1 at the origin.
    const TerrainVertex& first = g.Corner(0, 0);
    const TerrainVertex& second = g.Corner(1, 0);
    EXPECT_EQ(first.x, 0.0f);
    EXPECT_EQ(second.x, 0.0f);
    EXPECT_EQ(first.u, 0.25f);
    // Five vertices mean that the corner got its own u; with four it reuses the first face's 0.25,
    // even where the file says 0.3 or 0.75.
    EXPECT_EQ(second.u, c.vertices == 5u ? std::stof(c.u) : 0.25f) << c.u;
    EXPECT_EQ(second.v, 0.5f);
  }
}

TEST_F(Lib3DObject, PolyObjectCarriesTheFirst24CharactersOfTheFileName) {
  struct Case {
    const char* file;
    const char* name;
  } const kCases[] = {
      {"abcdefghijklmnopqrstuvwxyz.obj", "abcdefghijklmnopqrstuvwx"},
      {"hut.obj", "hut.obj"},
      {"exactly24characters1.obj", "exactly24characters1.obj"},
  };
  AddLibraryTextures({"a.tga"});
  for (const Case& c : kCases) {
    CLibStructure object;
    object.Load(WriteObj(c.file, kTwoTextureSquare).c_str());
    tagPolyObject* poly = object.GetPolyObject();
    ASSERT_NE(poly, nullptr) << c.file;
    // strnlen keeps the read inside the field, since a name of 24 characters leaves no terminator
    // within its own length.
    EXPECT_EQ(std::string(poly->m_name, strnlen(poly->m_name, sizeof poly->m_name)), c.name);
    EXPECT_EQ(poly->m_nameEnd, 0);
  }
}

TEST_F(Lib3DObject, BuildScalesTheVerticesAndReversesTheWinding) {
  AddLibraryTextures({"a.tga", "b.tga"});
  CLibStructure object;
  object.Load(WriteObj("hut.obj", kTwoTextureSquare).c_str());
  tagPolyObject* poly = object.GetPolyObject();
  ASSERT_NE(poly, nullptr);
  EXPECT_EQ(poly->m_minX, 0.0f);
  // The default scale of 12 applies: the square is 1 wide and 2 high in the file, giving 12 and
  // 24.
  EXPECT_EQ(poly->m_maxX, 12.0f);
  EXPECT_EQ(poly->m_maxY, 24.0f);
  std::vector<GroupView> groups = GroupsOf(poly);
  ASSERT_EQ(groups.size(), 2u);
  // The file's face 1 2 3 comes out as 1 3 2.
  ASSERT_EQ(groups[0].triangles.size(), 1u);
  EXPECT_EQ(groups[0].Corner(0, 0).x, 0.0f);
  EXPECT_EQ(groups[0].Corner(0, 1).y, 24.0f);
  EXPECT_EQ(groups[0].Corner(0, 1).x, 12.0f);
  EXPECT_EQ(groups[0].Corner(0, 2).y, 0.0f);
  EXPECT_EQ(groups[0].Corner(0, 2).x, 12.0f);
  EXPECT_EQ(groups[0].Corner(0, 1).u, 1.0f);
  EXPECT_EQ(groups[0].Corner(0, 1).v, 1.0f);
  // The same object is answered until something changes.
  EXPECT_EQ(object.GetPolyObject(), poly);
}

TEST_F(Lib3DObject, RescaleRebuildsABuiltObjectAtOnceAndOnlyScalesAnUnbuiltOne) {
  AddLibraryTextures({"a.tga", "b.tga"});
  std::string path = WriteObj("hut.obj", kTwoTextureSquare);

  CLibStructure built;
  built.Load(path.c_str());
  ASSERT_NE(built.GetPolyObject(), nullptr);
  // The factors multiply the current scale, 12 * 0.5 = 6, and the object is rebuilt at once. The
  // pointer has to be asked for again afterwards.
  built.Rescale(0.5f, 1.0f, 1.0f);
  ASSERT_TRUE(built.HasPolyObject());
  tagPolyObject* rebuilt = built.GetPolyObject();
  EXPECT_EQ(rebuilt->Width(), 6.0f);
  EXPECT_EQ(rebuilt->Height(), 24.0f);
  EXPECT_EQ(built.GetScaleX(), 6.0f);

  CLibStructure unbuilt;
  unbuilt.Load(path.c_str());
  unbuilt.Rescale(0.5f, 1.0f, 1.0f);
  // An object that was not built stays unbuilt; its new scale takes effect at the first
  // GetPolyObject below.
  EXPECT_FALSE(unbuilt.HasPolyObject());
  EXPECT_EQ(unbuilt.GetScaleX(), 6.0f);
  EXPECT_EQ(unbuilt.GetScaleY(), 12.0f);
  ASSERT_NE(unbuilt.GetPolyObject(), nullptr);
  EXPECT_EQ(unbuilt.GetPolyObject()->Width(), 6.0f);
}

TEST_F(Lib3DObject, ApplyScaleMultipliesThePositionOnly) {
  CLibStructure object;
  object.SetScale(2.0f, 3.0f, 0.5f);
  D3DVERTEX v{1, 2, 4, 0.5f, 0.25f, 1, 0.75f, 0.125f};
  // Position by component: 1 * 2 = 2, 2 * 3 = 6 and 4 * 0.5 = 2. Normals and texture coordinates
  // come out unchanged.
  object.ApplyScale(v);
  EXPECT_EQ(v.x, 2.0f);
  EXPECT_EQ(v.y, 6.0f);
  EXPECT_EQ(v.z, 2.0f);
  EXPECT_EQ(v.nx, 0.5f);
  EXPECT_EQ(v.ny, 0.25f);
  EXPECT_EQ(v.tu, 0.75f);
  EXPECT_EQ(v.tv, 0.125f);
}

TEST_F(Lib3DObject, MissingTexturesAreReportedOnlyWhileTheSwitchIsOn) {
  // The upper-case extension is deliberate: with .obj, Load would add nothere.tga to the library
  // and the build would find it.
  std::string path = WriteObj("HUT.OBJ", "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl nothere.tga\nf 1 2 3\n");
  AddLibraryTextures({"a.tga"});
  for (bool on : {true, false}) {
    m_log->Clear();
    bool before = SetReportMissingTextures(on);
    CLibStructure object;
    object.Load(path.c_str());
    std::vector<GroupView> groups = GroupsOf(object.GetPolyObject());
    // Restored before the assertion, which may leave the test early, so the switch cannot stay
    // changed for other tests.
    SetReportMissingTextures(before);
    ASSERT_EQ(groups.size(), 1u);
    // The switch governs the message alone; the fall back to texture 0 happens either way.
    EXPECT_EQ(groups[0].texture, 0);
    EXPECT_EQ(m_log->Text(), on ? "Unable to find the texture nothere.tga.  The first texture in the library will be "
                                  "used instead.\r\n"
                                : "");
  }
  // The call answers the former setting, so true shows that the loop put the switch back.
  EXPECT_TRUE(SetReportMissingTextures(true));
}

TEST_F(Lib3DObject, CheckEntityGroupNamesTakesTheFirstNameAndReportsTheOthersLastFirst) {
  std::string path = WriteObj("names.obj",
                              "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
                              "o bridge\nusemtl oak\nf 1 2 3\nusemtl pine\nf 1 3 2\nusemtl elm\nf 2 1 3\n"
                              "o empty\n");
  OBJFile reader(path.c_str(), 1, 1.0f);
  CObjFileEntity* entity = nullptr;
  ASSERT_TRUE(reader.NextEntity(entity, 0));
  CString group = "before";
  // The first name of the entity replaces what group held. The others are reported from the last
  // back to the second, so elm comes before pine.
  CheckEntityGroupNames(entity, group);
  EXPECT_EQ(group, "oak");
  EXPECT_EQ(m_log->Text(),
            "The object bridge has an invalid object name elm\r\n"
            "The object bridge has an invalid object name pine\r\n");

  m_log->Clear();
  CObjFileEntity none;
  CString kept = "kept";
  // An entity without names leaves the caller's string alone and logs nothing.
  CheckEntityGroupNames(&none, kept);
  EXPECT_EQ(kept, "kept");
  EXPECT_EQ(m_log->Text(), "");
}

TEST_F(Lib3DObject, EntitiesGoIntoThePatchOneGroupAtATimeInCourseSpace) {
  std::string path = WriteObj("course.obj",
                              "v 1 0 2\nv 3 0 2\nv 1 5 2\n"
                              "o first\nusemtl b.tga\nf 1 2 3\n"
                              "o second\nusemtl a.tga\nf 1 3 2\nf 2 3 1\n");
  AddLibraryTextures({"a.tga", "b.tga"});
  // The course scale and origin are set to values that show up in the result: x 3 becomes 3 * 2 -
  // 1 = 5, and z 2 becomes 2 * 2 + 4 = 8.
  m_doc->m_fScale = 2.0f;
  m_doc->m_fCourseExtents[0] = 1.0f;
  m_doc->m_fCourseExtents[2] = -4.0f;
  CLibStructure object;
  OBJFile reader(path.c_str(), 1, 1.0f);
  Patch_s patch;
  CString name;
  // True means that another group is waiting. One call takes one `o` group, so the patch holds one
  // polygon now and three after the second call.
  EXPECT_TRUE(AddOBJEntitiesToPatch(&object, reader, patch, name, true));
  EXPECT_EQ(name, "b.tga");
  EXPECT_EQ(patch.NumStructPolys(), 1);
  CString second;
  EXPECT_FALSE(AddOBJEntitiesToPatch(&object, reader, patch, second, true));
  EXPECT_EQ(second, "a.tga");
  EXPECT_EQ(patch.NumStructPolys(), 3);

  tagPolyObject* poly = nullptr;
  // The patch collects the polygons of both calls into one object, with a group for each texture.
  ASSERT_TRUE(patch.PolyObjFromStructPolys(poly, 667));
  std::vector<GroupView> groups = GroupsOf(poly);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].texture, 1);
  EXPECT_EQ(groups[1].texture, 0);
  // x * 2 - 1, y * 2, z * 2 + 4; the object's scale is not applied.
  EXPECT_EQ(groups[0].Corner(0, 0).x, 1.0f);
  EXPECT_EQ(groups[0].Corner(0, 0).z, 8.0f);
  // The corners keep the file's order here, with point 2 second, unlike GetPolyObject, which
  // reverses the winding.
  EXPECT_EQ(groups[0].Corner(0, 1).x, 5.0f);
  EXPECT_EQ(groups[0].Corner(0, 2).y, 10.0f);
  EXPECT_EQ(poly->m_minX, 1.0f);
  EXPECT_EQ(poly->m_maxX, 5.0f);
  // The object taken from the patch belongs to the caller, who has to delete it.
  DeletePolyObject(poly);
}

TEST_F(Lib3DObject, EmptyReaderAddsNothingAndAnswersNoMore) {
  std::string path = WriteObj("empty.obj", "# nothing\n");
  CLibStructure object;
  OBJFile reader(path.c_str(), 1, 1.0f);
  Patch_s patch;
  CString name = "kept";
  // With nothing to read, the answer is false and the name and the patch stay as they were.
  EXPECT_FALSE(AddOBJEntitiesToPatch(&object, reader, patch, name, false));
  EXPECT_EQ(name, "kept");
  EXPECT_EQ(patch.NumStructPolys(), 0);
}

TEST_F(Lib3DObject, AHundredEntitiesAtATime) {
  // The entities after one `o` line form one group, handed out 100 at a time.
  std::string grouped = "v 0 0 0\nv 1 0 0\nv 0 1 0\no all\n";
  // 101 entities are one more than a call hands out, so the first call stops at 100 and answers
  // true, and the second brings the last one.
  for (int i = 0; i < 101; ++i) grouped += "g e" + std::to_string(i) + "\nusemtl a.tga\nf 1 2 3\n";
  CLibStructure object;
  OBJFile reader(WriteObj("many.obj", grouped).c_str(), 1, 1.0f);
  Patch_s patch;
  CString name;
  EXPECT_TRUE(AddOBJEntitiesToPatch(&object, reader, patch, name, false));
  EXPECT_EQ(patch.NumStructPolys(), 100);
  EXPECT_FALSE(AddOBJEntitiesToPatch(&object, reader, patch, name, false));
  EXPECT_EQ(patch.NumStructPolys(), 101);
}

TEST_F(Lib3DObject, SortingTheTextureListMakesTheNextBuildUseTheNewIndices) {
  AddLibraryTextures({"a.tga", "b.tga", "c.tga"});
  CLibStructure object;
  object.Load(WriteObj("hut.obj", kTwoTextureSquare).c_str());
  std::vector<GroupView> before = GroupsOf(object.GetPolyObject());
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(before[0].texture, 0);
  EXPECT_EQ(before[1].texture, 1);

  // Reverse the list, as a sort would reorder it.
  CDrawableBmp* a = m_doc->m_Textures[0];
  // Swapping the two pointers moves a.tga from 0 to 2 while b.tga keeps index 1. The textures
  // themselves are not touched.
  m_doc->m_Textures.SetAt(0, m_doc->m_Textures[2]);
  m_doc->m_Textures.SetAt(2, a);
  std::vector<GroupView> after = GroupsOf(object.GetPolyObject());
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].texture, 2);  // a.tga
  EXPECT_EQ(after[1].texture, 1);  // b.tga stayed
  // The payload has to carry the new indices too, since a stale one would name the wrong texture
  // in the written library.
  std::vector<uint8_t> stored = PayloadOf(object, m_dir);
  ASSERT_GT(stored.size(), tagPolyObject::HeadAndGroupsSize(2));
  tagPolyGroup first;
  // The groups follow the fixed head, so the first one starts at kHeadSize. Copying it out avoids
  // reading a struct from an unaligned byte buffer.
  std::memcpy(&first, stored.data() + tagPolyObject::kHeadSize, sizeof first);
  EXPECT_EQ(first.m_texture, 2);

  // Appending textures moves no index: the built object stays.
  tagPolyObject* kept = object.GetPolyObject();
  AddLibraryTextures({"d.tga"});
  // The same pointer proves that no rebuild took place: indices 0 to 2 still name the same
  // textures.
  EXPECT_EQ(object.GetPolyObject(), kept);
}

TEST_F(Lib3DObject, ShorteningTheTextureListRebuildsWithTheRemainingTextures) {
  // x.tga is not used by the object. Its removal matters only because it moves b.tga from index 2
  // to 1.
  AddLibraryTextures({"a.tga", "x.tga", "b.tga"});
  CLibStructure object;
  object.Load(WriteObj("hut.obj", kTwoTextureSquare).c_str());
  std::vector<GroupView> before = GroupsOf(object.GetPolyObject());
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(before[1].texture, 2);

  delete m_doc->m_Textures[1];
  // The list now has two entries, so the old index 2 would point past its end if the object were
  // not rebuilt.
  m_doc->m_Textures.RemoveAt(1);
  std::vector<GroupView> after = GroupsOf(object.GetPolyObject());
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].texture, 0);
  EXPECT_EQ(after[1].texture, 1);
}

TEST_F(Lib3DObject, ReplacingATextureInPlaceIsNoticed) {
  AddLibraryTextures({"a.tga", "b.tga"});
  CLibStructure object;
  object.Load(WriteObj("hut.obj", kTwoTextureSquare).c_str());
  ASSERT_EQ(GroupsOf(object.GetPolyObject()).size(), 2u);
  // b.tga gone, another texture at its index: the rebuild falls back to 0.
  delete m_doc->m_Textures[1];
  // The list keeps its length, so counting the entries would not reveal this change; what stands
  // at the index has to be compared.
  m_doc->m_Textures.SetAt(1, FakeTexture::Named("other.tga", "other.tga", "other.tga"));
  m_log->Clear();
  std::vector<GroupView> after = GroupsOf(object.GetPolyObject());
  // Groups are formed by texture index, so when b.tga falls back to 0 its triangle joins that of
  // a.tga in one group.
  ASSERT_EQ(after.size(), 1u);  // both triangles now use texture 0
  EXPECT_EQ(after[0].texture, 0);
  EXPECT_EQ(after[0].triangles.size(), 2u);
  EXPECT_NE(m_log->Text().find("Unable to find the texture b.tga."), std::string::npos);
}

TEST_F(Lib3DObject, WrittenPolyObjectIsAWalkableStoredObject) {
  // b.tga comes first so that the stored indices, 1 and 0, differ from the group numbers.
  AddLibraryTextures({"b.tga", "a.tga"});
  CLibStructure object;
  object.Load(WriteObj("hut.obj", kTwoTextureSquare).c_str());
  tagPolyObject* poly = object.GetPolyObject();
  ASSERT_NE(poly, nullptr);
  std::vector<uint8_t> bytes = PayloadOf(object, m_dir);
  EXPECT_EQ(bytes.size(), poly->StoredSize());
  std::string problem;
  ASSERT_TRUE(CheckStoredPolyObject(bytes.data(), bytes.size(), &problem)) << problem;

  // Walk the stored copy in an aligned buffer.
  std::vector<uint64_t> aligned((bytes.size() + 7) / 8);
  std::memcpy(aligned.data(), bytes.data(), bytes.size());
  auto* stored = reinterpret_cast<tagPolyObject*>(aligned.data());
  ASSERT_EQ(stored->m_numGroups, 2);
  EXPECT_EQ(std::string(stored->m_name), "hut.obj");
  const int kTextures[2] = {1, 0};  // a.tga, b.tga
  for (int g = 0; g < 2; ++g) {
    tagPolyGroup group;
    // Groups, triangles and points are copied out before use, so the checks do not depend on how
    // the stored parts are aligned.
    std::memcpy(&group, stored->Group(g), sizeof group);
    EXPECT_EQ(group.m_texture, kTextures[g]) << g;
    ASSERT_EQ(group.m_numPolys, 1);
    ASSERT_EQ(group.m_numPoints, 3);
    tagPolyTriangle t;
    std::memcpy(&t, stored->GetPolys(g), sizeof t);
    // Triangle indices count from the start of their own group's points, so with three points each
    // has to stay below 3.
    for (uint16_t index : t.v) EXPECT_LT(index, 3);
    TerrainVertex v[3];
    std::memcpy(v, stored->GetPoints(g), sizeof v);
    for (const TerrainVertex& p : v) {
      EXPECT_TRUE(p.x == 0.0f || p.x == 12.0f);
      EXPECT_TRUE(p.y == 0.0f || p.y == 24.0f);
      // A file without vertex colours gives opaque white.
      EXPECT_EQ(p.color, 0xFFFFFFFFu);
    }
  }
}

TEST_F(Lib3DObject, VertexColoursReachTheCorners) {
  AddLibraryTextures({"a.tga"});
  CLibStructure object;
  object.Load(WriteObj("tint.obj", "v 0 0 0 1 0 0\nv 1 0 0 0 1 0\nv 0 1 0 0 0 1 0.5\nusemtl a.tga\nf 1 2 3\n").c_str());
  std::vector<GroupView> groups = GroupsOf(object.GetPolyObject());
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(groups[0].vertices.size(), 3u);
  std::vector<uint32_t> colours;
  for (const TerrainVertex& v : groups[0].vertices) colours.push_back(v.color);
  // Sorted because the order of the vertices is not what this test is about. The colours are
  // packed as alpha, red, green and blue: the third point's blue with alpha 0.5 becomes
  // 0x800000FF, and a missing alpha becomes FF.
  std::sort(colours.begin(), colours.end());
  EXPECT_EQ(colours, (std::vector<uint32_t>{0x800000FFu, 0xFF00FF00u, 0xFFFF0000u}));
}

TEST_F(Lib3DObject, ThumbNameIsTheSourcePathWithThumbSuffix) {
  CLibStructure object;
  object.Load(m_dir.file("hut.obj").c_str());
  // The suffix goes after the extension, so hut.obj gives hut.obj-thumb.tga.
  EXPECT_EQ(object.GetThumbName(), object.GetPath() + "-thumb.tga");
}

namespace {
// The bytes a thumbnail writes as its chunk, at a data-file position after
// `prefix` bytes; the file position after the chunk goes to *end.
std::vector<uint8_t> ChunkOf(CLib3DObjectThumb& thumb, const TempDir& dir, size_t prefix, long* end) {
  std::string path = dir.file("chunk.bin");
  TFile file;
  EXPECT_TRUE(file.Open(path.c_str(), _O_RDWR | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE));
  // The filler moves the chunk away from the start of the file, so an offset counted from the file
  // start instead of the chunk start would show.
  std::vector<uint8_t> filler(prefix, 0xEE);
  if (prefix) _write(file.m_hFile, filler.data(), static_cast<unsigned>(prefix));
  thumb.WriteData(file);
  *end = _tell(file.m_hFile);
  _close(file.m_hFile);
  file.m_hFile = -1;
  std::vector<uint8_t> bytes = ReadBytes(path);
  return std::vector<uint8_t>(bytes.begin() + static_cast<long>(prefix), bytes.end());
}
}  // namespace

// The header is packed: the four-byte scale directly follows the one-byte kind, and the offset
// follows at 5, for nine bytes in all.
TEST(ThumbChunkHeader, FieldsSitAtTheirOffsets) {
  EXPECT_EQ(offsetof(ThumbChunkHeader, kind), 0u);
  EXPECT_EQ(offsetof(ThumbChunkHeader, scale), 1u);
  EXPECT_EQ(offsetof(ThumbChunkHeader, bitmapOffset), 5u);
}

// In the expected bytes, kind 0 is followed by the scale 10.0 (00 00 20 41), then an offset of 0
// because there is no picture, then the name with its terminating zero.
TEST_F(Lib3DObject, ThumbnailChunkWithoutPictureIsHeaderAndName) {
  struct Case {
    const char* name;
    const char* hex;
  } const kCases[] = {
      {"", "00 00 00 20 41 00 00 00 00 00"},
      {"Old mill", "00 00 00 20 41 00 00 00 00 4F 6C 64 20 6D 69 6C 6C 00"},
  };
  // The file named in Load does not exist, so the chunk has to come out whole without it.
  for (const Case& c : kCases) {
    CLib3DObjectThumb thumb;
    thumb.Load(m_dir.file("missing.tga").c_str());
    thumb.SetThumbName(c.name);
    long end = 0;
    std::vector<uint8_t> chunk = ChunkOf(thumb, m_dir, 0, &end);
    EXPECT_EQ(Hex(chunk), c.hex) << c.name;
    EXPECT_EQ(end, static_cast<long>(chunk.size()));
  }
  // A thumbnail that never had a file at all.
  CLib3DObjectThumb bare;
  long end = 0;
  EXPECT_EQ(Hex(ChunkOf(bare, m_dir, 0, &end)), "00 00 00 20 41 00 00 00 00 00");
}

TEST_F(Lib3DObject, ThumbnailChunkWithPictureCarriesItsOffsetFromTheChunkStart) {
  std::string picture = m_dir.file("oak.bin");
  WriteText(picture, "ABCDE");
  CLib3DObjectThumb thumb;
  thumb.Load(picture.c_str());
  thumb.SetThumbName("Oak");
  long end = 0;
  // The writer turns conversion off for thumbnails: the file goes in as it is.
  bool converting = SetConvertToDDS(false);
  std::vector<uint8_t> chunk = ChunkOf(thumb, m_dir, 3, &end);
  // Put back before the checks, so that later tests convert as before.
  SetConvertToDDS(converting);
  // The offset is 0D, or 13: nine header bytes and four for Oak with its zero, not counting the
  // three filler bytes. At that place stands the picture's length, 5, followed by its bytes.
  EXPECT_EQ(Hex(chunk), "00 00 00 20 41 0D 00 00 00 4F 61 6B 00 05 00 00 00 41 42 43 44 45");
  // The position has to end behind the chunk, here 3 + 22 = 25, so that the next write follows on.
  EXPECT_EQ(end, 3 + static_cast<long>(chunk.size()));
}

TEST_F(Lib3DObject, ChangingTheScaleDropsTheBuiltObject) {
  AddLibraryTextures({"a.tga", "b.tga"});
  CLibStructure object;
  object.Load(WriteObj("hut.obj", kTwoTextureSquare).c_str());
  ASSERT_NE(object.GetPolyObject(), nullptr);
  // Setting the scale it already has changes nothing, so the built object is kept.
  object.SetScale(12.0f, 12.0f, 12.0f);
  EXPECT_TRUE(object.HasPolyObject());
  object.SetScale(10.48f, 10.48f, 10.48f);
  EXPECT_FALSE(object.HasPolyObject());
  ASSERT_NE(object.GetPolyObject(), nullptr);
  EXPECT_EQ(object.GetPolyObject()->m_maxX, 10.48f);
}

TEST_F(Lib3DObject, LoadTakesTheThumbnailBesideTheSourceOrThePlaceholder) {
  std::string with = WriteObj("hut.obj", kTwoTextureSquare);
  // The picture's name is the whole source name with .tga added, hut.obj.tga, and not hut.tga.
  WriteTga(with + ".tga", 4, 4);
  std::string without = WriteObj("shed.obj", kTwoTextureSquare);
  CLibBmp placeholder;
  // Asking for this path also writes the placeholder file, which the assertion below confirms
  // before any object relies on it.
  placeholder.Load(BuiltinBitmaps::PathOf(260));
  ASSERT_TRUE(tpath::Exists(placeholder.GetPath().view()));

  CLibStructure beside;
  EXPECT_TRUE(beside.Load(with.c_str()));
  ASSERT_NE(beside.GetThumbnail(), nullptr);
  EXPECT_EQ(beside.GetThumbnail()->GetPath(), beside.GetPath() + ".tga");
  EXPECT_EQ(beside.GetThumbnail()->GetFileName(), "hut.obj.tga");

  CLibStructure none;
  EXPECT_TRUE(none.Load(without.c_str()));
  ASSERT_NE(none.GetThumbnail(), nullptr);
  EXPECT_EQ(none.GetThumbnail()->GetPath(), placeholder.GetPath());

  for (CLibStructure* object : {&beside, &none}) {
    // Names only: no pixels until a thumbnail picture is made.
    EXPECT_FALSE(object->GetThumbnail()->IsLoaded());
    EXPECT_EQ(object->GetThumbnail()->GetRuntimeClass(), RUNTIME_CLASS(CLibBmp));
  }
}

TEST_F(Lib3DObject, SetThumbFileMakesTheThumbnailPictureAndDrawCentredDrawsIt) {
  CLibStructure object;
  RecordingDC nothing;
  // Drawing without a thumbnail has to return quietly, since an object may be shown before it is
  // loaded.
  object.DrawCentred(&nothing, RECT{0, 0, 100, 100});
  EXPECT_TRUE(nothing.calls.empty());  // no thumbnail yet

  object.Load(WriteObj("hut.obj", kTwoTextureSquare).c_str());
  std::string picture = m_dir.file("hut-picture.tga");
  WriteTga(picture, 40, 20, 24);
  object.SetThumbFile(picture.c_str());
  CLib3DObjectThumb* thumb = object.GetThumbnail();
  ASSERT_NE(thumb, nullptr);
  EXPECT_TRUE(thumb->IsLoaded());
  EXPECT_EQ(thumb->GetFileName(), "hut-picture.tga.bmp");
  // The 40 by 20 source ends up in a square picture of 134 by 134, so the thumbnail's size does
  // not follow the source.
  EXPECT_EQ(thumb->GetDib().Width(), 134);
  EXPECT_EQ(thumb->GetDib().Height(), 134);

  RecordingDC viaObject, viaThumb;
  object.DrawCentred(&viaObject, RECT{0, 0, 200, 100});
  thumb->DrawCentred(&viaThumb, RECT{0, 0, 200, 100});
  ASSERT_EQ(viaObject.calls.size(), 1u);
  ASSERT_EQ(viaThumb.calls.size(), 1u);
  EXPECT_TRUE(SameRect(viaObject.calls[0].dest, viaThumb.calls[0].dest));
  // The square picture is fitted to the height of 100 and centred in the width: (200 - 100) / 2 =
  // 50 on the left, 150 on the right.
  EXPECT_TRUE(SameRect(viaObject.calls[0].dest, RECT{50, 0, 150, 100}));

  // Objects draw nothing at a point or in a rectangle.
  RecordingDC other;
  object.DrawAt(&other, POINT{0, 0});
  object.DrawInRect(&other, RECT{0, 0, 10, 10});
  EXPECT_TRUE(other.calls.empty());

  // A picture that does not exist frees the pixels and keeps the names.
  object.SetThumbFile(m_dir.file("none.tga").c_str());
  EXPECT_FALSE(thumb->IsLoaded());
  // The thumbnail object itself survives the failed load, so pointers to it stay valid.
  EXPECT_EQ(object.GetThumbnail(), thumb);
  EXPECT_EQ(thumb->GetFileName(), "hut-picture.tga.bmp");
}

// The list still holds the same pointer at the same index, so only comparing the texture's name
// can tell that the built object is out of date.
TEST_F(Lib3DObject, ATextureLoadedFromAnotherFileInPlaceIsNoticed) {
  AddLibraryTextures({"a.tga", "b.tga"});
  CLibStructure object;
  object.Load(WriteObj("hut.obj", kTwoTextureSquare).c_str());
  tagPolyObject* built = object.GetPolyObject();
  ASSERT_EQ(GroupsOf(built).size(), 2u);
  // The same item, now known by another name: b.tga is no longer in the list.
  static_cast<TestItem*>(m_doc->m_Textures[1])->SetNames("c.tga", "c.tga", "c.tga");
  std::vector<GroupView> after = GroupsOf(object.GetPolyObject());
  // Neither name in the list is b.tga any more, so its triangle falls back to texture 0 and both
  // share one group.
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].texture, 0);
}
