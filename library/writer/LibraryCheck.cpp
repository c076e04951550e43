/*
 * Walks an attached library image and collects a line of text for each mismatch with the expected
 * layout. ValidateLibraryFile attaches the bytes, then hands the library to a Checker, whose Run
 * calls the checks in file order, from the header through directory and texture table, with the
 * checksum last. A failed check does not stop the later ones; they share one problem list.
 * Expected offsets are mostly rebuilt from the record counts rather than taken from the file, so a
 * wrong stored offset is reported against the computed one.
 */
#include "library/writer/LibraryCheck.h"

#include <cstdarg>
#include <cstring>

#include "platform/coursedata/LibraryC.h"
#include "platform/win/Number.h"

using namespace libfile;

namespace {

// Header bytes that carry a field of the library layout; all others are zero.
struct Field {
  size_t offset;
  size_t size;
};
// Each range must lie inside the header, because CheckUnnamedHeaderBytes uses it to index an array
// of kHeaderSize flags. A header field missing from this table is reported as soon as it holds a
// nonzero value.
constexpr Field kHeaderFields[] = {
    {0x000, 2},  {0x002, 16}, {0x012, 4}, {0x016, 40}, {0x03E, 4}, {0x042, 4}, {0x048, 2}, {0x04C, 2},
    {0x050, 2},  {0x052, 2},  {0x054, 2}, {0x058, 2},  {0x062, 2}, {0x068, 2}, {0x06C, 4}, {0x070, 4},
    {0x074, 4},  {0x078, 4},  {0x07C, 4}, {0x080, 4},  {0x084, 4}, {0x088, 4}, {0x094, 4}, {0x098, 4},
    {0x09C, 4},  {0x0B8, 4},  {0x0BC, 4}, {0x0C0, 4},  {0x0CC, 4}, {0x0E4, 4},
};

bool AllZero(const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i)
    if (p[i]) return false;
  return true;
}

class Checker {
public:
  explicit Checker(const LibraryC& lib) : m_lib(lib), m_h(lib.Header()), m_size(lib.Bytes().size()) {}

  // Good for one call per object, since the list is moved out. The explicit move matters:
  // returning a member by name would copy it.
  std::vector<std::string> Run() {
    CheckName();
    CheckUnnamedHeaderBytes();
    CheckCounts();
    CheckSectionOffsets();
    CheckDirectoryRecords();
    CheckTextureTable();
    CheckChecksum();
    return std::move(m_problems);
  }

private:
  // The attribute counts the implicit object pointer as argument 1, so the format is 2 and the
  // variable arguments start at 3. It lets the compiler check each message's arguments against its
  // format.
  void Problem(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    m_problems.push_back(FormatCV(format, args));
    va_end(args);
  }

  void CheckName() {
    const char* name = m_h.m_name;
    const size_t length = strnlen(name, kNameField);
    // Without a terminator there is neither a length to judge nor padding to test, so the
    // remaining name checks are skipped.
    if (length == static_cast<size_t>(kNameField)) {
      Problem("header: the name is not NUL-terminated within its %d bytes", kNameField);
      return;
    }
    if (length > static_cast<size_t>(kMaxNameLength))
      Problem("header: the name has %zu characters, at most %d are allowed", length, kMaxNameLength);
    if (!AllZero(name + length, kNameField - length))
      Problem("header: the name field is not zero after the name's terminator");
  }

  // Marks the bytes covered by the field table, then reports each unmarked run once instead of
  // byte by byte. For example, the fields at 0x048 and 0x04C, two bytes each, leave the run
  // 0x04A-0x04B.
  void CheckUnnamedHeaderBytes() {
    bool named[kHeaderSize] = {};
    for (const Field& f : kHeaderFields)
      for (size_t i = 0; i < f.size; ++i) named[f.offset + i] = true;
    const uint8_t* bytes = m_lib.Bytes().data();
    for (size_t i = 0; i < kHeaderSize;) {
      if (named[i]) {
        ++i;
        continue;
      }
      size_t end = i;
      while (end < kHeaderSize && !named[end]) ++end;
      if (!AllZero(bytes + i, end - i))
        Problem("header: the unnamed bytes 0x%03zX-0x%03zX are not all zero", i, end - 1);
      i = end;
    }
  }

  void CheckCounts() {
    const int textures = m_h.m_numTextures;
    if (m_h.m_numTextureEntries != textures + 1)
      Problem("header: the texture-table entry count (offset 84) is %d, expected %d (terrain textures + 1)",
              m_h.m_numTextureEntries, textures + 1);
  }

  // Sections lie back to back behind the header, so each offset is the previous one plus its
  // records. With an 804-byte header and 19-byte records, two records in the first section put the
  // second at 804 + 38 = 842. The running value ignores the stored offsets, so one wrong offset
  // does not spread to later sections.
  void CheckSectionOffsets() {
    uint64_t expected = kHeaderSize;
    for (int s = 0; s < kSectionCount; ++s) {
      const Section section = static_cast<Section>(s);
      const uint32_t at = m_lib.SectionOffset(section);
      if (at != expected)
        Problem("section %d (%s): the directory offset (offset %zu) is %u, expected %llu", s + 1, kSections[s].name,
                kSections[s].offsetField, at, static_cast<unsigned long long>(expected));
      expected += uint64_t{kIndexRecordSize} * static_cast<uint64_t>(m_lib.RecordCount(section));
    }
    // Divides exactly, since only whole records were added to the header size.
    m_records = (expected - kHeaderSize) / kIndexRecordSize;
    if (m_lib.TextureTableOffset() != expected)
      Problem("header: the texture table offset (offset 228) is %u, expected %llu (after %llu directory records)",
              m_lib.TextureTableOffset(), static_cast<unsigned long long>(expected),
              static_cast<unsigned long long>(m_records));
    // The header part ends after the texture table, which has one entry more than there are
    // terrain textures. Widening before adding 1 keeps the sum out of int arithmetic.
    const uint64_t headerPart =
        expected + uint64_t{kTextureEntrySize} * static_cast<uint64_t>(static_cast<int64_t>(m_h.m_numTextures) + 1);
    if (m_h.m_headerSize != headerPart)
      Problem("header: the header-part size (offset 62) is %u, expected %llu (804 + 19 x %llu records + 355 x %d entries)",
              m_h.m_headerSize, static_cast<unsigned long long>(headerPart), static_cast<unsigned long long>(m_records),
              m_h.m_numTextures + 1);
  }

  // "record 7 (section 4, trees, high level of detail, item 2)"
  std::string Label(int index) const {
    // Subtracts section counts until the remainder falls inside one; empty sections are passed
    // over. With counts 3 and 5, index 4 becomes item 1 of section 2: sections are numbered from
    // 1, items from 0.
    int64_t left = index;
    for (int s = 0; s < kSectionCount; ++s) {
      const int count = m_lib.RecordCount(static_cast<Section>(s));
      if (left < count)
        return FormatC("directory record %d (section %d, %s, item %lld)", index, s + 1, kSections[s].name,
                       static_cast<long long>(left));
      left -= count;
    }
    return FormatC("directory record %d (beyond the sections' counts)", index);
  }

  // Follows the payloads with a running end position that starts at the header-part size stored in
  // the header. A misplaced but contained payload resets that position to its own end, so one gap
  // gives one report: with data from 1000 and sizes 50 and 30, a second payload at 1060 is
  // reported against 1050, and the third is expected at 1090.
  void CheckDirectoryRecords() {
    const int count = m_lib.DirectoryRecordCount();
    const uint64_t dataStart = m_h.m_headerSize;
    uint64_t next = dataStart;
    uint64_t sum = 0;
    for (int i = 0; i < count; ++i) {
      const LibIndexRecord r = m_lib.DirectoryRecord(i);
      const uint32_t at = static_cast<uint32_t>(r.m_cdLocation);
      const uint32_t size = static_cast<uint32_t>(r.m_size);
      sum += size;
      if (r.m_cdLocation != r.m_hdLocation || r.m_cdLocation != r.m_location3)
        Problem("%s: the three offsets %u, %u, %u differ", Label(i).c_str(), at, static_cast<uint32_t>(r.m_hdLocation),
                static_cast<uint32_t>(r.m_location3));
      if (r.m_reserved != 0 || r.m_flags != 0)
        Problem("%s: the bytes 16-18 are not zero", Label(i).c_str());
      // The sum is taken in 64 bits, as a 32-bit offset plus size could wrap and appear to fit. An
      // empty payload exactly at the end of the file is accepted.
      if (at < dataStart || uint64_t{at} + size > m_size) {
        Problem("%s: the payload of %u bytes at %u lies outside the data area (%llu to %llu)", Label(i).c_str(), size, at,
                static_cast<unsigned long long>(dataStart), static_cast<unsigned long long>(m_size));
        next += size;  // where it should have been; the next one is judged from there
        continue;
      }
      if (at != next)
        Problem("%s: the payload starts at %u, expected %llu (payloads follow each other in directory order)",
                Label(i).c_str(), at, static_cast<unsigned long long>(next));
      next = uint64_t{at} + size;
    }
    // Catches bytes left over behind the last payload. With no records at all, the file must end
    // where the data area starts.
    if (next != m_size)
      Problem("data area: the payloads end at %llu, the file at %llu", static_cast<unsigned long long>(next),
              static_cast<unsigned long long>(m_size));
    const uint64_t dataLength = m_size - dataStart;
    if (m_h.m_dataSize != dataLength)
      Problem("header: the size sum (offset 66) is %u, the data area holds %llu bytes", m_h.m_dataSize,
              static_cast<unsigned long long>(dataLength));
    // Compared separately from the data area's length because gaps or overlaps between payloads
    // can make the two differ.
    if (m_h.m_dataSize != sum)
      Problem("header: the size sum (offset 66) is %u, the directory records' sizes add up to %llu", m_h.m_dataSize,
              static_cast<unsigned long long>(sum));
  }

  void CheckTextureTable() {
    const int entries = m_lib.TextureEntryCount();
    const uint64_t table = m_lib.TextureTableOffset();
    for (int e = 0; e < entries; ++e) {
      const LibTextureRecord t = m_lib.TextureRecord(e);
      // All texture records come first, then one lie area per entry in the same order. With 3
      // entries, the area of entry 1 starts after 3 records and 1 lie area.
      const uint64_t lieArea = table + uint64_t{kTextureRecordSize} * static_cast<uint64_t>(entries) +
                               uint64_t{kLieAreaSize} * static_cast<uint64_t>(e);
      if (t.m_lieArea != lieArea)
        Problem("texture entry %d: the lie-area offset (record offset 79) is %u, expected %llu", e, t.m_lieArea,
                static_cast<unsigned long long>(lieArea));
      // The last entry is the out-of-bounds one and follows its own rules; the entries before it
      // are terrain textures.
      if (e == entries - 1)
        CheckOutOfBoundsEntry(e, t);
      else
        CheckTextureEntry(e, t);
    }
  }

  void CheckTextureEntry(int e, const LibTextureRecord& t) {
    if (t.m_renderProps.m_reserved1 != 0 || t.m_renderProps.m_reserved2 != 0) Problem("texture entry %d: the reserved bytes 0-7 are not zero", e);
    if (!AllZero(t.m_rect.reserved, sizeof(t.m_rect.reserved))) Problem("texture entry %d: the bytes 18-25 are not zero", e);
    if (!AllZero(t.m_zero37, sizeof(t.m_zero37))) Problem("texture entry %d: the bytes 37-76 are not zero", e);
    const int grass = t.m_renderProps.m_grassEffect;
    if (grass != TexRenderPropsC::kNoGrassEffect && (grass < 0 || grass >= m_h.m_numLastDescItems))
      Problem("texture entry %d: grass-effect texture %d is not one of the %d grass-effect textures", e, grass,
              m_h.m_numLastDescItems);

    // The first lie's type word decides how many lies the entry uses. The loop below relies on
    // that number, not on the stored count, so a wrong count gives one report and the lies are
    // still judged correctly.
    const uint32_t type = m_lib.LieRecord(e, 0).m_typeWord;
    const int lies = GetLieCount(type);
    if (t.m_numLies != lies)
      Problem("texture entry %d: the lie count (record offset 77) is %d, the type word 0x%08X needs %d", e, t.m_numLies,
              type, lies);
    for (int k = 0; k < kLiesPerTexture; ++k) {
      const LibLieRecord lie = m_lib.LieRecord(e, k);
      // Slots beyond the used lies must be entirely zero, so the field checks below do not apply
      // to them.
      if (k >= lies) {
        if (!AllZero(&lie, sizeof(lie))) Problem("texture entry %d, lie %d: the unused lie record is not zero", e, k);
        continue;
      }
      if (lie.m_typeWord != type)
        Problem("texture entry %d, lie %d: the type word 0x%08X differs from the first lie's 0x%08X", e, k, lie.m_typeWord,
                type);
      if (lie.m_zero != 0) Problem("texture entry %d, lie %d: byte 65 is not zero", e, k);
      if (lie.m_bitmap != kNoBitmap && (lie.m_bitmap < 0 || lie.m_bitmap >= m_h.m_numLieBitmaps))
        Problem("texture entry %d, lie %d: indicator bitmap %d is not one of the %d lie-indicator bitmaps", e, k,
                lie.m_bitmap, m_h.m_numLieBitmaps);
      // Unlike the library name, a text may fill its field without a terminator; the padding to
      // test is then empty.
      const size_t textLength = strnlen(lie.m_text, sizeof(lie.m_text));
      if (!AllZero(lie.m_text + textLength, sizeof(lie.m_text) - textLength))
        Problem("texture entry %d, lie %d: the text is not zero-padded", e, k);
    }
  }

  void CheckOutOfBoundsEntry(int e, const LibTextureRecord& t) {
    // The lie-area offset is the one field that may be nonzero here, and CheckTextureTable has
    // already compared it, so it is cleared in a copy before the zero test.
    LibTextureRecord blank = t;
    blank.m_lieArea = 0;
    if (!AllZero(&blank, sizeof(blank)))
      Problem("out-of-bounds entry %d: the record is not zero apart from its lie-area offset", e);
    LibLieRecord expected;
    // The comparison below covers every byte of the record, so whatever is not set explicitly,
    // including the rest of the text field, has to start as zero.
    std::memset(&expected, 0, sizeof(expected));
    std::memcpy(expected.m_coefs, kOutOfBoundsCoefs, sizeof(expected.m_coefs));
    expected.m_typeWord = kOutOfBoundsType;
    expected.m_sound = kOutOfBoundsSound;
    std::memcpy(expected.m_text, kOutOfBoundsText, std::strlen(kOutOfBoundsText));
    expected.m_bitmap = kNoBitmap;
    const LibLieRecord lie = m_lib.LieRecord(e, 0);
    if (std::memcmp(&lie, &expected, sizeof(lie)) != 0)
      Problem("out-of-bounds entry %d: the lie is not the out-of-bounds lie (coefficients, type 0x80, sound 0, "
              "\"Out of bounds\", bitmap -1)", e);
    for (int k = 1; k < kLiesPerTexture; ++k) {
      const LibLieRecord unused = m_lib.LieRecord(e, k);
      if (!AllZero(&unused, sizeof(unused))) Problem("out-of-bounds entry %d, lie %d: the unused lie record is not zero", e, k);
    }
  }

  void CheckChecksum() {
    const DWORD computed = m_lib.ComputeChecksum();
    if (computed != m_h.m_checksum)
      Problem("header: the checksum (offset 18) is 0x%08X, the header part gives 0x%08X", m_h.m_checksum, computed);
  }

  // Both references point at objects owned elsewhere, so the library must outlive the checker.
  const LibraryC& m_lib;
  const LibraryHeader& m_h;
  const uint64_t m_size;
  uint64_t m_records = 0;
  std::vector<std::string> m_problems;
};

}  // namespace

std::vector<std::string> ValidateLibraryFile(std::span<const uint8_t> bytes) {
  LibraryC lib;
  // The checks read through the library's accessors, so they run only after a successful attach;
  // otherwise the attach error is the single line returned.
  if (!lib.Attach(bytes)) return {lib.GetError()};
  return Checker(lib).Run();
}
