// The program as it is started: a headless build whose questions are
// answered automatically runs in it; every other start is handed, with its
// arguments, to the program with Qt beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/win/Path.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

class ProgramStartTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tpath::Exists(BinDir() + "/tallowmere")) GTEST_SKIP() << "the program is built with the user interface";
    // The program alone in a folder of its own, beside a stand-in for the
    // program with Qt that notes its arguments.
    std::filesystem::create_directories(m_dir.file("bin"));
    std::filesystem::copy_file(BinDir() + "/tallowmere", Program());
    WriteText(m_dir.file("bin/tallowmere-qt"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\nexit 7\n");
    std::filesystem::permissions(m_dir.file("bin/tallowmere-qt"), std::filesystem::perms::owner_all);
  }

  std::string Program() const { return m_dir.file("bin/tallowmere"); }
  std::string HandedOver() const { return m_dir.file("bin/tallowmere-qt.args"); }

  ToolRun Run(const std::vector<std::string>& args, std::vector<std::string> env) {
    env.push_back("TALLOWMERE_REGISTRY=" + m_dir.file("registry"));
    env.push_back("XDG_DATA_HOME=" + m_dir.file("data"));
    return RunProgram(Program(), args, m_dir.path(), &env);
  }

  TempDir m_dir;
};

}  // namespace

TEST_F(ProgramStartTest, StartsThatMayNeedQtAreHandedOverWithTheirArguments) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    const char* handed;  // the arguments the program with Qt got, one a line
  };
  const std::string ini = m_dir.file("lib.ini");
  const Case cases[] = {
      {{"2418860"}, {"TALLOWMERE_NONINTERACTIVE=1"}, "2418860\n"},  // the editor
      {{"2418860"}, {}, "2418860\n"},
      {{ini}, {"DISPLAY=:99"}, nullptr},              // a build whose questions are shown
      {{}, {"WAYLAND_DISPLAY=wayland-9"}, "\n"},      // asks the display question
      {{"a", "b c"}, {"DISPLAY=:99"}, "a\nb c\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(HandedOver());
    const ToolRun run = Run(c.args, c.env);
    const std::string expected = c.handed ? c.handed : ini + "\n";
    EXPECT_EQ(run.exitCode, 7) << expected << run.err;
    EXPECT_EQ(ReadText(HandedOver()), expected) << expected;
  }
}

TEST_F(ProgramStartTest, AHeadlessBuildWithAutomaticAnswersRunsWithoutTheProgramWithQt) {
  const std::vector<std::string> automatic = {"TALLOWMERE_NONINTERACTIVE=1", "DISPLAY=:99"};
  const ToolRun missing = Run({m_dir.file("none.ini")}, automatic);
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE((missing.out + missing.err).find("Unable to open the library ini"), std::string::npos)
      << missing.out << missing.err;

  const ToolRun empty = Run({}, {});  // no display: nothing to ask, nothing to do
  EXPECT_EQ(empty.exitCode, 0) << empty.err;
  const ToolRun other = Run({"hello"}, automatic);
  EXPECT_EQ(other.exitCode, 0) << other.err;
  EXPECT_FALSE(tpath::Exists(HandedOver()));
}

TEST_F(ProgramStartTest, AMissingProgramWithQtIsNamed) {
  std::filesystem::remove(m_dir.file("bin/tallowmere-qt"));
  const ToolRun run = Run({"2418860"}, {});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "Unable to start " + m_dir.file("bin/tallowmere-qt") + " (No such file or directory).\n");
}
