// The case rules of the program's byte strings: only the ASCII letters have
// a case; every other byte (UTF-8 included) is kept and compared as it is.
#pragma once

#include <string>
#include <string_view>

namespace ascii {

constexpr char ToLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ToUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The text with its ASCII letters in lower case.
std::string Lower(std::string_view text);
// Whether the texts are equal when ASCII case is ignored.
bool EqualNoCase(std::string_view a, std::string_view b);
// Whether Lower(a) < Lower(b), bytes compared unsigned, without making
// either.
bool LessNoCase(std::string_view a, std::string_view b);

}  // namespace ascii
