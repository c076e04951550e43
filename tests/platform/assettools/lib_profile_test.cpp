/*
 * Writes small ini files to a temporary directory, reads them through LibProfileC and compares
 * both the text it returns and the log. The lookups cover indexed and quoted values, cut values,
 * defaults and missing keys. The IniFile test writes no file; it checks how a name is stored,
 * refused and copied.
 */
#include "platform/assettools/LibProfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/assettools/Log.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

TEST(LibProfileC, ReadsTextureDetails) {
  TempDir dir;
  WriteText(dir.file("lib.ini"),
            "[grass.tga]\n"
            "Indicator=fairway\n"
            "coefs[0]=1,2,3,4,5,6,7,8,9,10\n"
            "coefs[1]=\"0.5, 0.25\"\n"
            "info[0]=1\n"
            "RenderProps=12abc\n");
  LibProfileC profile(dir.file("lib.ini").c_str());
  char buf[100];
  EXPECT_TRUE(profile.GetSubString("grass.tga", "Indicator", 0, buf, sizeof buf, false));
  EXPECT_STREQ(buf, "fairway");
  // The entry has no second value, so the call answers false and empties buf; "fairway" from the
  // call before must not remain.
  EXPECT_FALSE(profile.GetSubString("grass.tga", "Indicator", 1, buf, sizeof buf, false));
  EXPECT_STREQ(buf, "");
  EXPECT_TRUE(profile.GetSubString("GRASS.TGA", "coefs", 1, buf, sizeof buf, true));
  EXPECT_STREQ(buf, "0.5, 0.25");
  char small[6];
  // Six bytes hold five characters and the terminator, so the list is cut to "1,2,3", and the call
  // still answers true.
  EXPECT_TRUE(profile.GetSubString("grass.tga", "coefs", 0, small, sizeof small, true));
  EXPECT_STREQ(small, "1,2,3");
  EXPECT_TRUE(profile.GetString("grass.tga", "info[0]", buf, sizeof buf, false));
  EXPECT_STREQ(buf, "1");
  EXPECT_EQ(profile.GetInt("grass.tga", "RenderProps", 0), 12);
  EXPECT_EQ(profile.GetInt("grass.tga", "Missing", -4), -4);
}

TEST(LibProfileC, RequiredKeysThatAreMissingAreLogged) {
  TempDir dir;
  std::string ini = dir.file("lib.ini");
  WriteText(ini, "[sand.tga]\ncoefs=1,2\n");
  LibProfileC profile(ini.c_str());
  char buf[100];
  LogCapture log;
  EXPECT_TRUE(profile.GetSubString("sand.tga", "coefs", 0, buf, sizeof buf, true));  // plain key for 0
  // The last argument true makes a missing key worth a log entry; the lookups after it pass false
  // and stay silent, so exactly one line is expected.
  EXPECT_FALSE(profile.GetSubString("sand.tga", "coefs", 2, buf, sizeof buf, true));
  EXPECT_FALSE(profile.GetSubString("sand.tga", "Lie Text", 2, buf, sizeof buf, false));
  EXPECT_FALSE(profile.GetString("sand.tga", "Description", buf, sizeof buf, false));
  EXPECT_EQ(log.Text(), ini + ": section [sand.tga] has no key \"coefs[2]\"\r\n");
}

TEST(IniFile, NameIsCopiedIntoItsOwnBufferOrRefused) {
  std::string fits(IniFile::kFileNameSize - 1, 'a');
  IniFile file(fits.c_str());
  EXPECT_TRUE(file.IsOk());
  EXPECT_EQ(file.FileName(), fits);
  EXPECT_EQ(file.ErrorFlag(), kIniErrorNone);

  // One character more leaves no room for the terminator; the name is dropped whole, not cut.
  std::string tooLong(IniFile::kFileNameSize, 'b');
  IniFile refused;
  refused.SetFileName(tooLong.c_str());
  EXPECT_FALSE(refused.IsOk());
  EXPECT_STREQ(refused.FileName(), "");
  EXPECT_EQ(refused.ErrorFlag(), kIniErrorNameTooLong);

  IniFile copy(file);
  file.SetFileName("other.ini");
  EXPECT_EQ(copy.FileName(), fits);  // not shared with the original
  EXPECT_NE(copy.FileName(), file.FileName());
  copy = refused;
  EXPECT_FALSE(copy.IsOk());
  EXPECT_STREQ(copy.FileName(), "");
  copy.SetErrorFlag(kIniErrorNoName);
  EXPECT_EQ(copy.ErrorFlag(), kIniErrorNoName);
}
