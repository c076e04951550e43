// Headless library builds as users run them: two at once in one Temp folder,
// and builds killed at any moment. Each build is the program itself, on two
// small libraries the generator writes: their pictures have the same file
// names (so their ".dds" files share names) and different bytes, and both
// show a lie with "Lie Tee.tga", which is also a built-in picture.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <utility>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/AtomicFile.h"
#include "platform/win/Path.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Where two files first differ, for the failure message.
std::string Difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return std::to_string(a.size()) + " and " + std::to_string(b.size()) + " bytes, first difference at " +
         std::to_string(i);
}

constexpr const char* kFirst = "Tallowmere Bench";
constexpr const char* kSecond = "Second Bench";

class HeadlessBuildsTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tpath::Exists(BinDir() + "/tallowmere")) GTEST_SKIP() << "the program is built with the user interface";
    m_temp = m_dir.file("temp");
    Generate({"bench", m_dir.file("first"), m_temp, "--textures", "4", "--sounds", "1", "--structures", "1",
              "--size", "64"});
    Generate({"bench", m_dir.file("second"), m_temp, "--textures", "4", "--sounds", "1", "--structures", "1",
              "--size", "128"});
    // Another library: its own name and id.
    const std::string ini = m_dir.file("second/library.ini");
    std::string text = ReadText(ini);
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"Name=Tallowmere Bench", "Name=Second Bench"},
                                   {"0000BE4C4000", "0000BE4C4002"}}) {
      const size_t at = text.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      text.replace(at, from.size(), to);
    }
    WriteText(ini, text);
  }

  void Generate(const std::vector<std::string>& args) {
    ChildProcess generator("mklibrary", args, {}, m_dir.file("mklibrary"));
    ASSERT_EQ(generator.Wait(), 0) << generator.Err();
  }

  // A headless build of the library whose sources are in that folder.
  std::unique_ptr<ChildProcess> Start(const std::string& source, const std::string& tag) {
    return std::make_unique<ChildProcess>(
        "tallowmere", std::vector<std::string>{m_dir.file(source + "/library.ini")},
        std::vector<std::string>{"TALLOWMERE_REGISTRY=" + m_dir.file("registry"), "XDG_DATA_HOME=" + m_dir.file("data"),
                                 "TALLOWMERE_NONINTERACTIVE=1"},
        m_dir.file(tag));
  }

  void BuildAlone(const std::string& source) {
    std::unique_ptr<ChildProcess> build = Start(source, "alone");
    ASSERT_EQ(build->Wait(), 0) << build->Err();
  }

  std::string Library(const char* name) const { return m_temp + "/" + name + ".QZB"; }

  // Every converted picture goes: the next build starts from scratch.
  void ForgetConversions() {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(m_temp, error)) {
      const std::string name = entry.path().filename().string();
      if (name.find(".dds") != std::string::npos) fs::remove(entry.path(), error);
    }
  }

  // No file anywhere in the test's folders is a temporary one: neither the
  // program's (".<name>.tallowmere-<pid>-XXXXXX", a data file "tda*.tmp")
  // nor any other "*.tmp".
  void ExpectNoTemporaries() const {
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(m_dir.path(), error)) {
      const std::string name = entry.path().filename().string();
      EXPECT_FALSE(atomicfile::IsTemporaryName(name, nullptr)) << entry.path();
      EXPECT_FALSE(name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) << entry.path();
    }
  }

  // The program's temporary files in the test's folders named by that process.
  std::vector<std::string> TemporariesOf(pid_t pid) const {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(m_dir.path(), error)) {
      long owner = 0;
      if (atomicfile::IsTemporaryName(entry.path().filename().string(), &owner) && owner == pid)
        found.push_back(entry.path().string());
    }
    return found;
  }

  // A texture tool that outlives its build would still mention the folder.
  void ExpectNoChildLeft() const {
    std::vector<pid_t> left;
    for (int wait = 0; wait < 100; ++wait) {
      left = ProcessesMentioning(m_dir.path());
      if (left.empty()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << left.size() << " processes of the build are still running, the first " << left[0];
  }

  TempDir m_dir;
  std::string m_temp;
};

}  // namespace

TEST_F(HeadlessBuildsTest, TwoLibrariesBuiltTogetherInOneTempEqualTheirSoloBuilds) {
  BuildAlone("first");
  const std::vector<uint8_t> first = ReadBytes(Library(kFirst));
  ForgetConversions();
  BuildAlone("second");
  const std::vector<uint8_t> second = ReadBytes(Library(kSecond));
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());

  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (round % 2 == 0) ForgetConversions();  // from scratch, else with every picture converted already
    ASSERT_TRUE(tpath::Remove(Library(kFirst)));
    ASSERT_TRUE(tpath::Remove(Library(kSecond)));
    std::unique_ptr<ChildProcess> a = Start("first", "a");
    std::unique_ptr<ChildProcess> b = Start("second", "b");
    EXPECT_EQ(a->Wait(), 0) << a->Err();
    EXPECT_EQ(b->Wait(), 0) << b->Err();
    const std::vector<uint8_t> firstNow = ReadBytes(Library(kFirst)), secondNow = ReadBytes(Library(kSecond));
    EXPECT_TRUE(firstNow == first) << Difference(firstNow, first) << "\n" << a->Err();
    EXPECT_TRUE(secondNow == second) << Difference(secondNow, second) << "\n" << b->Err();
    ExpectNoTemporaries();
    if (HasFailure()) break;
  }
}

TEST_F(HeadlessBuildsTest, OneLibraryBuiltTwiceAtOnceFromScratchEqualsItsSoloBuild) {
  BuildAlone("first");
  const std::vector<uint8_t> library = ReadBytes(Library(kFirst));
  ASSERT_FALSE(library.empty());

  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ForgetConversions();
    ASSERT_TRUE(tpath::Remove(Library(kFirst)));
    std::unique_ptr<ChildProcess> one = Start("first", "one");
    std::unique_ptr<ChildProcess> other = Start("first", "other");
    EXPECT_EQ(one->Wait(), 0) << one->Err();
    EXPECT_EQ(other->Wait(), 0) << other->Err();
    // Whichever rename came last, the library holds every picture.
    const std::vector<uint8_t> now = ReadBytes(Library(kFirst));
    EXPECT_TRUE(now == library) << Difference(now, library) << "\n" << one->Err() << other->Err();
    ExpectNoTemporaries();
    if (HasFailure()) break;
  }
  EXPECT_EQ(ReadText(m_temp + "/" + kFirst + ".log").find("holds no image"), std::string::npos);
}

TEST_F(HeadlessBuildsTest, AKilledBuildLeavesThePreviousLibraryOrTheNewOneAndNothingElse) {
  // The new library, and how long a build takes from scratch and with every
  // picture converted already.
  using Clock = std::chrono::steady_clock;
  auto timed = [this] {
    const Clock::time_point start = Clock::now();
    BuildAlone("first");
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  };
  // A build that ends before its kill took less than the delay, so that
  // delay becomes the most to wait next time: the measured spans can be far
  // longer than later builds once the files are in the page cache.
  std::chrono::microseconds spans[2] = {timed(), timed()};  // from scratch, cached
  const std::vector<uint8_t> fresh = ReadBytes(Library(kFirst));
  // The previous library: another one's bytes under the same name.
  BuildAlone("second");
  const std::vector<uint8_t> previous = ReadBytes(Library(kSecond));
  ASSERT_NE(previous, fresh);

  std::mt19937 random(20241219);
  int kills = 0, finished = 0;
  for (int round = 0; kills < 50 && round < 200; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const bool scratch = round % 3 != 0;
    if (scratch) ForgetConversions();
    WriteBytes(Library(kFirst), previous);
    std::chrono::microseconds& span = spans[scratch ? 0 : 1];
    const auto delay = std::chrono::microseconds(std::uniform_int_distribution<long long>(0, span.count())(random));
    std::unique_ptr<ChildProcess> build = Start("first", "killed");
    std::this_thread::sleep_for(delay);
    const pid_t pid = build->Pid();
    const int status = build->Kill(SIGKILL);
    if (status == 128 + SIGKILL) {
      ++kills;
    } else if (status == 0) {
      ++finished;
      span = std::max(delay, std::chrono::microseconds(1));
    } else {
      ADD_FAILURE() << "status " << status << ": " << build->Err();
    }
    ExpectNoChildLeft();
    const std::vector<uint8_t> now = ReadBytes(Library(kFirst));
    EXPECT_TRUE(now == previous || now == fresh) << now.size() << " bytes after " << delay.count() << " us";
    // Replacing a library takes a name for the finished file, renamed over
    // the previous one at once; a kill between the two leaves that name,
    // which the next writer in the folder removes with every other
    // temporary of a process that is gone.
    if (!TemporariesOf(pid).empty()) {
      BuildAlone("first");
      EXPECT_TRUE(TemporariesOf(pid).empty()) << "the next build left the killed build's " << TemporariesOf(pid)[0];
    }
    ExpectNoTemporaries();
    if (HasFailure()) break;
  }
  EXPECT_GE(kills, 50) << finished << " builds finished before their kill";
}
