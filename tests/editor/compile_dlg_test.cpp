// The "Compile Options" dialog and the Create Course command around it:
// Cancel changes nothing; OK builds with the choices, says "Done" only for a
// course that was written and shows the log.
#include "editor/CompileDlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <algorithm>
#include <string>
#include <vector>

#include "library/TallowmereDoc.h"
#include "platform/util/Registry.h"
#include "platform/win/Path.h"
#include "tests/editor/DialogTestSupport.h"
#include "tests/library/TestItem.h"
#include "tests/support/LogCapture.h"

using namespace testing_support;

namespace {

constexpr const char* kCourseId = "{6A1F0C2D-3B4E-4F50-8A6B-7C8D9E0F1A2B}";
constexpr const char* kCourseKey = "Software\\Velkaro\\Tarnholt\\Courses\\{6A1F0C2D-3B4E-4F50-8A6B-7C8D9E0F1A2B}";

// The application's active document, counting the log's showings.
class LogShown : public ActiveDocumentSource {
public:
  explicit LogShown(CTallowmereDoc* doc) : m_doc(doc), m_previous(SetActiveDocumentSource(this)) {}
  ~LogShown() override { SetActiveDocumentSource(m_previous); }
  CTallowmereDoc* GetActiveDocument() override { return m_doc; }
  CDocument* ShowLogFile() override {
    ++shown;
    return nullptr;
  }
  int shown = 0;

private:
  CTallowmereDoc* m_doc;
  ActiveDocumentSource* m_previous;
};

class CompileDlgTest : public DialogTest {
protected:
  CompileDlgTest() {
    m_doc.m_Textures.Add(TestItem::Named("grass.tga"));
    WriteText(File("terrain.obj"), "v 0 0 0\nv 0 0 10\nv 10 0 0\nusemtl grass.tga\nf 1 2 3\n");
    m_doc.WritePath("DGN File", File("terrain.obj").c_str());
    m_doc.WritePath("Dat File", File("terrain.dat").c_str());
    m_doc.WritePath("Max Detail", File("course.QZK").c_str());
    m_doc.m_Settings.WriteStr("Misc", "Course Id", kCourseId);
  }
  static std::string Registered() {
    RegEntry entry(HKEY_LOCAL_MACHINE, kCourseKey);
    char value[512];
    return entry.GetValue("Filename", value, sizeof value) > 0 ? std::string(value) : std::string();
  }
  // Runs the command with the dialog answered by the action (then cancelled,
  // unless the action closed it).
  void CreateCourse(std::function<void(CCompileDlg&)> action) {
    DialogDriver<CCompileDlg> driver(std::move(action));
    OnCreateCourse(m_doc);
    EXPECT_TRUE(driver.opened);
  }

  LogCapture m_log;
  LogShown m_shown{&m_doc};
};

}  // namespace

TEST_F(CompileDlgTest, TheDialogOpensWithItsDefaultsWhateverWasChosenBefore) {
  for (int run = 0; run < 2; ++run) {
    CCompileDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "Compile Options");
    EXPECT_EQ(dialog.TemplateId(), 273u);
    dialog.OnInitDialog();
    for (UINT id : {1114u, 1117u, 1122u}) EXPECT_TRUE(IsChecked(dialog, static_cast<int>(id))) << id;
    for (UINT id : {1113u, 1018u, 1116u, 1115u, 1121u, 1123u}) EXPECT_FALSE(IsChecked(dialog, static_cast<int>(id))) << id;
    EXPECT_EQ(ButtonOf(dialog, 1018)->text(), "Recalculate (take a nap)");
    EXPECT_EQ(ButtonOf(dialog, 1115)->text(), "Recalculate (take a break)");
    EXPECT_EQ(ButtonOf(dialog, 1123)->text(), "Recalculate (go home)");
    std::vector<QString> groups;
    for (QGroupBox* box : dialog.findChildren<QGroupBox*>()) groups.push_back(box->title());
    std::sort(groups.begin(), groups.end());
    EXPECT_EQ(groups, (std::vector<QString>{"Coastline", "Lighting", "Reflections"}));
    // Choose others and confirm; the next dialog starts from the defaults again.
    SetChecked(dialog, 1018, true);
    SetChecked(dialog, 1116, true);
    SetChecked(dialog, 1121, true);
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_EQ(dialog.m_lighting, 2);
    EXPECT_EQ(dialog.m_reflections, 1);
    EXPECT_EQ(dialog.m_coastline, 0);
  }
}

TEST_F(CompileDlgTest, CancelBuildsNothingAndShowsNothing) {
  m_doc.m_bInteractive = false;
  m_doc.m_bSettingsMode = false;
  m_doc.m_Settings.WriteStr("Misc", "scale", "2");
  CreateCourse([](CCompileDlg& dialog) { Click(dialog, IDCANCEL); });
  EXPECT_FALSE(tpath::Exists(File("course.QZK")));
  EXPECT_FALSE(tpath::Exists(File("terrain.dat")));
  EXPECT_EQ(Registered(), "");
  EXPECT_FALSE(m_doc.m_bInteractive);
  EXPECT_FALSE(m_doc.m_bSettingsMode);
  EXPECT_EQ(m_doc.m_fScale, 12.0f);
  EXPECT_EQ(m_shown.shown, 0);
  EXPECT_EQ(m_log.Text(), "");
}

TEST_F(CompileDlgTest, OkBuildsTheCourseSaysDoneAndShowsTheLog) {
  m_prompts->Answer(PromptKind::Message, IDOK, "Done", "Tallowmere");
  CreateCourse([](CCompileDlg& dialog) {
    SetChecked(dialog, 1113, true);
    Click(dialog, IDOK);
  });
  EXPECT_TRUE(m_prompts->AllConsumed());
  ASSERT_FALSE(m_prompts->History().empty());
  EXPECT_EQ(m_prompts->History().back().message.text, "Done");
  EXPECT_EQ(m_prompts->History().back().message.Buttons(), static_cast<UINT>(MB_OK));
  EXPECT_TRUE(tpath::Exists(File("course.QZK")));
  EXPECT_EQ(Registered(), File("course.QZK"));
  EXPECT_EQ(m_shown.shown, 1);
  EXPECT_TRUE(m_doc.m_bInteractive);
}

// A course that was not written: no "Done" (the script allows no prompt), no
// registration, a previous course as it was; the log is shown so the user
// learns why.
TEST_F(CompileDlgTest, ACourseThatWasNotWrittenIsNotDone) {
  WriteText(File("plain"), "a file");
  struct Case {
    const char* what;
    std::string maxDetail;
    const char* patchWidth;
    const char* logged;
    int times;
  } const kCases[] = {
      {"no Max Detail", "", "", "Unable to find the final course name", 2},
      {"a folder that is a file", File("plain/course.QZK"), "", "was not written, so it is not registered", 1},
      // Patches of one unit over a terrain of 240 (10 at the scale of 24)
      // are more than the format holds.
      {"a course that cannot be laid out", File("course.QZK"), "1", "was not written, so it is not registered", 1},
  };
  WriteText(File("course.QZK"), "the previous course");
  for (const Case& c : kCases) {
    m_doc.WritePath("Max Detail", c.maxDetail.c_str());
    m_doc.m_Settings.WriteStr("Misc", "patch width", c.patchWidth);
    m_doc.m_Settings.WriteStr("Misc", "scale", *c.patchWidth ? "24" : "");
    m_shown.shown = 0;
    CreateCourse([](CCompileDlg& dialog) { Click(dialog, IDOK); });
    EXPECT_EQ(m_shown.shown, 1) << c.what;
    EXPECT_EQ(Registered(), "") << c.what;
    EXPECT_EQ(ReadText(File("course.QZK")), "the previous course") << c.what;
    const std::string log = m_log.Text();
    int n = 0;
    for (size_t at = log.find(c.logged); at != std::string::npos; at = log.find(c.logged, at + 1)) ++n;
    EXPECT_EQ(n, c.times) << c.what << "\n" << log;
    m_log.Clear();
  }
}
