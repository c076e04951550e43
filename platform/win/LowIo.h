// The C runtime's low-level file functions on integer handles (_sopen,
// _read, _write, _lseek, _tell, _filelength, _close), over the path layer.
// Flags and permissions are the runtime's values below; binary and text mode
// are the same here (no line-end translation), and every share mode allows
// others to read and write, as files are not locked on this system. Handles
// are not inherited by child processes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace lowio {
// Open flags.
constexpr int kRdOnly = 0x0000;
constexpr int kWrOnly = 0x0001;
constexpr int kRdWr = 0x0002;
constexpr int kAppend = 0x0008;
constexpr int kCreat = 0x0100;
constexpr int kTrunc = 0x0200;
constexpr int kExcl = 0x0400;
constexpr int kText = 0x4000;
constexpr int kBinary = 0x8000;
// Permissions.
constexpr int kIRead = 0x0100;
constexpr int kIWrite = 0x0080;
// Share modes.
constexpr int kDenyRW = 0x10;
constexpr int kDenyWR = 0x20;
constexpr int kDenyRD = 0x30;
constexpr int kDenyNO = 0x40;
}  // namespace lowio

constexpr int _O_RDONLY = lowio::kRdOnly;
constexpr int _O_WRONLY = lowio::kWrOnly;
constexpr int _O_RDWR = lowio::kRdWr;
constexpr int _O_APPEND = lowio::kAppend;
constexpr int _O_CREAT = lowio::kCreat;
constexpr int _O_TRUNC = lowio::kTrunc;
constexpr int _O_EXCL = lowio::kExcl;
constexpr int _O_TEXT = lowio::kText;
constexpr int _O_BINARY = lowio::kBinary;
constexpr int _S_IREAD = lowio::kIRead;
constexpr int _S_IWRITE = lowio::kIWrite;
constexpr int _SH_DENYRW = lowio::kDenyRW;
constexpr int _SH_DENYWR = lowio::kDenyWR;
constexpr int _SH_DENYRD = lowio::kDenyRD;
constexpr int _SH_DENYNO = lowio::kDenyNO;

// Opens the file (found through the path layer) with the runtime's flags;
// the permission matters only when the file is created (without _S_IWRITE it
// is created read-only). Returns the handle, -1 on failure.
int _sopen(const char* path, int flags, int shareMode, int permission);
int _open(const char* path, int flags, int permission = _S_IREAD | _S_IWRITE);
// Reads up to count bytes: the number read, 0 at the end, -1 on failure.
int _read(int handle, void* buffer, unsigned int count);
// Writes all count bytes unless the system refuses: the number written, -1
// on failure.
int _write(int handle, const void* buffer, unsigned int count);
// Moves the position (origin SEEK_SET, SEEK_CUR, SEEK_END); the new position
// or -1.
long _lseek(int handle, long offset, int origin);
// The current position, -1 for a bad handle.
long _tell(int handle);
// The file's length, -1 for a bad handle.
long _filelength(int handle);
// Closes the handle: 0, or -1 for a bad handle.
int _close(int handle);

namespace lowio {
// While one lives, the small writes that its thread makes through this layer
// to the handles given are gathered in memory and written with the next large
// write, seek, read or close of the same handle, each byte where it would
// have gone. Through this layer every use of such a handle (a position, the
// length, a read) sees the file as if each write had been made at once; a
// handle used any other way must be flushed first. A failed flush fails that
// use and every later write to the handle. One at a time on a thread: one
// made while another lives gathers nothing. It must go before its handles
// are closed other than through this layer.
class WriteGathering {
public:
  explicit WriteGathering(std::initializer_list<int> handles);
  ~WriteGathering();  // flushes
  WriteGathering(const WriteGathering&) = delete;
  WriteGathering& operator=(const WriteGathering&) = delete;

  // Writes what is gathered; false when a write of it failed (or had failed).
  bool Flush();

  struct Gathered {
    int handle;
    off_t position;  // of the handle in the file, before what is gathered
    std::vector<char> bytes;
    bool failed = false;
  };

private:
  std::vector<Gathered> m_handles;
  bool m_active;
};
}  // namespace lowio
