#include "platform/assettools/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/win/Path.h"

namespace {
struct LogState {
  std::mutex lock;
  CString path;
  int fd = -1;  // the log file, opened at its first entry
  bool show = true;

  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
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

// Appends the entry in one write, so that another process's entries never
// land inside it. An entry the file cannot take whole (a full disk) is taken
// out again rather than left cut, unless something was appended behind it.
bool AppendWhole(int fd, const std::string& entry) {
  ssize_t n;
  do n = ::write(fd, entry.data(), entry.size());
  while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(entry.size())) return true;
  if (n > 0) {
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    struct stat st;
    if (end >= n && ::fstat(fd, &st) == 0 && st.st_size == end) (void)::ftruncate(fd, end - n);
  }
  return false;
}
}  // namespace

void SetLogFile(const CString& path) {
  LogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.Close();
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
  s.Close();
}

void Error(const char* message, bool fatal) {
  LogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  std::string line = OneLine(message);
  if (fatal) line = "Fatal: " + line;
  if (!s.path.IsEmpty() && s.fd < 0) s.fd = tpath::OpenFd(s.path.view(), O_WRONLY | O_APPEND | O_CREAT, 0666);
  if (s.fd >= 0 && AppendWhole(s.fd, line + "\r\n")) {
    if (s.show) std::fprintf(stderr, "%s\n", line.c_str());
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());  // no log yet, or it cannot take the entry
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
