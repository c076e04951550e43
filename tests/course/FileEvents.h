// What happens to the files of one folder while a test runs (inotify): how
// often a name was renamed into place and how often a file of that name
// that was open for writing was closed, which an edit in place does.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace testing_support {

class FileEvents {
public:
  explicit FileEvents(const std::string& folder) {
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(m_fd, 0) << std::strerror(errno);
    if (m_fd >= 0) {
      EXPECT_GE(inotify_add_watch(m_fd, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    }
  }
  ~FileEvents() {
    if (m_fd >= 0) ::close(m_fd);
  }
  FileEvents(const FileEvents&) = delete;
  FileEvents& operator=(const FileEvents&) = delete;

  struct Counts {
    int renamedInto = 0;  // IN_MOVED_TO
    int writtenInPlace = 0;  // IN_CLOSE_WRITE
  };
  // The events for the file name since the last call.
  Counts For(const std::string& name) {
    Counts counts;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
      const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if (e->len > 0 && name == e->name) {
          if (e->mask & IN_MOVED_TO) ++counts.renamedInto;
          if (e->mask & IN_CLOSE_WRITE) ++counts.writtenInPlace;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return counts;
  }

private:
  int m_fd = -1;
};

}  // namespace testing_support
