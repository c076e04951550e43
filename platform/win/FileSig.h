// What tells a cached copy of a file from a changed file: its device and
// inode (a replaced file has a new one), size and modification time.
#pragma once

#include <sys/stat.h>

struct FileSig {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  long long sec = 0;
  long nsec = 0;
  bool operator==(const FileSig&) const = default;

  static FileSig Of(const struct stat& st) {
    return {true, st.st_dev, st.st_ino, st.st_size, static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec};
  }
};
