/*
 * Runs the editor's item pages as real widgets over the lists of a test document, then checks the
 * cells, titles and dialogs they show, the list contents and the document's modified flag.
 * Questions and file choices are queued in m_prompts before the action that raises them, while
 * popup menus and modal dialogs are worked by driver objects that must already exist when the
 * opening call is made, because that call returns only after the menu or dialog has closed. Two
 * numbers must be kept apart throughout: a cell's position on a page and the item's index in the
 * list, which differ as soon as the page leaves an item out. Screen positions also depend on the
 * scroll position, which starts at 8 rather than 0.
 */
#include "editor/ItemPages.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <functional>
#include <memory>

#include "editor/BallBehaviourSheet.h"
#include "editor/ObjectDialogs.h"
#include "editor/SoundDialogs.h"
#include "editor/TextureDialogs.h"
#include "library/items/Lib3DTree.h"
#include "library/items/LibObjRect.h"
#include "library/items/LibSkyDome.h"
#include "library/items/LibSound.h"
#include "library/items/LibStructure.h"
#include "library/items/LibTexture.h"
#include "library/items/TextureOrigin.h"
#include "shared/TextureFlags.h"
#include "tests/editor/DialogTestSupport.h"
#include "tests/editor/QtTestSupport.h"
#include "tests/library/TestItem.h"
#include "tests/library/items/ItemTestSupport.h"

using namespace testing_support;

namespace {

// A texture that counts its destruction.
class CountedTexture : public CLibTexture {
public:
  explicit CountedTexture(int* deaths) : m_deaths(deaths) {}
  // Counting here lets a test tell an item that was destroyed from one that was merely taken out
  // of its list.
  ~CountedTexture() override { ++*m_deaths; }

private:
  int* m_deaths;
};

class ItemPagesTest : public ItemWorld {
protected:
  // Qt needs its application object before the first widget is built, so it is set up here, ahead
  // of every test body that creates a page.
  ItemPagesTest() {
    ui_testing::App();
    m_doc.AddView(&m_view);
  }
  // The view is a member of this class and the document comes from the base, so the view dies
  // first. Taking it out of the document here keeps the document from holding a pointer to a dead
  // view during its own destruction. The structure texture switch is put off whatever the test did
  // with it.
  ~ItemPagesTest() override {
    m_doc.RemoveView(&m_view);
    SetStructureTextures(false);
  }

  // A picture file of one colour in the test folder.
  std::string Picture(const std::string& name, const uint8_t bgra[4] = nullptr) {
    std::string path = File(name);
    WriteTga(path, 16, 16, 24, bgra);
    return path;
  }
  // A texture of the type word loaded from a new picture, appended to the list.
  CLibTexture* AddTexture(CDrawableBmpArray& list, const std::string& name, uint32_t type,
                          CLibTexture* texture = nullptr, const uint8_t bgra[4] = nullptr) {
    // A caller passes its own object to get a subclass into the list; otherwise a plain texture is
    // made. The type is set after Load, so the word given by the test is the one that counts, and
    // before Add, so the list never holds the texture with another type. The returned pointer is
    // good only until the item is deleted from the list.
    if (!texture) texture = new CLibTexture;
    texture->Load(Picture(name, bgra).c_str());
    texture->m_nType = type;
    list.Add(texture);
    return texture;
  }
  // Shows the page at its template size, as the sheet shows it first.
  template <class Page>
  std::unique_ptr<Page> Shown(std::unique_ptr<Page> page) {
    // Handling the waiting events here lets the first show, layout and paint finish before a test
    // reads any geometry. The page is passed in and handed back, so it can be built and shown in
    // one expression.
    page->show();
    QApplication::processEvents();
    return page;
  }

  CView m_view;
  FixedActiveDocument m_active{&m_doc};
};

// Acts on the next popup menu: records its entries and chooses the entry of
// that text (none: closes it).
class MenuDriver {
public:
  // Create it before the call that opens the menu: that call stays in the menu's own event loop,
  // and the timer firing inside that loop is what gives the driver its turn. The connection
  // captures this object, but the timer is a member, so no call can arrive after the driver is
  // gone.
  explicit MenuDriver(QString choose = {}) : m_choose(std::move(choose)) {
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
    m_timer.start();
  }
  // Kept in menu order, so comparing with a vector checks the order of the entries as well as
  // their texts.
  std::vector<QString> entries;
  bool shown = false;

private:
  void Poll() {
    // With no popup open yet, or one that is no menu, the timer goes on and the next tick looks
    // again.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    // Stopped before anything is chosen, since the chosen command may run an event loop of its
    // own, in which a live timer would call this again. One driver therefore handles one menu.
    m_timer.stop();
    shown = true;
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions()) {
      entries.push_back(action->text());
      if (action->text() == m_choose) chosen = action;
    }
    // Closing ends the menu's loop; without it the call under test would wait for a user and never
    // return.
    if (!chosen) {
      menu->close();
      return;
    }
    // Return on the active entry makes the menu choose it and close itself, the way it does from
    // the keyboard, so the code that opened the menu gets the choice by the usual route.
    menu->setActiveAction(chosen);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(menu, &press);
  }
  QString m_choose;
  QTimer m_timer;
};

QPoint CentreOf(const QRect& r) { return r.center(); }

TEST_F(ItemPagesTest, CellsFollowTheMetricsAndCarryTheListIndexWithGaps) {
  // Terrain, object, terrain, object, terrain: the terrain page's cells 0, 1, 2
  // are list indices 0, 2, 4, the object page's cells 0, 1 are 1 and 3.
  const uint32_t types[] = {TextureTypeFlags::kOtherTerrain, 0, 0x1, 0x100, 0x80000000u};
  for (int i = 0; i < 5; ++i) AddTexture(m_doc.m_Textures, "t" + std::to_string(i) + ".tga", types[i]);
  auto terrain = Shown(std::make_unique<TexturePageC>(&m_doc.m_Textures));
  auto objects = Shown(std::make_unique<OtherTexturePageC>(&m_doc.m_Textures));

  ASSERT_GT(terrain->Columns(), 1);
  EXPECT_EQ(terrain->Columns(), terrain->width() / 150);
  // A cell is 150 pixels wide and high with a margin of 8 on each side, which leaves 150 - 2 * 8 =
  // 134. Cell 1 starts at 150 + 8 = 158, and the first cell of the second row is at the same
  // offset downwards. These are unscrolled positions.
  EXPECT_EQ(terrain->GetCellRect(0), QRect(8, 8, 134, 134));
  EXPECT_EQ(terrain->GetCellRect(1), QRect(158, 8, 134, 134));
  EXPECT_EQ(terrain->GetCellRect(terrain->Columns()), QRect(8, 158, 134, 134));
  EXPECT_EQ(terrain->GridArea().top(), 5);
  // QRect's bottom() is the last row inside the rectangle, hence the + 1. The grid area reaches
  // five pixels below the top edge of the Add button.
  EXPECT_EQ(terrain->GridArea().bottom() + 1, terrain->AddButton()->geometry().top() + 5);

  struct Case {
    LibBitmapsPageC* page;
    std::vector<int> indices;
  } const kCases[] = {{terrain.get(), {0, 2, 4}}, {objects.get(), {1, 3}}};
  for (const Case& c : kCases) {
    ASSERT_EQ(c.page->ToolRects().size(), c.indices.size());
    EXPECT_TRUE(c.page->TooltipsActive());
    // The first refresh set the range, which starts at cell 0's top; from the
    // next one on the tools sit on the cells moved up by that position.
    EXPECT_EQ(c.page->ScrollBar()->value(), 8);
    c.page->Refresh();
    for (size_t n = 0; n < c.indices.size(); ++n) {
      QRect tool = c.page->ToolRects()[n];
      EXPECT_EQ(tool, c.page->GetCellRect(static_cast<int>(n)).translated(0, -8));
      EXPECT_EQ(c.page->HitTest(CentreOf(tool)), c.indices[n]);
      // The full path, kept with "\\" in the item, is shown as the file's own path.
      ASSERT_NE(m_doc.m_Textures[c.indices[n]]->GetPath().Find('\\'), -1);
      EXPECT_EQ(c.page->ToolTexts()[n].toStdString(), File("t" + std::to_string(c.indices[n]) + ".tga"));
    }
    EXPECT_EQ(c.page->HitTest(QPoint(2, 2)), -1);  // the margin of cell 0
    EXPECT_EQ(c.page->ItemAt(QPoint(2, 2)), nullptr);
  }
}

TEST_F(ItemPagesTest, EachPageShowsItsOwnItems) {
  auto* sound = new CLibSound;
  // The single bits are tried one at a time, then zero for a texture with no type bit at all. The
  // object page is expected to give the opposite answer to the terrain page for each row, so a
  // texture of a listed type appears on exactly one of the two although both share one list.
  struct TypeCase {
    uint32_t type;
    bool terrain;
  } const kTypes[] = {
      {TextureTypeFlags::kTerrainMask, true}, {0x1, true},  {0x2, true},    {0x4, true},   {0x8, true},
      {0x10, true},   {0x40, true},  {0x1000, true}, {0x2000, true}, {0x20000, true}, {0x80000000u, true},
      {0, false},     {0x20, false}, {0x80, false},  {0x100, false}, {0x4000, false}, {0x10000, false},
  };
  TexturePageC terrain(&m_doc.m_Textures);
  OtherTexturePageC objects(&m_doc.m_Textures);
  GrassTexturePageC grass(&m_doc.m_GrassTextures);
  CSoundPage sounds(&m_doc.m_Sounds);
  Object3DPageC structures(&m_doc.m_Structures);
  for (const TypeCase& c : kTypes) {
    // A local texture will do because the pages are only asked about it; it never enters a list.
    CLibTexture texture;
    texture.m_nType = c.type;
    EXPECT_EQ(terrain.Accepts(&texture), c.terrain) << std::hex << c.type;
    EXPECT_EQ(objects.Accepts(&texture), !c.terrain) << std::hex << c.type;
    EXPECT_TRUE(grass.Accepts(&texture));
  }
  // A texture page shows textures only; the other pages show everything.
  EXPECT_FALSE(terrain.Accepts(sound));
  EXPECT_FALSE(objects.Accepts(sound));
  EXPECT_TRUE(grass.Accepts(sound));
  EXPECT_TRUE(sounds.Accepts(sound));
  EXPECT_TRUE(structures.Accepts(sound));
  // An unlisted item is not shown.
  m_doc.m_Sounds.Add(sound);
  EXPECT_EQ(sounds.GetItem(0), sound);
  sound->SetListedFlag(0);
  EXPECT_EQ(sounds.GetItem(0), nullptr);
  // Index 1 is past the end of a list of one, and gives null just as the unlisted item does. A
  // caller of GetItem cannot tell the two apart from the result.
  EXPECT_EQ(sounds.GetItem(1), nullptr);
}

TEST_F(ItemPagesTest, FileKindsCellsAndButtonsPerPage) {
  struct Case {
    std::unique_ptr<LibBitmapsPageC> page;
    int kind, cell;
    bool addShown, addEnabled;
  };
  // Not const, because each page is moved out to be shown and then moved back in. The second row
  // is the odd one: the object texture page hides Add and Remove All, yet its Add button stays
  // enabled, so visibility and enabling are checked separately.
  Case cases[] = {
      {std::make_unique<TexturePageC>(&m_doc.m_Textures), 14, 150, true, true},
      {std::make_unique<OtherTexturePageC>(&m_doc.m_Textures), 14, 150, false, true},
      {std::make_unique<GrassTexturePageC>(&m_doc.m_GrassTextures), 14, 150, true, true},
      {std::make_unique<CSoundPage>(&m_doc.m_Sounds), 8, 64, true, true},
      {std::make_unique<Object3DPageC>(&m_doc.m_Structures), 0, 150, true, true},
      {std::make_unique<ObjectEditBmpPageC>(&m_doc.m_Trees), 0, 150, true, true},
      {std::make_unique<SkydomePageC>(&m_doc.m_SkyDomes), 6, 150, true, true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.page->metaObject()->className());
    c.page = Shown(std::move(c.page));
    EXPECT_EQ(c.page->GetFileKind(), c.kind);
    int w = 0, h = 0, mx = 0, my = 0;
    c.page->GetCellMetrics(w, h, mx, my);
    EXPECT_EQ(w, c.cell);
    EXPECT_EQ(h, c.cell);
    EXPECT_EQ(mx, 8);
    EXPECT_EQ(my, 8);
    // isVisible() is true only if the parents are visible too, which is why the page has to be
    // shown before this is asked.
    EXPECT_EQ(c.page->AddButton()->isVisible(), c.addShown);
    EXPECT_EQ(c.page->RemoveAllButton()->isVisible(), c.addShown);
    EXPECT_EQ(c.page->AddButton()->isEnabled(), c.addEnabled);
    EXPECT_EQ(c.page->AddButton()->text(), "Add");
    EXPECT_EQ(c.page->RemoveAllButton()->text(), "Remove All");
    EXPECT_FALSE(c.page->ItemList()->isVisible());  // grid mode
    ASSERT_NE(c.page->ScrollBar(), nullptr);
    EXPECT_EQ(c.page->ScrollBar()->objectName(), "2");
    // right() is the last column inside the rectangle, so width() - 1 means the bar sits flush
    // with the page's right edge.
    EXPECT_EQ(c.page->ScrollBar()->geometry().right(), c.page->width() - 1);
  }
}

TEST_F(ItemPagesTest, ContextMenuOffersTheEditsOfEachPageAndNoneOffTheCells) {
  AddTexture(m_doc.m_Textures, "terrain.tga", 0x1);
  AddTexture(m_doc.m_Textures, "object.tga", 0);
  AddTexture(m_doc.m_GrassTextures, "grass.tga", 0);
  m_doc.m_Sounds.Add(TestItem::Named("a.wav", "a.wav", "/s/a.wav"));
  m_doc.m_Structures.Add(TestItem::Named("hut.obj", "hut.obj", "/s/hut.obj"));
  m_doc.m_SkyDomes.Add(TestItem::Named("dome.obj", "dome.obj", "/s/dome.obj"));
  const std::vector<QString> textureEntries = {"Edit", "Render Props", "Object Collisions", "Terrain Collisions",
                                               "Delete"};
  const std::vector<QString> otherEntries = {"Edit", "Delete"};
  struct Case {
    std::unique_ptr<LibBitmapsPageC> page;
    // The list index, not the cell. For the object texture page it is 1 although the test opens
    // the menu on that page's first cell, as the terrain texture comes before it in the shared
    // list.
    int index;
    std::vector<QString> entries;
  };
  Case cases[] = {
      {std::make_unique<TexturePageC>(&m_doc.m_Textures), 0, textureEntries},
      {std::make_unique<OtherTexturePageC>(&m_doc.m_Textures), 1, textureEntries},
      {std::make_unique<GrassTexturePageC>(&m_doc.m_GrassTextures), 0, textureEntries},
      {std::make_unique<CSoundPage>(&m_doc.m_Sounds), 0, otherEntries},
      {std::make_unique<Object3DPageC>(&m_doc.m_Structures), 0, otherEntries},
      {std::make_unique<SkydomePageC>(&m_doc.m_SkyDomes), 0, otherEntries},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.page->metaObject()->className());
    c.page = Shown(std::move(c.page));
    ASSERT_FALSE(c.page->ToolRects().empty());
    {
      MenuDriver menu;
      // OnContextMenu takes screen coordinates, while the tool rectangles are in the page's own,
      // so the point is mapped first.
      c.page->OnContextMenu(c.page->mapToGlobal(CentreOf(c.page->ToolRects()[0])));
      EXPECT_TRUE(menu.shown);
      EXPECT_EQ(menu.entries, c.entries);
      EXPECT_EQ(c.page->ContextIndex(), c.index);
      EXPECT_EQ(c.page->ContextItem(), c.page->Items()->GetAt(c.index));
    }
    // Off every cell: no menu, the context cleared.
    MenuDriver none;
    // Cells start 8 pixels from the left, so a point at x = 2 misses them at any height. Should a
    // menu open all the same, the driver closes it and the test fails on its flag instead of
    // hanging.
    c.page->OnContextMenu(c.page->mapToGlobal(QPoint(2, c.page->height() - 2)));
    QApplication::processEvents();
    EXPECT_FALSE(none.shown);
    EXPECT_EQ(c.page->ContextIndex(), -1);
    EXPECT_EQ(c.page->ContextItem(), nullptr);
  }
}

TEST_F(ItemPagesTest, DeleteAsksWithThePathAndRemovesTheItemOnlyOnYes) {
  struct Case {
    int answer;
    bool removed;
  } const kCases[] = {{IDYES, true}, {IDNO, false}};
  for (const Case& c : kCases) {
    m_doc.m_Textures.DeleteAllItems();
    // Items added straight to the list do not touch this flag, and the No case relies on that: it
    // expects the document to be unmodified after two such additions.
    m_doc.SetModifiedFlag(FALSE);
    int deaths = 0;
    AddTexture(m_doc.m_Textures, "first.tga", 0x1);
    CLibTexture* doomed = AddTexture(m_doc.m_Textures, "second.tga", 0x1, new CountedTexture(&deaths));
    auto page = Shown(std::make_unique<TexturePageC>(&m_doc.m_Textures));
    // The text is copied while the texture is still there, since in the Yes case the item is gone
    // by the time the menu call returns.
    const std::string path = doomed->GetPath().c_str();
    // The answer has to be queued before the menu is opened, because the question comes up inside
    // OnContextMenu, as soon as the driver has chosen Delete.
    m_prompts->Answer(PromptKind::Question, c.answer, "Are you sure you want to delete object " + path, "Warning");
    MenuDriver menu("Delete");
    page->OnContextMenu(page->mapToGlobal(CentreOf(page->ToolRects()[1])));
    EXPECT_TRUE(menu.shown);
    EXPECT_TRUE(m_prompts->AllConsumed());
    EXPECT_EQ(m_doc.m_Textures.GetSize(), c.removed ? 1 : 2);
    EXPECT_EQ(deaths, c.removed ? 1 : 0);
    // In the Yes case the list has shrunk to one item and index 1 no longer exists, so the
    // surviving pointer is compared only after a No.
    if (!c.removed) {
      EXPECT_EQ(m_doc.m_Textures[1], doomed);
    }
    EXPECT_EQ(page->ToolRects().size(), c.removed ? 1u : 2u);
    EXPECT_EQ(m_doc.IsModified() != FALSE, c.removed);
    // The context is cleared after either answer, so no later command can act on an item that was
    // deleted. An edit chosen from the menu, by contrast, leaves the context in place.
    EXPECT_EQ(page->ContextIndex(), -1);
    EXPECT_EQ(page->ContextItem(), nullptr);
  }
}

TEST_F(ItemPagesTest, RemoveAllOnTerrainTexturesDestroysTheObjectTexturesToo) {
  int deaths = 0;
  AddTexture(m_doc.m_Textures, "terrain.tga", 0x1, new CountedTexture(&deaths));
  AddTexture(m_doc.m_Textures, "object.tga", 0, new CountedTexture(&deaths));
  auto page = Shown(std::make_unique<TexturePageC>(&m_doc.m_Textures));
  auto objects = Shown(std::make_unique<OtherTexturePageC>(&m_doc.m_Textures));
  // Hidden, this page is not told of the changes made through the other one, which sets up the
  // stale count checked further down.
  objects->hide();
  EXPECT_FALSE(objects->TooltipsActive());

  m_prompts->Answer(PromptKind::Question, IDNO, "Are you sure you want to delete all the objects?", "Warning");
  page->RemoveAllButton()->click();
  EXPECT_EQ(m_doc.m_Textures.GetSize(), 2);
  EXPECT_FALSE(m_doc.IsModified());

  m_prompts->Answer(PromptKind::Question, IDYES, "Are you sure you want to delete all the objects?", "Warning");
  page->RemoveAllButton()->click();
  EXPECT_EQ(m_doc.m_Textures.GetSize(), 0);
  EXPECT_EQ(deaths, 2);
  EXPECT_EQ(page->ShownCount(), 0);
  EXPECT_TRUE(m_doc.IsModified());
  // The object page sees the shortened list when it becomes active again.
  EXPECT_EQ(objects->ShownCount(), 2);
  // Until now the hidden page kept the count of its last refresh. That count is 2 because it
  // covers the whole shared list, although the page itself has a cell for object.tga only. Showing
  // the page again makes it refresh.
  objects->show();
  EXPECT_EQ(objects->ShownCount(), 0);
  EXPECT_TRUE(objects->ToolRects().empty());

  // An empty list asks nothing (the script holds no answer).
  m_doc.SetModifiedFlag(FALSE);
  page->RemoveAllButton()->click();
  // Two entries are the No and the Yes from above; a third would mean that the empty list had
  // asked as well.
  EXPECT_TRUE(m_prompts->History().size() == 2);
  EXPECT_FALSE(m_doc.IsModified());
}

TEST_F(ItemPagesTest, AddAppendsEveryChosenFileAndMarksTheDocument) {
  const std::string first = Picture("rock.tga"), second = Picture("sand.tga");
  auto page = Shown(std::make_unique<TexturePageC>(&m_doc.m_Textures));
  // Two files in one choice: the checks below expect one item for each, in the order chosen.
  m_prompts->Choose(PromptKind::OpenFile, {CString(first.c_str()), CString(second.c_str())});
  page->AddButton()->click();
  ASSERT_TRUE(m_prompts->AllConsumed());
  // This refers to the latest entry of the history, so it is read before the cancelled dialog
  // further down adds another.
  const FileDialogRequest& request = m_prompts->History().back().file;
  EXPECT_EQ(request.flags, 0x1204u);
  EXPECT_TRUE(request.MultiSelect());
  EXPECT_EQ(request.filter, "TGA Files (*.tga)|*.tga|BMP Files (*.bmp)|*.bmp|All Files (*.*)|*.*||");
  ASSERT_EQ(m_doc.m_Textures.GetSize(), 2);
  EXPECT_EQ(m_doc.m_Textures[0]->GetFileName(), "rock.tga");
  EXPECT_EQ(m_doc.m_Textures[1]->GetFileName(), "sand.tga");
  EXPECT_NE(dynamic_cast<CLibTexture*>(m_doc.m_Textures[1]), nullptr);
  EXPECT_EQ(page->ToolRects().size(), 2u);  // new textures are Other Terrain Textures
  EXPECT_TRUE(m_doc.IsModified());

  // Cancel adds nothing and marks nothing.
  m_doc.SetModifiedFlag(FALSE);
  m_prompts->Cancel(PromptKind::OpenFile);
  page->AddButton()->click();
  EXPECT_EQ(m_doc.m_Textures.GetSize(), 2);
  EXPECT_FALSE(m_doc.IsModified());
}

TEST_F(ItemPagesTest, AddKeepsAFileThatDoesNotLoadAndStructuresMarkTheirTextures) {
  const std::string notObj = File("hut.txt");
  WriteText(notObj, "no mesh here\n");
  const std::string hut = File("hut.obj");
  // The smallest mesh that serves here: one triangle with texture coordinates and a material name,
  // which is where the wall texture comes from. No wall.tga is written, so the texture arrives in
  // the document's list without its file.
  WriteText(hut, "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl wall.tga\nf 1/1 2/2 3/3\n");
  // The structure's texture is not searched for.
  SetMissingFileQuestion(false);
  auto page = Shown(std::make_unique<Object3DPageC>(&m_doc.m_Structures));
  m_prompts->Choose(PromptKind::OpenFile, {CString(notObj.c_str()), CString(hut.c_str())});
  page->AddButton()->click();
  EXPECT_EQ(m_prompts->History().back().file.filter, "X Files (*.x)|*.x|All Files (*.*)|*.*||");
  ASSERT_EQ(m_doc.m_Structures.GetSize(), 2);
  // The text file fails to load but keeps its place in the list, so code that walks the structures
  // has to expect items that are not loaded.
  EXPECT_FALSE(m_doc.m_Structures[0]->IsLoaded());
  EXPECT_NE(dynamic_cast<CLibStructure*>(m_doc.m_Structures[0]), nullptr);
  EXPECT_EQ(page->ToolRects().size(), 2u);
  EXPECT_TRUE(m_doc.IsModified());
  // The structure's texture came with the Structure render flag; the switch is off again.
  ASSERT_EQ(m_doc.m_Textures.GetSize(), 1);
  auto* wall = dynamic_cast<CLibTexture*>(m_doc.m_Textures[0]);
  ASSERT_NE(wall, nullptr);
  EXPECT_NE(FlagsOf(wall->m_RenderProps) & TextureRenderFlags::kStructure, 0u);
  EXPECT_FALSE(StructureTextures());
}

TEST_F(ItemPagesTest, TheThreeDObjectsPageAddsTrees) {
  const std::string oak = File("oak.x");
  // A single triangle in the text form of the format. It has to parse, because the test goes on to
  // expect a mesh on the tree.
  WriteText(oak, "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n");
  SetMissingFileQuestion(false);
  auto page = Shown(std::make_unique<ObjectEditBmpPageC>(&m_doc.m_Trees));
  ASSERT_TRUE(page->AddButton()->isEnabled());
  m_prompts->Choose(PromptKind::OpenFile, {CString(oak.c_str())});
  page->AddButton()->click();
  ASSERT_TRUE(m_prompts->AllConsumed());
  EXPECT_EQ(m_prompts->History().back().file.filter, "X Files (*.x)|*.x|All Files (*.*)|*.*||");
  ASSERT_EQ(m_doc.m_Trees.GetSize(), 1);
  auto* tree = dynamic_cast<CLib3DTree*>(m_doc.m_Trees[0]);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->GetFileName(), "oak.x");
  EXPECT_NE(tree->GetMesh(), nullptr);
  EXPECT_TRUE(tree->HasGenericLowLod());
  EXPECT_TRUE(m_doc.IsModified());
}

TEST_F(ItemPagesTest, SoundPageAsksForWavFilesAndAddsSoundFiles) {
  const std::string wav = File("Splash.wav");
  // Four letters are no playable sound, but the page is only expected to make an item for the file
  // and name it.
  WriteText(wav, "RIFF");
  auto page = Shown(std::make_unique<CSoundPage>(&m_doc.m_Sounds));
  m_prompts->Choose(PromptKind::OpenFile, {CString(wav.c_str())});
  page->AddButton()->click();
  const FileDialogRequest& request = m_prompts->History().back().file;
  EXPECT_EQ(request.defaultExt, "*.wav");
  EXPECT_EQ(request.filter, "Sound Files (*.wav)|*.wav|All Files (*.*)|*.*||");
  EXPECT_EQ(request.flags, 0x1204u);
  ASSERT_EQ(m_doc.m_Sounds.GetSize(), 1);
  auto* sound = dynamic_cast<CLibSound*>(m_doc.m_Sounds[0]);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->m_Sound.GetId(), -1);
  // The name is the file name without folder and extension, in its original case: Splash.wav gives
  // Splash.
  EXPECT_EQ(sound->m_Sound.GetName(), "Splash");
}

// A texture page whose editor changes the texture's description, or not.
class EditingPage : public TexturePageC {
public:
  EditingPage(CDrawableBmpArray* items, bool change) : TexturePageC(items), m_change(change) {}
  // Runs in place of the page's dialogs, so a test can see which edit kind was asked for without
  // driving a window. It returns nothing, so the page has to learn from the item itself whether
  // anything changed. The cast holds because the lists given to this page contain textures only.
  void EditItem(CDrawableBmp* item, int editKind) override {
    kinds.push_back(editKind);
    if (m_change) static_cast<CLibTexture*>(item)->m_strDescription = "edited";
  }
  std::vector<int> kinds;

private:
  bool m_change;
};

TEST_F(ItemPagesTest, DoubleClickMarksTheDocumentOnlyWhenTheEditorChangedTheItem) {
  AddTexture(m_doc.m_Textures, "grass.tga", 0x1);
  struct Case {
    bool change;
    bool modified;
  } const kCases[] = {{false, false}, {true, true}};
  for (const Case& c : kCases) {
    m_doc.SetModifiedFlag(FALSE);
    auto page = Shown(std::make_unique<EditingPage>(&m_doc.m_Textures, c.change));
    page->OnLButtonDblClk(CentreOf(page->ToolRects()[0]));
    // The braces make a vector with one element of value 0, not an empty one: a double click runs
    // edit kind 0 exactly once.
    EXPECT_EQ(page->kinds, std::vector<int>{0});
    EXPECT_EQ(m_doc.IsModified() != FALSE, c.modified);
    // Off every cell nothing is edited.
    page->OnLButtonDblClk(QPoint(2, 2));
    EXPECT_EQ(page->kinds.size(), 1u);
  }
  // The page's own editor, cancelled, changes nothing.
  m_doc.SetModifiedFlag(FALSE);
  auto page = Shown(std::make_unique<TexturePageC>(&m_doc.m_Textures));
  {
    DialogDriver<CTexturePropsDlg> driver([](CTexturePropsDlg& dialog) { dialog.OnCancel(); });
    page->OnLButtonDblClk(CentreOf(page->ToolRects()[0]));
    EXPECT_TRUE(driver.opened);
  }
  EXPECT_FALSE(m_doc.IsModified());
  // Menu edits run the edit kind of the command and never mark the document.
  auto editing = Shown(std::make_unique<EditingPage>(&m_doc.m_Textures, true));
  MenuDriver menu("Terrain Collisions");
  editing->OnContextMenu(editing->mapToGlobal(CentreOf(editing->ToolRects()[0])));
  // Terrain Collisions is the fourth entry of the texture menu and runs kind 3; the kinds count
  // from 0.
  EXPECT_EQ(editing->kinds, std::vector<int>{3});
  EXPECT_FALSE(m_doc.IsModified());
  EXPECT_NE(editing->ContextItem(), nullptr);
}

TEST_F(ItemPagesTest, SingleItemModeListsTheShownItemsByIndexAndName) {
  m_doc.m_Trees.Add(TestItem::Named("oak.x", "oak.x", "/t/oak.x"));
  m_doc.m_Trees.Add(TestItem::Named("hidden.x", "hidden.x", "/t/hidden.x"));
  m_doc.m_Trees.Add(TestItem::Named("pine.x", "pine.x", "/t/pine.x"));
  m_doc.m_Trees[1]->SetListedFlag(0);
  auto page = std::make_unique<ObjectEditBmpPageC>(&m_doc.m_Trees);
  // Set before the first show, so the page comes up with the drop-down list at once. In this mode
  // ScrollBar() is null, and callers must allow for that.
  page->SetSingleItemMode(true);
  page = Shown(std::move(page));
  QComboBox* list = page->ItemList();
  EXPECT_TRUE(list->isVisible());
  EXPECT_EQ(list->objectName(), "1016");
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->itemText(0), "0 oak.x");
  EXPECT_EQ(list->itemText(1), "2 pine.x");
  EXPECT_EQ(list->currentIndex(), 0);
  EXPECT_EQ(page->ScrollBar(), nullptr);
  // Anywhere on the page stands for the selected entry, by its list index:
  // the unlisted item before it does not shift it.
  list->setCurrentIndex(1);
  EXPECT_EQ(page->HitTest(QPoint(400, 300)), 2);
  EXPECT_EQ(page->ItemAt(QPoint(400, 300)), m_doc.m_Trees[2]);
}

TEST_F(ItemPagesTest, ScrollingMovesByCellsAndPagesWithinTheRange) {
  for (int i = 0; i < 30; ++i) AddTexture(m_doc.m_Textures, "t" + std::to_string(i) + ".tga", 0x1);
  auto page = Shown(std::make_unique<TexturePageC>(&m_doc.m_Textures));
  QScrollBar* bar = page->ScrollBar();
  // Division rounded up, so a last row that is partly filled counts too: with 4 columns, (30 + 3)
  // / 4 gives 8 rows.
  const int rows = (30 + page->Columns() - 1) / page->Columns();
  EXPECT_EQ(bar->minimum(), 8);
  // The range ends just below the last item, in unscrolled coordinates; the + 1 is there because
  // bottom() still lies inside the cell.
  EXPECT_EQ(bar->maximum(), page->GetCellRect(29).bottom() + 1);
  ASSERT_GT(rows, 2);
  // The steps run in order, each from where the one before left the bar. Two lines down go 8, 158,
  // 308, one up returns to 158, tracking jumps to exactly 200, Top goes to 8, and a line up from
  // there stays at 8, the minimum. The thumb value matters only to the tracking step.
  struct Case {
    int code, thumb, expected;
  } const kCases[] = {
      {scrollcode::kLineDown, 0, 158},       {scrollcode::kLineDown, 0, 308},
      {scrollcode::kLineUp, 0, 158},         {scrollcode::kThumbTrack, 200, 200},
      {scrollcode::kTop, 0, 8},              {scrollcode::kLineUp, 0, 8},
      {scrollcode::kPageDown, 0, 8 + page->height()},
  };
  for (const Case& c : kCases) {
    page->OnVScroll(c.code, c.thumb);
    // On a tall page the last step could pass the end of the range, where the bar stops, so the
    // expected value is limited in the same way.
    EXPECT_EQ(bar->value(), std::min(c.expected, bar->maximum())) << c.code;
    EXPECT_EQ(page->ToolRects()[0], page->GetCellRect(0).translated(0, -bar->value()));
  }
}

// The wheel scrolls the grid a row a notch, as the scroll bar's arrows do,
// never more than a page at once, over the grid and over its scroll bar
// alike; Page Up and Page Down as the scroll bar's page steps.
TEST_F(ItemPagesTest, WheelAndPageKeysScrollTheGridByRows) {
  // Sixty textures make the range long enough for two rows plus a whole page, since the expected
  // positions below are not limited to the maximum.
  for (int i = 0; i < 60; ++i) AddTexture(m_doc.m_Textures, "t" + std::to_string(i) + ".tga", 0x1);
  auto page = Shown(std::make_unique<TexturePageC>(&m_doc.m_Textures));
  QScrollBar* bar = page->ScrollBar();
  const int row = 150, pageStep = page->height();
  // Sends one wheel event to the middle of the target. The delta is in Qt's units, 120 for one
  // notch of a common wheel, and is negative when the wheel turns towards the user.
  auto wheel = [](QWidget* target, int delta) {
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
  };
  // Sent straight to the page, so the test does not depend on which window has the focus.
  auto key = [&](Qt::Key k) {
    QKeyEvent event(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(page.get(), &event);
  };
  EXPECT_EQ(bar->value(), 8);
  // Each step starts from the position the last one left, so the order matters. The half notch
  // leaves the bar at 158 and is remembered; the next -60 makes up 120 and moves it to 308. Twenty
  // notches would be 20 * 150 = 3000 pixels, but a single event moves no further than one page
  // height.
  struct Step {
    std::function<void()> act;
    int expected;
    const char* what;
  } const kSteps[] = {
      {[&] { wheel(page.get(), -120); }, 8 + row, "a notch towards the user"},
      {[&] { wheel(page.get(), -60); }, 8 + row, "half a notch waits for the other half"},
      {[&] { wheel(page.get(), -60); }, 8 + 2 * row, "which completes it"},
      {[&] { wheel(page.get(), 120); }, 8 + row, "a notch away from the user"},
      {[&] { wheel(bar, -120); }, 8 + 2 * row, "over the scroll bar"},
      {[&] { key(Qt::Key_PageDown); }, 8 + 2 * row + pageStep, "Page Down"},
      {[&] { key(Qt::Key_PageUp); }, 8 + 2 * row, "Page Up"},
      {[&] { wheel(page.get(), -20 * 120); }, 8 + 2 * row + pageStep, "twenty notches at once: one page"},
  };
  for (const Step& step : kSteps) {
    step.act();
    EXPECT_EQ(bar->value(), step.expected) << step.what;
    // The tooltips and the hit test follow the cells.
    EXPECT_EQ(page->ToolRects()[0], page->GetCellRect(0).translated(0, -bar->value())) << step.what;
  }
  // A click on the grid gives it the keys.
  EXPECT_EQ(page->focusPolicy(), Qt::ClickFocus);
}

// A sound's title is its full path without the extension; in a cell too
// narrow for it the start gives way, so the file name stays in sight and two
// sounds of one folder are told apart.
TEST_F(ItemPagesTest, ATitleTooLongForItsCellKeepsItsEnd) {
  const std::string folder = File("a folder with a rather long name/sounds of the links");
  tpath::MakeDirs(folder);
  for (const char* name : {"birds.wav", "wind.wav"}) WriteText(folder + "/" + name, "RIFF");
  for (const char* name : {"birds.wav", "wind.wav"}) {
    auto* sound = new CLibSound;
    sound->Load((folder + "/" + name).c_str());
    m_doc.m_Sounds.Add(sound);
  }
  auto page = Shown(std::make_unique<CSoundPage>(&m_doc.m_Sounds));
  const QString birds = page->DrawnTitle(0), wind = page->DrawnTitle(1);
  EXPECT_TRUE(birds.endsWith(QStringLiteral("/birds"))) << birds.toStdString();
  EXPECT_TRUE(wind.endsWith(QStringLiteral("/wind"))) << wind.toStdString();
  EXPECT_TRUE(birds.startsWith(QChar(0x2026))) << birds.toStdString();  // elided at the start
  // The item keeps its path with backslashes; the drawn title has them turned into forward
  // slashes.
  EXPECT_FALSE(birds.contains('\\'));
  // Each fits its cell's column, so neighbouring titles never overlap.
  const RECT room = page->Grid().TitleRect(page->Grid().DrawnCell(0, 0));
  // Measured in the font the page draws its labels with; another font would give a width that says
  // nothing about the cell. The ellipsis is part of the text and counts towards the width.
  EXPECT_LE(QFontMetrics(LibBitmapsPageC::LabelFont()).horizontalAdvance(birds), room.right - room.left);
  // A title that fits is written whole.
  auto textures = Shown(std::make_unique<TexturePageC>(&m_doc.m_Textures));
  AddTexture(m_doc.m_Textures, "grass.tga", 0x1);
  // The page was shown while the list was still empty, so it needs a refresh before cell 0 has a
  // title.
  textures->Refresh();
  EXPECT_EQ(textures->DrawnTitle(0), QStringLiteral("grass"));
}

// What the page shows on the screen (not a fresh rendering of it): its
// window's stored pixels.
QImage OnScreen(QWidget& widget) {
  // Waiting show and paint events are handled first, because the grab takes only the pixels that
  // are already there.
  QApplication::processEvents();
  return QGuiApplication::primaryScreen()->grabWindow(widget.winId()).toImage();
}

// A refresh after the list changed repaints the page at once: what is on the
// screen holds a thumbnail in every cell of the list.
TEST_F(ItemPagesTest, ARefreshRepaintsThePageInSight) {
  // The bytes run blue, green, red, alpha, so a leading 255 is blue and a second one is green.
  const uint8_t blue[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
  auto page = Shown(std::make_unique<TexturePageC>(&m_doc.m_Textures));
  QImage before = OnScreen(*page);
  AddTexture(m_doc.m_Textures, "blue.tga", 0x1, nullptr, blue);
  AddTexture(m_doc.m_Textures, "green.tga", 0x1, nullptr, green);
  page->Refresh();
  QImage after = OnScreen(*page);
  ASSERT_FALSE(after.isNull());
  // The grabbed image is in device pixels and the cells are in logical ones. At a ratio of 2 the
  // point (20, 35) is read at (40, 70).
  const double ratio = after.devicePixelRatio();
  auto at = [&](const QImage& image, QPoint p) { return QColor(image.pixel(int(p.x() * ratio), int(p.y() * ratio))); };
  const QColor expected[] = {QColor(0, 0, 255), QColor(0, 255, 0)};
  for (int n = 0; n < 2; ++n) {
    const QRect cell = page->DrawnCell(n);
    const QPoint inside = cell.topLeft() + QPoint(12, 30);
    // The picture taken before the textures were added must not have the colour yet; otherwise a
    // background of that colour would let the next check pass with nothing drawn.
    EXPECT_NE(at(before, inside), expected[n]) << n;
    EXPECT_EQ(at(after, inside), expected[n]) << n;
  }
}

TEST_F(ItemPagesTest, ARenderedPageShowsTheThumbnailInItsCell) {
  const uint8_t blue[4] = {255, 0, 0, 255};
  AddTexture(m_doc.m_Textures, "blue.tga", 0x1, nullptr, blue);
  auto page = Shown(std::make_unique<TexturePageC>(&m_doc.m_Textures));
  // Unlike a grab of the screen, this has the widget draw itself into an image, so it tests the
  // drawing and not whether a repaint took place.
  QImage image = page->grab().toImage();
  // Cell 0 is drawn at the unscrolled cell moved by the grid's top (5) less
  // the scroll position (8): from (8, 5), 134 pixels square.
  const double ratio = image.devicePixelRatio();
  auto at = [&](int x, int y) { return QColor(image.pixel(int(x * ratio), int(y * ratio))); };
  EXPECT_EQ(at(20, 30), QColor(0, 0, 255));
  // Close to the lower right corner of the cell, which ends at (141, 138), so this shows that the
  // thumbnail fills the cell and not just its upper left part.
  EXPECT_EQ(at(130, 130), QColor(0, 0, 255));
  EXPECT_NE(at(150 + 20, 30), QColor(0, 0, 255));  // cell 1 is empty
  // The red list index at the top centre of the cell.
  bool red = false;
  // The exact pixels of the digit depend on the font, so a small area around the cell's centre, x
  // = 8 + 67 = 75, is searched. The picture behind it is pure blue, so a pixel with much red and
  // little blue can only come from the index.
  for (int y = 5; y < 25 && !red; ++y)
    for (int x = 60; x < 90 && !red; ++x) red = at(x, y).red() > 200 && at(x, y).blue() < 100;
  EXPECT_TRUE(red);
}

// Each edit kind of a texture page opens its editor over the texture: the
// texture, render and ball dialogs over the page, the collision dialog on a
// copy of the rectangle, with no parent.
TEST_F(ItemPagesTest, TextureEditKindsOpenTheirEditors) {
  CLibTexture* texture = AddTexture(m_doc.m_Textures, "sand.tga", TextureTypeFlags::kSand);
  auto page = Shown(std::make_unique<TexturePageC>(&m_doc.m_Textures));
  // A value that is neither null nor the page, so a handler that never ran cannot be taken for a
  // dialog with the expected parent. The pointer is only compared, never followed.
  QWidget* parent = reinterpret_cast<QWidget*>(1);
  {
    DialogDriver<CTexturePropsDlg> driver([&](CTexturePropsDlg& dialog) { parent = dialog.parentWidget(); });
    page->EditItem(texture, 0);
    EXPECT_TRUE(driver.opened);
    EXPECT_EQ(parent, page.get());
  }
  {
    DialogDriver<CRenderPropsDlg> driver([&](CRenderPropsDlg& dialog) { parent = dialog.parentWidget(); });
    page->EditItem(texture, 1);
    EXPECT_TRUE(driver.opened);
    EXPECT_EQ(parent, page.get());
  }
  {
    DialogDriver<CObjectRectPropsDlg> driver([&](CObjectRectPropsDlg& dialog) {
      parent = dialog.parentWidget();
      // The field holds a percentage: 50 is stored as 50 * 0.01. The handler ends with OnOK
      // because the dialog works on a copy, which reaches the texture only then.
      SetText(dialog, CObjectRectPropsDlg::kSlipId, "50");
      dialog.OnOK();
    });
    page->EditItem(texture, 2);
    EXPECT_TRUE(driver.opened);
    EXPECT_EQ(parent, nullptr);
    // Written as the same float product instead of 0.5f, because EXPECT_EQ wants the exact value
    // and the rounding must match.
    EXPECT_EQ(texture->m_ObjRect.m_slip, 50.0f * 0.01f);
  }
  {
    int pages = 0;
    DialogDriver<CBallBaviorSheet> driver([&](CBallBaviorSheet& sheet) {
      parent = sheet.parentWidget();
      pages = sheet.GetPageCount();
    });
    page->EditItem(texture, 3);
    EXPECT_TRUE(driver.opened);
    EXPECT_EQ(parent, page.get());
    EXPECT_EQ(pages, 4);
  }
  // Cancelling the collision dialog leaves the rectangle.
  DialogDriver<CObjectRectPropsDlg> driver([](CObjectRectPropsDlg& dialog) {
    SetText(dialog, CObjectRectPropsDlg::kSlipId, "70");
    dialog.OnCancel();
  });
  page->EditItem(texture, 2);
  // Still the value of the accepted edit, not 0.7: the 70 went into the copy and was dropped with
  // it.
  EXPECT_EQ(texture->m_ObjRect.m_slip, 50.0f * 0.01f);
}

TEST_F(ItemPagesTest, AnEditorOpensOnlyForItsItemClass) {
  auto* sound = new CLibSound;
  m_doc.m_Sounds.Add(sound);
  auto* structure = new CLibStructure;
  m_doc.m_Structures.Add(structure);
  TexturePageC textures(&m_doc.m_Textures);
  CSoundPage sounds(&m_doc.m_Sounds);
  Object3DPageC structures(&m_doc.m_Structures);
  // Listens for a dialog of whatever class, since the expected result is that none opens, for
  // either the wrong item class or the kind that would otherwise show the ball sheet.
  DialogDriver<QDialog> none;
  none.Optional();
  textures.EditItem(sound, 0);
  textures.EditItem(structure, 3);
  sounds.EditItem(structure, 0);
  QApplication::processEvents();
  EXPECT_FALSE(none.opened);
}

TEST_F(ItemPagesTest, SoundPageOpensTheSoundDialog) {
  auto* sound = new CLibSound;
  sound->m_Sound.SetName("Splash");
  m_doc.m_Sounds.Add(sound);
  CSoundPage page(&m_doc.m_Sounds);
  DialogDriver<CSoundPropsDlg> driver([](CSoundPropsDlg& dialog) {
    EXPECT_EQ(dialog.parentWidget(), nullptr);
    EXPECT_EQ(TextOf(dialog, CSoundPropsDlg::kDescriptionId), "Splash");
    SetText(dialog, CSoundPropsDlg::kDescriptionId, "Big splash");
    dialog.OnOK();
  });
  // Kind 2 would be the collision dialog on a texture page; here it opens the sound dialog all the
  // same.
  page.EditItem(sound, 2);
  EXPECT_TRUE(driver.opened);
  EXPECT_EQ(sound->m_Sound.GetName(), "Big splash");
}

TEST_F(ItemPagesTest, StructurePageEditsTheThumbnailsNameText) {
  const std::string obj = File("clubhouse.obj");
  WriteText(obj, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  auto* structure = new CLibStructure;
  structure->Load(obj.c_str());
  m_doc.m_Structures.Add(structure);
  // Fatal on failure, because the next line follows the pointer. The thumbnail exists only once
  // the mesh file has been loaded, which is why this test writes a real one.
  ASSERT_NE(structure->GetThumbnail(), nullptr);
  structure->GetThumbnail()->SetThumbName("Club house");
  Object3DPageC page(&m_doc.m_Structures);
  {
    DialogDriver<StructureProps> driver([](StructureProps& dialog) {
      EXPECT_EQ(TextOf(dialog, StructureProps::kDescriptionId), "Club house");
      SetText(dialog, StructureProps::kDescriptionId, "changed");
      // The text was changed in the dialog first, so the unchanged name afterwards shows that
      // Cancel throws the edit away.
      dialog.OnCancel();
    });
    page.EditItem(structure, 0);
    EXPECT_TRUE(driver.opened);
  }
  EXPECT_EQ(structure->GetThumbnail()->GetThumbName(), "Club house");
  DialogDriver<StructureProps> driver([](StructureProps& dialog) {
    SetText(dialog, StructureProps::kDescriptionId, "Pro shop");
    dialog.OnOK();
  });
  page.EditItem(structure, 0);
  EXPECT_EQ(structure->GetThumbnail()->GetThumbName(), "Pro shop");
}

TEST_F(ItemPagesTest, ObjectAndPanoramaPagesOpenTheObjectTextureDialog) {
  auto* dome = new CLibSkyDome;
  m_doc.m_SkyDomes.Add(dome);
  ObjectEditBmpPageC objects(&m_doc.m_Trees);
  SkydomePageC panorama(&m_doc.m_SkyDomes);
  // The element type has to be spelled out because the two pages are of different classes; both
  // convert to the base pointer.
  for (ObjectEditBmpPageC* page : std::initializer_list<ObjectEditBmpPageC*>{&objects, &panorama}) {
    DialogDriver<C3DObjectTextureDlg> driver([](C3DObjectTextureDlg& dialog) {
      EXPECT_EQ(dialog.parentWidget(), nullptr);
      dialog.OnDone();
    });
    // The dome is not in the tree list of the first page. EditItem works on the item it is given
    // and does not look it up in the page's list.
    page->EditItem(dome, 0);
    EXPECT_TRUE(driver.opened);
  }
}

}  // namespace
