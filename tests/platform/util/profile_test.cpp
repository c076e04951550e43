/*
 * Writes small INI files into a temporary folder and checks how the two profile classes answer:
 * the boolean result tells whether the key exists, separately from whether its text is empty.
 * ProfileC takes section and key on each call, while TProfile is bound to one section when it is
 * made. Section and key names match without regard to case. The indexed forms keep one entry per
 * number, under a name such as 5[0].
 */
#include "platform/util/Profile.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "tests/support/TestSupport.h"

using namespace testing_support;

TEST(ProfileC, StringReadsAnswerWhetherTheKeyIsPresent) {
  TempDir dir;
  WriteText(dir.file("p.ini"), "[Processes]\r\n0=C:\\a.ini\r\n2=\r\n");
  ProfileC profile(dir.file("p.ini").c_str());
  CString value = "stale";
  EXPECT_TRUE(profile.GetString("processes", "0", value));
  EXPECT_EQ(value, "C:\\a.ini");
  EXPECT_FALSE(profile.GetString("Processes", "1", value));
  // A missing key also clears the target, so the earlier text cannot be taken for an answer.
  EXPECT_EQ(value, "");
  EXPECT_TRUE(profile.GetString("Processes", "2", value));  // present, empty
  EXPECT_EQ(value, "");

  char buf[5];
  std::memset(buf, '#', sizeof buf);
  // A size of 4 leaves room for three characters and the terminator, and buf[4] lies just past
  // what may be written.
  EXPECT_TRUE(profile.GetString("Processes", "0", buf, 4));
  EXPECT_STREQ(buf, "C:\\");
  EXPECT_EQ(buf[4], '#');
  EXPECT_FALSE(profile.GetString("Processes", "1", buf, 4));
  EXPECT_STREQ(buf, "");
}

TEST(ProfileC, BatchKeysAreFoundOnlyWhereTheyExist) {
  TempDir dir;
  WriteText(dir.file("batch.ini"), "[Processes]\n0=one.ini\n2=two.ini\n999=last.ini\n1000=never.ini\n");
  ProfileC profile(dir.file("batch.ini").c_str());
  std::vector<std::string> found;
  // Key 1 is absent, so a gap must not end the search, and key 1000 lies past the last index asked
  // for.
  for (int i = 0; i <= 999; ++i) {
    CString value;
    if (profile.GetString("Processes", std::to_string(i).c_str(), value)) found.push_back(value.str());
  }
  EXPECT_EQ(found, (std::vector<std::string>{"one.ini", "two.ini", "last.ini"}));
}

TEST(ProfileC, WritesAndIndexedForms) {
  TempDir dir;
  std::string file = dir.file("props.ini");
  ProfileC profile(file.c_str());
  const float restitution = 0.1f;
  // A float is stored as the integer with the same bits: 0.1f is 0x3DCCCCCD, written as
  // 1036831949. This way it comes back exactly, without rounding through decimal text.
  ASSERT_TRUE(profile.WriteInt("grass.tga", "r1", std::bit_cast<int>(restitution)));
  ASSERT_TRUE(profile.WriteInt("grass.tga", "neg", std::bit_cast<int>(-1.0f)));
  ASSERT_TRUE(profile.WriteString("grass.tga", "4", "Fairway grass"));
  for (int lie = 0; lie < 2; ++lie) {
    ASSERT_TRUE(profile.WriteSubString("grass.tga", "5", lie, "1.000000,2.000000,"));
    ASSERT_TRUE(profile.WriteSubInt("grass.tga", "8", lie, -1 - lie));
  }
  // New keys land at the end of the section in the order they were written, so the 5 and 8 entries
  // alternate as the loop made them.
  EXPECT_EQ(ReadText(file),
            "[grass.tga]\r\n"
            "r1=1036831949\r\n"
            "neg=-1082130432\r\n"
            "4=Fairway grass\r\n"
            "5[0]=1.000000,2.000000,\r\n"
            "8[0]=-1\r\n"
            "5[1]=1.000000,2.000000,\r\n"
            "8[1]=-2\r\n");
  ProfileC reader(file.c_str());
  EXPECT_EQ(std::bit_cast<float>(reader.GetInt("GRASS.TGA", "R1", 0)), restitution);
  EXPECT_EQ(std::bit_cast<float>(reader.GetInt("grass.tga", "neg", 0)), -1.0f);
  EXPECT_EQ(reader.GetInt("grass.tga", "r2", 0), 0);
  EXPECT_EQ(reader.GetSubInt("grass.tga", "8", 1, 0), -2);
  EXPECT_EQ(reader.GetSubInt("grass.tga", "8", 2, 77), 77);
  CString coefs;
  EXPECT_TRUE(reader.GetSubString("grass.tga", "5", 1, coefs));
  EXPECT_EQ(coefs, "1.000000,2.000000,");
  char buf[6];
  EXPECT_TRUE(reader.GetSubString("grass.tga", "5", 0, buf, sizeof buf));
  EXPECT_STREQ(buf, "1.000");
  EXPECT_FALSE(reader.GetSubString("grass.tga", "5", 3, coefs));
  EXPECT_EQ(coefs, "");
}

TEST(ProfileC, IndexZeroFallsBackToThePlainKey) {
  TempDir dir;
  WriteText(dir.file("s.ini"), "[t]\nsound=12\nLie Text=Fairway\n");
  ProfileC profile(dir.file("s.ini").c_str());
  // Without a sound[0] entry, index 0 reads the plain key; index 1 has no such fallback and yields
  // the default.
  EXPECT_EQ(profile.GetSubInt("t", "sound", 0, -1), 12);
  EXPECT_EQ(profile.GetSubInt("t", "sound", 1, -1), -1);
  CString text;
  EXPECT_TRUE(profile.GetSubString("t", "lie text", 0, text));
  EXPECT_EQ(text, "Fairway");
}

TEST(TProfile, ReadsOneSection) {
  TempDir dir;
  WriteText(dir.file("lib.ini"),
            "[Terrain Textures]\n0=grass.tga,fairway\n3=\n[paths 16bit]\nnon course objects=C:\\nco\\\n");
  TProfile textures(dir.file("lib.ini").c_str(), "terrain textures");
  char buf[256];
  EXPECT_TRUE(textures.GetString("0", buf, sizeof buf, ""));
  EXPECT_STREQ(buf, "grass.tga,fairway");
  EXPECT_FALSE(textures.GetString("1", buf, sizeof buf, "dflt"));
  EXPECT_STREQ(buf, "dflt");
  EXPECT_TRUE(textures.GetString("3", buf, sizeof buf, "dflt"));
  EXPECT_STREQ(buf, "");
  EXPECT_FALSE(textures.GetString("non course objects", buf, sizeof buf, ""));
  // The key exists but its text does not start with a number, so the result is 0; the default 5 is
  // for a missing key.
  EXPECT_EQ(textures.GetInt("0", 5), 0);
  EXPECT_EQ(textures.GetInt("9", 5), 5);
  char tiny[4];
  EXPECT_TRUE(textures.GetString("0", tiny, sizeof tiny, ""));
  EXPECT_STREQ(tiny, "gra");
  TProfile paths(dir.file("lib.ini").c_str(), "paths 16bit");
  EXPECT_TRUE(paths.GetString("Non Course Objects", buf, 260, ""));
  EXPECT_STREQ(buf, "C:\\nco\\");
}
