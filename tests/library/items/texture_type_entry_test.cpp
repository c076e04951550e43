/*
 * Checks that ParseTextureTypeEntry splits a value such as "pond.tga,water" at its first comma
 * into a file name and a type number. When the type is missing or unknown the file name is kept,
 * the type becomes -1 and a message is logged. An explicit -1 gives the same type silently, so
 * only the log tells the two apart.
 */
#include "library/items/TextureTypeEntry.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/assettools/Log.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {
// Sends the log to a scratch file for the test's life.
}  // namespace

TEST(TextureTypeEntry, ParsesFileNameAndType) {
  struct Case {
    const char* value;
    const char* fileName;
    int type;
    const char* log;
  };
  // A type may be a name or a number: "water" gives 6 and "3" gives 3. Everything after the first
  // comma is the type, so "rough,extra" matches no name.
  const Case cases[] = {
      {"pond.tga,water", "pond.tga", 6, ""},
      {"Grass01.tga,Fairway", "Grass01.tga", 0, ""},
      {"trap.tga,3", "trap.tga", 3, ""},
      {"pond.tga,-1", "pond.tga", -1, ""},
      {"pond.tga,-1.5", "pond.tga", -1, ""},
      {"x.tga,bogus", "x.tga", -1, "bogus is an invalid texture type for texture x.tga\r\n"},
      {"x.tga,", "x.tga", -1, " is an invalid texture type for texture x.tga\r\n"},
      {"a.tga,rough,extra", "a.tga", -1, "rough,extra is an invalid texture type for texture a.tga\r\n"},
      {"rock.tga", "rock.tga", -1,
       "Texture rock.tga doesn't have a type associated with it.  Unable to continue\r\n"},
      {"", "", -1, "Texture  doesn't have a type associated with it.  Unable to continue\r\n"},
  };
  for (const Case& c : cases) {
    // A new capture for each case keeps the messages of earlier cases out of the comparison.
    LogCapture log;
    TextureTypeEntry entry = ParseTextureTypeEntry(c.value);
    EXPECT_EQ(entry.fileName, c.fileName) << c.value;
    EXPECT_EQ(entry.type, c.type) << c.value;
    EXPECT_EQ(log.Text(), c.log) << c.value;
  }
}

TEST(TextureTypeEntry, LongValuesAreLoggedWhole) {
  // With 600 characters, a name or message cut to a shorter buffer would fail the comparison.
  std::string name(600, 'n');
  LogCapture log;
  TextureTypeEntry entry = ParseTextureTypeEntry(name.c_str());
  EXPECT_EQ(entry.fileName, name.c_str());
  EXPECT_EQ(log.Text(), "Texture " + name + " doesn't have a type associated with it.  Unable to continue\r\n");
}
