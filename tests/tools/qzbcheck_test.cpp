// The qzbcheck program itself: its output and exit codes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/LibraryFileBuilder.h"
#include "tests/support/TestSupport.h"

extern char** environ;

using namespace testing_support;

namespace {
struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

ToolRun RunQzbCheck(const std::vector<std::string>& args, const TempDir& dir) {
  const std::string program = BinDir() + "/qzbcheck";
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string outPath = dir.file("stdout.txt"), errPath = dir.file("stderr.txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  ToolRun run;
  const int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return run;
  int status = 0;
  waitpid(pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadText(outPath);
  run.err = ReadText(errPath);
  return run;
}
}  // namespace

TEST(QzbCheckTool, ASoundLibraryGivesOneSummaryLineAndExitsZero) {
  TempDir dir;
  LibraryFileBuilder b;
  b.name = "Dunes";
  b.AddTexture(TestTexture());
  b.AddSound({'R', 'I', 'F', 'F'});
  const std::string path = dir.file("dunes.QZB");
  WriteBytes(path, b.Build());
  const ToolRun run = RunQzbCheck({path}, dir);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  char checksum[16];
  std::snprintf(checksum, sizeof(checksum), "0x%08X", Get32(ReadBytes(path), 18));
  EXPECT_EQ(run.out, path + ": ok: library \"Dunes\", 4 directory records, 1 terrain textures, 32 payload bytes, checksum " +
                         checksum + "\n");
  EXPECT_EQ(run.err, "");
}

TEST(QzbCheckTool, ProblemsArePrintedOnePerLineWithExitOne) {
  TempDir dir;
  LibraryFileBuilder b;
  b.AddTexture(TestTexture());
  std::vector<uint8_t> file = b.Build();
  file[0x100] = 1;                        // an unnamed header byte
  Put32(file, 18, Get32(file, 18) + 1);   // and a wrong checksum
  const std::string path = dir.file("bad.QZB");
  WriteBytes(path, file);
  const ToolRun run = RunQzbCheck({path}, dir);
  EXPECT_EQ(run.exitCode, 1);
  const std::string prefix = path + ": header: ";
  ASSERT_EQ(run.out.substr(0, prefix.size() + 36), prefix + "the unnamed bytes 0x0E8-0x323 are no");
  size_t lines = 0;
  for (char c : run.out) lines += c == '\n';
  EXPECT_EQ(lines, 2u) << run.out;
  EXPECT_NE(run.out.find(prefix + "the checksum (offset 18) is"), std::string::npos) << run.out;
}

TEST(QzbCheckTool, UnreadableFilesAndWrongArgumentsExitTwo) {
  TempDir dir;
  ToolRun run = RunQzbCheck({dir.file("none.QZB")}, dir);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, dir.file("none.QZB") + ": cannot be read\n");
  run = RunQzbCheck({}, dir);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "usage: qzbcheck FILE.QZB\n");
  WriteBytes(dir.file("tiny.QZB"), {1, 2, 3});
  run = RunQzbCheck({dir.file("tiny.QZB")}, dir);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, dir.file("tiny.QZB") + ": truncated: the file holds 3 bytes, less than the 804-byte header\n");
}
