/*
 * Lower-cases and compares byte strings through ToLower, so only ASCII letters fold.
 */
#include "platform/win/Ascii.h"

namespace ascii {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ToLower(c);
  return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ToLower(a[i]) != ToLower(b[i])) return false;
  return true;
}

bool LessNoCase(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // Unsigned, so UTF-8 bytes sort after ASCII even where char is signed.
    const auto ca = static_cast<unsigned char>(ToLower(a[i])), cb = static_cast<unsigned char>(ToLower(b[i]));
    if (ca != cb) return ca < cb;
  }
  // A prefix goes first: `ab` before `ABC`.
  return a.size() < b.size();
}

}  // namespace ascii
