/*
 * Turns numbers into field text and back and words the range messages; the parsers write to value
 * only on success, so refused text leaves the caller's number as it was.
 */
#include "platform/mfc/DataExchange.h"

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>

#include "platform/win/Number.h"

namespace ddx {
namespace {
// True for an empty string too, so the parsers use it both to refuse blank input and to check what
// follows the number.
bool OnlyBlanks(const char* text) {
  while (*text && std::isspace(static_cast<unsigned char>(*text))) ++text;
  return *text == '\0';
}
}  // namespace

CString FormatInt(int value) { return CString(FormatC("%d", value).c_str()); }

CString FormatFloat(double value) { return CString(FormatC("%.*g", FLT_DIG, value).c_str()); }

bool ParseInt(const char* text, int& value) {
  if (!text || OnlyBlanks(text)) return false;
  char* end = nullptr;
  errno = 0;
  long parsed = StrtolC(text, &end, 10);
  // " 42 " gives 42; "42x" stops at the x and "2147483648" is above INT_MAX, so both are refused.
  if (end == text || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX || !OnlyBlanks(end)) return false;
  value = static_cast<int>(parsed);
  return true;
}

bool ParseFloat(const char* text, float& value) {
  if (!text || OnlyBlanks(text)) return false;
  char* end = nullptr;
  double parsed = StrtodC(text, &end);
  // 1e39 is a finite double but above FLT_MAX, so it is refused before the cast to float.
  if (end == text || !OnlyBlanks(end) || !std::isfinite(parsed) || std::fabs(parsed) > FLT_MAX) return false;
  value = static_cast<float>(parsed);
  return true;
}

CString IntRangeMessage(int minimum, int maximum) {
  return CString(FormatC("Please enter an integer between %d and %d.", minimum, maximum).c_str());
}

CString FloatRangeMessage(double minimum, double maximum) {
  return CString(FormatC("Please enter a number between %.*g and %.*g.", FLT_DIG, minimum, FLT_DIG, maximum).c_str());
}

}  // namespace ddx
