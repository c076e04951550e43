#include "library/items/ItemFile.h"

#include <unistd.h>

#include <cerrno>

namespace {
// The writer's file object holds the low-level handle as its first field.
int HandleOf(TFile& file) { return *reinterpret_cast<const int32_t*>(&file); }
}  // namespace

namespace itemfile {

uint32_t Tell(TFile& file) {
  off_t position = ::lseek(HandleOf(file), 0, SEEK_CUR);
  return position < 0 ? 0u : static_cast<uint32_t>(position);
}

bool Write(TFile& file, const void* data, size_t size) {
  int fd = HandleOf(file);
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace itemfile
