// The main window with a library document and a log document open, as one
// picture; with TALLOWMERE_SCREENSHOT naming a file the picture is saved
// there (docs/main-window.png is made this way).
#include <gtest/gtest.h>

#include <QImage>
#include <QMdiArea>
#include <QPixmap>
#include <cstdlib>

#include "app/ChildFrame.h"
#include "tests/app/ShellFixture.h"

namespace {

class ScreenshotTest : public ShellTest {};

TEST_F(ScreenshotTest, MainWindowWithALibraryAndALogDocument) {
  frame->resize(1400, 980);
  frame->show();
  CDocument* library = docs->OpenNewDocument(m_editor->LibraryTemplate());
  ASSERT_NE(library, nullptr);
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
