// Number text in the "C" locale whatever the process locale is: Qt sets the
// process locale from the environment, and the program's files need "12.5",
// never "12,5".
#pragma once

#include <cstdarg>
#include <string>

// printf / vprintf into a std::string.
std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatCV(const char* format, va_list args);

// snprintf into a buffer; the result is always terminated when size > 0.
int SprintfC(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// sscanf; returns the number of fields converted, as sscanf does.
int SscanfC(const char* text, const char* format, ...) __attribute__((format(scanf, 2, 3)));

// atof and atoi: the leading number of the text after blanks, 0 when there is
// none; atoi saturates at the int range.
double AtofC(const char* text);
int AtoiC(const char* text);
long StrtolC(const char* text, char** end, int base);
double StrtodC(const char* text, char** end);

// Runs a block with the thread's locale set to "C".
class CLocaleScope {
public:
  CLocaleScope();
  ~CLocaleScope();
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
  void* m_previous;
};
