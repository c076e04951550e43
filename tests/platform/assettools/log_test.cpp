#include "platform/assettools/Log.h"

#include <gtest/gtest.h>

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
  Error("after close", true);
  CloseLogFile();
  EXPECT_EQ(ReadText(path.c_str()), "first\r\ntwo lines\r\nFatal: after close\r\n");
  SetLogFile(CString());
  ShowErrors(true);
}
