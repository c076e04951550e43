/*
 * Checks the conversion between a GUID and its braced text of 38 characters, the comparison of two
 * GUIDs, and the making of new ones. One fixed GUID and its text serve writer, parser and
 * comparison alike, so they are held to the same form. The last test joins the parts: a fresh GUID
 * is written, parsed back and must come out equal.
 */
#include "platform/util/Guid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
const GUID kSwapGuid = {0x62CF3183, 0x8AC2, 0x11d2, {0xA7, 0xA3, 0x00, 0x60, 0x97, 0xB9, 0x0A, 0xF5}};
}

TEST(CGUIDUtils, WritesTheBracedUpperCaseForm) {
  char text[48];
  // The text takes 38 characters and a terminator, 39 bytes together, so the '#' at index 39 must
  // survive the call.
  std::memset(text, '#', sizeof text);
  CGUIDUtils::StringFromGUID(&kSwapGuid, text);
  EXPECT_STREQ(text, "{62CF3183-8AC2-11D2-A7A3-006097B90AF5}");
  EXPECT_EQ(text[38], '\0');
  EXPECT_EQ(text[39], '#');
  const GUID zero = GUID_NULL;
  CGUIDUtils::StringFromGUID(&zero, text);
  EXPECT_STREQ(text, "{00000000-0000-0000-0000-000000000000}");
}

TEST(CGUIDUtils, ParsesEitherCase) {
  for (const char* text : {"{62CF3183-8AC2-11D2-A7A3-006097B90AF5}", "{62cf3183-8ac2-11d2-a7a3-006097b90af5}",
                           "{62Cf3183-8aC2-11d2-A7a3-006097B90aF5}"}) {
    GUID g = GUID_NULL;
    EXPECT_EQ(CGUIDUtils::GUIDFromString(text, &g), 0) << text;
    EXPECT_TRUE(CGUIDUtils::IsEqualGuid(&g, &kSwapGuid)) << text;
  }
}

TEST(CGUIDUtils, RejectsTextThatIsNoGuid) {
  const char* bad[] = {
      "",
      "{62CF3183-8AC2-11D2-A7A3-006097B90AF}",     // short
      "{62CF3183-8AC2-11D2-A7A3-006097B90AF55}",   // long
      "62CF3183-8AC2-11D2-A7A3-006097B90AF5",      // no braces
      "(62CF3183-8AC2-11D2-A7A3-006097B90AF5)",
      "{62CF3183-8AC2-11D2-A7A3-006097B90AF5 ",
      "{62CF31838-AC2-11D2-A7A3-006097B90AF5}",    // dash moved
      "{62CF3183-8AC2-11D2-A7A3_006097B90AF5}",
      "{62CF3183-8AC2-11D2-A7A3-006097B90AG5}",    // not hex
      "{62CF3183-8AC2-11D2-A7A3-006097B9 AF5}",
      " {62CF3183-8AC2-11D2-A7A3-006097B90AF5}",
      "{62CF3183-8AC2-11D2-A7A3-006097B90AF5}\n",
      "{+2CF3183-8AC2-11D2-A7A3-006097B90AF5}",
  };
  for (const char* text : bad) {
    // The target starts with a known value, so a parser that stores fields before it has checked
    // the whole text is caught.
    GUID g = kSwapGuid;
    EXPECT_LT(CGUIDUtils::GUIDFromString(text, &g), 0) << text;
    EXPECT_TRUE(g == kSwapGuid) << "changed by " << text;
  }
  GUID g;
  EXPECT_LT(CGUIDUtils::GUIDFromString(nullptr, &g), 0);
  EXPECT_LT(CGUIDUtils::GUIDFromString("{62CF3183-8AC2-11D2-A7A3-006097B90AF5}", nullptr), 0);
}

TEST(CGUIDUtils, IsEqualComparesAllSixteenBytes) {
  GUID other = kSwapGuid;
  EXPECT_TRUE(CGUIDUtils::IsEqualGuid(&other, &kSwapGuid));
  // Flipping one bit of the last byte catches a comparison that stops early; clearing Data2 covers
  // a middle field.
  other.Data4[7] ^= 1;
  EXPECT_FALSE(CGUIDUtils::IsEqualGuid(&other, &kSwapGuid));
  other = kSwapGuid;
  other.Data2 = 0;
  EXPECT_FALSE(CGUIDUtils::IsEqualGuid(&other, &kSwapGuid));
}

TEST(CoCreateGuid, NewGuidsAreRandomVersionFour) {
  GUID a, b;
  ASSERT_EQ(CoCreateGuid(&a), S_OK);
  ASSERT_EQ(CoCreateGuid(&b), S_OK);
  EXPECT_FALSE(a == b);
  for (const GUID& g : {a, b}) {
    // The top four bits of Data3 hold the version, and the top two bits of Data4[0] are the
    // variant, which must be binary 10.
    EXPECT_EQ(g.Data3 >> 12, 4);
    EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
    char text[39];
    CGUIDUtils::StringFromGUID(&g, text);
    GUID back;
    ASSERT_EQ(CGUIDUtils::GUIDFromString(text, &back), 0);
    EXPECT_TRUE(back == g);
  }
}
