/*
 * Reads a library file in place: Open() maps it, Attach() takes bytes held elsewhere, and both
 * rely on Check() to test the layout once. Check() copies the header into m_header, from which the
 * section, directory and texture accessors compute their offsets. Those accessors guard their
 * indexes with asserts alone, so they need an open library and a valid index; Get3DObjectBySize()
 * tests both itself and returns null.
 */
#include "platform/coursedata/LibraryC.h"

#include <cassert>
#include <cstring>
#include <vector>

#include "platform/assettools/Log.h"
#include "platform/coursedata/CourseRegEntry.h"
#include "platform/win/Number.h"
#include "platform/win/Path.h"

using namespace libfile;

// Empty when the value is missing or empty, which callers take as not registered.
std::string RegisteredLibraryPath(const GUID& guid) {
  const std::string list = std::string(registry::kGameKey) + "\\Libraries";
  char path[1024] = {};
  if (CourseRegEntry(guid, list.c_str()).GetValue("Filename", path, sizeof(path) - 1) <= 0) return "";
  return path;
}

// Each failure leaves its reason in GetError() and logs nothing here; Init() does the logging.
bool LibraryC::Open(const char* path) {
  Close();
  if (!path || !tpath::Exists(path)) return Fail(FormatC("Unable to open the library %s", path ? path : "(none)"));
  if (tpath::FileSize(path) == 0) return Fail(FormatC("truncated: the file holds 0 bytes, less than the %u-byte header", kHeaderSize));
  if (!m_mapper.Open(path)) return Fail(FormatC("Unable to open the library %s", path));
  m_bytes = std::span<const uint8_t>(m_mapper.GetMem(), static_cast<size_t>(m_mapper.Size()));
  if (!Check()) {
    // Undone by hand because Close() would also clear the error that Check() has just set.
    m_mapper.Close();
    m_bytes = {};
    return false;
  }
  return true;
}

// A null or empty name returns before Open(), so a library that is already open stays open and
// nothing is logged.
bool LibraryC::Init(const char* name, const char* /*second*/) {
  if (!name || !*name) return false;
  if (Open(name)) return true;
  Error(GetError().c_str());
  return false;
}

// The bytes are not copied; they must outlive the use of this library and of every pointer
// obtained from it.
bool LibraryC::Attach(std::span<const uint8_t> bytes) {
  Close();
  m_bytes = bytes;
  if (!Check()) {
    m_bytes = {};
    return false;
  }
  return true;
}

void LibraryC::Close() {
  m_mapper.Close();
  m_bytes = {};
  m_header = LibraryHeader();
  m_open = false;
  m_error.clear();
}

// Resets m_open because Check() turns it on midway and may still fail after that.
bool LibraryC::Fail(std::string reason) {
  m_error = std::move(reason);
  m_open = false;
  return false;
}

// Copies the record out, so the offset needs no alignment. The assert vanishes in builds with
// NDEBUG; the range has to be proven beforehand.
template <class T>
T LibraryC::ReadAt(uint64_t offset) const {
  assert(offset + sizeof(T) <= m_bytes.size());
  T value;
  std::memcpy(static_cast<void*>(&value), m_bytes.data() + offset, sizeof(T));
  return value;
}

// The order matters: the file size is tested before the header is read, the header fields before
// the table and directory they place, and the directory bounds before its records are read.
bool LibraryC::Check() {
  const uint64_t size = m_bytes.size();
  if (size < kHeaderSize)
    return Fail(FormatC("truncated: the file holds %llu bytes, less than the %u-byte header",
                        static_cast<unsigned long long>(size), kHeaderSize));
  m_header = ReadAt<LibraryHeader>(0);
  const LibraryHeader& h = m_header;
  if (h.m_version != kVersion)
    return Fail(FormatC("unsupported version %u: a library file has version %u", h.m_version, kVersion));

  if (h.m_headerSize < kHeaderSize)
    return Fail(FormatC("the header-part size %u is smaller than the %u-byte header", h.m_headerSize, kHeaderSize));
  if (h.m_headerSize > size)
    return Fail(FormatC("truncated: the header part ends at %u, the file at %llu", h.m_headerSize,
                        static_cast<unsigned long long>(size)));

  // One field serves twice: it ends the directory, which starts right behind the header, and
  // begins the texture table.
  const uint32_t table = h.m_descEnd;
  if (table < kHeaderSize)
    return Fail(FormatC("the texture table offset %u lies inside the %u-byte header", table, kHeaderSize));
  if ((table - kHeaderSize) % kIndexRecordSize != 0)
    return Fail(FormatC("the directory from %u to the texture table at %u is not a whole number of %u-byte records",
                        kHeaderSize, table, kIndexRecordSize));
  if (h.m_numTextureEntries < 0)
    return Fail(FormatC("the texture-table entry count %d is negative", h.m_numTextureEntries));
  // Summed in 64 bits because 32 would wrap: an offset of 4294967290 plus 10 bytes would come out
  // as 4 and pass the test.
  const uint64_t tableEnd = uint64_t{table} + uint64_t{kTextureEntrySize} * static_cast<uint64_t>(h.m_numTextureEntries);
  if (tableEnd > size)
    return Fail(FormatC("truncated: the texture table of %d entries at %u ends at %llu, the file at %llu",
                        h.m_numTextureEntries, table, static_cast<unsigned long long>(tableEnd),
                        static_cast<unsigned long long>(size)));

  m_open = true;  // the accessors below need it
  for (int s = 0; s < kSectionCount; ++s) {
    const Section section = static_cast<Section>(s);
    const int count = RecordCount(section);
    const uint32_t at = SectionOffset(section);
    if (count < 0)
      return Fail(FormatC("section %d (%s): the record count %d is negative", s + 1, kSections[s].name, count));
    const uint64_t end = uint64_t{at} + uint64_t{kIndexRecordSize} * static_cast<uint64_t>(count);
    // A section must lie wholly between the header and the texture table, which keeps the Record()
    // calls below inside the file.
    if (at < kHeaderSize || end > table)
      return Fail(FormatC("section %d (%s): %d records at %u lie outside the directory (%u to %u)", s + 1,
                          kSections[s].name, count, at, kHeaderSize, table));
    for (int i = 0; i < count; ++i) {
      const LibIndexRecord r = Record(section, i);
      // The location is taken as unsigned, while a negative size is refused by its own test, since
      // -1 would turn into 4294967295 here. Payload() depends on this check and makes none itself.
      const uint64_t payloadEnd = static_cast<uint64_t>(static_cast<uint32_t>(r.m_cdLocation)) +
                                  static_cast<uint64_t>(static_cast<uint32_t>(r.m_size));
      if (r.m_size < 0 || payloadEnd > size)
        return Fail(FormatC("section %d (%s), record %d: the payload of %d bytes at %u lies outside the file (%llu bytes)",
                            s + 1, kSections[s].name, i, r.m_size, static_cast<uint32_t>(r.m_cdLocation),
                            static_cast<unsigned long long>(size)));
    }
  }
  // Only the extent of each lie area is tested, not its contents; LieRecord() reads from it later.
  for (int e = 0; e < h.m_numTextureEntries; ++e) {
    const LibTextureRecord t = TextureRecord(e);
    if (uint64_t{t.m_lieArea} + kLieAreaSize > size)
      return Fail(FormatC("texture entry %d: the lie area at %u lies outside the file (%llu bytes)", e, t.m_lieArea,
                          static_cast<unsigned long long>(size)));
  }
  m_error.clear();
  return true;
}

// A name that fills the whole field has no terminator, hence the bounded length.
std::string LibraryC::Name() const {
  const char* name = m_header.m_name;
  return std::string(name, strnlen(name, sizeof(m_header.m_name)));
}

// The section's entry in kSections gives the byte position of its count inside the header, so one
// function serves all sections. It works on m_header, which Check() must have filled.
int LibraryC::RecordCount(Section section) const {
  int16_t count;
  std::memcpy(&count, reinterpret_cast<const uint8_t*>(&m_header) + kSections[section].countField, sizeof(count));
  return count;
}

uint32_t LibraryC::SectionOffset(Section section) const {
  uint32_t offset;
  std::memcpy(&offset, reinterpret_cast<const uint8_t*>(&m_header) + kSections[section].offsetField, sizeof(offset));
  return offset;
}

LibIndexRecord LibraryC::Record(Section section, int i) const {
  assert(m_open && i >= 0 && i < RecordCount(section));
  return ReadAt<LibIndexRecord>(uint64_t{SectionOffset(section)} + uint64_t{kIndexRecordSize} * static_cast<uint64_t>(i));
}

// A view into the library's bytes, not a copy; it is invalid once the library is closed.
std::span<const uint8_t> LibraryC::Payload(Section section, int i) const {
  const LibIndexRecord r = Record(section, i);
  return m_bytes.subspan(static_cast<uint32_t>(r.m_cdLocation), static_cast<size_t>(r.m_size));
}

// Counts by the directory's extent, whatever the sections claim: three record sizes between header
// and texture table give 3. Check() has made sure the division leaves no remainder.
int LibraryC::DirectoryRecordCount() const {
  return static_cast<int>((m_header.m_descEnd - kHeaderSize) / kIndexRecordSize);
}

LibIndexRecord LibraryC::DirectoryRecord(int i) const {
  assert(m_open && i >= 0 && i < DirectoryRecordCount());
  return ReadAt<LibIndexRecord>(uint64_t{kHeaderSize} + uint64_t{kIndexRecordSize} * static_cast<uint64_t>(i));
}

LibTextureRecord LibraryC::TextureRecord(int entry) const {
  assert(m_open && entry >= 0 && entry < TextureEntryCount());
  return ReadAt<LibTextureRecord>(uint64_t{TextureTableOffset()} + uint64_t{kTextureRecordSize} * static_cast<uint64_t>(entry));
}

LibLieRecord LibraryC::LieRecord(int entry, int k) const {
  assert(k >= 0 && k < kLiesPerTexture);
  const LibTextureRecord t = TextureRecord(entry);
  return ReadAt<LibLieRecord>(uint64_t{t.m_lieArea} + sizeof(LibLieRecord) * static_cast<uint64_t>(k));
}

// Covers the header part only, not the payloads. The sum is taken over a copy with the checksum
// field zeroed, so the stored value does not affect the result and the file's bytes stay
// untouched. Needs an open library, whose m_headerSize is known to fit the file.
DWORD LibraryC::ComputeChecksum() const {
  std::vector<uint8_t> part(m_bytes.begin(), m_bytes.begin() + m_header.m_headerSize);
  std::memset(part.data() + kChecksumField, 0, sizeof(uint32_t));
  return tagCourse::ComputeCRC(part.data(), part.size());
}

const tagPolyObject* LibraryC::Get3DObjectBySize(int index, ObjectSizeE size) const {
  if (!m_open) return nullptr;
  // Any size other than small or medium selects the high-detail trees.
  const Section section = size == kSmallObject ? kTreesLow : size == kMediumObject ? kTreesMedium : kTreesHigh;
  if (index < 0 || index >= RecordCount(section)) return nullptr;
  const std::span<const uint8_t> bytes = Payload(section, index);
  // Check() proved only that the payload lies inside the file; its contents are tested here on
  // each call, and a bad object costs just this lookup, not the library.
  if (!CheckStoredPolyObject(bytes.data(), bytes.size())) return nullptr;
  return reinterpret_cast<const tagPolyObject*>(bytes.data());
}

const tagPolyObject* LibraryC::GetSmallObject(int index) const { return Get3DObjectBySize(index, kSmallObject); }
