// A course designer's session from end to end, in the editor's own message
// loop: a new library gets terrain textures, a grass-effect texture and a
// sound through the pages' Add, its output paths are typed on the
// "Input/Output Files" page, Create Library writes and registers the library
// file (textures converted by the texture tool built beside the tests), and
// the document saved as a .tlb opens again with the same items and paths.
// Then what the designer sees along the way: the pages after Open from Ini,
// and the windows during a long Create Library.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "app/ChildFrame.h"
#include "app/DocManager.h"
#include "app/InteractiveStart.h"
#include "app/LogDoc.h"
#include "app/MainFrame.h"
#include "app/TallowmereApp.h"
#include "editor/ItemPages.h"
#include "editor/PropertyPage.h"
#include "editor/TallowmereView.h"
#include "library/TallowmereDoc.h"
#include "library/items/LibSound.h"
#include "library/items/LibTexture.h"
#include "library/writer/LibraryCheck.h"
#include "library/writer/TextureConversion.h"
#include "platform/util/Registry.h"
#include "platform/win/Path.h"
#include "tests/editor/QtTestSupport.h"
#include "tests/library/TestItem.h"
#include "tests/library/writer/LibraryWorld.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PromptScript.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;
using namespace libfile;

namespace {

enum PageIndex { kTerrainPage = 0, kGrassPage = 2, kSoundPage = 3, kInOutPage = 7 };
constexpr int kLibraryEdit = 1056;
constexpr int kIntermediateEdit = 1058;
constexpr int kCourseEdit = 1057;
constexpr UINT kFileNew = 57600, kFileOpen = 57601, kFileSaveAs = 57604;

// A wave file of a few silent samples: 8 kHz, mono, 8 bits.
std::string TinyWave() {
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  const std::string samples(8, char(0x80));
  std::string fmt = u16(1) + u16(1) + u32(8000) + u32(8000) + u16(1) + u16(8);
  std::string body = "WAVE" + std::string("fmt ") + u32(16) + fmt + "data" + u32(8) + samples;
  return "RIFF" + u32(static_cast<uint32_t>(body.size())) + body;
}

// The designer has the game installed: its folder is in the registry.
void SetInstallDir(const std::string& value) {
  CRegistry game(HKEY_LOCAL_MACHINE, "");
  ASSERT_TRUE(game.OpenKey(""));
  ASSERT_TRUE(game.SetString("InstallDir", value.c_str()));
}

class DesignerSessionTest : public ::testing::Test {
protected:
  void SetUp() override {
    ui_testing::App();
    tpath::MakeDirs(dir.file("games/Tarnholt"));
    SetInstallDir(dir.file("games/Tarnholt"));
  }
  void TearDown() override { SetInteractiveStartHook(nullptr); }

  // Runs the editor as the program does; the session runs once its main
  // window is shown, and the window closes after it whatever happened.
  void RunEditor(const std::function<void(CMainFrame&)>& session) {
    CTallowmereApp app;
    SetInteractiveStartHook([&](CMainFrame& frame) {
      session(frame);
      // Nothing is left to ask about at exit.
      for (CDocument* doc : CInteractiveEditor::Current()->DocManager().Documents()) doc->SetModifiedFlag(FALSE);
      frame.close();
    });
    char name[] = "tallowmere";
    char* argv[] = {name, nullptr};
    PromptScript script;
    QSize size = QGuiApplication::primaryScreen()->size();
    if (size.width() < kMinDisplayWidth || size.height() < kMinDisplayHeight)
      script->Answer(PromptKind::DisplaySize, IDYES);
    EXPECT_EQ(RunInteractiveEditor(app, 1, argv), 0);
  }

  static CTallowmereView* ViewOf(CDocument* doc) { return doc ? dynamic_cast<CTallowmereView*>(doc->GetFirstView()) : nullptr; }
  static CPropertySheet* SheetOf(CTallowmereView* view) { return dynamic_cast<CPropertySheet*>(view->Sheet()); }
  static LibBitmapsPageC* ItemPage(CTallowmereView* view, int index) {
    return dynamic_cast<LibBitmapsPageC*>(view->Pages()[static_cast<size_t>(index)]);
  }
  static QLineEdit* EditOf(CTallowmereView* view, int id) {
    return qobject_cast<QLineEdit*>(view->Pages()[kInOutPage]->GetDlgItem(id));
  }
  // The items that a page shows, in order: a texture by its file name, a
  // sound by its name.
  static std::vector<std::string> Shown(LibBitmapsPageC* page) {
    std::vector<std::string> names;
    for (int i = 0; i < page->ShownCount(); ++i) {
      CDrawableBmp* item = page->GetItem(i);
      if (auto* sound = dynamic_cast<CLibSound*>(item))
        names.push_back(sound->m_Sound.GetName().str());
      else if (item)
        names.push_back(item->GetFileName().str());
    }
    return names;
  }
  // Presses the page's Add and picks the files in its file dialog.
  static void Add(CPropertySheet* sheet, LibBitmapsPageC* page, int index, std::vector<std::string> paths) {
    ASSERT_TRUE(sheet->SetActivePage(index));
    PromptScript script;
    std::vector<CString> chosen;
    for (const std::string& p : paths) chosen.emplace_back(p.c_str());
    script->Choose(PromptKind::OpenFile, chosen);
    page->AddButton()->click();
    EXPECT_TRUE(script->AllConsumed()) << index;
  }
  // The names held in the library's texture-name section, in order.
  static std::vector<std::string> TextureNames(const LibraryFile& f) {
    std::vector<std::string> names;
    for (int i = 0; i < f.Count(kTextureNames); ++i) {
      std::vector<uint8_t> p = f.Payload(kTextureNames, i);
      names.emplace_back(reinterpret_cast<const char*>(p.data()), strnlen(reinterpret_cast<const char*>(p.data()), p.size()));
    }
    return names;
  }

  TempDir dir;
  ScopedEnv registry{"TALLOWMERE_REGISTRY", dir.file("registry").c_str()};
  ScopedEnv data{"XDG_DATA_HOME", dir.file("data").c_str()};
  ScopedEnv noPerson{"TALLOWMERE_NONINTERACTIVE", "1"};
  ItemSwitchesScope switches;
};

}  // namespace

TEST_F(DesignerSessionTest, NewLibraryToLibraryFileAndBackFromItsDocument) {
  // Conversion is on, as at the program's start; the tool is the one built here.
  ASSERT_TRUE(GetConvertToDDS());
  SetTextureToolFolder(BinDir().c_str());
  ShowErrors(false);
  // The pictures, the sound and the folders of the session.
  const std::string water = dir.file("waterline.tga"), fairway = dir.file("fairway.tga"), tuft = dir.file("tuft.tga");
  WriteTga(water, 16, 16, 32);  // half transparent
  WriteTga(fairway, 16, 16, 24);
  WriteTga(tuft, 16, 16, 24);
  const std::string wave = dir.file("Splash.wav");
  WriteText(wave, TinyWave());
  const std::string out = dir.file("out"), dat = dir.file("dat");
  tpath::MakeDir(out);
  tpath::MakeDir(dat);
  const std::string target = out + "/Links.QZB", datPath = dat + "/";
  const std::string created = dir.file("links.tlb"), savedAs = dir.file("links copy.tlb");

  struct Seen {
    bool opened = false, reopened = false;
    std::vector<std::string> terrain, grass, sounds;
    std::vector<std::string> terrainAgain, grassAgain, soundsAgain;
    QString libraryEdit, intermediateEdit;
    std::string guid, report;
    bool logShown = false;
  } seen;

  RunEditor([&](CMainFrame& frame) {
    CDocManager& docs = CInteractiveEditor::Current()->DocManager();
    {
      // File New: the first kind, "Library", is chosen at the start.
      ui_testing::ModalDriver chooser([](QWidget* w) {
        auto* ok = w->findChild<QAbstractButton*>("1");
        if (ok) ok->click();
      });
      frame.OnCommand(kFileNew);
    }
    auto* doc = dynamic_cast<CTallowmereDoc*>(frame.GetActiveDocument());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetTitle(), "Library1");
    CTallowmereView* view = ViewOf(doc);
    ASSERT_NE(view, nullptr);
    CPropertySheet* sheet = SheetOf(view);
    ASSERT_NE(sheet, nullptr);
    seen.opened = true;

    Add(sheet, ItemPage(view, kTerrainPage), kTerrainPage, {water, fairway});
    Add(sheet, ItemPage(view, kGrassPage), kGrassPage, {tuft});
    Add(sheet, ItemPage(view, kSoundPage), kSoundPage, {wave});
    seen.terrain = Shown(ItemPage(view, kTerrainPage));
    seen.grass = Shown(ItemPage(view, kGrassPage));
    seen.sounds = Shown(ItemPage(view, kSoundPage));

    ASSERT_TRUE(sheet->SetActivePage(kInOutPage));
    ASSERT_NE(EditOf(view, kLibraryEdit), nullptr);
    ASSERT_NE(EditOf(view, kIntermediateEdit), nullptr);
    EditOf(view, kLibraryEdit)->setText(QString::fromStdString(target));
    EditOf(view, kIntermediateEdit)->setText(QString::fromStdString(datPath));

    {
      // Create Library on the never-saved document: the save question, the
      // framework's Save As for the document, then the report.
      PromptScript script;
      script->Answer(PromptKind::Question, IDYES, "This will save chages to Library1. Continue?", "Warning");
      script->Choose(PromptKind::SaveFile, {CString(created.c_str())});
      script->Answer(PromptKind::Message, IDOK, "Library Created\r\nThis library will use: ", "Tallowmere");
      EXPECT_TRUE(frame.OnCommand(doccmd::kCreateLibrary));
      EXPECT_TRUE(script->AllConsumed());
      if (!script->History().empty()) seen.report = script->History().back().message.text;
    }
    char guid[CGUIDUtils::kGuidTextLength + 1] = {};
    CGUIDUtils::StringFromGUID(&doc->m_LibraryGuid, guid);
    seen.guid = guid;
    // The clean run logged nothing, so no log opens.
    for (CDocument* open : docs.Documents()) seen.logShown |= open->IsKindOf(RUNTIME_CLASS(CLogDoc));

    {
      PromptScript script;
      script->Choose(PromptKind::SaveFile, {CString(savedAs.c_str())});
      frame.MDIClient()->setActiveSubWindow(docs.FrameOf(doc));
      EXPECT_TRUE(frame.OnCommand(kFileSaveAs));
      EXPECT_TRUE(script->AllConsumed());
    }
    EXPECT_EQ(doc->GetPathName(), savedAs.c_str());
    EXPECT_FALSE(doc->IsModified());
    // The user closes the document's window; it asks nothing, all is saved.
    docs.FrameOf(doc)->close();
    ui_testing::FlushDeferredDeletes();
    EXPECT_EQ(docs.FindOpenDocument(savedAs.c_str()), nullptr);

    {
      PromptScript script;
      script->Choose(PromptKind::OpenFile, {CString(savedAs.c_str())});
      EXPECT_TRUE(frame.OnCommand(kFileOpen));
      EXPECT_TRUE(script->AllConsumed());
    }
    auto* again = dynamic_cast<CTallowmereDoc*>(docs.FindOpenDocument(savedAs.c_str()));
    ASSERT_NE(again, nullptr);
    CTallowmereView* reopened = ViewOf(again);
    ASSERT_NE(reopened, nullptr);
    CPropertySheet* sheetAgain = SheetOf(reopened);
    seen.reopened = true;
    for (int index : {kTerrainPage, kGrassPage, kSoundPage}) ASSERT_TRUE(sheetAgain->SetActivePage(index));
    seen.terrainAgain = Shown(ItemPage(reopened, kTerrainPage));
    seen.grassAgain = Shown(ItemPage(reopened, kGrassPage));
    seen.soundsAgain = Shown(ItemPage(reopened, kSoundPage));
    ASSERT_TRUE(sheetAgain->SetActivePage(kInOutPage));
    seen.libraryEdit = EditOf(reopened, kLibraryEdit)->text();
    seen.intermediateEdit = EditOf(reopened, kIntermediateEdit)->text();
  });
  ShowErrors(true);

  ASSERT_TRUE(seen.opened);
  EXPECT_EQ(seen.terrain, (std::vector<std::string>{"waterline.tga", "fairway.tga"}));
  EXPECT_EQ(seen.grass, std::vector<std::string>{"tuft.tga"});
  EXPECT_EQ(seen.sounds, std::vector<std::string>{"Splash"});

  // The library file is where the page said, sound, and holds the items in
  // order: the textures sorted by alpha, each converted by the tool.
  ASSERT_TRUE(tpath::Exists(target)) << target;
  const std::vector<std::string> problems = ValidateLibraryFile(ReadBytes(target));
  EXPECT_TRUE(problems.empty()) << (problems.empty() ? std::string() : problems.front());
  LibraryFile f(target);
  ASSERT_TRUE(f.open);
  EXPECT_EQ(f.lib.Name(), "Links");
  EXPECT_EQ(TextureNames(f), (std::vector<std::string>{"fairway.tga", "waterline.tga"}));
  ASSERT_EQ(f.Count(kTextureImages), 2);
  EXPECT_EQ(DdsFourCC(f.LengthPayload(kTextureImages, 0)), "DXT1");
  EXPECT_EQ(DdsFourCC(f.LengthPayload(kTextureImages, 1)), "DXT3");
  EXPECT_EQ(f.LengthPayload(kTextureImages, 0), ReadBytes(DdsOf(dat, "fairway.tga")));
  EXPECT_EQ(f.LengthPayload(kTextureImages, 1), ReadBytes(DdsOf(dat, "waterline.tga")));
  ASSERT_EQ(f.Count(kGrassTextures), 1);
  EXPECT_EQ(DdsFourCC(f.LengthPayload(kGrassTextures, 0)), "DXT3");
  EXPECT_EQ(f.LengthPayload(kGrassTextures, 0), ReadBytes(DdsOf(dat, "tuft.tga")));
  // The report names the bytes of the texture images, length words included.
  const int32_t images = f.lib.Record(kTextureImages, 0).m_size + f.lib.Record(kTextureImages, 1).m_size;
  EXPECT_EQ(seen.report, "Library Created\r\nThis library will use: " + std::to_string(images) +
                             " bytes of texture memory");
  ASSERT_EQ(f.Count(kSounds), 1);
  EXPECT_EQ(f.Payload(kSounds, 0), ReadBytes(wave));

  // Registered under the document's library GUID.
  ASSERT_EQ(seen.guid.size(), static_cast<size_t>(CGUIDUtils::kGuidTextLength));
  EXPECT_EQ(LibraryEntry(seen.guid.c_str(), "Name"), "Links");
  EXPECT_EQ(LibraryEntry(seen.guid.c_str(), "Filename"), target);
  EXPECT_FALSE(seen.logShown);
  EXPECT_FALSE(tpath::Exists(dir.file("links.log")));
  EXPECT_TRUE(tpath::Exists(created));

  // The saved document opens with the same items and the typed paths.
  ASSERT_TRUE(seen.reopened);
  EXPECT_EQ(seen.terrainAgain, (std::vector<std::string>{"fairway.tga", "waterline.tga"}));
  EXPECT_EQ(seen.grassAgain, std::vector<std::string>{"tuft.tga"});
  EXPECT_EQ(seen.soundsAgain, std::vector<std::string>{"Splash"});
  EXPECT_EQ(seen.libraryEdit.toStdString(), target);
  EXPECT_EQ(seen.intermediateEdit.toStdString(), datPath);
}

namespace {

// What a window shows on the screen, as its stored pixels (not a fresh
// rendering of it).
QImage OnScreen(QWidget& window) {
  QApplication::processEvents();
  return QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage();
}

// A widget that counts the paints and the user's input it gets, apart for the
// time a command runs.
class Probe : public QWidget {
public:
  explicit Probe(const bool& running) : m_running(running) { resize(60, 40); }
  int paintsWhileRunning = 0, inputWhileRunning = 0, inputAfter = 0;

protected:
  void paintEvent(QPaintEvent*) override { paintsWhileRunning += m_running ? 1 : 0; }
  void mousePressEvent(QMouseEvent*) override { Count(); }
  void keyPressEvent(QKeyEvent*) override { Count(); }
  void wheelEvent(QWheelEvent*) override { Count(); }

private:
  void Count() { ++(m_running ? inputWhileRunning : inputAfter); }
  const bool& m_running;
};

// What a user does to a window: a click, a key, a turn of the wheel.
void PokeAt(QWidget& target) {
  const QPointF at(5, 5);
  QMouseEvent press(QEvent::MouseButtonPress, at, target.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&target, &press);
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(&target, &key);
  QWheelEvent wheel(at, target.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(&target, &wheel);
}

// File New as the user makes it: the first kind, "Library", is chosen.
CTallowmereDoc* NewLibrary(CMainFrame& frame) {
  ui_testing::ModalDriver chooser([](QWidget* w) {
    if (auto* ok = w->findChild<QAbstractButton*>("1")) ok->click();
  });
  frame.OnCommand(kFileNew);
  return dynamic_cast<CTallowmereDoc*>(frame.GetActiveDocument());
}

}  // namespace

// Open from Ini fills the document's lists from a library ini. The page in
// sight shows the imported textures at once, without a change of tabs.
TEST_F(DesignerSessionTest, OpenFromIniShowsTheImportedTexturesOnThePageInSight) {
  const uint8_t blue[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
  WriteTga(dir.file("blue.tga"), 16, 16, 24, blue);
  WriteTga(dir.file("green.tga"), 16, 16, 24, green);
  const std::string ini = dir.file("links.ini");
  WriteText(ini, "[misc]\r\nName=Links\r\nTemp=" + dir.file("out") +
                     "\r\n[Terrain Textures]\r\n0=blue.tga,fairway\r\n1=green.tga,rough\r\n");
  std::vector<std::string> shown;
  std::vector<QColor> before, after;
  RunEditor([&](CMainFrame& frame) {
    CTallowmereDoc* doc = NewLibrary(frame);
    ASSERT_NE(doc, nullptr);
    LibBitmapsPageC* page = ItemPage(ViewOf(doc), kTerrainPage);
    ASSERT_TRUE(page->isVisible());
    // The window where the designer keeps it, its first cells in sight.
    CInteractiveEditor::Current()->DocManager().FrameOf(doc)->move(0, 0);
    // Inside the first two cells, clear of their number and title.
    std::vector<QPoint> points;
    for (int n = 0; n < 2; ++n) {
      const QRect cell = page->DrawnCell(n);
      points.push_back(page->mapTo(&frame, cell.topLeft() + QPoint(12, 30)));
    }
    auto colours = [&](const QImage& image) {
      std::vector<QColor> found;
      const double ratio = image.devicePixelRatio();
      for (QPoint p : points) found.emplace_back(image.pixel(int(p.x() * ratio), int(p.y() * ratio)));
      return found;
    };
    before = colours(OnScreen(frame));
    PromptScript script;
    script->Choose(PromptKind::OpenFile, {CString(ini.c_str())});
    EXPECT_TRUE(frame.OnCommand(doccmd::kOpenFromIni));
    EXPECT_TRUE(script->AllConsumed());
    after = colours(OnScreen(frame));
    shown = Shown(page);
  });
  ShowErrors(true);
  EXPECT_EQ(shown, (std::vector<std::string>{"blue.tga", "green.tga"}));
  ASSERT_EQ(after.size(), 2u);
  EXPECT_NE(before[0], QColor(0, 0, 255));
  EXPECT_EQ(after[0], QColor(0, 0, 255));
  EXPECT_EQ(after[1], QColor(0, 255, 0));
}

// Create Library blocks the program while the texture tool runs, with the
// wait cursor on, as it always did; the windows go on painting themselves
// all the while, and nothing the user does meanwhile reaches the program.
TEST_F(DesignerSessionTest, CreateLibraryKeepsPaintingButTakesNoInputWhileTheToolRuns) {
  // A texture tool that takes its time, where the program looks for its tool.
  const std::string tools = dir.file("slow tools");
  tpath::MakeDir(tools);
  WriteText(tools + "/dxtex", "#!/bin/sh\nsleep 1\nexec '" + BinDir() + "/dxtex' \"$@\"\n");
  ASSERT_EQ(::chmod((tools + "/dxtex").c_str(), 0755), 0);
  SetTextureToolFolder(tools.c_str());
  ShowErrors(false);
  for (const char* name : {"fairway.tga", "rough.tga"}) WriteTga(dir.file(name), 16, 16, 24);
  const std::string target = dir.file("Links.QZB"), dat = dir.file("dat");
  tpath::MakeDir(dat);

  bool running = false;
  Probe probe(running);
  int ticksWhileRunning = 0;
  bool waitCursor = false;
  QTimer ticker;
  ticker.setInterval(20);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    if (!running) return;
    ++ticksWhileRunning;
    waitCursor |= QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    probe.update();
    PokeAt(probe);
  });
  RunEditor([&](CMainFrame& frame) {
    CTallowmereDoc* doc = NewLibrary(frame);
    ASSERT_NE(doc, nullptr);
    for (const char* name : {"fairway.tga", "rough.tga"}) {
      auto* texture = new CLibTexture;
      texture->Load(dir.file(name).c_str());
      doc->m_Textures.Add(texture);
    }
    CTallowmereView* view = ViewOf(doc);
    ASSERT_TRUE(SheetOf(view)->SetActivePage(kInOutPage));
    EditOf(view, kLibraryEdit)->setText(QString::fromStdString(target));
    EditOf(view, kIntermediateEdit)->setText(QString::fromStdString(dat + "/"));
    probe.show();
    ticker.start();
    PromptScript script;
    script->Answer(PromptKind::Question, IDYES, "This will save chages to Library1. Continue?", "Warning");
    script->Choose(PromptKind::SaveFile, {CString(dir.file("links.tlb").c_str())});
    script->Answer(PromptKind::Message, IDOK, "Library Created\r\n", "Tallowmere");
    running = true;
    EXPECT_TRUE(frame.OnCommand(doccmd::kCreateLibrary));
    running = false;
    EXPECT_TRUE(script->AllConsumed());
    ticker.stop();
    PokeAt(probe);
    probe.hide();
  });
  ShowErrors(true);

  EXPECT_TRUE(tpath::Exists(target));
  EXPECT_TRUE(!DdsOf(dat, "fairway.tga").empty());
  // Two seconds of the tool: the program went on handling its timers and
  // painting, under the wait cursor.
  EXPECT_GT(ticksWhileRunning, 10);
  EXPECT_GT(probe.paintsWhileRunning, 10);
  EXPECT_TRUE(waitCursor);
  // Every click, key and wheel turn of that time was dropped; afterwards
  // they arrive again.
  EXPECT_EQ(probe.inputWhileRunning, 0);
  EXPECT_EQ(probe.inputAfter, 3);
}

// Create Course from the menu on a new library, with the course file typed
// on the "Input/Output Files" page and not yet left: Cancel in "Compile
// Options" builds nothing; OK builds the course there, registers it, says
// "Done" and opens the log.
TEST_F(DesignerSessionTest, CreateCourseFromTheMenuBuildsWhatIsTypedOnThePages) {
  LogCapture log(dir.file("session.log"));
  const std::string course = dir.file("out/heath.QZK");
  tpath::MakeDir(dir.file("out"));
  WriteText(dir.file("terrain.obj"), "v 0 0 0\nv 0 0 10\nv 10 0 0\nusemtl grass.tga\nf 1 2 3\n");
  struct Seen {
    bool cancelBuiltNothing = false, doneSaid = false, logOpened = false;
    std::string registered;
  } seen;
  RunEditor([&](CMainFrame& frame) {
    {
      ui_testing::ModalDriver chooser([](QWidget* w) {
        if (auto* ok = w->findChild<QAbstractButton*>("1")) ok->click();
      });
      frame.OnCommand(kFileNew);
    }
    auto* doc = dynamic_cast<CTallowmereDoc*>(frame.GetActiveDocument());
    ASSERT_NE(doc, nullptr);
    doc->m_Textures.Add(TestItem::Named("grass.tga"));
    doc->WritePath("DGN File", dir.file("terrain.obj").c_str());
    doc->WritePath("Dat File", dir.file("terrain.dat").c_str());
    doc->m_Settings.WriteStr("Misc", "Course Id", "{6A1F0C2D-3B4E-4F50-8A6B-7C8D9E0F1A2B}");
    CTallowmereView* view = ViewOf(doc);
    ASSERT_TRUE(SheetOf(view)->SetActivePage(kInOutPage));
    ASSERT_NE(EditOf(view, kCourseEdit), nullptr);
    EditOf(view, kCourseEdit)->setText(QString::fromStdString(course));

    QAction* command = frame.CommandAction(doccmd::kCreateCourse);
    ASSERT_TRUE(command && command->isEnabled());
    {
      PromptScript script;
      ui_testing::ModalDriver cancel([](QWidget* w) {
        if (auto* button = w->findChild<QAbstractButton*>("2")) button->click();
      });
      EXPECT_TRUE(frame.OnCommand(doccmd::kCreateCourse));
      seen.cancelBuiltNothing = !tpath::Exists(course) && !tpath::Exists(dir.file("terrain.dat")) &&
                                script->History().empty();
    }
    {
      PromptScript script;
      script->Answer(PromptKind::Message, IDOK, "Done", "Tallowmere");
      ui_testing::ModalDriver ok([](QWidget* w) {
        if (auto* button = w->findChild<QAbstractButton*>("1")) button->click();
      });
      EXPECT_TRUE(frame.OnCommand(doccmd::kCreateCourse));
      seen.doneSaid = script->AllConsumed() && !script->History().empty() &&
                      script->History().back().message.text == "Done";
    }
    for (CDocument* open : CInteractiveEditor::Current()->DocManager().Documents())
      seen.logOpened |= open->IsKindOf(RUNTIME_CLASS(CLogDoc));
    RegEntry entry(HKEY_LOCAL_MACHINE, "Software\\Velkaro\\Tarnholt\\Courses\\{6A1F0C2D-3B4E-4F50-8A6B-7C8D9E0F1A2B}");
    char value[512];
    if (entry.GetValue("Filename", value, sizeof value) > 0) seen.registered = value;
  });
  EXPECT_TRUE(seen.cancelBuiltNothing);
  EXPECT_TRUE(seen.doneSaid);
  EXPECT_TRUE(seen.logOpened);
  EXPECT_EQ(seen.registered, course);
  EXPECT_TRUE(tpath::Exists(course));
}
