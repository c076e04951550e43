/*
 * Implements the framework's string operations on the characters held in m_s, with byte positions
 * and lengths passed as int. Extraction returns new strings, while the Make, Trim, Replace, Insert
 * and Delete families edit in place. Out-of-range positions are clamped or answered with an empty
 * string or -1, and a null text argument to the comparing, searching and editing calls counts as
 * empty. GetBuffer lends out the storage itself, and ReleaseBuffer must follow to set the length
 * again.
 */
#include "platform/mfc/CString.h"

#include <algorithm>
#include <cstring>

#include "platform/win/Ascii.h"
#include "platform/win/Number.h"

namespace {
using ascii::ToLower;
using ascii::ToUpper;
// A fixed list, so the locale has no influence and bytes above 127 are never blanks.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
}  // namespace

int CString::Compare(const char* text) const { return std::strcmp(m_s.c_str(), text ? text : ""); }

// Bytes are compared as unsigned, so those above 127 sort after ASCII. The shorter string ends the
// loop through its terminator: "ab" against "abc" gives 0 - 99 = -99.
int CString::CompareNoCase(const char* text) const {
  const unsigned char* a = reinterpret_cast<const unsigned char*>(m_s.c_str());
  const unsigned char* b = reinterpret_cast<const unsigned char*>(text ? text : "");
  for (;; ++a, ++b) {
    int ca = static_cast<unsigned char>(ToLower(static_cast<char>(*a)));
    int cb = static_cast<unsigned char>(ToLower(static_cast<char>(*b)));
    if (ca != cb || ca == 0) return ca - cb;
  }
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
  if (first < 0) first = 0;
  if (count < 0) count = 0;
  // substr throws when the start lies past the end, so that case is answered first. A count that
  // is too long is simply cut: Mid(3, 10) of "hello" is "lo".
  if (first >= GetLength()) return CString();
  return CString(m_s.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Left(int count) const { return Mid(0, count); }

CString CString::Right(int count) const {
  if (count <= 0) return CString();
  if (count >= GetLength()) return *this;
  return CString(m_s.substr(m_s.size() - static_cast<size_t>(count)));
}

int CString::Find(char ch, int start) const {
  if (start < 0 || start >= GetLength()) return -1;
  size_t pos = m_s.find(ch, static_cast<size_t>(start));
  return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CString::Find(const char* text, int start) const {
  // A start equal to the length is allowed here, unlike in the character search, because an empty
  // text matches there: Find("", 5) in "hello" is 5.
  if (start < 0 || start > GetLength()) return -1;
  size_t pos = m_s.find(text ? text : "", static_cast<size_t>(start));
  return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CString::ReverseFind(char ch) const {
  size_t pos = m_s.rfind(ch);
  return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CString::FindOneOf(const char* chars) const {
  size_t pos = m_s.find_first_of(chars ? chars : "");
  return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

CString& CString::MakeLower() {
  for (char& c : m_s) c = ToLower(c);
  return *this;
}

CString& CString::MakeUpper() {
  for (char& c : m_s) c = ToUpper(c);
  return *this;
}

CString& CString::MakeReverse() {
  std::reverse(m_s.begin(), m_s.end());
  return *this;
}

void CString::TrimLeft() {
  size_t n = 0;
  while (n < m_s.size() && IsBlank(m_s[n])) ++n;
  m_s.erase(0, n);
}

void CString::TrimRight() {
  while (!m_s.empty() && IsBlank(m_s.back())) m_s.pop_back();
}

void CString::TrimLeft(const char* chars) {
  size_t pos = m_s.find_first_not_of(chars ? chars : "");
  // No position found means that every character is in the set, so the whole string goes.
  m_s.erase(0, pos == std::string::npos ? m_s.size() : pos);
}

void CString::TrimRight(const char* chars) {
  size_t pos = m_s.find_last_not_of(chars ? chars : "");
  // Trimming "." from "a.b.." finds the last other character at 2 and erases from 3, leaving
  // "a.b".
  m_s.erase(pos == std::string::npos ? 0 : pos + 1);
}

int CString::Replace(char from, char to) {
  int n = 0;
  for (char& c : m_s)
    if (c == from) { c = to; ++n; }
  return n;
}

int CString::Replace(const char* from, const char* to) {
  if (!from || !*from) return 0;
  // Copied because either argument may point into this string, whose storage the loop changes.
  const std::string f(from), t(to ? to : "");
  int n = 0;
  // The search resumes after the inserted text, so replacing "a" with "aa" in "aba" gives "aabaa"
  // and ends after 2 replacements.
  for (size_t pos = m_s.find(f); pos != std::string::npos; pos = m_s.find(f, pos + t.size())) {
    m_s.replace(pos, f.size(), t);
    ++n;
  }
  return n;
}

int CString::Remove(char ch) {
  size_t before = m_s.size();
  m_s.erase(std::remove(m_s.begin(), m_s.end(), ch), m_s.end());
  return static_cast<int>(before - m_s.size());
}

int CString::Insert(int index, char ch) {
  index = std::clamp(index, 0, GetLength());
  m_s.insert(m_s.begin() + index, ch);
  return GetLength();
}

int CString::Insert(int index, const char* text) {
  index = std::clamp(index, 0, GetLength());
  m_s.insert(static_cast<size_t>(index), text ? text : "");
  return GetLength();
}

int CString::Delete(int index, int count) {
  // A negative index becomes 0 without shortening the count.
  if (index < 0) index = 0;
  if (count > 0 && index < GetLength()) m_s.erase(static_cast<size_t>(index), static_cast<size_t>(count));
  return GetLength();
}

void CString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

// The new text is complete before m_s is assigned, so an argument pointing into the old text is
// still read intact.
void CString::FormatV(const char* format, va_list args) { m_s = FormatCV(format, args); }

// Until ReleaseBuffer is called, the length includes the zero padding added here. The pointer
// holds only until the string is next changed.
char* CString::GetBuffer(int minLength) {
  if (minLength > GetLength()) m_s.resize(static_cast<size_t>(minLength));
  return m_s.data();
}

char* CString::GetBufferSetLength(int length) {
  m_s.resize(static_cast<size_t>(length < 0 ? 0 : length));
  return m_s.data();
}

void CString::ReleaseBuffer(int newLength) {
  // A negative length means up to the first zero byte: after GetBuffer(100) and writing "abc" with
  // its terminator, the length becomes 3. An explicit length keeps embedded zeros.
  if (newLength < 0) newLength = static_cast<int>(std::strlen(m_s.c_str()));
  m_s.resize(static_cast<size_t>(newLength));
}
