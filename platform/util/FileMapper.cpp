/*
 * Maps a whole regular file into memory, with copies sharing one reference-counted mapping and
 * descriptor. Open drops the old mapping first and fills the handle, pointer and size only after
 * mmap succeeds, so a failed call keeps just the name. The mode is a process-wide flag read once
 * per Open.
 */
#include "platform/util/FileMapper.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "platform/win/Path.h"

namespace {
bool g_mapReadWrite = false;
}  // namespace

// The open file and its mapping, released once by the last holder.
struct FileMapperC::Mapping {
  int fd = -1;
  void* bytes = nullptr;
  size_t size = 0;
  ~Mapping() {
    if (bytes) ::munmap(bytes, size);
    if (fd >= 0) ::close(fd);
  }
};

FileMapperC::FileMapperC(const char* name) { Open(name); }

FileMapperC::~FileMapperC() = default;

bool FileMapperC::MakeReadWrite(bool readWrite) {
  bool previous = g_mapReadWrite;
  g_mapReadWrite = readWrite;
  return previous;
}

void FileMapperC::Close() {
  m_mapping.reset();
  m_hFile = -1;
  m_pMem = nullptr;
  m_size = 0;
  m_name.clear();
  m_writeMode = false;
}

bool FileMapperC::Open(const char* name) {
  Close();
  m_name = name ? name : "";
  bool write = g_mapReadWrite;
  auto mapping = std::make_shared<Mapping>();
  mapping->fd = tpath::OpenFd(m_name, write ? O_RDWR : O_RDONLY);
  if (mapping->fd < 0) return false;
  struct stat st;
  // mmap rejects a length of zero, and a size above INT_MAX would not fit m_size. Returning here
  // destroys the local Mapping, which closes the descriptor.
  if (::fstat(mapping->fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 || st.st_size > INT_MAX)
    return false;
  mapping->size = static_cast<size_t>(st.st_size);
  // A private mapping in read-only mode: stray changes stay in this process.
  void* bytes = ::mmap(nullptr, mapping->size, PROT_READ | PROT_WRITE, write ? MAP_SHARED : MAP_PRIVATE,
                       mapping->fd, 0);
  // MAP_FAILED is not null, so it must not reach mapping->bytes, which the destructor unmaps
  // whenever non-null.
  if (bytes == MAP_FAILED) return false;
  mapping->bytes = bytes;
  m_hFile = mapping->fd;
  m_pMem = static_cast<unsigned char*>(bytes);
  m_size = static_cast<int>(mapping->size);
  m_writeMode = write;
  m_mapping = std::move(mapping);
  return true;
}

long FileMapperC::Position() const {
  if (m_hFile < 0) return -1;
  return static_cast<long>(::lseek(m_hFile, 0, SEEK_CUR));
}
