/*
 * Checks searching, slicing, case change, editing, direct buffer access and printf-style
 * formatting. Positions and lengths out of range give -1, an empty string or the whole string
 * instead of an error. Neither case change nor number formatting may depend on the locale.
 */
#include "platform/mfc/CString.h"

#include <gtest/gtest.h>

#include <clocale>

TEST(CString, FindAndSlices) {
  CString s("C:\\Data\\Grass.TGA");
  EXPECT_EQ(s.Find('\\'), 2);
  EXPECT_EQ(s.ReverseFind('\\'), 7);
  EXPECT_EQ(s.Find(".TGA"), 13);
  EXPECT_EQ(s.Find('x'), -1);
  EXPECT_EQ(s.Find('D', 100), -1);
  EXPECT_EQ(s.Mid(8), "Grass.TGA");
  EXPECT_EQ(s.Mid(8, 5), "Grass");
  EXPECT_EQ(s.Mid(100), "");
  EXPECT_EQ(s.Left(2), "C:");
  EXPECT_EQ(s.Right(3), "TGA");
  EXPECT_EQ(s.Right(100), s);
  EXPECT_EQ(s.Left(-1), "");
}

TEST(CString, CaseIsAsciiOnly) {
  // The byte C4 is a letter in some code pages, but it lies outside ASCII and must pass through
  // both conversions unchanged.
  CString s("Ab\xC4z");
  s.MakeLower();
  EXPECT_EQ(s, "ab\xC4z");
  s.MakeUpper();
  EXPECT_EQ(s, "AB\xC4Z");
  EXPECT_EQ(CString("grass.tga").CompareNoCase("GRASS.TGA"), 0);
  EXPECT_LT(CString("a").CompareNoCase("B"), 0);
  EXPECT_NE(CString("grass").Compare("Grass"), 0);
}

TEST(CString, TrimReplaceEdit) {
  CString s("  key = value \t\r\n");
  s.TrimLeft();
  s.TrimRight();
  EXPECT_EQ(s, "key = value");
  EXPECT_EQ(s.Replace(" ", ""), 2);
  EXPECT_EQ(s, "key=value");
  // The result is the number of replacements made.
  EXPECT_EQ(s.Replace('e', 'E'), 2);
  EXPECT_EQ(s, "kEy=valuE");
  s.Delete(0, 4);
  EXPECT_EQ(s, "valuE");
  s.Insert(0, "x");
  EXPECT_EQ(s, "xvaluE");
  EXPECT_EQ(s.Remove('x'), 1);
  CString q("\"quoted\"");
  q.TrimLeft("\"");
  q.TrimRight("\"");
  EXPECT_EQ(q, "quoted");
}

TEST(CString, BufferRoundTrip) {
  CString s;
  char* p = s.GetBuffer(16);
  std::snprintf(p, 16, "abc");
  // Without a length, the new length is found from the terminator.
  s.ReleaseBuffer();
  EXPECT_EQ(s.GetLength(), 3);
  EXPECT_EQ(s, "abc");
  p = s.GetBufferSetLength(2);
  s.ReleaseBuffer(2);
  EXPECT_EQ(s, "ab");
}

TEST(CString, FormatUsesDecimalPointUnderAnyLocale) {
  const char* had = std::setlocale(LC_ALL, nullptr);
  // Copied, because a later setlocale call may overwrite the text it returned.
  std::string previous = had ? had : "C";
  // German writes a decimal comma, so a plain printf would give "12,000000" here.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed (the set-up installs it)";
  CString s;
  s.Format("%f", 12.0);
  EXPECT_EQ(s, "12.000000");
  s.Format("%d|%s|%.2f", 7, "x", 0.5);
  EXPECT_EQ(s, "7|x|0.50");
  std::setlocale(LC_ALL, previous.c_str());
}

TEST(CString, FormatLongText) {
  std::string big(1000, 'z');
  CString s;
  s.Format("<%s>", big.c_str());
  EXPECT_EQ(s.GetLength(), 1002);
}
