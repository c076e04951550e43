// The main window with a library document and a log document open, as one
// picture; with TALLOWMERE_SCREENSHOT naming a file the picture is saved
// there (docs/main-window.png is made this way).
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QMdiArea>
#include <QPixmap>
#include <algorithm>
#include <cstdlib>

#include "app/ChildFrame.h"
#include "library/TallowmereDoc.h"
#include "library/items/LibTexture.h"
#include "platform/util/Dib.h"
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

  // A 64 by 64 picture shaded from one colour to another, top to bottom.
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
    std::string path = dir.file(name);
    EXPECT_TRUE(image.WriteTarga(path.c_str())) << path;
    return path;
  }
};

TEST_F(ScreenshotTest, MainWindowWithALibraryAndALogDocument) {
  frame->resize(1400, 980);
  frame->show();
  CDocument* library = docs->OpenNewDocument(m_editor->LibraryTemplate());
  ASSERT_NE(library, nullptr);
  auto* tlb = dynamic_cast<CTallowmereDoc*>(library);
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
  for (const Texture& t : kTextures) {
    auto* texture = new CLibTexture;
    texture->Load(Picture(t.name, t.top, t.bottom).c_str());
    texture->m_nType = t.type;
    tlb->m_Textures.Add(texture);
  }
  tlb->UpdateAllViews(nullptr, 0, nullptr);
  std::string log = File("Library1.log",
                         "Unable to find the texture grass.tga in the library.\r\nTexture 0 will be used.\r\n"
                         "Texture memory: 1398 KB\r\n");
  ASSERT_NE(m_editor->OpenDocumentFile(log.c_str()), nullptr);
  CMDIChildWnd* libraryFrame = docs->FrameOf(library);
  libraryFrame->move(0, 0);
  int right = libraryFrame->width() + 8;
  docs->FrameOf(docs->FindOpenDocument(log.c_str()))->setGeometry(right, 40, frame->width() - right - 24, 300);
  frame->MDIClient()->setActiveSubWindow(docs->FrameOf(library));
  QApplication::processEvents();

  QImage image = frame->grab().toImage();
  ASSERT_EQ(image.size(), frame->size() * image.devicePixelRatio());
  // Something is drawn: the picture is not one flat colour.
  QRgb first = image.pixel(0, 0);
  bool varied = false;
  for (int y = 0; y < image.height() && !varied; y += 7)
    for (int x = 0; x < image.width() && !varied; x += 7) varied = image.pixel(x, y) != first;
  EXPECT_TRUE(varied);

  if (const char* target = std::getenv("TALLOWMERE_SCREENSHOT"); target && *target) {
    EXPECT_TRUE(image.save(QString::fromLocal8Bit(target), "PNG")) << target;
  }
}

}  // namespace
