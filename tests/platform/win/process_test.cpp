/*
 * Checks how a command line is cut into arguments and how a child program is started, waited for
 * and reported on. Most tests launch a small helper from the bin folder, pass it the path of a
 * file in a temporary folder, and read that file once RunAndWait has returned. What the helper
 * wrote there (its process id, its arguments, its descriptors, its folder) is the evidence. The
 * fixture adds a log capture, so a failed start can be matched against the exact logged text.
 */
#include "platform/win/Process.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/assettools/Log.h"
#include "platform/win/Path.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

std::string Child(const char* name) { return BinDir() + "/" + name; }

// The NUL-terminated arguments the argv child wrote.
std::vector<std::string> ReadArgs(const std::string& file) {
  // An argument is added only when its NUL is reached, so text after the last NUL is dropped. Two
  // NULs in a row give an empty argument, which is how an empty string passed to the child stays
  // visible.
  std::string text = ReadText(file);
  std::vector<std::string> args;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\0') continue;
    args.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  return args;
}

// True when the process has no child left that ended without being reaped.
bool NoZombieLeft() { return ::waitpid(-1, nullptr, WNOHANG) <= 0; }

// Escapes nothing: a quote inside s, or a backslash at its end, would change how the line is
// split. The temporary paths passed here must have neither.
std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

class RunAndWaitTest : public ::testing::Test {
protected:
  std::string Log() { return m_log.Text(); }
  TempDir m_dir;
  LogCapture m_log;
};

}  // namespace

// Backslashes are special only in front of a quote. Three of them and a quote give one backslash
// and a literal quote, so no quoted part opens and the argument ends at the next space. Four and a
// quote give two backslashes and open a quoted part, so "b c" stays together.
TEST(SplitCommandLine, FollowsTheWindowsRules) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
  } cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"a b\tc", {"a", "b", "c"}},
      {"  lead  trail  ", {"lead", "trail"}},
      {"\"abc\" d e", {"abc", "d", "e"}},
      {"a\\\\b d\"e f\"g h", {"a\\\\b", "de fg", "h"}},
      {"a\\\\\\\"b c d", {"a\\\"b", "c", "d"}},
      {"a\\\\\\\\\"b c\" d e", {"a\\\\b c", "d", "e"}},
      {"\"C:\\My Files\\grass.tga\" DXT1 -m \"C:\\dat\\grass.tga.dds\"",
       {"C:\\My Files\\grass.tga", "DXT1", "-m", "C:\\dat\\grass.tga.dds"}},
      {"\"\" x", {"", "x"}},
      {"\"a\"\"b\"", {"a\"b"}},
      {"\"a\"\"b c\"", {"a\"b", "c"}},  // two quotes give one and end the quoted part
      {"\"\"\"", {"\""}},
      {"\"open to the end", {"open to the end"}},
      {"trailing\\", {"trailing\\"}},
      {"x;y $HOME `id` |z", {"x;y", "$HOME", "`id`", "|z"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

TEST_F(RunAndWaitTest, WaitsUntilTheChildHasEnded) {
  std::string done = m_dir.file("done.txt");
  ASSERT_TRUE(RunAndWait(Child("child_sleep_touch").c_str(), ("2500 " + Quoted(done)).c_str()));
  // The child writes the file only after its 2.5 s, just before it ends.
  std::string text = ReadText(done);
  // With position 0, rfind can match only at the very start, so this is a "starts with" test. The
  // process id follows those five characters.
  ASSERT_EQ(text.rfind("done ", 0), 0u) << text;
  pid_t pid = static_cast<pid_t>(std::atoi(text.c_str() + 5));
  ASSERT_GT(pid, 0);
  // Signal 0 delivers nothing and only asks whether the process exists. A zombie still exists, so
  // the call would return 0 for it.
  EXPECT_EQ(::kill(pid, 0), -1);  // gone and reaped, not a zombie
  EXPECT_EQ(errno, ESRCH);
  EXPECT_TRUE(NoZombieLeft());
  EXPECT_EQ(Log(), "");
}

TEST_F(RunAndWaitTest, TheWaitHandsOverToTheChildWaitHandlerUntilTheChildEnds) {
  std::string done = m_dir.file("done.txt");
  int calls = 0;
  // The lambda refers to the local counter, so the previous handler must be back in place before
  // this test returns. That is why the next check is an EXPECT: a failed ASSERT would leave the
  // test before the handler is restored.
  auto previous = SetChildWaitHandler([&] { ++calls; });
  EXPECT_TRUE(RunAndWait(Child("child_sleep_touch").c_str(), {"600", done}));
  SetChildWaitHandler(std::move(previous));
  // Called all through the wait, many times a second, not once a pause.
  EXPECT_GE(calls, 5);
  EXPECT_EQ(ReadText(done).rfind("done ", 0), 0u);
  EXPECT_TRUE(NoZombieLeft());
}

TEST_F(RunAndWaitTest, ExitCodeIsNotExamined) {
  std::string done = m_dir.file("done.txt");
  // The third argument makes the child exit with 7. The result is still true, because it tells
  // that the program ran, not that it succeeded.
  EXPECT_TRUE(RunAndWait(Child("child_sleep_touch").c_str(), ("0 " + Quoted(done) + " 7").c_str()));
  EXPECT_EQ(ReadText(done).rfind("done ", 0), 0u);
  EXPECT_TRUE(NoZombieLeft());
}

TEST_F(RunAndWaitTest, ExitCodeIsReportedWhenAskedFor) {
  std::string done = m_dir.file("done.txt");
  struct Case {
    const char* code;
    int expected;
  } const kCases[] = {{"0", 0}, {"7", 7}, {"255", 255}};
  for (const Case& c : kCases) {
    // No exit status can be 12345, so a match proves that RunAndWait stored the value, even for
    // the expected 0.
    int exitCode = 12345;
    EXPECT_TRUE(RunAndWait(Child("child_sleep_touch").c_str(), {"0", done, c.code}, &exitCode));
    EXPECT_EQ(exitCode, c.expected) << c.code;
  }
  // Ended by a signal: 128 plus its number.
  int exitCode = 0;
  // The shell replaces $$ with its own process id and so ends itself. SIGTERM is 15, which makes
  // the expected code 143.
  EXPECT_TRUE(RunAndWait("/bin/sh", {"-c", "kill -TERM $$"}, &exitCode));
  EXPECT_EQ(exitCode, 128 + SIGTERM);
  exitCode = 0;
  EXPECT_FALSE(RunAndWait(m_dir.file("missing-program").c_str(), std::vector<std::string>{}, &exitCode));
  EXPECT_EQ(exitCode, -1);
  EXPECT_TRUE(NoZombieLeft());
}

TEST_F(RunAndWaitTest, ProgramThatCannotStartIsLogged) {
  WriteText(m_dir.file("not-executable"), "data");
  // These bytes are no known program format, so with the execute bits set the file passes the
  // permission check and fails only when the system tries to run it.
  WriteText(m_dir.file("garbage-executable"), std::string(64, '\x01'));
  ASSERT_EQ(::chmod(m_dir.file("garbage-executable").c_str(), 0755), 0);
  const std::string programs[] = {
      m_dir.file("missing-program"),
      m_dir.file("not-executable"),
      m_dir.file("garbage-executable"),
      m_dir.path(),
      "",
  };
  // Each failed start adds one line, in the order of the programs. Comparing the whole log at the
  // end also catches a missing, doubled or additional line.
  std::string expected;
  for (const std::string& p : programs) {
    EXPECT_FALSE(RunAndWait(p.c_str(), "a b")) << p;
    EXPECT_TRUE(NoZombieLeft()) << p;
    expected += "Unable to launch " + p + ".  The library wasn't created.\r\n";
  }
  EXPECT_EQ(Log(), expected);
}

TEST_F(RunAndWaitTest, ArgumentsReachTheChildUnchanged) {
  std::string out = m_dir.file("args.bin");
  std::string pwned = m_dir.file("pwned");
  std::string line = Quoted(out) + " \"a b\" x;y $HOME \\\"q\\\" \"c \\\"d\\\" e\" \"$(touch " + pwned +
                     ")\" `touch " + pwned + "` ;touch " + pwned + " 'single quoted'";
  ASSERT_TRUE(RunAndWait(Child("child_write_argv").c_str(), line.c_str()));
  // The child takes its first argument as the output path and leaves it out of the file, so the
  // list starts with "a b". Single quotes have no meaning in the splitting rules, so the last part
  // of the line becomes two arguments.
  std::vector<std::string> expected = {"a b",  "x;y",   "$HOME",  "\"q\"",  "c \"d\" e", "$(touch " + pwned + ")",
                                       "`touch", pwned + "`", ";touch", pwned, "'single", "quoted'"};
  EXPECT_EQ(ReadArgs(out), expected);
  EXPECT_FALSE(tpath::Exists(pwned));  // no shell ever saw the line
}

TEST_F(RunAndWaitTest, VectorFormPassesEachArgumentAsItIs) {
  std::string out = m_dir.file("args.bin");
  // These values would be altered if they were joined into a line and split again without exact
  // quoting: inner quotes, an empty string, backslashes before a quote, and spaces alone.
  std::vector<std::string> args = {out, "a \"b\" c", "", "\\\\\"", "  ", "$x;y"};
  ASSERT_TRUE(RunAndWait(Child("child_write_argv").c_str(), args));
  EXPECT_EQ(ReadArgs(out), std::vector<std::string>(args.begin() + 1, args.end()));
}

TEST_F(RunAndWaitTest, ProgramPathGoesThroughThePathLayer) {
  // Drive C stands for the bin folder here, and the upper-case name must still find the lower-case
  // file. The log shows the path as the caller gave it, not a translated one.
  ScopedEnv drives("TALLOWMERE_DRIVES", ("C=" + BinDir()).c_str());
  std::string out = m_dir.file("args.bin");
  ASSERT_TRUE(RunAndWait("C:\\CHILD_WRITE_ARGV", (Quoted(out) + " one").c_str()));
  EXPECT_EQ(ReadArgs(out), std::vector<std::string>{"one"});
  EXPECT_FALSE(RunAndWait("E:\\child_write_argv", "x"));  // unmapped drive
  EXPECT_EQ(Log(), "Unable to launch E:\\child_write_argv.  The library wasn't created.\r\n");
}

TEST_F(RunAndWaitTest, ChildInheritsNoDescriptorsBeyondTheStandardThree) {
  // With O_CLOEXEC the system itself would close the descriptor when the child starts, and the
  // empty list would prove nothing about RunAndWait.
  int leaked = ::open(m_dir.file("parent-only").c_str(), O_WRONLY | O_CREAT, 0644);  // no O_CLOEXEC
  ASSERT_GE(leaked, 3);
  std::string out = m_dir.file("fds.txt");
  ASSERT_TRUE(RunAndWait(Child("child_list_fds").c_str(), Quoted(out).c_str()));
  ::close(leaked);
  EXPECT_EQ(ReadText(out), "");
}

TEST(ProgramFolder, IsTheFolderOfTheRunningProgram) {
  char real[PATH_MAX];
  // The expected folder has its symbolic links resolved. realpath returns it without a closing
  // slash, so one is added.
  ASSERT_NE(::realpath(BinDir().c_str(), real), nullptr);
  std::string bin = std::string(real) + "/";
  EXPECT_EQ(tpath::ProgramFolder(), bin);  // the tests run from the bin folder too

  TempDir dir;
  std::string out = dir.file("folder.txt");
  ASSERT_TRUE(RunAndWait((BinDir() + "/child_program_folder").c_str(), std::vector<std::string>{out}));
  EXPECT_EQ(ReadText(out), bin);
}
