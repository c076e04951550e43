/*
 * Runs the document command that collects textures and trees from the mesh files named in the path
 * settings, then checks the document's lists, its modified flag and the questions shown. A test
 * writes small OBJ files and pictures into the fixture's folders, points the settings at them,
 * adds a sky dome where one is wanted, queues the answers and calls OnAddTexturesFromObj. The sky
 * dome has to come first, because adding it empties the texture list. Answers are queued before
 * the command, since it asks while it runs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "library/FileSearch.h"
#include "library/TallowmereDoc.h"
#include "library/items/BestGuessTexture.h"
#include "library/items/Lib3DTree.h"
#include "library/items/LibSkyDome.h"
#include "library/items/LibTexture.h"
#include "library/items/TextureOrigin.h"
#include "shared/TextureFlags.h"
#include "tests/library/writer/LibraryWorld.h"
#include "tests/support/XFileBuilder.h"

using namespace testing_support;

namespace {

// Masks out the three flags that tell where a texture came from, so the checks do not depend on
// the other render flags. A masked value of 0 means that none of the three is set.
constexpr uint32_t kOriginFlags =
    TextureRenderFlags::kAllowGallery | TextureRenderFlags::kStructure | TextureRenderFlags::kTournamentOnly;
// Compared for equality with the message shown, so the two spaces between its sentences count.
constexpr const char* kNoSkyDome =
    "No sky dome exists so there will be no skydome textures in the library.  Remember to add a skydome and do "
    "this process again.";
constexpr const char* kAddObjects = "Would you like to add 3D Objects?";

// Holds the folders, path settings and file writers that the tests share. Textures of the four
// kinds and the tree meshes lie in separate folders, so a result also tells which setting was
// used.
class AddTexturesFromObjTest : public LibraryWorld {
protected:
  AddTexturesFromObjTest() {
    // Each kind finds its textures in a folder of its own, so a texture is
    // found only when the command looks with the right kind.
    for (const char* kind : {"terrain", "structures", "tournament", "sky"}) tpath::MakeDir(File(kind));
    m_doc.WritePath("DGN File Texture", (File("terrain") + "/").c_str());
    m_doc.WritePath("Structure Objects Texture", (File("structures") + "/").c_str());
    m_doc.WritePath("Tournament Objects Texture", (File("tournament") + "/").c_str());
    m_doc.WritePath("Panoramas Texture", (File("sky") + "/").c_str());
    for (const char* level : {"hi", "med", "low", "treetex"}) tpath::MakeDir(File(level));
    // The three tree levels share one texture folder, so a single set of pictures serves them all.
    for (const char* key : {"Hi LOD Objects Texture", "Med LOD Objects Texture", "Low LOD Objects Texture"})
      m_doc.WritePath(key, (File("treetex") + "/").c_str());
    // These settings give the mesh folders of the levels, as opposed to the texture folders set
    // just above.
    m_doc.WritePathById(kPathHiLodTrees, (File("hi") + "/").c_str());
    m_doc.WritePathById(kPathMedLodTrees, (File("med") + "/").c_str());
    m_doc.WritePathById(kPathLowLodTrees, (File("low") + "/").c_str());
  }

  // The question about 3D objects, answered.
  void AnswerObjects(int answer) { m_prompts->Answer(PromptKind::Question, answer, kAddObjects, "Warning"); }
  // The three levels of a tree and their textures.
  void Tree(const std::string& name) {
    // The length comes from strlen, so the terminating zero of the text does not end up in the
    // file.
    const std::vector<uint8_t> x(kTextTreeX, kTextTreeX + std::strlen(kTextTreeX));
    for (const char* level : {"hi/", "med/"}) WriteBytes(File(level + name + ".x"), x);
    // The low level is an OBJ file with a texture of its own, while the other two levels share the
    // text of one .x file.
    WriteText(File("low/" + name + ".obj"), "v 0 0 0\nv 2 0 0\nv 2 4 1\nusemtl low.tga\nf 1 2 3\n");
    for (const char* texture : {"treetex/leaves.tga", "treetex/bark.tga", "treetex/low.tga"}) Picture(texture);
  }
  // The file names of the document's trees, in order.
  std::vector<std::string> TreeNames() {
    std::vector<std::string> names;
    for (int i = 0; i < m_doc.m_Trees.GetSize(); ++i) names.push_back(m_doc.m_Trees[i]->GetFileName().str());
    return names;
  }

  // An OBJ file of one triangle per material name.
  std::string WriteObj(const std::string& name, const std::vector<std::string>& materials) {
    std::string text = "v 0 0 0\nv 1 0 0\nv 0 0 1\n";
    // Each material gets a face after its usemtl line, so it is really used by the mesh. An empty
    // list leaves a file of three vertices and no material, which is how AddSkyDome makes a dome
    // without textures.
    for (const std::string& material : materials) text += "usemtl " + material + "\nf 1 2 3\n";
    WriteText(File(name), text);
    return File(name);
  }
  // A picture in the texture folder of a kind.
  void Texture(const std::string& kind, const std::string& name) { Picture(kind + "/" + name); }

  // The file names of the document's textures, in order.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 0; i < m_doc.m_Textures.GetSize(); ++i) names.push_back(m_doc.m_Textures[i]->GetFileName().str());
    return names;
  }
  CLibTexture* Find(const std::string& name) {
    // A negative index means that the name is not in the list. The cast also gives null for an
    // item that is not a CLibTexture, so callers check for null before they use the result.
    int index = m_doc.m_Textures.FindItemByFileName(name.c_str(), false);
    return index < 0 ? nullptr : dynamic_cast<CLibTexture*>(m_doc.m_Textures[index]);
  }
  // A sky dome of the document whose mesh uses the materials; the textures
  // that loading the dome added are removed again.
  void AddSkyDome(const std::vector<std::string>& materials) {
    // The document's list takes the raw pointer and nothing here deletes the dome afterwards.
    auto* dome = new CLibSkyDome;
    dome->Load(WriteObj("dome.obj", materials).c_str());
    m_doc.m_SkyDomes.Add(dome);
    // This empties the whole list and not just what the dome added, so call AddSkyDome before
    // putting in textures that a test wants to keep.
    m_doc.m_Textures.DeleteAllItems();
  }
};

// Gives each of the four sources one texture that exists only in the folder of its own kind. The
// tree name pine.tga must not turn up as a texture, and with the answer No it gives no tree
// either.
TEST_F(AddTexturesFromObjTest, EachSourceGivesItsRenderFlagAndSkyDomesNone) {
  Texture("terrain", "grass.tga");
  Texture("structures", "brick.tga");
  Texture("tournament", "banner.tga");
  Texture("sky", "clouds.tga");
  m_doc.WritePathById(kPathTerrain, WriteObj("terrain.obj", {"grass.tga"}).c_str());
  m_doc.WritePathById(kPathStructures, WriteObj("s1.obj", {"brick.tga"}).c_str());
  m_doc.WritePathById(kPathTournament, WriteObj("t1.obj", {"banner.tga"}).c_str());
  m_doc.WritePathById(kPathObjectPlacement, WriteObj("trees1.obj", {"pine.tga"}).c_str());
  AddSkyDome({"clouds.tga"});
  // Cleared after the preparations, so that a set flag at the end can only come from the command.
  m_doc.SetModifiedFlag(FALSE);
  AnswerObjects(IDNO);

  m_doc.OnAddTexturesFromObj();

  // The order of the list is the order in which the sources are read: terrain, structures,
  // tournament objects, sky domes.
  EXPECT_EQ(Names(), (std::vector<std::string>{"grass.tga", "brick.tga", "banner.tga", "clouds.tga"}));
  struct Case {
    const char* name;
    uint32_t origin;
  } const kCases[] = {
      {"grass.tga", TextureRenderFlags::kAllowGallery},
      {"brick.tga", TextureRenderFlags::kStructure},
      {"banner.tga", TextureRenderFlags::kTournamentOnly},
      {"clouds.tga", 0},
  };
  for (const Case& c : kCases) {
    CLibTexture* texture = Find(c.name);
    ASSERT_NE(texture, nullptr) << c.name;
    // typeid compares the exact class, so a plain CLibTexture would fail here although the cast in
    // Find accepts it.
    EXPECT_EQ(typeid(*texture), typeid(CBestGuessTexture)) << c.name;
    EXPECT_EQ(Val(texture->m_RenderProps.m_flags) & kOriginFlags, c.origin) << c.name;
    EXPECT_EQ(texture->m_nType, TextureTypeFlags::kOtherTerrain) << c.name;
  }
  EXPECT_TRUE(m_doc.IsModified());
  EXPECT_EQ(m_doc.m_Trees.GetSize(), 0);
  // The state the command leaves behind: the file search stays on panoramas, the three texture
  // switches are off and the question about missing files is on.
  EXPECT_EQ(m_doc.m_pFileSearch->GetKind(), kFilePanoramas);
  EXPECT_FALSE(TerrainTextures());
  EXPECT_FALSE(StructureTextures());
  EXPECT_FALSE(TournamentTextures());
  EXPECT_TRUE(IsMissingFileQuestionOn());
}

// The name grass.tga comes from the terrain, a structure and the sky dome, yet it is listed once,
// at its first place. Rock.TGA is stored in lower case, so the second run has to match it without
// regard to case.
TEST_F(AddTexturesFromObjTest, RunningTwiceAddsNothingTheSecondTime) {
  for (const char* name : {"grass.tga", "Rock.TGA"}) Texture("terrain", name);
  Texture("structures", "brick.tga");
  m_doc.WritePathById(kPathTerrain, WriteObj("terrain.obj", {"grass.tga", "Rock.TGA"}).c_str());
  m_doc.WritePathById(kPathStructures, WriteObj("s1.obj", {"brick.tga", "grass.tga"}).c_str());
  AddSkyDome({"grass.tga"});

  AnswerObjects(IDNO);
  m_doc.OnAddTexturesFromObj();
  ASSERT_EQ(Names(), (std::vector<std::string>{"grass.tga", "rock.tga", "brick.tga"}));
  // The item pointers are kept to show that the second run leaves the same objects in place, which
  // equal names alone would not prove.
  std::vector<CDrawableBmp*> first;
  for (int i = 0; i < m_doc.m_Textures.GetSize(); ++i) first.push_back(m_doc.m_Textures[i]);
  m_doc.SetModifiedFlag(FALSE);

  AnswerObjects(IDNO);
  m_doc.OnAddTexturesFromObj();
  std::vector<CDrawableBmp*> second;
  for (int i = 0; i < m_doc.m_Textures.GetSize(); ++i) second.push_back(m_doc.m_Textures[i]);
  EXPECT_EQ(second, first);
  EXPECT_FALSE(m_doc.IsModified());
}

// A name is dropped when it contains "lambert" at any place and in any mix of cases. Pictures
// exist for all four names, so a missing file cannot be the reason that three of them are left
// out.
TEST_F(AddTexturesFromObjTest, DefaultMaterialNamesNeverBecomeTextures) {
  const std::vector<std::string> names = {"lambert1.tga", "LAMBERT2SG.tga", "myLamBertSkin.tga", "grass.tga"};
  for (const std::string& name : names) Texture("terrain", name);
  m_doc.WritePathById(kPathTerrain, WriteObj("terrain.obj", names).c_str());
  AddSkyDome({});

  AnswerObjects(IDNO);
  m_doc.OnAddTexturesFromObj();

  EXPECT_EQ(Names(), (std::vector<std::string>{"grass.tga"}));
}

// Both settings name file 1 of their series and the command counts on from there. A missing number
// is passed over, so file 100 is still reached across the gap from 5 to 99.
TEST_F(AddTexturesFromObjTest, NumberedFilesSkipGapsAndStopAfterAHundredPaths) {
  // Files 1, 2, 4, 100 and 101 of each series; 3 and 5 to 99 are missing.
  struct Series {
    int setting;
    const char* kind;
    const char* prefix;
  } const kSeries[] = {{kPathStructures, "structures", "s"}, {kPathTournament, "tournament", "t"}};
  std::vector<std::string> expected;
  for (const Series& s : kSeries) {
    for (int n : {1, 2, 4, 100, 101}) {
      std::string texture = std::string(s.prefix) + "tex" + std::to_string(n) + ".tga";
      Texture(s.kind, texture);
      WriteObj(std::string(s.prefix) + std::to_string(n) + ".obj", {texture});
      // File 101 exists like the others but lies beyond the hundred paths tried from 1 to 100.
      // That leaves four names for each series, eight in all, with the structures first.
      if (n != 101) expected.push_back(texture);
    }
    m_doc.WritePathById(s.setting, File(std::string(s.prefix) + "1.obj").c_str());
  }
  AddSkyDome({});

  AnswerObjects(IDNO);
  m_doc.OnAddTexturesFromObj();

  EXPECT_EQ(Names(), expected);
}

// There is no number to count up in bridges.obj, so the name is used as it stands and still gives
// its texture.
TEST_F(AddTexturesFromObjTest, AFileNameWithoutNumberIsReadOnce) {
  Texture("structures", "brick.tga");
  m_doc.WritePathById(kPathStructures, WriteObj("bridges.obj", {"brick.tga"}).c_str());
  AddSkyDome({});

  AnswerObjects(IDNO);
  m_doc.OnAddTexturesFromObj();

  EXPECT_EQ(Names(), (std::vector<std::string>{"brick.tga"}));
}

// In the terrain file gone.tga is asked for and cancelled, lost.tga is passed over without a
// question, and grass.tga is still found. The structure file then asks for away.tga alone, as
// gone.tga and lost.tga were looked for before; the sky dome's gone.tga raises no question either.
TEST_F(AddTexturesFromObjTest, MissingTexturesAreNotAddedAndAskedForOncePerRun) {
  Texture("terrain", "grass.tga");
  Texture("structures", "brick.tga");
  m_doc.WritePathById(kPathTerrain, WriteObj("terrain.obj", {"gone.tga", "lost.tga", "grass.tga"}).c_str());
  m_doc.WritePathById(kPathStructures, WriteObj("s1.obj", {"gone.tga", "lost.tga", "away.tga", "brick.tga"}).c_str());
  AddSkyDome({"gone.tga"});
  // Cancel stops the questions for the rest of the terrain file; the next
  // file asks again, but not for a name that was looked for already.
  m_prompts->Answer(PromptKind::MissingFile, IDCANCEL, "gone.tga");
  AnswerObjects(IDNO);
  m_prompts->Answer(PromptKind::MissingFile, IDNO, "away.tga");

  m_doc.OnAddTexturesFromObj();

  EXPECT_EQ(Names(), (std::vector<std::string>{"grass.tga", "brick.tga"}));
  EXPECT_TRUE(m_prompts->AllConsumed());
  // Cancel holds back the questions for a while only; the switch has to be on again when the
  // command ends.
  EXPECT_TRUE(IsMissingFileQuestionOn());
}

// Without interaction the run shows nothing and adds no tree, but it still collects the terrain
// texture. The missing sky dome does not end the command.
TEST_F(AddTexturesFromObjTest, WithoutSkyDomeOnlyTheInteractiveDocumentIsTold) {
  Texture("terrain", "grass.tga");
  m_doc.WritePathById(kPathTerrain, WriteObj("terrain.obj", {"grass.tga"}).c_str());
  m_doc.WritePathById(kPathObjectPlacement, WriteObj("trees1.obj", {"pine.tga"}).c_str());

  m_doc.m_bInteractive = false;
  m_doc.OnAddTexturesFromObj();
  EXPECT_TRUE(m_prompts->History().empty());
  EXPECT_EQ(Names(), (std::vector<std::string>{"grass.tga"}));
  EXPECT_EQ(m_doc.m_Trees.GetSize(), 0);

  m_doc.m_bInteractive = true;
  AnswerObjects(IDNO);
  m_prompts->Answer(PromptKind::Message, IDOK, kNoSkyDome, "Error");
  m_doc.OnAddTexturesFromObj();
  // The first run showed nothing, so these two entries belong to the second: the question about 3D
  // objects, then the message about the sky dome.
  ASSERT_EQ(m_prompts->History().size(), 2u);
  EXPECT_EQ(m_prompts->History()[1].message.text, kNoSkyDome);
  EXPECT_EQ(m_prompts->History()[1].message.type, MB_OK);
}

// One setting names a file that does not exist and the other mesh settings are left unset. Neither
// may add a texture or mark the document as modified.
TEST_F(AddTexturesFromObjTest, EmptyOrMissingSettingsAddNothing) {
  AddSkyDome({});
  m_doc.WritePathById(kPathStructures, File("nowhere1.obj").c_str());
  m_doc.SetModifiedFlag(FALSE);

  AnswerObjects(IDNO);
  m_doc.OnAddTexturesFromObj();

  EXPECT_TRUE(Names().empty());
  EXPECT_FALSE(m_doc.IsModified());
}

TEST_F(AddTexturesFromObjTest, ASavedDocumentReloadsTheTexturesAsPlainTextures) {
  CBestGuessTexture guess;
  // The archive writes the name of the runtime class. As the guessing texture reports CLibTexture,
  // loading creates a plain CLibTexture in its place.
  EXPECT_EQ(guess.GetRuntimeClass(), RUNTIME_CLASS(CLibTexture));

  Texture("terrain", "grass.tga");
  m_doc.WritePathById(kPathTerrain, WriteObj("terrain.obj", {"grass.tga"}).c_str());
  AddSkyDome({});
  AnswerObjects(IDNO);
  m_doc.OnAddTexturesFromObj();
  const std::string path = File("library.tlb");
  ASSERT_TRUE(m_doc.OnSaveDocument(path.c_str()));

  CTallowmereDoc reopened;
  ASSERT_TRUE(reopened.OnOpenDocument(path.c_str()));
  ASSERT_EQ(reopened.m_Textures.GetSize(), 1);
  CDrawableBmp* texture = reopened.m_Textures[0];
  EXPECT_EQ(typeid(*texture), typeid(CLibTexture));
  EXPECT_EQ(texture->GetFileName(), "grass.tga");
  // The flag that marks the source is part of the saved data and survives the change of class.
  EXPECT_EQ(Val(static_cast<CLibTexture*>(texture)->m_RenderProps.m_flags) & kOriginFlags,
            TextureRenderFlags::kAllowGallery);
}

TEST_F(AddTexturesFromObjTest, TreesAreAddedOnlyWhenTheInteractiveUserSaysYes) {
  Tree("oak");
  m_doc.WritePathById(kPathObjectPlacement, WriteObj("trees1.obj", {"oak.tga"}).c_str());
  AddSkyDome({});
  struct Case {
    bool interactive;
    int answer;  // 0: no question
    std::vector<std::string> trees;
  } const kCases[] = {
      {true, IDYES, {"oak.x"}},
      {true, IDNO, {}},
      {false, 0, {}},
  };
  // The cases share one document, so the trees are deleted before each run, and the prompts are
  // counted from the number shown so far because the history keeps growing.
  for (const Case& c : kCases) {
    m_doc.m_Trees.DeleteAllItems();
    m_doc.m_bInteractive = c.interactive;
    const size_t shown = m_prompts->History().size();
    if (c.answer) AnswerObjects(c.answer);
    m_doc.OnAddTexturesFromObj();
    EXPECT_EQ(TreeNames(), c.trees) << c.answer;
    ASSERT_EQ(m_prompts->History().size(), shown + (c.answer ? 1u : 0u)) << c.answer;
    if (c.answer) {
      const MessageRequest& asked = m_prompts->History().back().message;
      EXPECT_EQ(asked.text, kAddObjects);
      EXPECT_EQ(asked.caption, "Warning");
      EXPECT_EQ(asked.Buttons(), static_cast<UINT>(MB_YESNO));
    }
  }
  m_doc.m_bInteractive = true;
}

// The answer is Yes and the meshes of the tree exist, but the empty high-LOD setting stops the
// search. The single prompt is the question about 3D objects, so no level was asked for as a
// missing file.
TEST_F(AddTexturesFromObjTest, WithoutAHiLodFolderNoTreeIsLookedFor) {
  Tree("oak");
  m_doc.WritePathById(kPathObjectPlacement, WriteObj("trees1.obj", {"oak.tga"}).c_str());
  m_doc.WritePathById(kPathHiLodTrees, "");
  AddSkyDome({});
  AnswerObjects(IDYES);

  m_doc.OnAddTexturesFromObj();

  EXPECT_TRUE(TreeNames().empty());
  EXPECT_EQ(m_prompts->History().size(), 1u);
}

// Unlike the structure and tournament series, this one ends at its first gap. trees3.obj is not
// written, so ash from trees4.obj is not added although its meshes are there.
TEST_F(AddTexturesFromObjTest, PlacementFilesAreReadUpToTheFirstMissingNumber) {
  const char* const kTrees[] = {"oak", "elm", "", "ash"};
  for (int n = 1; n <= 4; ++n) {
    if (n == 3) continue;
    Tree(kTrees[n - 1]);
    WriteObj("trees" + std::to_string(n) + ".obj", {std::string(kTrees[n - 1]) + ".tga"});
  }
  m_doc.WritePathById(kPathObjectPlacement, File("trees1.obj").c_str());
  AddSkyDome({});
  AnswerObjects(IDYES);

  m_doc.OnAddTexturesFromObj();

  EXPECT_EQ(TreeNames(), (std::vector<std::string>{"oak.x", "elm.x"}));
  // The search ends on panoramas also when trees were looked for during the run.
  EXPECT_EQ(m_doc.m_pFileSearch->GetKind(), kFilePanoramas);
}

TEST_F(AddTexturesFromObjTest, ANameBecomesATreeOnlyWhenItsMeshExists) {
  // The setting holds several prefixes separated by commas. T_oak.tga loses "T_" and its extension
  // and is then looked for as oak.x.
  m_doc.m_Settings.WriteStr("Misc", "Tree name prefix", "T_,X_");
  Tree("oak");
  m_doc.WritePathById(kPathObjectPlacement, WriteObj("trees1.obj", {"T_oak.tga", "pine.tga"}).c_str());
  WriteObj("trees2.obj", {"pine.tga"});
  AddSkyDome({});
  m_doc.SetModifiedFlag(FALSE);
  AnswerObjects(IDYES);
  // The missing tree's levels are asked for once although both files name it.
  for (const char* level : {"hi\\pine.x", "med\\pine.x", "low\\pine.obj"})
    m_prompts->Answer(PromptKind::MissingFile, IDNO, level);

  m_doc.OnAddTexturesFromObj();

  EXPECT_EQ(TreeNames(), (std::vector<std::string>{"oak.x"}));
  ASSERT_EQ(m_doc.m_Trees.GetSize(), 1);
  // The mesh of the high-LOD folder, the prefix removed from its name.
  EXPECT_GE(m_doc.m_Trees[0]->GetPath().Find("hi\\oak.x"), 0) << m_doc.m_Trees[0]->GetPath().c_str();
  // The stored path has a backslash before the file name, and it must still lead to the file on
  // disk.
  EXPECT_TRUE(tpath::Exists(m_doc.m_Trees[0]->GetPath().view()));
  EXPECT_EQ(typeid(*m_doc.m_Trees[0]), typeid(CLib3DTree));
  EXPECT_TRUE(m_doc.IsModified());
  EXPECT_TRUE(m_prompts->AllConsumed());
}

// The tree list already holds oak.x, so the second run keeps that object. Its textures were
// deleted in between and must come back through the existing tree.
TEST_F(AddTexturesFromObjTest, ASecondRunAddsNoTreeButTheTreeCollectsItsTexturesAgain) {
  Tree("oak");
  m_doc.WritePathById(kPathObjectPlacement, WriteObj("trees1.obj", {"oak.tga"}).c_str());
  AddSkyDome({});
  AnswerObjects(IDYES);
  m_doc.OnAddTexturesFromObj();
  ASSERT_EQ(TreeNames(), (std::vector<std::string>{"oak.x"}));
  CDrawableBmp* tree = m_doc.m_Trees[0];
  ASSERT_NE(Find("leaves.tga"), nullptr);
  m_doc.m_Textures.DeleteAllItems();
  m_doc.SetModifiedFlag(FALSE);

  AnswerObjects(IDYES);
  m_doc.OnAddTexturesFromObj();

  ASSERT_EQ(m_doc.m_Trees.GetSize(), 1);
  // Comparing pointers shows that the tree was not replaced by a newly loaded one of the same
  // name.
  EXPECT_EQ(m_doc.m_Trees[0], tree);
  EXPECT_NE(Find("leaves.tga"), nullptr);
  EXPECT_NE(Find("bark.tga"), nullptr);
}

}  // namespace
