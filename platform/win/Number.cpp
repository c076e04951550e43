/*
 * Formats and parses numbers in the "C" locale whatever locale the program has set, so the decimal
 * point stays a point. The printf and scanf wrappers switch the calling thread's locale for the
 * length of the call through CLocaleScope; the strto functions take the locale as an argument and
 * switch nothing.
 */
#include "platform/win/Number.h"

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace {
locale_t CLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}
}  // namespace

// uselocale returns the locale it replaces, so scopes can nest as long as they end in reverse
// order on the same thread.
CLocaleScope::CLocaleScope() : m_previous(uselocale(CLocale())) {}
CLocaleScope::~CLocaleScope() { uselocale(static_cast<locale_t>(m_previous)); }

std::string FormatCV(const char* format, va_list args) {
  CLocaleScope scope;
  va_list copy;
  // The first vsnprintf uses up its list, so it gets the copy and args stays fresh for a second
  // pass.
  va_copy(copy, args);
  char small[256];
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  // A length of 255 fits; 256 leaves no room for the terminating zero and takes the second pass.
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string FormatC(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = FormatCV(format, args);
  va_end(args);
  return s;
}

int SprintfC(char* buffer, size_t size, const char* format, ...) {
  CLocaleScope scope;
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, size, format, args);
  va_end(args);
  return n;
}

int SscanfC(const char* text, const char* format, ...) {
  CLocaleScope scope;
  va_list args;
  va_start(args, format);
  int n = std::vsscanf(text, format, args);
  va_end(args);
  return n;
}

double AtofC(const char* text) { return text ? strtod_l(text, nullptr, CLocale()) : 0.0; }

// Like the runtime's atoi, a number beyond the int range gives INT_MAX or
// INT_MIN rather than its low 32 bits.
int AtoiC(const char* text) {
  if (!text) return 0;
  long value = strtol_l(text, nullptr, 10, CLocale());
  return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

long StrtolC(const char* text, char** end, int base) { return strtol_l(text, end, base, CLocale()); }

double StrtodC(const char* text, char** end) { return strtod_l(text, end, CLocale()); }
