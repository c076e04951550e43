/*
 * Checks the log file through Error and the calls that set and close it: entries are appended as
 * single lines, logging goes on after a close, and an entry that does not fit is taken back and
 * sent to stderr.
 */
#include "platform/assettools/Log.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "tests/support/TestSupport.h"

using namespace testing_support;

TEST(LogFacility, EntriesAppendOneLineEachAndSurviveClose) {
  TempDir dir;
  CString path(dir.file("lib.log"));
  ShowErrors(false);
  SetLogFile(path);
  EXPECT_EQ(GetLogFile(), path);
  Error("first");
  Error("two\nlines");
  CloseLogFile();
  EXPECT_EQ(ReadText(path.c_str()), "first\r\ntwo lines\r\n");
  // Logging opens the closed file again and appends; true puts "Fatal: " in front.
  Error("after close", true);
  CloseLogFile();
  EXPECT_EQ(ReadText(path.c_str()), "first\r\ntwo lines\r\nFatal: after close\r\n");
  // The log path and the ShowErrors setting outlive the test, so both are put back for the tests
  // after it.
  SetLogFile(CString());
  ShowErrors(true);
}

TEST(LogFacility, AnEntryTheDiskCannotTakeWholeIsNotLeftCut) {
  TempDir dir;
  const std::string path = dir.file("full.log");
  const std::string err = dir.file("stderr.txt");
  // In a child: a file-size limit stands in for a full disk.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!std::freopen(err.c_str(), "w", stderr)) ::_exit(3);
    ::signal(SIGXFSZ, SIG_IGN);
    ShowErrors(false);
    SetLogFile(CString(path));
    for (int i = 0; i < 20; ++i) Error("an entry that fits");  // more than stderr will need
    CloseLogFile();
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Twenty entries of 20 bytes make 400, so the limit is 410. The long entry fails part-way;
    // "tiny" with its line end needs 6 bytes and fits only if the cut piece was removed.
    limit.rlim_cur = static_cast<rlim_t>(std::filesystem::file_size(path) + 10);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(4);
    Error("this entry is much longer than the ten bytes that are left");
    Error("tiny");
    std::fflush(stderr);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::string kept;
  for (int i = 0; i < 20; ++i) kept += "an entry that fits\r\n";
  EXPECT_EQ(ReadText(path), kept + "tiny\r\n");
  // What the log could not take went to stderr, whole.
  EXPECT_EQ(ReadText(err), "this entry is much longer than the ten bytes that are left\n");
}
