#include "platform/assettools/Log.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/win/Path.h"

namespace {
struct LogState {
  std::mutex lock;
  CString path;
  FILE* file = nullptr;
  bool show = true;
};

LogState& State() {
  static LogState s;
  return s;
}

// One line per entry: line breaks inside an entry would split it.
std::string OneLine(const char* message) {
  std::string s = message ? message : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}
}  // namespace

void SetLogFile(const CString& path) {
  LogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
  s.path = path;
}

CString GetLogFile() {
  LogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.path;
}

void CloseLogFile() {
  LogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
}

void Error(const char* message, bool fatal) {
  LogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  std::string line = OneLine(message);
  if (fatal) line = "Fatal: " + line;
  if (!s.path.IsEmpty() && !s.file) s.file = tpath::Open(s.path.view(), "ab");
  if (s.file) {
    std::fprintf(s.file, "%s\r\n", line.c_str());
    std::fflush(s.file);
    if (s.show) std::fprintf(stderr, "%s\n", line.c_str());
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());  // no log yet, or it cannot be opened
}

void ShowErrors(bool show) {
  LogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.show = show;
}

bool ErrorsShown() {
  LogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.show;
}
