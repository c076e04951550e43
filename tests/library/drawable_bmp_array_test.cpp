/*
 * Checks how a list of textures is searched by file name, emptied, and extended without
 * duplicates. The fixture holds raw item pointers, so what a test adds stays alive until
 * DeleteAllItems runs, and its log capture lets a test compare the logged text in full, silence
 * included. Lookup and adding share one idea of sameness: the part after the last separator,
 * compared without regard to case.
 */
#include "library/DrawableBmpArray.h"
#include "library/ProgramSwitches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/FileSearch.h"
#include "platform/assettools/Log.h"
#include "tests/library/TestItem.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

class DrawableBmpArrayTest : public ::testing::Test {
protected:
  // The destructor body runs before the members are destroyed, so the items go while the log
  // capture and the folder still exist. A test that already emptied the list arrives here with no
  // items left.
  ~DrawableBmpArrayTest() override { list.DeleteAllItems(); }
  std::string Log() { return m_log.Text(); }

  TempDir dir;
  LogCapture m_log;
  CDrawableBmpArray list;
};

}  // namespace

TEST_F(DrawableBmpArrayTest, FindsTheLastItemMatchingTheFileNamePart) {
  list.Add(TestItem::Named("grass.tga", "grass.tga"));
  list.Add(TestItem::Named("rock.tga", "Stone.TGA"));
  // The null entry takes index 2, which puts "GRASS.TGA" at 3. A search from the end has to step
  // over it to reach "rock.tga" at 1.
  list.Add(nullptr);
  list.Add(TestItem::Named("GRASS.TGA", "Grass.tga"));
  list.Add(TestItem::Named("sand.tga", "sand.tga"));
  struct Case {
    const char* path;
    int index;
  } const kCases[] = {
      {"C:\\a/b\\grass.tga", 3},   // the text after the later separator, whichever it is
      {"C:/a\\b/Grass.Tga", 3},    // two matches: the one nearer the end
      {"grass.tga", 3},            // no separator: the whole text
      {"D:\\x\\stone.tga", 1},     // the given name matches too
      {"D:\\x/rock.tga", 1},
      {"C:\\grass.tga\\sand.tga", 4},
      {"C:\\a\\dirt.tga", -1},
      {"C:\\a\\", -1},             // an empty name matches nothing
  };
  for (const Case& c : kCases) EXPECT_EQ(list.FindItemByFileName(c.path, false), c.index) << c.path;
  EXPECT_EQ(Log(), "");
}

TEST_F(DrawableBmpArrayTest, MissWithWarningLogsAndAnswersTheFirstTexture) {
  EXPECT_EQ(list.FindItemByFileName("C:\\tex\\dirt.tga", false), -1);
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(list.FindItemByFileName("C:\\tex\\dirt.tga", true), 0);
  EXPECT_EQ(Log(), "Unable to find the texture C:\\tex\\dirt.tga in the library.  Texture 0 will be used.\r\n");
}

TEST_F(DrawableBmpArrayTest, DeleteAllItemsDeletesLastFirstAndEmpties) {
  // This local is gone before the fixture's destructor runs, so the items that point to it have to
  // be deleted inside the test body.
  std::vector<std::string> deaths;
  list.Add(new TestItem("a", &deaths));
  list.Add(nullptr);
  list.Add(new TestItem("b", &deaths));
  list.Add(new TestItem("c", &deaths));
  list.DeleteAllItems();
  EXPECT_EQ(deaths, (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(list.GetSize(), 0);
}

TEST_F(DrawableBmpArrayTest, AddTextureIfAbsentLoadsAndAppendsOneTexturePerName) {
  int made = 0;
  // The factory is set on the class, not on one list, and its first function holds a reference to
  // the local counter. The previous one must therefore go back in place before the test ends.
  CDrawableBmpArray::TextureFactory previous = CDrawableBmpArray::SetTextureFactory(
      {[&made] {
         ++made;
         return new TestItem("texture");
       },
       [](CDrawableBmp& t) { static_cast<TestItem&>(t).typeWord = 0; }});
  {
    ScopedSwitch noQuestion(&ProgramSwitches::missingFileQuestion, false);
    list.Add(TestItem::Named("rock.tga", "rock.tga"));
    EXPECT_EQ(list.AddTextureIfAbsent("C:\\one\\Grass.tga"), 1);
    // Folder and case differ from the line above, yet the name is the same, so index 1 comes back
    // and the factory isn't asked again: the count stays at 1.
    EXPECT_EQ(list.AddTextureIfAbsent("D:/two/GRASS.TGA"), 1);
    EXPECT_EQ(list.AddTextureIfAbsent("E:\\rock.tga"), 0);
  }
  CDrawableBmpArray::SetTextureFactory(previous);

  EXPECT_EQ(made, 1);
  ASSERT_EQ(list.GetSize(), 2);
  auto* added = static_cast<TestItem*>(list[1]);
  EXPECT_EQ(added->loads, 1);
  EXPECT_EQ(added->typeWord, 0);
  EXPECT_EQ(added->GetOriginalName(), "Grass.tga");
  EXPECT_EQ(added->GetFileName(), "Grass.tga");  // no document, no file search
}
