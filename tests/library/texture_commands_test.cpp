/*
 * Runs the document's texture commands against real textures made from small picture files:
 * sorting by the Alpha flag, saving and restoring render properties through an ini file, and the
 * table of handled command ids. File dialogs are answered by the scripted prompts of LibraryWorld,
 * and each answer has to be queued before the command that asks for it. A recording view attached
 * to the document shows whether a command told the views about a change.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/TallowmereDoc.h"
#include "library/items/LibTexture.h"
#include "platform/mfc/Document.h"
#include "shared/TextureFlags.h"
#include "tests/library/TestItem.h"
#include "tests/library/writer/LibraryWorld.h"

using namespace testing_support;

namespace {

// Keeps the hint of each update in order, so a test can check both that views were told and that
// they were told just once.
class RecordingView : public CView {
public:
  void OnUpdate(CView*, LPARAM hint, CObject*) override { hints.push_back(hint); }
  std::vector<LPARAM> hints;
};

class TextureCommandsTest : public LibraryWorld {
protected:
  TextureCommandsTest() { m_doc.AddView(&m_view); }
  // Detached here because the document belongs to the base class and outlives m_view; it would
  // otherwise keep a pointer to a destroyed view.
  ~TextureCommandsTest() override { m_doc.RemoveView(&m_view); }

  // Textures named by the letters of the pattern: "A" with the Alpha flag,
  // "n" without; the file names count up ("A0.tga", "n1.tga", ...).
  void MakeTextures(const std::string& pattern) {
    // Emptying the list first lets one test run many patterns on the same document.
    m_doc.m_Textures.DeleteAllItems();
    for (size_t i = 0; i < pattern.size(); ++i) {
      CLibTexture* t = AddTexture(pattern[i] + std::to_string(i) + ".tga", TextureTypeFlags::kFairway);
      t->m_RenderProps.m_flags = TextureRenderFlags::kWrap | (pattern[i] == 'A' ? TextureRenderFlags::kAlpha : 0u);
    }
  }
  std::string Order() const {
    std::string order;
    for (int i = 0; i < m_doc.m_Textures.GetSize(); ++i) {
      std::string name = m_doc.m_Textures[i]->GetFileName().str();
      // Drops the four characters of ".tga", so "A0.tga" is listed as "A0".
      order += (order.empty() ? "" : " ") + name.substr(0, name.size() - 4);
    }
    return order;
  }
  CLibTexture* Texture(int i) { return dynamic_cast<CLibTexture*>(m_doc.m_Textures[i]); }

  RecordingView m_view;
};

}  // namespace

TEST_F(TextureCommandsTest, CompareAlphaFlagPutsAlphaTexturesLast) {
  MakeTextures("nA");
  TestItem other;
  CDrawableBmp* n = m_doc.m_Textures[0];
  CDrawableBmp* a = m_doc.m_Textures[1];
  EXPECT_EQ(CompareAlphaFlag(n, n), 0);
  EXPECT_EQ(CompareAlphaFlag(a, a), 0);
  EXPECT_EQ(CompareAlphaFlag(a, n), 1);
  EXPECT_EQ(CompareAlphaFlag(n, a), -1);
  EXPECT_EQ(CompareAlphaFlag(&other, a), -1);  // not a texture: no flag
  EXPECT_EQ(CompareAlphaFlag(&other, n), 0);
}

TEST_F(TextureCommandsTest, SortingMovesAlphaTexturesBehindTheOthersKeepingTheirOrder) {
  // The views are to be told only when the order really changes: "nAn" becomes "n0 n2 A1" and
  // sends a hint, while "nnAA" is already sorted and sends none.
  struct Case {
    const char* pattern;
    const char* sorted;
    bool told;
  } const kCases[] = {
      {"nAn", "n0 n2 A1", true},
      {"nnAA", "n0 n1 A2 A3", false},
      {"", "", false},
      {"AA", "A0 A1", false},
      {"n", "n0", false},
      {"AnAnn", "n1 n3 n4 A0 A2", true},
  };
  // A long list, where an unstable sort would shuffle the groups.
  std::string pattern, ns, as;
  for (int i = 0; i < 60; ++i) {
    // True for every multiple of 3, which gives 20 textures with the flag spread among 40 without
    // it.
    const char kind = (i * 7 % 3 == 0) ? 'A' : 'n';
    pattern += kind;
    (kind == 'A' ? as : ns) += std::string(1, kind) + std::to_string(i) + " ";
  }
  std::string sorted = ns + as;
  sorted.pop_back();

  // The added case points into pattern and sorted, so neither string may change from here on.
  std::vector<Case> cases(std::begin(kCases), std::end(kCases));
  cases.push_back({pattern.c_str(), sorted.c_str(), true});
  for (const Case& c : cases) {
    MakeTextures(c.pattern);
    // Cleared after the textures are made, so that only hints sent by the sort command itself are
    // counted.
    m_view.hints.clear();
    m_doc.OnSortTexturesByAlpha();
    EXPECT_EQ(Order(), c.sorted) << c.pattern;
    EXPECT_EQ(m_view.hints, c.told ? std::vector<LPARAM>{32778} : std::vector<LPARAM>{}) << c.pattern;
  }
}

TEST_F(TextureCommandsTest, SavedRenderPropertiesComeBackOnRestore) {
  MakeTextures("nA");
  Texture(0)->m_RenderProps.m_treeRadius = 4.5f;
  m_prompts->Choose(PromptKind::SaveFile, {CString(File("props.ini"))});
  m_doc.OnSaveTextureProps();
  const FileDialogRequest& request = m_prompts->History().at(0).file;
  EXPECT_FALSE(request.open);
  EXPECT_EQ(request.defaultExt, "ini");
  EXPECT_EQ(request.filter, "Ini files (*.ini)|*.ini|");
  EXPECT_EQ(request.fileName, "");
  EXPECT_TRUE(request.HideReadOnly());
  EXPECT_TRUE(request.OverwritePrompt());
  // Writing the properties to a separate file does not count as a change of the document;
  // restoring them below does.
  EXPECT_FALSE(m_doc.IsModified());
  const std::string text = ReadText(File("props.ini"));
  EXPECT_NE(text.find("[n0.tga]"), std::string::npos);
  EXPECT_NE(text.find("[A1.tga]"), std::string::npos);

  // Both textures are moved away from their saved values first; without that, a restore that did
  // nothing would pass.
  Texture(0)->m_RenderProps.m_treeRadius = 0.0f;
  Texture(1)->m_RenderProps.m_flags = TextureRenderFlags::kClamp;
  m_prompts->Choose(PromptKind::OpenFile, {CString(File("props.ini"))});
  m_doc.OnRestoreTextureProps();
  EXPECT_TRUE(m_prompts->History().back().file.open);
  EXPECT_EQ(RadiusOf(Texture(0)->m_RenderProps), 4.5f);
  EXPECT_EQ(FlagsOf(Texture(1)->m_RenderProps), TextureRenderFlags::kWrap | TextureRenderFlags::kAlpha);
  EXPECT_TRUE(m_doc.IsModified());
}

// Even with a file name chosen, an empty texture list must not leave an empty file behind.
TEST_F(TextureCommandsTest, SavingWithoutTexturesWritesNothing) {
  m_prompts->Choose(PromptKind::SaveFile, {CString(File("empty.ini"))});
  m_doc.OnSaveTextureProps();
  EXPECT_FALSE(tpath::Exists(File("empty.ini")));
}

TEST_F(TextureCommandsTest, RestoreFromNothingChangesNothing) {
  MakeTextures("n");
  Texture(0)->m_RenderProps.m_treeRadius = 7.0f;
  // Run with the modified flag both clear and set, to show that a cancelled dialog or a missing
  // file neither sets nor clears it.
  for (BOOL modified : {FALSE, TRUE}) {
    m_doc.SetModifiedFlag(modified);
    m_prompts->Cancel(PromptKind::OpenFile);
    m_doc.OnRestoreTextureProps();
    m_prompts->Choose(PromptKind::OpenFile, {CString(File("typed-but-missing.ini"))});
    m_doc.OnRestoreTextureProps();
    EXPECT_EQ(m_doc.IsModified(), modified);
    EXPECT_EQ(RadiusOf(Texture(0)->m_RenderProps), 7.0f);
  }
}

TEST_F(TextureCommandsTest, TheDocumentHandlesTheBuiltCommandsOnly) {
  for (UINT id : {32771u, 32776u, 32775u, 32778u, 32779u, 32780u, 32782u})
    EXPECT_TRUE(CTallowmereDoc::HasCommand(id)) << id;
  for (UINT id : {32777u, 32781u, 32774u}) EXPECT_FALSE(CTallowmereDoc::HasCommand(id)) << id;
  MakeTextures("An");
  // Goes through the command dispatch instead of calling the handler, so it also proves that the
  // id leads to the sort.
  m_doc.OnCommand(32778);
  EXPECT_EQ(Order(), "n1 A0");
}
