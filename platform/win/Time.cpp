/*
 * Turns POSIX clock readings and file status into Windows tick counts and FILETIME values, and
 * forms temporary file names. Last-write times taken by path, by descriptor or from an existing
 * stat all pass through ToFileTime, so CompareFileTime can order them whatever their source.
 * GetTempFileNameA starts its search at the tick count and lets exclusive file creation decide
 * which number is free.
 */
#include "platform/win/Time.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/win/Number.h"
#include "platform/win/Path.h"

namespace {

// Seconds from 1601-01-01 to 1970-01-01 and file-time units per second.
constexpr long long kEpochDifference = 11644473600LL;
constexpr long long kUnitsPerSecond = 10000000LL;
constexpr UINT kUniqueMask = 0xFFFF;
constexpr size_t kPrefixLength = 3;

DWORD Milliseconds() {
  timespec t{};
  ::clock_gettime(CLOCK_BOOTTIME, &t);
  // Summed in 64 bits; the cast below keeps the low 32, which gives the wrap after 2^32 ms.
  unsigned long long ms = static_cast<unsigned long long>(t.tv_sec) * 1000ULL +
                          static_cast<unsigned long long>(t.tv_nsec) / 1000000ULL;
  return static_cast<DWORD>(ms);
}

FILETIME ToFileTime(const timespec& t) {
  long long seconds = static_cast<long long>(t.tv_sec) + kEpochDifference;
  // Times before 1601 become 0. The Unix epoch (0 s) gives 11644473600 * 10000000 =
  // 116444736000000000 units; nanoseconds are cut down to whole 100 ns.
  unsigned long long units =
      seconds < 0 ? 0 : static_cast<unsigned long long>(seconds) * kUnitsPerSecond + static_cast<unsigned long long>(t.tv_nsec) / 100;
  return FILETIME{static_cast<DWORD>(units), static_cast<DWORD>(units >> 32)};
}

std::string TempName(const char* folder, const char* prefix, UINT number) {
  std::string name = tpath::Join(folder ? folder : "", std::string(prefix ? prefix : "").substr(0, kPrefixLength));
  // Number 0x12345 gives "2345.tmp", although the caller gets the full number back.
  return name + FormatC("%X.tmp", number & kUniqueMask);
}

bool Store(const std::string& name, char* buffer) {
  // The terminating null needs a place too, so 259 characters is the longest name that fits.
  if (!buffer || name.size() >= static_cast<size_t>(MAX_PATH)) return false;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  return true;
}

}  // namespace

DWORD GetTickCount() { return Milliseconds(); }

DWORD GetAccurateTickCount() { return Milliseconds(); }

bool GetFileTime(const char* path, FILETIME& time) {
  struct stat st;
  if (!tpath::StatFile(path ? path : "", nullptr, &st)) return false;
  time = ToFileTime(st.st_mtim);
  return true;
}

FILETIME FileTimeOf(const struct stat& st) { return ToFileTime(st.st_mtim); }

bool GetFileTime(int handle, FILETIME& time) {
  struct stat st;
  if (handle < 0 || ::fstat(handle, &st) != 0) return false;
  time = ToFileTime(st.st_mtim);
  return true;
}

LONG CompareFileTime(const FILETIME* first, const FILETIME* second) {
  // The halves are joined before comparing, so that {low 0xFFFFFFFF, high 0} comes before {low 0,
  // high 1}.
  unsigned long long a = (static_cast<unsigned long long>(first->dwHighDateTime) << 32) | first->dwLowDateTime;
  unsigned long long b = (static_cast<unsigned long long>(second->dwHighDateTime) << 32) | second->dwLowDateTime;
  return a < b ? -1 : (a > b ? 1 : 0);
}

UINT GetTempFileNameA(const char* pathName, const char* prefix, UINT unique, char* tempFileName) {
  if (unique != 0) {
    std::string name = TempName(pathName, prefix, unique);
    return Store(name, tempFileName) ? unique : 0;
  }
  UINT start = GetAccurateTickCount() & kUniqueMask;
  // Tries each of the 65535 numbers once: a start of 0xFFFE gives 0xFFFF, then 1, 2 and so on.
  for (UINT k = 0; k < kUniqueMask; ++k) {
    UINT number = (start + k) % kUniqueMask + 1;  // 1 to 0xFFFF; 0 would mean "no file"
    std::string name = TempName(pathName, prefix, number);
    // Checked before the file is created, so that a name too long leaves no empty file behind.
    if (name.size() >= static_cast<size_t>(MAX_PATH)) return 0;
    int fd = tpath::OpenFd(name, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) {
      // Only a name already taken is worth another number; other errors, such as a missing folder,
      // would repeat.
      if (errno == EEXIST) continue;
      return 0;
    }
    ::close(fd);
    Store(name, tempFileName);
    return number;
  }
  return 0;
}
