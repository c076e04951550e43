// Copy Tree Rotations: the rotations of a chosen course's trees copied into
// the document's course in place, the counts checked before anything
// changes, the source only read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "course/CourseBuilder.h"
#include "course/CourseCommands.h"
#include "platform/util/FileMapper.h"
#include "platform/win/Path.h"
#include "shared/CompiledCourse.h"
#include "tests/course/CourseWorld.h"
#include "tests/course/FileEvents.h"
#include "tests/platform/coursecompiler/CourseFixtures.h"
#include "tests/support/PromptScript.h"

using namespace testing_support;

namespace {

using Rotation = std::array<uint8_t, 4>;

std::vector<Rotation> Rotations(const std::vector<uint8_t>& b) {
  std::vector<Rotation> out;
  for (size_t at : TreeRotationOffsets(b)) out.push_back(Rotation{b[at], b[at + 1], b[at + 2], b[at + 3]});
  return out;
}

// Whether `after` differs from `before` only in tree rotations and the
// checksum.
bool OnlyRotationsDiffer(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
  if (before.size() != after.size()) return false;
  std::vector<bool> may(before.size(), false);
  for (size_t i = 0x12; i < 0x16; ++i) may[i] = true;
  for (size_t at : TreeRotationOffsets(before))
    for (size_t i = 0; i < 4; ++i) may[at + i] = true;
  for (size_t i = 0; i < before.size(); ++i)
    if (before[i] != after[i] && !may[i]) return false;
  return true;
}

void FixChecksum(std::vector<uint8_t>& b) {
  const DWORD checksum = CourseFileChecksum(b);
  std::memcpy(b.data() + 0x12, &checksum, sizeof(checksum));
}

// Trees in four patches of ten units, one row: two in patch 0, one in
// patches 1 and 3, none in patch 2; all at y 10, turned by `turn` times
// their number.
std::vector<TreeSpot> Trees(float turn, float y = 10.0f) {
  return {{3, y, 5, turn}, {7, y, 5, 2 * turn}, {15, y, 5, 3 * turn}, {35, y, 5, 4 * turn}};
}

class CopyTreeRotationsTest : public CourseWorld {
protected:
  void SetUp() override {
    source = WriteTreeCourse(dir, "source", 39, 9, 10, Trees(0.5f));
    destination = WriteTreeCourse(dir, "destination", 39, 9, 10, Trees(-0.25f));
    SetPath("Max Detail", destination);
    ClearLog();
  }

  // Runs the command with the dialog answered by the path (or cancelled
  // when empty); expects the box with the text, none when it is null.
  bool Run(const std::string& chosen, const char* box) {
    if (chosen.empty())
      script->Cancel(PromptKind::OpenFile);
    else
      script->Choose(PromptKind::OpenFile, {CString(chosen)});
    if (box) script->Answer(PromptKind::Message, IDOK, box, "Tallowmere");
    CCourseBuilder builder(&doc, &doc.m_Textures);
    return builder.CopyTreeRotations();
  }

  std::string source, destination;
  PromptScript script;
};

std::filesystem::file_time_type ModifiedAt(const std::string& path) { return std::filesystem::last_write_time(path); }

}  // namespace

TEST_F(CopyTreeRotationsTest, EveryDestinationTreeGetsTheSourceRotation) {
  const std::vector<uint8_t> sourceBefore = ReadBytes(source), before = ReadBytes(destination);
  const auto sourceTime = ModifiedAt(source);
  ASSERT_EQ(Rotations(before).size(), 4u);
  ASSERT_NE(Rotations(before), Rotations(sourceBefore));

  // Whatever the mapping mode in force, the source is only read.
  const FileMapperC::ScopedMode mode(true);
  EXPECT_TRUE(Run(source, "Success"));
  const std::vector<uint8_t> after = ReadBytes(destination);
  EXPECT_EQ(Rotations(after), Rotations(sourceBefore));
  EXPECT_TRUE(OnlyRotationsDiffer(before, after));
  EXPECT_EQ(CourseProblems(after), "");
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(ReadBytes(source), sourceBefore);
  EXPECT_EQ(ModifiedAt(source), sourceTime);
  // The mode the command found is the mode afterwards.
  EXPECT_TRUE(FileMapperC::MakeReadWrite(true));

  // The dialog as the command shows it.
  const FileDialogRequest& dialog = script->History().front().file;
  EXPECT_TRUE(dialog.open);
  EXPECT_EQ(dialog.defaultExt.str(), "qzk");
  EXPECT_EQ(dialog.filter.str(), "Course files (*.qzk)|*.qzk|");
  EXPECT_EQ(dialog.fileName.str(), "");
  EXPECT_TRUE(dialog.HideReadOnly());
}

// The destination is changed in memory and renamed into place whole, so a
// command stopped on the way leaves the course as it was.
TEST_F(CopyTreeRotationsTest, TheDestinationIsReplacedWholeNotChangedInPlace) {
  FileEvents events(dir.path());
  EXPECT_TRUE(Run(source, "Success"));
  const FileEvents::Counts counts = events.For(tpath::NameOf(destination));
  EXPECT_EQ(counts.renamedInto, 1);
  EXPECT_EQ(counts.writtenInPlace, 0);
  EXPECT_EQ(Rotations(ReadBytes(destination)), Rotations(ReadBytes(source)));
  EXPECT_EQ(events.For(tpath::NameOf(source)).renamedInto, 0);
}

// A course that may not be changed is not replaced either.
TEST_F(CopyTreeRotationsTest, AReadOnlyDestinationIsNotReplaced) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  const std::vector<uint8_t> before = ReadBytes(destination);
  ASSERT_EQ(::chmod(destination.c_str(), 0444), 0);
  EXPECT_FALSE(Run(source, "Failed"));
  EXPECT_EQ(ReadBytes(destination), before);
  EXPECT_EQ(LogCount("Unable to write the course " + destination + ": Permission denied"), 1) << Log();
}

TEST_F(CopyTreeRotationsTest, TreesThatDoNotMatchAreLoggedAndStillTurned) {
  struct Case {
    const char* what;
    float y;      // the destination trees' y
    int otherId;  // the tree whose library index is changed in the destination (-1: none)
    int logged;
  } const kCases[] = {
      {"all alike", 10.0f, -1, 0},
      {"a box 0.0005 higher", 10.0005f, -1, 0},
      {"boxes 0.0015 higher", 10.0015f, -1, 4},
      {"another library tree", 10.0f, 2, 1},
  };
  for (const Case& c : kCases) {
    destination = WriteTreeCourse(dir, "destination", 39, 9, 10, Trees(-0.25f, c.y));
    if (c.otherId >= 0) {
      std::vector<uint8_t> b = ReadBytes(destination);
      b[TreeRotationOffsets(b)[static_cast<size_t>(c.otherId)] + 4] = 7;  // the int32 at 0x14
      FixChecksum(b);
      WriteBytes(destination, b);
    }
    ClearLog();
    EXPECT_TRUE(Run(source, "Success")) << c.what;
    EXPECT_EQ(Rotations(ReadBytes(destination)), Rotations(ReadBytes(source))) << c.what;
    EXPECT_EQ(LogCount("The source and destination courses appear to not match"), c.logged) << c.what;
  }
}

TEST_F(CopyTreeRotationsTest, CoursesOfDifferentShapesChangeNothing) {
  struct Case {
    const char* what;
    std::string from, to;
    const char* logged;
  } const kCases[] = {
      // 5 by 2 patches against 6 by 2.
      {"10 patches against 12", WriteTreeCourse(dir, "ten", 49, 19, 10, Trees(1.0f)),
       WriteTreeCourse(dir, "twelve", 59, 19, 10, Trees(2.0f)), "Patch Counts don't match.  Can't continue"},
      // A tree more in the third patch: the first two patches are not turned
      // either.
      {"a tree more in the third patch", source,
       WriteTreeCourse(dir, "more", 39, 9, 10, {{3, 10, 5, 1}, {7, 10, 5, 1}, {15, 10, 5, 1}, {25, 10, 5, 1}, {35, 10, 5, 1}}),
       "3D Tree Counts dont' match.  Cant' continue"},
  };
  for (const Case& c : kCases) {
    SetPath("Max Detail", c.to);
    const std::vector<uint8_t> before = ReadBytes(c.to);
    ClearLog();
    EXPECT_FALSE(Run(c.from, "Failed")) << c.what;
    EXPECT_EQ(ReadBytes(c.to), before) << c.what;
    EXPECT_EQ(LogCount(c.logged), 1) << c.what << "\n" << Log();
  }
}

TEST_F(CopyTreeRotationsTest, WithoutAChosenCourseNothingIsOpened) {
  const std::vector<uint8_t> before = ReadBytes(destination);
  std::vector<uint8_t> truncated = ReadBytes(source);
  truncated.resize(truncated.size() - 1);
  WriteBytes(dir.file("truncated.QZK"), truncated);
  struct Case {
    const char* what;
    std::string chosen;  // empty: the dialog is cancelled
  } const kCases[] = {
      {"cancelled", ""},
      {"a file that does not exist", dir.file("missing.QZK")},
      {"a course that cannot be read", dir.file("truncated.QZK")},
  };
  for (const Case& c : kCases) {
    EXPECT_FALSE(Run(c.chosen, "Failed")) << c.what;
    EXPECT_EQ(ReadBytes(destination), before) << c.what;
  }
  // A destination that cannot be read is left as it is too.
  WriteBytes(destination, truncated);
  EXPECT_FALSE(Run(source, "Failed"));
  EXPECT_EQ(ReadBytes(destination), truncated);
}

TEST_F(CopyTreeRotationsTest, WithoutACourseNameNoDialogIsShown) {
  SetPath("Max Detail", "");
  CCourseBuilder builder(&doc, &doc.m_Textures);
  EXPECT_FALSE(builder.CopyTreeRotations());
  EXPECT_EQ(LogCount("Unable to find the final course name"), 1);
  EXPECT_EQ(LogCount("Can't open the course file"), 1);
  EXPECT_TRUE(script->History().empty());
}

TEST_F(CopyTreeRotationsTest, TheDocumentCommandRunsIt) {
  ScopedDocumentCommand command(doccmd::kCopyTreeRotations, &OnCopyTreeRotations);
  EXPECT_TRUE(CTallowmereDoc::HasCommand(doccmd::kCopyTreeRotations));
  script->Choose(PromptKind::OpenFile, {CString(source)});
  script->Answer(PromptKind::Message, IDOK, "Success", "Tallowmere");
  doc.OnCommand(doccmd::kCopyTreeRotations);
  EXPECT_EQ(Rotations(ReadBytes(destination)), Rotations(ReadBytes(source)));
}
