#include "platform/win/Ascii.h"

#include <gtest/gtest.h>

namespace {

TEST(Ascii, OnlyAsciiLettersChangeCase) {
  EXPECT_EQ(ascii::Lower("Grass-01 TGA"), "grass-01 tga");
  // "\xC3\x89" is UTF-8 for an upper-case E with acute accent: kept as it is.
  EXPECT_EQ(ascii::Lower("\xC3\x89T\xC3\xA9"), "\xC3\x89t\xC3\xA9");
  EXPECT_EQ(ascii::ToUpper('q'), 'Q');
  EXPECT_EQ(ascii::ToUpper('['), '[');
  EXPECT_EQ(ascii::ToLower('@'), '@');
}

TEST(Ascii, EqualNoCaseComparesEveryByte) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } const kCases[] = {
      {"Libraries", "LIBRARIES", true},
      {"", "", true},
      {"abc", "abcd", false},
      {"\xC3\x89", "\xC3\xA9", false},  // no case outside ASCII
      {"a[", "A{", false},              // '[' and '{' are 32 apart but not letters
  };
  for (const Case& c : kCases) EXPECT_EQ(ascii::EqualNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
  EXPECT_FALSE(ascii::EqualNoCase(std::string_view("a\0b", 3), std::string_view("a\0c", 3)));
}

TEST(Ascii, LessNoCaseOrdersAsTheLowerCasedTexts) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool less;
  } const kCases[] = {
      {"Software", "software", false},
      {"ab", "ABC", true},   // a prefix comes first
      {"ABC", "ab", false},
      {"A_", "AB", true},    // '_' lies between the cases: after 'B', before 'b'
      {"Z", "a", false},
      {"a", "\xC3\x89", true},  // bytes unsigned: UTF-8 after ASCII
      {"\xC3\x89", "a", false},
      {"", "", false},
      {"", "x", true},
      {std::string_view("a\0b", 3), std::string_view("a\0c", 3), true},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(ascii::LessNoCase(c.a, c.b), c.less) << c.a << " / " << c.b;
    EXPECT_EQ(ascii::LessNoCase(c.a, c.b), ascii::Lower(c.a) < ascii::Lower(c.b)) << c.a << " / " << c.b;
  }
}

}  // namespace
