// The thmapquery program: its line protocol over a compiled course, its
// answers against the queries run in this process, and its exit codes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include <cfloat>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "course/TerrainMesh.h"
#include "platform/coursedata/CourseManager.h"
#include "platform/d3d/Display.h"
#include "shared/TextureFlags.h"
#include "tests/platform/coursecompiler/CourseFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSupport.h"

// Starts the real thmapquery program with queries on its standard input and compares its output
// lines with answers worked out here through CTerrainMesh on the same course. The fixture writes
// that course from a height field and points the registry variable into its own folder; this
// environment is passed on to the child, so both sides see the same registry. Standard input,
// output and error go through files in the temporary folder, which are read once the child has
// ended.
extern char** environ;

using namespace testing_support;

namespace {

struct QueryRun {
  // Stays -1 when the program could not be started, and is -1 too when a signal ended it.
  int exitCode = -1;
  std::vector<std::string> lines;
  std::string err;
};

// Runs thmapquery with the arguments and `input` as its standard input.
QueryRun RunQuery(const std::vector<std::string>& args, const std::string& input, const TempDir& dir) {
  const std::string program = BinDir() + "/thmapquery";
  const std::string in = dir.file("queries.txt"), out = dir.file("out.txt"), err = dir.file("err.txt");
  WriteText(in, input);
  // The pointers refer to the strings of `program` and `args`, which have to live until the spawn
  // call. The list must end with a null pointer.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With files instead of pipes, neither process can block on a full pipe, however long the
  // queries or answers are.
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  QueryRun run;
  pid_t pid = 0;
  // The result is itself the error number, and 0 means started. The actions are released before it
  // is tested, so both ways out free them.
  const int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return run;
  int status = 0;
  // A signal can interrupt the wait, which is then simply repeated.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream lines(ReadText(out));
  for (std::string line; std::getline(lines, line);) run.lines.push_back(line);
  run.err = ReadText(err);
  return run;
}

// Nine significant digits are enough to tell any two floats apart. The answers are compared as
// text, so this format has to be the one the program prints with.
std::string G(double value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.9g", value);
  return text;
}

class ThmapQuery : public ::testing::Test {
protected:
  void SetUp() override {
    field.cells = 12;
    field.textures = 3;
    path = WriteHeightFieldCourse(
        dir, "query", field, {TextureRenderFlags::kWrap, TextureRenderFlags::kClampU, TextureRenderFlags::kStructure}, 50);
  }

  // Must stay before `registry`, whose initializer uses it: members are built in the order of
  // declaration.
  TempDir dir;
  ScopedEnv registry{"TALLOWMERE_REGISTRY", dir.file("registry").c_str()};
  LogCapture log;
  HeightField field;
  std::string path;
};

}  // namespace

TEST_F(ThmapQuery, AnswersEachLineAsTheQueriesDo) {
  // The order matters, since a table lasts from one line to the next. The first height comes
  // before any build and misses. The last build has a cell size of 0 and fails, after which a
  // height that was answered before misses as well.
  const std::string queries =
      "height 5 5 0\n"
      "build 0 0 0 120 0 120 2147483647 10 10\n"
      "\n"
      "height 25.5 12.25 0\n"
      "height 25.5 12.25 0xFFFFFFFF\n"
      "ray 25.5 -100 12.25 25.5 100 12.25 0 0xFFFFFFFF\n"
      "ray 25.5 100 12.25 25.5 -100 12.25 0 4294967295\n"
      "obstacle 5 0 5 1 0 0 100 2\n"
      "tree 0 0 0 1 0 0 100\n"
      "camera 60 60\n"
      "camera 5 5\n"
      "skirt 60 60\n"
      "height 1\n"
      "ray 1 2 3 4 5 6 7 x\n"
      "bogus 1 2\n"
      "build 0 0 0 120 0 120 2147483647 0 10\n"
      "height 25.5 12.25 0\n";
  const QueryRun run = RunQuery({path}, queries, dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;

  // The same queries in this process.
  CDisplay display;
  display.CreateREF();
  CourseManager course(nullptr);
  ASSERT_TRUE(course.Init(path.c_str(), true));
  for (int i = 0; i < course.PatchCount(); ++i) {
    course.LoadAPatch(i);
    course.GetPatchTablePtr()[i].MakeInView(true);
  }
  CTerrainMesh mesh;
  // The same values as in the first build line; 0x7FFFFFFF is its 2147483647.
  mesh.CreateTHMapTable(&course, D3DXVECTOR3{0, 0, 0}, D3DXVECTOR3{120, 0, 120}, 0x7FFFFFFF, 10, 10);
  ASSERT_TRUE(mesh.HasTable());
  TerrainHeightInfo info;
  ASSERT_TRUE(mesh.TerrainHeightFromTable(25.5, 12.25, 0, info));
  // `info` is used again by each query below, so its text is made before the next one overwrites
  // it.
  const std::string height = G(info.point.y) + " " + std::to_string(info.texture);
  // Checks the answer against the height field itself, as the program and this process could
  // otherwise agree on a wrong height.
  EXPECT_NEAR(info.point.y, field.Interpolated(25.5, 12.25), 1e-4);
  double distance = 0;
  ASSERT_TRUE(mesh.RayIntersect(D3DXVECTOR3{25.5f, -100, 12.25f}, D3DXVECTOR3{25.5f, 100, 12.25f}, info, 0, ~0u,
                                distance));
  const std::string ray = G(info.point.x) + " " + G(info.point.y) + " " + G(info.point.z) + " " + G(distance) + " " +
                          std::to_string(info.texture);
  ASSERT_TRUE(mesh.FindObstacle(D3DXVECTOR3{5, 0, 5}, D3DXVECTOR3{1, 0, 0}, 100, TextureRenderFlags::kWrap, info));
  const std::string obstacle =
      G(info.point.x) + " " + G(info.point.y) + " " + G(info.point.z) + " " + std::to_string(info.texture);

  // 17 input lines give 16 answers, because the blank one gets none. The 169 fits 120 / 10 = 12
  // cells a side, with 13 * 13 corners. The second height misses because its mask excludes every
  // texture. Bad queries get an error line, and the program still goes on and exits 0.
  const std::vector<std::string> expected = {
      "miss",
      "ok 169",
      height,
      "miss",
      ray,
      "miss",
      obstacle,
      "miss",
      "valid",
      "miss",
      "miss",
      "error: height takes X Z MASK",
      "error: ray takes X0 Y0 Z0 X1 Y1 Z1 EXCLUDE INCLUDE",
      "error: unknown query \"bogus\"",
      "miss",
      "miss",
  };
  EXPECT_EQ(run.lines, expected);
  EXPECT_NE(run.err.find("The terrain table was not built: the cell size 0 by 10 is not above 0"), std::string::npos)
      << run.err;
}

TEST_F(ThmapQuery, RefusesACourseItCannotOpenAndWrongArguments) {
  // These 12 bytes are fewer than a course header, so the reason given is truncation.
  WriteText(dir.file("bad.QZK"), "not a course");
  struct Case {
    std::string path;
    const char* why;
  } cases[] = {{dir.file("bad.QZK"), "truncated"}, {dir.file("missing.QZK"), "there is no such file"}};
  for (const Case& c : cases) {
    const QueryRun run = RunQuery({c.path}, "height 1 1 0\n", dir);
    EXPECT_EQ(run.exitCode, 1) << c.path;
    // A valid query was sent, yet no line comes back: the course has to open before anything is
    // answered.
    EXPECT_TRUE(run.lines.empty());
    EXPECT_NE(run.err.find(c.path), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
  }
  EXPECT_EQ(RunQuery({}, "", dir).exitCode, 2);
  // Two good courses are refused as well; the program takes exactly one.
  EXPECT_EQ(RunQuery({path, path}, "", dir).exitCode, 2);
}
