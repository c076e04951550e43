/*
 * Checks how the editor starts and ends: the window it first shows, the display-size question that
 * can stop it, and the test for a display that comes before any window. A start hook reports
 * whether the main window was reached and closes it, so that Run returns. Prompts are answered by
 * a PromptScript that lives around the call, and environment variables are changed through
 * ScopedEnv for the length of a block.
 */
#include "app/InteractiveStart.h"

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QScreen>

#include "app/MainFrame.h"
#include "app/QtPrompts.h"
#include "tests/editor/QtTestSupport.h"
#include "tests/support/PromptScript.h"
#include "tests/support/TestSupport.h"

namespace {

using testing_support::PromptScript;
using testing_support::ScopedEnv;
using testing_support::TempDir;

class InteractiveStartTest : public ::testing::Test {
protected:
  void SetUp() override { ui_testing::App(); }
  void TearDown() override { SetInteractiveStartHook(nullptr); }

  // The display-size question is asked when the screen is below the minimum.
  static bool ScreenIsSmall() {
    QSize size = QGuiApplication::primaryScreen()->size();
    return size.width() < kMinDisplayWidth || size.height() < kMinDisplayHeight;
  }

  // Uses the overload that takes no application object. Unlike a scripted start, it answers no
  // prompt itself, so a caller that expects one sets up the script first.
  int Run() {
    char name[] = "tallowmere";
    char code[] = "2418860";
    char* argv[] = {name, code, nullptr};
    return RunInteractiveEditor(2, argv);
  }

  TempDir registryDir;
  ScopedEnv registry{"TALLOWMERE_REGISTRY", registryDir.path().c_str()};
  ScopedEnv noPerson{"TALLOWMERE_NONINTERACTIVE", "1"};
};

TEST_F(InteractiveStartTest, ShowsTheMaximisedMainWindowWithNoDocument) {
  struct Seen {
    bool visible = false;
    bool maximised = false;
    // Starts at -1 so that the expected 0 can only have been counted by the hook.
    qsizetype windows = -1;
    QString title;
    bool qtPrompts = false;
  } seen;
  SetInteractiveStartHook([&](CMainFrame& frame) {
    seen.visible = frame.isVisible();
    seen.maximised = frame.windowState().testFlag(Qt::WindowMaximized);
    seen.windows = frame.MDIClient()->subWindowList().size();
    seen.title = frame.windowTitle();
    {
      ScopedEnv display("DISPLAY", ":0");
      // A null value unsets the variable that the fixture sets for every test; with a display
      // named as well, the prompt service is chosen as for a person at the screen.
      ScopedEnv automatic("TALLOWMERE_NONINTERACTIVE", nullptr);
      seen.qtPrompts = dynamic_cast<QtPrompts*>(&DefaultPromptService()) != nullptr;
    }
    frame.close();
  });
  int result;
  {
    PromptScript script;
    if (ScreenIsSmall()) script->Answer(PromptKind::DisplaySize, IDYES, "at least 1024X768", "Tallowmere");
    result = Run();
  }
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(seen.visible);
  EXPECT_TRUE(seen.maximised);
  EXPECT_EQ(seen.windows, 0);
  EXPECT_EQ(seen.title, "Tallowmere");
  EXPECT_TRUE(seen.qtPrompts);
  // The Qt service leaves with the editor.
  ScopedEnv display("DISPLAY", ":0");
  ScopedEnv automatic("TALLOWMERE_NONINTERACTIVE", nullptr);
  // The environment is the same as in the hook, so the different answer comes from the editor
  // having ended.
  EXPECT_EQ(dynamic_cast<QtPrompts*>(&DefaultPromptService()), nullptr);
}

TEST_F(InteractiveStartTest, NoToTheDisplayQuestionEndsTheStart) {
  if (!ScreenIsSmall()) GTEST_SKIP() << "the screen is large enough: nothing is asked";
  bool shown = false;
  SetInteractiveStartHook([&](CMainFrame& frame) {
    // Stays false when the start ends before the main window; closing the frame keeps Run from
    // hanging if it gets there after all.
    shown = true;
    frame.close();
  });
  int result;
  {
    PromptScript script;
    script->Answer(PromptKind::DisplaySize, IDNO);
    result = Run();
  }
  EXPECT_NE(result, 0);
  EXPECT_FALSE(shown);
}

TEST_F(InteractiveStartTest, WithoutADisplayItFailsAtOnceWithAMessage) {
  // All three variables that can name a display are unset. The application object already exists
  // from SetUp, so this only affects what the start itself checks.
  ScopedEnv platform("QT_QPA_PLATFORM", nullptr);
  ScopedEnv x11("DISPLAY", nullptr);
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  EXPECT_FALSE(DisplayAvailable());
  bool shown = false;
  SetInteractiveStartHook([&](CMainFrame& frame) {
    shown = true;
    frame.close();
  });
  testing::internal::CaptureStderr();
  int result = Run();
  // Capturing ends before the expectations, so their own output is not swallowed.
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(result, 0);
  EXPECT_FALSE(shown);
  EXPECT_NE(err.find("no display"), std::string::npos) << err;
}

TEST_F(InteractiveStartTest, AnyDisplayVariableCountsAsADisplay) {
  // The columns are QT_QPA_PLATFORM, DISPLAY, WAYLAND_DISPLAY and the expected result. Null means
  // unset, and an empty value counts the same: the row with two empty strings expects false, while
  // ":0" alone is enough for true.
  const std::tuple<const char*, const char*, const char*, bool> cases[] = {
      {"offscreen", nullptr, nullptr, true},
      {nullptr, ":0", nullptr, true},
      {nullptr, nullptr, "wayland-0", true},
      {nullptr, "", "", false},
      {"", nullptr, nullptr, false},
  };
  for (const auto& [platformValue, x11Value, waylandValue, expected] : cases) {
    ScopedEnv platform("QT_QPA_PLATFORM", platformValue);
    ScopedEnv x11("DISPLAY", x11Value);
    ScopedEnv wayland("WAYLAND_DISPLAY", waylandValue);
    EXPECT_EQ(DisplayAvailable(), expected);
  }
}

}  // namespace
