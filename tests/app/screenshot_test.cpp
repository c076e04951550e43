// Pictures of the editor as a designer sees it: the main window with a
// library and a log document open, the Render Properties dialog, the ball
// behaviour sheet and a sound page with two long paths. With
// TALLOWMERE_SCREENSHOTS naming a folder the pictures are saved there as PNG
// files (tools/screenshots.sh makes those of docs/ this way).
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QMdiArea>
#include <QPixmap>
#include <algorithm>
#include <cstdlib>

#include "app/ChildFrame.h"
#include "editor/BallBehaviourSheet.h"
#include "editor/ItemPages.h"
#include "editor/PropertyPage.h"
#include "editor/TallowmereView.h"
#include "editor/TextureDialogs.h"
#include "library/TallowmereDoc.h"
#include "library/items/LibSound.h"
#include "library/items/LibTexture.h"
#include "platform/util/Dib.h"
#include "platform/win/Path.h"
#include "shared/TextureFlags.h"
#include "tests/app/ShellFixture.h"

namespace {

using namespace TextureTypeFlags;

// The editor over the real library document, so the pages show its items.
class ScreenshotTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    m_editor.reset();
    m_editor = std::make_unique<CInteractiveEditor>(RUNTIME_CLASS(CTallowmereDoc));
    ASSERT_TRUE(m_editor->InitInstance());
    frame = m_editor->MainFrame();
    docs = &m_editor->DocManager();
  }

  // The files of the pictures lie on the designer's drive C:, where a
  // library made on Windows names them; answers the name as the items keep it.
  std::string OnDriveC(const std::string& folder, const std::string& name, const std::string& bytes = {}) {
    tpath::MakeDirs(dir.file("c/" + folder));
    if (!bytes.empty()) File("c/" + folder + "/" + name, bytes);
    std::string windows = "C:\\" + folder + "\\" + name;
    for (char& c : windows)
      if (c == '/') c = '\\';
    return windows;
  }

  // A 64 by 64 picture shaded from one colour to another, top to bottom, in
  // the textures' folder on drive C:.
  std::string Picture(const std::string& name, QColor top, QColor bottom) {
    CDib image;
    EXPECT_TRUE(image.Create(64, 64, 24));
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        unsigned char* p = image.GetPixel(x, y);
        if (!p) continue;
        const int t = (y * 255 + ((x / 8 + y / 8) % 2) * 24) / 63;
        auto mix = [t](int a, int b) { return static_cast<unsigned char>(std::min(255, a + (b - a) * t / 255)); };
        p[0] = mix(top.blue(), bottom.blue());
        p[1] = mix(top.green(), bottom.green());
        p[2] = mix(top.red(), bottom.red());
      }
    const std::string windows = OnDriveC(kTextureFolder, name);
    const std::string path = dir.file("c/" + std::string(kTextureFolder) + "/" + name);
    EXPECT_TRUE(image.WriteTarga(path.c_str())) << path;
    return windows;
  }
  static constexpr const char* kTextureFolder = "Tarnholt Tallowmere/Links of the North/Textures";
  testing_support::ScopedEnv m_drives{"TALLOWMERE_DRIVES", ("C=" + dir.file("c")).c_str()};

  // A new library document shown in the main window.
  CTallowmereDoc* OpenLibrary() {
    frame->resize(1400, 980);
    frame->show();
    auto* doc = dynamic_cast<CTallowmereDoc*>(docs->OpenNewDocument(m_editor->LibraryTemplate()));
    if (doc) docs->FrameOf(doc)->move(0, 0);
    return doc;
  }
  CLibTexture* AddTexture(CTallowmereDoc& doc, const char* name, uint32_t type, QColor top, QColor bottom) {
    auto* texture = new CLibTexture;
    texture->Load(Picture(name, top, bottom).c_str());
    texture->m_nType = type;
    doc.m_Textures.Add(texture);
    return texture;
  }
  // The picture of the widget, checked to hold something, and saved under
  // the name when pictures are asked for.
  static QImage Shot(QWidget& widget, const char* name) {
    QApplication::processEvents();
    QImage image = widget.grab().toImage();
    EXPECT_EQ(image.size(), widget.size() * image.devicePixelRatio());
    // Something is drawn: the picture is not one flat colour.
    QRgb first = image.pixel(0, 0);
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; y += 7)
      for (int x = 0; x < image.width() && !varied; x += 7) varied = image.pixel(x, y) != first;
    EXPECT_TRUE(varied) << name;
    if (const char* folder = std::getenv("TALLOWMERE_SCREENSHOTS"); folder && *folder) {
      const QString target = QString::fromLocal8Bit(folder) + "/" + QString::fromLatin1(name) + ".png";
      EXPECT_TRUE(image.save(target, "PNG")) << target.toStdString();
    }
    return image;
  }
};

TEST_F(ScreenshotTest, MainWindowWithALibraryAndALogDocument) {
  CTallowmereDoc* tlb = OpenLibrary();
  ASSERT_NE(tlb, nullptr);
  struct Texture {
    const char* name;
    uint32_t type;
    QColor top, bottom;
  } const kTextures[] = {
      {"fairway.tga", kFairway, QColor(70, 150, 50), QColor(40, 110, 30)},
      {"rough.tga", kRough, QColor(50, 100, 30), QColor(30, 70, 20)},
      {"green.tga", kGreen, QColor(110, 190, 80), QColor(80, 160, 60)},
      {"sand.tga", kSand, QColor(230, 210, 150), QColor(200, 180, 120)},
      {"water.tga", kWater, QColor(60, 120, 200), QColor(20, 60, 140)},
      {"tee.tga", kTeeBox, QColor(120, 200, 90), QColor(90, 170, 70)},
  };
  for (const Texture& t : kTextures) AddTexture(*tlb, t.name, t.type, t.top, t.bottom);
  tlb->UpdateAllViews(nullptr, 0, nullptr);
  std::string log = File("Library1.log",
                         "Unable to find the texture grass.tga in the library.\r\nTexture 0 will be used.\r\n"
                         "Texture memory: 1398 KB\r\n");
  ASSERT_NE(m_editor->OpenDocumentFile(log.c_str()), nullptr);
  CMDIChildWnd* libraryFrame = docs->FrameOf(tlb);
  int right = libraryFrame->width() + 8;
  docs->FrameOf(docs->FindOpenDocument(log.c_str()))->setGeometry(right, 40, frame->width() - right - 24, 300);
  frame->MDIClient()->setActiveSubWindow(libraryFrame);
  Shot(*frame, "main-window");
}

TEST_F(ScreenshotTest, RenderPropertiesDialog) {
  CTallowmereDoc* doc = OpenLibrary();
  ASSERT_NE(doc, nullptr);
  CLibTexture* texture = AddTexture(*doc, "waterline.tga", kWater, QColor(60, 120, 200), QColor(20, 60, 140));
  texture->m_RenderProps.m_flags = TextureRenderFlags::kWrap | TextureRenderFlags::kAlpha |
                                   TextureRenderFlags::kAllowGallery | TextureRenderFlags::kSplashable;
  texture->m_RenderProps.m_grassEffect =
      static_cast<int16_t>(doc->AddEffectTexture(Picture("tuft.tga", QColor(90, 160, 60), QColor(60, 120, 40)).c_str()));
  CRenderPropsDlg dialog(texture, nullptr);
  dialog.OnInitDialog();
  dialog.show();
  Shot(dialog, "render-properties");
}

TEST_F(ScreenshotTest, BallBehaviourSheet) {
  CTallowmereDoc* doc = OpenLibrary();
  ASSERT_NE(doc, nullptr);
  CLibTexture* texture = AddTexture(*doc, "rough.tga", kRough, QColor(50, 100, 30), QColor(30, 70, 20));
  CBallBaviorSheet sheet(texture, 61355, nullptr, 0);
  ASSERT_TRUE(sheet.SetActivePage(1));  // "Medium Rough", lie 0
  sheet.show();
  Shot(sheet, "ball-behaviour");
}

TEST_F(ScreenshotTest, SoundPageWithTwoLongPaths) {
  CTallowmereDoc* doc = OpenLibrary();
  ASSERT_NE(doc, nullptr);
  for (const char* name : {"splash.wav", "birds.wav"}) {
    auto* sound = new CLibSound;
    sound->Load(OnDriveC("Tarnholt Tallowmere/Links of the North/Sounds", name, "RIFF").c_str());
    doc->m_Sounds.Add(sound);
  }
  auto* view = dynamic_cast<CTallowmereView*>(doc->GetFirstView());
  ASSERT_NE(view, nullptr);
  auto* sheet = dynamic_cast<CPropertySheet*>(view->Sheet());
  ASSERT_TRUE(sheet->SetActivePage(3));
  auto* page = dynamic_cast<LibBitmapsPageC*>(view->Pages()[3]);
  ASSERT_NE(page, nullptr);
  // Told apart by their ends, the file names.
  EXPECT_TRUE(page->DrawnTitle(0).endsWith("splash")) << page->DrawnTitle(0).toStdString();
  EXPECT_TRUE(page->DrawnTitle(1).endsWith("birds")) << page->DrawnTitle(1).toStdString();
  Shot(*docs->FrameOf(doc), "sound-page");
}

}  // namespace
