// The qzbcheck program itself: its output and exit codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/LibraryFileBuilder.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {
// Runs the real qzbcheck program on library files written to a temporary folder and compares its
// exit code and its text exactly or by the start of a line. Findings about a file that can be read
// are expected on standard output, with exit 0 or 1; an unreadable file or a missing argument is
// expected on standard error, with exit 2.
ToolRun RunQzbCheck(const std::vector<std::string>& args, const TempDir& dir) { return RunTool("qzbcheck", args, dir.path()); }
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
  // The checksum is read back from the file as written, so the expected line follows the builder's
  // output and not a fixed number.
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
  // 36 is the length of the text after the prefix; the two must change together, or the comparison
  // can never succeed.
  ASSERT_EQ(run.out.substr(0, prefix.size() + 36), prefix + "the unnamed bytes 0x0E8-0x323 are no");
  size_t lines = 0;
  for (char c : run.out) lines += c == '\n';
  // Two newlines for two damages: neither problem hides the other, and no summary line follows.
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
  // Three bytes can be read, so this is a finding with exit 1, not exit 2. The header's 804 bytes
  // are 0x324, one past the last unnamed byte 0x323.
  WriteBytes(dir.file("tiny.QZB"), {1, 2, 3});
  run = RunQzbCheck({dir.file("tiny.QZB")}, dir);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, dir.file("tiny.QZB") + ": truncated: the file holds 3 bytes, less than the 804-byte header\n");
}
