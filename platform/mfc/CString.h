// The framework's byte string. Text is kept as the bytes given; case
// operations touch ASCII letters only, as the program's files are byte strings.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/win/Types.h"

// Holds one std::string and gives it an interface of int lengths and indexes, where the
// constructors and operators read a null char pointer as empty text. A CString owns its bytes, so
// copies are independent of each other and of the buffer they came from. It converts implicitly to
// const char*, which is why +, == and != have separate overloads for char pointers. Pointers and
// views handed out point into m_s and hold only until the string is next changed or destroyed.
class CString {
public:
  CString() = default;
  CString(const char* text) : m_s(text ? text : "") {}
  // Takes exactly length bytes, so a NUL among them is kept. The length must not be negative: the
  // cast would make it a huge size.
  CString(const char* text, int length) : m_s(text ? std::string(text, static_cast<size_t>(length)) : std::string()) {}
  CString(char ch, int repeat = 1) : m_s(static_cast<size_t>(repeat > 0 ? repeat : 0), ch) {}
  CString(std::string_view text) : m_s(text) {}
  CString(const std::string& text) : m_s(text) {}
  CString(std::string&& text) : m_s(std::move(text)) {}

  int GetLength() const { return static_cast<int>(m_s.size()); }
  bool IsEmpty() const { return m_s.empty(); }
  void Empty() { m_s.clear(); }

  // The index is not checked. One equal to the length reads the terminating NUL, as std::string
  // allows; beyond that the result is undefined.
  char GetAt(int index) const { return m_s[static_cast<size_t>(index)]; }
  void SetAt(int index, char ch) { m_s[static_cast<size_t>(index)] = ch; }
  char operator[](int index) const { return GetAt(index); }

  operator const char*() const { return m_s.c_str(); }
  // Needed for variable arguments such as those of Format: no implicit conversion runs there, so
  // the object itself would be passed, not its text.
  const char* c_str() const { return m_s.c_str(); }
  const std::string& str() const { return m_s; }
  std::string_view view() const { return m_s; }

  CString& operator=(const char* text) { m_s = text ? text : ""; return *this; }
  CString& operator=(char ch) { m_s.assign(1, ch); return *this; }
  CString& operator+=(const CString& other) { m_s += other.m_s; return *this; }
  CString& operator+=(const char* text) { if (text) m_s += text; return *this; }
  CString& operator+=(char ch) { m_s += ch; return *this; }

  friend CString operator+(const CString& a, const CString& b) { return CString(a.m_s + b.m_s); }
  friend CString operator+(const CString& a, const char* b) { return CString(a.m_s + (b ? b : "")); }
  friend CString operator+(const char* a, const CString& b) { return CString((a ? a : "") + b.m_s); }
  friend CString operator+(const CString& a, char b) { return CString(a.m_s + b); }
  friend CString operator+(char a, const CString& b) { return CString(std::string(1, a) + b.m_s); }

  friend bool operator==(const CString& a, const CString& b) { return a.m_s == b.m_s; }
  // Without this exact overload, s == "x" would be ambiguous: either side could be converted, to
  // CString or to const char*.
  friend bool operator==(const CString& a, const char* b) { return a.m_s == (b ? b : ""); }
  friend bool operator==(const char* a, const CString& b) { return b == a; }
  friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
  friend bool operator!=(const CString& a, const char* b) { return !(a == b); }
  friend bool operator!=(const char* a, const CString& b) { return !(b == a); }
  // Orders by unsigned byte value, so "Z" comes before "a" and byte 0xE9 after "z".
  friend bool operator<(const CString& a, const CString& b) { return a.m_s < b.m_s; }

  // strcmp and the ASCII-case-blind stricmp of the runtime.
  int Compare(const char* text) const;
  int CompareNoCase(const char* text) const;

  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString Left(int count) const;
  CString Right(int count) const;

  // Position of the first (or last) match, -1 when there is none.
  int Find(char ch, int start = 0) const;
  int Find(const char* text, int start = 0) const;
  int ReverseFind(char ch) const;
  int FindOneOf(const char* chars) const;

  CString& MakeLower();
  CString& MakeUpper();
  CString& MakeReverse();
  void TrimLeft();
  void TrimRight();
  void TrimLeft(const char* chars);
  void TrimRight(const char* chars);
  void Trim() { TrimRight(); TrimLeft(); }

  int Replace(char from, char to);
  int Replace(const char* from, const char* to);
  int Remove(char ch);
  int Insert(int index, char ch);
  int Insert(int index, const char* text);
  int Delete(int index, int count = 1);

  // printf into the string, always in the "C" locale whatever the process
  // locale is, so "%f" gives a decimal point.
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(const char* format, va_list args);

  // Direct access to the bytes. ReleaseBuffer(-1) cuts at the first NUL.
  char* GetBuffer(int minLength);
  char* GetBufferSetLength(int length);
  void ReleaseBuffer(int newLength = -1);

private:
  std::string m_s;
};

// Hashes the same bytes that operator== compares, so equal strings hash alike and strings that
// differ only in case are different keys.
struct CStringHash {
  size_t operator()(const CString& s) const { return std::hash<std::string>()(s.str()); }
};
