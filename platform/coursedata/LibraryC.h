// A reader of finished library files (shared/LibraryFile.h gives the layout).
// Opening checks every size, count and offset that an access relies on, so
// that nothing a reader asks for afterwards lies outside the file; a file
// that fails gives a one-line reason and nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/util/FileMapper.h"
#include "shared/LibraryFile.h"
#include "shared/PolyObject.h"

// The file of the library registered under its GUID ("Filename" of
// "Software\\Velkaro\\Tarnholt\\Libraries\\{GUID}" on the local machine);
// "" when there is none.
std::string RegisteredLibraryPath(const GUID& guid);

// A course or library file mapped into memory.
class MappedCourseC {
public:
  MappedCourseC() = default;
  virtual ~MappedCourseC() = default;
  // Maps the file `name` (a second file name, when given, is not used). An
  // empty or null name changes nothing and answers false, so that what was
  // opened before stays available.
  virtual bool Init(const char* name, const char* second = nullptr) = 0;
};

// The three levels of detail of a library's 3D objects (trees).
enum ObjectSizeE { kSmallObject = 0, kMediumObject = 1, kLargeObject = 2 };

class LibraryC : public MappedCourseC {
public:
  LibraryC() = default;
  LibraryC(const LibraryC&) = delete;
  LibraryC& operator=(const LibraryC&) = delete;

  // Opens the library file `name` (see MappedCourseC::Init); a failure
  // leaves no library open and is logged.
  bool Init(const char* name, const char* second = nullptr) override;

  // Maps the file (through the path layer) and checks it. False, with
  // GetError() telling why, when it cannot be read or fails a check.
  bool Open(const char* path);
  // Checks bytes that the caller keeps alive while this reader is used.
  bool Attach(std::span<const uint8_t> bytes);
  void Close();
  bool IsOpen() const { return m_open; }
  // Why the last Open or Attach failed ("" after a success).
  const std::string& GetError() const { return m_error; }

  // Everything below requires IsOpen(); indices must be in range.
  const LibraryHeader& Header() const { return m_header; }
  // The name up to its terminator, at most the 40 bytes of the field.
  std::string Name() const;
  std::span<const uint8_t> Bytes() const { return m_bytes; }
  uint32_t HeaderPartSize() const { return m_header.m_headerSize; }

  // The records of a section and their number (its count field).
  int RecordCount(libfile::Section section) const;
  uint32_t SectionOffset(libfile::Section section) const;
  LibIndexRecord Record(libfile::Section section, int i) const;
  // The payload bytes of record i of a section.
  std::span<const uint8_t> Payload(libfile::Section section, int i) const;

  // All directory records, from 804 to the texture table, in file order.
  int DirectoryRecordCount() const;
  LibIndexRecord DirectoryRecord(int i) const;

  // The texture table: its entries (header offset 84) and their lies.
  uint32_t TextureTableOffset() const { return m_header.m_descEnd; }
  int TextureEntryCount() const { return m_header.m_numTextureEntries; }
  LibTextureRecord TextureRecord(int entry) const;
  // Lie k (0 to 3) of an entry's lie area.
  LibLieRecord LieRecord(int entry, int k) const;

  // Tree `index` at a level of detail (small: the low level, medium, large:
  // the high level) as a stored poly object inside the file; null when the
  // library has no such tree or its object fails the poly-object check.
  const tagPolyObject* Get3DObjectBySize(int index, ObjectSizeE size) const;
  const tagPolyObject* GetSmallObject(int index) const;

  // The checksum of the header part with the checksum field taken as zero.
  DWORD ComputeChecksum() const;
  bool ChecksumMatches() const { return ComputeChecksum() == m_header.m_checksum; }

private:
  bool Check();
  bool Fail(std::string reason);
  template <class T>
  T ReadAt(uint64_t offset) const;

  FileMapperC m_mapper;
  std::span<const uint8_t> m_bytes;
  LibraryHeader m_header;
  bool m_open = false;
  std::string m_error;
};
