#include <gtest/gtest.h>

#include <string>

#include "shared/CourseFiles.h"

namespace {

TEST(IncrementPathNumber, CountsUpTheFirstNumberOfTheFileName) {
  struct Case {
    const char* before;
    bool counted;
    const char* after;
  } const kCases[] = {
      {"/data/s1.obj", true, "/data/s2.obj"},
      {"/data/a9.obj", true, "/data/a10.obj"},
      {"/data/tee01a.obj", true, "/data/tee2a.obj"},
      {"/data/tee2a.obj", true, "/data/tee3a.obj"},
      {"/data/s0.obj", true, "/data/s1.obj"},
      {"/data/s1part2.obj", true, "/data/s2part2.obj"},
      {"/data/99.obj", true, "/data/100.obj"},
      {"C:\\course7\\obj3.obj", true, "C:\\course7\\obj4.obj"},
      {"C:\\course7/obj3.obj", true, "C:\\course7/obj4.obj"},
      {"/round2/hole5/terrain.obj", false, "/round2/hole5/terrain.obj"},
      {"C:\\course7\\structures.obj", false, "C:\\course7\\structures.obj"},
      {"/data/", false, "/data/"},
      {"s1.obj", false, "s1.obj"},
      {"", false, ""},
      {"/data/s2147483646.obj", true, "/data/s2147483647.obj"},
      {"/data/s2147483647.obj", false, "/data/s2147483647.obj"},
      {"/data/s99999999999999999999.obj", false, "/data/s99999999999999999999.obj"},
  };
  for (const Case& c : kCases) {
    CString path(c.before);
    EXPECT_EQ(IncrementPathNumber(path), c.counted) << c.before;
    EXPECT_EQ(path.str(), std::string(c.after)) << c.before;
  }
}

}  // namespace
