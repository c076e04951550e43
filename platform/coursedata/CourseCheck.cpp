/*
 * Checks the bytes of a compiled course against the rules of its format and returns what it finds
 * as lines of text. A Validator goes through the header, the section descriptors and contents, the
 * patches and the header's totals in that order, and a stage that returns false ends the walk. The
 * order matters because the header's counts size the tables, the section places bound the reads,
 * and the patches gather the sums that the totals are compared with. The problem list is shared by
 * the stages: most note its length on entry and take a longer list as failure. The full option
 * adds rules on padding, layout and derived tables.
 */
#include "platform/coursedata/CourseCheck.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "platform/win/Number.h"
#include "shared/CompiledCourse.h"
#include "shared/CourseExtraData.h"
#include "shared/Gallery.h"
#include "shared/PolyObject.h"

namespace {

// Holds one pass over one file. The span does not own its bytes, so they must outlive the object.
// The problem list and the sums are never reset, so Run is meant to be called once per object; a
// second call would add to the sums of the first.
class Validator {
public:
  Validator(std::span<const uint8_t> bytes, const CourseCheckOptions& options) : m_bytes(bytes), m_options(options) {}

  // The && chain stops at the first stage that returns false. The checksum stands outside the
  // chain, so a file with a bad section can still get its checksum line as well, provided
  // CheckHeader got far enough to set m_identified.
  std::vector<std::string> Run() {
    if (CheckHeader() && CheckSections() && CheckPatches()) CheckTotals();
    // The checksum means something only for a whole file of this format.
    if ((m_options.full || m_options.checksum) && !Stopped() && m_identified) {
      const DWORD stored = Read<uint32_t>(offsetof(tagCourse, m_checksum));
      const DWORD computed = CourseFileChecksum(m_bytes);
      if (stored != computed) Problem("checksum: 0x%08X is stored, the file's is 0x%08X", stored, computed);
    }
    return m_problems;
  }

private:
  // --- bookkeeping

  void Problem(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    // With stopAtFirst, messages after the first are dropped here, so the list then holds at most
    // one line. The format attribute lets the compiler check the arguments; it counts from 2
    // because the hidden this pointer is argument 1.
    if (Stopped()) return;
    va_list args;
    va_start(args, format);
    m_problems.push_back(FormatCV(format, args));
    va_end(args);
  }
  // Without stopAtFirst this stays false however many problems there are.
  bool Stopped() const { return m_options.stopAtFirst && !m_problems.empty(); }
  // Takes the list's length from an earlier moment and tells whether it is still the same. This
  // lets a block of checks report several problems and decide only at its end whether to go on.
  bool Fine(size_t before) const { return m_problems.size() == before; }

  // Copies a record out of the file instead of pointing into it, since records may start at
  // offsets that do not suit the alignment of T. It does no bounds check: the caller must already
  // know that sizeof(T) bytes from at lie in the file.
  template <class T>
  T Read(uint64_t at) const {
    T value;
    std::memcpy(static_cast<void*>(&value), m_bytes.data() + at, sizeof(T));
    return value;
  }
  // The length is compared with the room left, not added to at, so huge values cannot wrap round;
  // at <= hi has to come first so that hi - at does not go below zero. With lo 100 and hi 200, 20
  // bytes at 190 fail because only 10 are left, while 0 bytes at 200 pass.
  bool Inside(uint64_t at, uint64_t length, uint64_t lo, uint64_t hi) const { return at >= lo && at <= hi && length <= hi - at; }

  // --- header

  bool CheckHeader() {
    const uint64_t size = m_bytes.size();
    // Tested before the header is copied out, as Read itself does not look at the file's length.
    if (size < qzk::kHeaderSize) {
      Problem("truncated: the file holds %llu bytes, less than the %u-byte header", static_cast<unsigned long long>(size),
              qzk::kHeaderSize);
      return false;
    }
    m_header = Read<tagCourse>(0);
    m_info = GetCourseFileInfo(m_header);
    // Tag, version and size each return at once: the fields that follow have their meaning only in
    // a whole file of this format and version.
    if (m_info.m_tag != qzk::kTag) {
      Problem("not a compiled course: the tag at 0x108 is not \"TQZK\"");
      return false;
    }
    if (m_header.m_version != qzk::kVersion) {
      Problem("unsupported version 0x%04X: this program reads version %u", m_header.m_version, qzk::kVersion);
      return false;
    }
    // The size must match exactly, in both directions. The two cases differ only in the message,
    // so that a cut-off file can be told from one with extra bytes at its end.
    if (m_info.m_fileSize != size) {
      if (m_info.m_fileSize > size)
        Problem("truncated: the header gives %u bytes, the file holds %llu", m_info.m_fileSize,
                static_cast<unsigned long long>(size));
      else
        Problem("the file holds %llu bytes, more than the %u the header gives", static_cast<unsigned long long>(size),
                m_info.m_fileSize);
      return false;
    }
    // From here on Run compares the checksum even if a later header field is rejected.
    m_identified = true;
    const size_t before = m_problems.size();
    // Fields that can hold only one value in this format. They are compared as a group before the
    // return below, so one run can name several wrong ones.
    struct Fixed {
      const char* what;
      uint32_t value, expected;
    } fixed[] = {
        {"the first section descriptor (0x06C)", m_header.m_firstDesc, qzk::kFirstDescriptor},
        {"the lighting descriptor (0x090)", m_header.m_lightingDesc, qzk::DescriptorOffset(qzk::kLighting)},
        {"the last section descriptor (0x0CC)", m_header.m_lastDesc, qzk::DescriptorOffset(qzk::kSectionCount - 1)},
        {"the end of the descriptors (0x0E4)", m_header.m_descEnd, qzk::kDescriptorsEnd},
        {"the patch table (0x104)", m_header.m_patchTable, qzk::kPatchTableOffset},
        {"the section descriptor count (0x04C)", static_cast<uint32_t>(m_header.m_numLastDescItems), qzk::kSectionCount},
    };
    for (const Fixed& f : fixed)
      if (f.value != f.expected) Problem("header: %s is 0x%X, not 0x%X", f.what, f.value, f.expected);
    if (!Fine(before)) return false;

    const int w = m_info.m_patchWidth;
    if (w < 1 || w > qzk::kMaxPatchWidth) Problem("header: the patch width %d is not 1 to %d", w, qzk::kMaxPatchWidth);
    if (m_info.m_columns < 1 || m_info.m_rows < 1)
      Problem("header: %d columns and %d rows of patches; a course has at least one of each", m_info.m_columns,
              m_info.m_rows);
    // The count must be the product of the grid's sides: 5 columns and 4 rows need 20 patches.
    // CheckPatch relies on this when it works out a patch's column and row from its number.
    const int patches = m_header.m_numPatches;
    if (patches < 1) Problem("header: the patch count %d is not positive", patches);
    else if (patches != m_info.m_columns * m_info.m_rows)
      Problem("header: the patch count %d is not %d columns x %d rows", patches, m_info.m_columns, m_info.m_rows);
    if (m_header.m_numTextures < 0 || m_header.m_numTextures > qzk::kMaxTextures)
      Problem("header: the texture count %d is not 0 to %d", m_header.m_numTextures, qzk::kMaxTextures);
    if (m_info.m_numLibraries < 0 || m_info.m_numLibraries > qzk::kMaxLibraries)
      Problem("header: the library count %d is not 0 to %d", m_info.m_numLibraries, qzk::kMaxLibraries);
    if (m_header.m_num3DObjects < 0) Problem("header: the 3D-object count %d is negative", m_header.m_num3DObjects);
    // The arithmetic below casts the patch count to unsigned, and CheckSections does the same with
    // the texture and library counts, so negative values have to end the check here.
    if (!Fine(before)) return false;

    // Worked out in 64 bits, because the count comes from the file and its product with the record
    // size may not fit in 32.
    m_patchTableEnd = qzk::kPatchTableOffset + uint64_t{sizeof(tagPatch)} * static_cast<uint64_t>(patches);
    const uint64_t headerPart = m_header.m_headerSize;
    if (m_patchTableEnd > size) {
      Problem("truncated: the patch table of %d patches ends at %llu, the file at %llu", patches,
              static_cast<unsigned long long>(m_patchTableEnd), static_cast<unsigned long long>(size));
      return false;
    }
    // The header part must at least hold the patch table and cannot be longer than the file. Its
    // end is the border used later: sections 0 to 4 lie before it, patch data and sections 5 to 7
    // behind it.
    if (headerPart < m_patchTableEnd || headerPart > size) {
      Problem("header: the header-part size %llu lies outside %llu to %llu", static_cast<unsigned long long>(headerPart),
              static_cast<unsigned long long>(m_patchTableEnd), static_cast<unsigned long long>(size));
      return false;
    }
    if (m_options.full) CheckHeaderBytes();
    return true;
  }

  // Marks the bytes of the named fields and reports the first unmarked one that is not zero. For
  // example, {0x046, 4} ends at 0x049 and the next range starts at 0x04C, so 0x04A and 0x04B must
  // be zero. A new header field needs a range here, or its values will be reported.
  void CheckHeaderBytes() {
    struct Range {
      size_t at, length;
    };
    static const Range named[] = {{0x000, 0x03E},  {0x03E, 8},  {0x046, 4},  {0x04C, 2},  {0x050, 2},
                                  {0x06C, 4},      {0x090, 4},  {0x0CC, 4},  {0x0E0, 12}, {0x0EC, 8},
                                  {0x104, 4},      {0x108, 30}, {0x128, 8},  {0x318, 12}};
    // One flag per header byte. The ranges above must stay below kHeaderSize, since the fill does
    // not check them.
    bool isNamed[qzk::kHeaderSize] = {};
    for (const Range& r : named) std::fill(isNamed + r.at, isNamed + r.at + r.length, true);
    for (size_t i = 0; i < qzk::kHeaderSize; ++i)
      if (!isNamed[i] && m_bytes[i] != 0) {
        Problem("header: the unnamed byte at 0x%03zX is 0x%02X, not 0", i, m_bytes[i]);
        break;
      }
    // The search is bounded by the field, so a name without a terminator gives the full field
    // size. In that case the padding loop below has nothing to visit and only the terminator is
    // reported.
    const size_t nameLength = strnlen(m_header.m_name, sizeof(m_header.m_name));
    if (nameLength == sizeof(m_header.m_name)) Problem("header: the name at 0x016 has no terminator");
    for (size_t i = nameLength; i < sizeof(m_header.m_name); ++i)
      if (m_header.m_name[i] != 0) {
        Problem("header: the name's padding is not zero");
        break;
      }
  }

  // --- sections

  tagDescriptor Descriptor(int section) const { return Read<tagDescriptor>(qzk::DescriptorOffset(section)); }

  // Works in two passes. The first finds a place for each section and records it in m_section; the
  // second looks at the contents. The result covers both, so a fault inside a section's contents
  // also keeps the patches from being checked.
  bool CheckSections() {
    const size_t before = m_problems.size();
    for (int s = 0; s < qzk::kSectionCount; ++s) {
      const tagDescriptor d = Descriptor(s);
      const char* name = qzk::kSectionNames[s];
      // Sections up to the position section are required. A later one may be absent, but its
      // descriptor must then be zero throughout, and its entry in m_section becomes not present
      // with length 0.
      if (d.IsNull()) {
        if (s <= qzk::kPosition) Problem("section %d (%s): missing", s, name);
        else if (d.m_cdLocation != 0 || d.m_hdLocation != 0 || d.m_size != 0 || d.m_reserved != 0 || d.m_flags != 0)
          Problem("section %d (%s): an absent section's descriptor is not all zero", s, name);
        m_section[s] = {};
        continue;
      }
      // A descriptor gives its location three times, and the three must agree. After that
      // m_location3 alone is used.
      if (d.m_cdLocation != d.m_location3 || d.m_hdLocation != d.m_location3) {
        Problem("section %d (%s): the three locations %d, %d, %d differ", s, name, d.m_cdLocation, d.m_hdLocation,
                d.m_location3);
        continue;
      }
      const int64_t at = d.m_location3, length = d.m_size;
      // Sections 0 to 4 lie in the header part, 5 to 7 behind the patches.
      const uint64_t lo = s <= qzk::kGalleries ? m_patchTableEnd : m_header.m_headerSize;
      const uint64_t hi = s <= qzk::kGalleries ? m_header.m_headerSize : m_bytes.size();
      // Sections 0 to 4 are held between the end of the patch table and the end of the header
      // part, the others between there and the end of the file. An empty section may sit exactly
      // on the upper limit.
      if (at < 0 || length < 0 || !Inside(static_cast<uint64_t>(at), static_cast<uint64_t>(length), lo, hi)) {
        Problem("section %d (%s): %lld bytes at %lld lie outside %llu to %llu", s, name, static_cast<long long>(length),
                static_cast<long long>(at), static_cast<unsigned long long>(lo), static_cast<unsigned long long>(hi));
        continue;
      }
      if (m_options.full && (d.m_reserved != 0 || d.m_flags != 0))
        Problem("section %d (%s): the descriptor's bytes 0x10-0x12 are not zero", s, name);
      m_section[s] = {true, static_cast<uint64_t>(at), static_cast<uint64_t>(length)};
    }
    if (!Fine(before)) return false;

    // The casts rest on CheckHeader, which rejects negative counts. The exact lengths demanded
    // below are what lets CheckTexturesAndLibraries read its records by index without further
    // bounds checks.
    const uint64_t numTextures = static_cast<uint64_t>(m_header.m_numTextures);
    const uint64_t numLibraries = static_cast<uint64_t>(m_info.m_numLibraries);
    if (m_section[qzk::kTextures].length != numTextures * sizeof(tagCourseTexture))
      Problem("section 0 (textures): %llu bytes, not %llu textures of %zu", Ull(m_section[qzk::kTextures].length),
              Ull(numTextures), sizeof(tagCourseTexture));
    if (m_section[qzk::kLibraries].length != numLibraries * sizeof(tagCourseLibrary))
      Problem("section 1 (libraries): %llu bytes, not %llu libraries of %zu", Ull(m_section[qzk::kLibraries].length),
              Ull(numLibraries), sizeof(tagCourseLibrary));
    if (!Fine(before)) return false;
    if (m_options.full) CheckTexturesAndLibraries();
    CheckPosition();
    CheckPanorama();
    CheckGalleries();
    CheckExtraData(qzk::kReflection, qzk::kReflectionTag);
    CheckExtraData(qzk::kLighting, qzk::kLightingTag);
    CheckExtraData(qzk::kCoastline, qzk::kCoastlineTag);
    if (m_options.full) CheckSectionOrder();
    return Fine(before);
  }

  static unsigned long long Ull(uint64_t v) { return static_cast<unsigned long long>(v); }

  // The libraries must share out the texture table in order, without gaps or overlaps. If library
  // 0 starts at 0 with 3 textures, library 1 must start at 3; if it has 2, the sum 5 must be the
  // course's texture count.
  void CheckTexturesAndLibraries() {
    const int numLibraries = m_info.m_numLibraries;
    int expectedFirst = 0;
    for (int i = 0; i < numLibraries; ++i) {
      const tagCourseLibrary lib = Read<tagCourseLibrary>(m_section[qzk::kLibraries].at + sizeof(tagCourseLibrary) * static_cast<uint64_t>(i));
      if (lib.m_firstTexture != expectedFirst || lib.m_numTextures < 0)
        Problem("section 1 (libraries): library %d has textures %d to %d, not from %d", i, lib.m_firstTexture,
                lib.m_firstTexture + lib.m_numTextures - 1, expectedFirst);
      // Goes on from the library's own start, not from the expected one. Libraries that continue
      // correctly behind a misplaced one are therefore not reported as well.
      expectedFirst = lib.m_firstTexture + lib.m_numTextures;
      if (strnlen(lib.m_name, sizeof(lib.m_name)) == sizeof(lib.m_name))
        Problem("section 1 (libraries): library %d's name has no terminator", i);
    }
    // With no libraries this sum is not compared. If the course still has textures, the loop below
    // reports them, because no library number is below a count of 0.
    if (numLibraries > 0 && expectedFirst != m_header.m_numTextures)
      Problem("section 1 (libraries): the libraries hold %d textures, the course %d", expectedFirst,
              m_header.m_numTextures);
    for (int i = 0; i < m_header.m_numTextures; ++i) {
      const tagCourseTexture t = Read<tagCourseTexture>(m_section[qzk::kTextures].at + sizeof(tagCourseTexture) * static_cast<uint64_t>(i));
      if (t.m_library < 0 || t.m_library >= numLibraries)
        Problem("section 0 (textures): texture %d names library %d of %d", i, t.m_library, numLibraries);
      if (strnlen(t.m_name, sizeof(t.m_name)) == sizeof(t.m_name))
        Problem("section 0 (textures): texture %d's name has no terminator", i);
    }
  }

  void CheckPosition() {
    const Section& s = m_section[qzk::kPosition];
    // The position section is a required one, so there is no test of present. A length of 0 fails
    // here too.
    if (s.length < sizeof(CourseInfoHeader2)) {
      Problem("section 2 (position): %llu bytes, less than the %zu-byte position record", Ull(s.length),
              sizeof(CourseInfoHeader2));
      return;
    }
    // The header repeats this section's file offset, and the two must stay equal when the section
    // moves.
    if (m_header.m_positionInfo != s.at)
      Problem("header: the position record (0x0E0) is at 0x%X, the position section at 0x%llX", m_header.m_positionInfo,
              Ull(s.at));
    const CourseInfoHeader2 info = Read<CourseInfoHeader2>(s.at);
    // Offsets of the two embedded files count from the start of the section. Offset 0 means no
    // file, and then the length must be 0 too; otherwise the file must start behind the position
    // record and end within the section.
    auto file = [&](const char* what, uint32_t at, uint32_t length) {
      if (at == 0 ? length != 0 : !Inside(at, length, sizeof(CourseInfoHeader2), s.length))
        Problem("section 2 (position): the %s file's %u bytes at %u lie outside the section's %llu", what, length, at,
                Ull(s.length));
    };
    file("position", info.m_positionFile, info.m_positionSize);
    file("situation", info.m_situationFile, info.m_situationSize);
    if (m_options.full && std::any_of(std::begin(info.m_zero), std::end(info.m_zero), [](uint8_t b) { return b != 0; }))
      Problem("section 2 (position): the record's bytes 0x10-0x71 are not zero");
  }

  void CheckPanorama() {
    const Section& s = m_section[qzk::kPanorama];
    if (!s.present) return;
    if (s.length != sizeof(tagPanorama)) {
      Problem("section 3 (panorama): %llu bytes, not %zu", Ull(s.length), sizeof(tagPanorama));
      return;
    }
    const tagPanorama p = Read<tagPanorama>(s.at);
    // Only the library number has an upper limit here; m_b and m_c just have to be non-negative.
    // The message shows them as a range, so m_b 2 and m_c 3 appear as sky domes 2 to 4.
    if (p.m_a < 0 || p.m_a >= m_info.m_numLibraries || p.m_b < 0 || p.m_c < 0)
      Problem("section 3 (panorama): library %d, sky domes %d to %d are not the course's", p.m_a, p.m_b, p.m_b + p.m_c - 1);
  }

  void CheckGalleries() {
    const Section& s = m_section[qzk::kGalleries];
    if (!s.present) return;
    if (s.length < qzk::kGalleryTableSize) {
      Problem("section 4 (galleries): %llu bytes, less than the %u-byte gallery table", Ull(s.length),
              qzk::kGalleryTableSize);
      return;
    }
    // The table has a fixed number of slots, and a slot with offset and size both 0 is unused.
    // Other offsets count from the start of the section and must point behind the table.
    for (int g = 0; g < qzk::kMaxGalleries; ++g) {
      const tagGalleryEntry e = Read<tagGalleryEntry>(s.at + sizeof(tagGalleryEntry) * static_cast<uint64_t>(g));
      if (e.m_offset == 0 && e.m_size == 0) continue;
      // At least 4 bytes are required because the gallery's section count is read from its first
      // 4.
      if (e.m_size < 4 || !Inside(e.m_offset, e.m_size, qzk::kGalleryTableSize, s.length)) {
        Problem("section 4 (galleries): gallery %d's %u bytes at %u lie outside the section's %llu", g, e.m_size,
                e.m_offset, Ull(s.length));
        continue;
      }
      const int32_t n = Read<int32_t>(s.at + e.m_offset);
      // The count must account for the size exactly: with 2 sections a gallery holds 4 + 116 x 2 =
      // 236 bytes. The product is taken in 64 bits, so a huge count cannot wrap round to a
      // matching size.
      if (n < 0 || static_cast<uint64_t>(GalleryInfo::Size(0)) + sizeof(GallerySection) * static_cast<uint64_t>(n) != e.m_size)
        Problem("section 4 (galleries): gallery %d holds %u bytes, not 4 + 116 x its %d sections", g, e.m_size, n);
    }
  }

  // Reflection, lighting and coastline data share one shape: a head, a table with one entry per
  // patch, then the patches' data. Only the tag and the check of the data itself differ, so the
  // caller passes the tag and CheckPatchData picks the check.
  void CheckExtraData(int section, uint32_t tag) {
    const Section& s = m_section[section];
    if (!s.present) return;
    const char* name = qzk::kSectionNames[section];
    if (s.length < sizeof(tagExtraDataHeader)) {
      Problem("section %d (%s): %llu bytes, less than its %zu-byte head", section, name, Ull(s.length),
              sizeof(tagExtraDataHeader));
      return;
    }
    const tagExtraDataHeader h = Read<tagExtraDataHeader>(s.at);
    if (h.m_tag != tag || h.m_version != qzk::kExtraDataVersion || h.m_zero != 0 ||
        h.m_entrySize != sizeof(tagExtraDataEntry)) {
      Problem("section %d (%s): the head is not that of %s data, version %u, entries of %zu bytes", section, name, name,
              qzk::kExtraDataVersion, sizeof(tagExtraDataEntry));
      return;
    }
    // Entry p belongs to patch p, so the table must have exactly as many entries as the course has
    // patches.
    if (h.m_numPatches != static_cast<uint32_t>(m_header.m_numPatches)) {
      Problem("section %d (%s): %u patches, the course has %d", section, name, h.m_numPatches, m_header.m_numPatches);
      return;
    }
    const uint64_t table = sizeof(tagExtraDataHeader) + sizeof(tagExtraDataEntry) * uint64_t{h.m_numPatches};
    if (table > s.length) {
      Problem("truncated: section %d (%s): its table of %u patches runs past its %llu bytes", section, name,
              h.m_numPatches, Ull(s.length));
      return;
    }
    for (uint32_t p = 0; p < h.m_numPatches; ++p) {
      const tagExtraDataEntry e = Read<tagExtraDataEntry>(s.at + sizeof(tagExtraDataHeader) + sizeof(tagExtraDataEntry) * p);
      // An entry with offset and size both 0 marks a patch without such data.
      if (e.m_offset == 0 && e.m_size == 0) continue;
      // The lower limit is the end of the table, so a patch's data cannot overlap the entries that
      // describe it. Offsets count from the start of the section.
      if (!Inside(e.m_offset, e.m_size, table, s.length)) {
        Problem("section %d (%s): patch %u's %u bytes at %u lie outside the section's %llu", section, name, p, e.m_size,
                e.m_offset, Ull(s.length));
        continue;
      }
      CheckPatchData(section, p, std::span<const uint8_t>(m_bytes).subspan(static_cast<size_t>(s.at + e.m_offset), e.m_size));
    }
  }

  // One patch's reflection, lighting or coastline data.
  void CheckPatchData(int section, uint32_t patch, std::span<const uint8_t> data) {
    // CheckPatches has not run yet, so the group and vertex counts taken from this record are
    // still as stored. CheckPatch later compares them with the patch's groups.
    const tagPatch record = Read<tagPatch>(qzk::kPatchTableOffset + uint64_t{sizeof(tagPatch)} * patch);
    std::string problem;
    if (section == qzk::kCoastline)
      problem = CoastlineDataProblem(data);
    else if (section == qzk::kReflection)
      problem = ReflectionDataProblem(data, record.m_numGroups, m_header.m_numTextures);
    else
      problem = LightingDataProblem(data, record.m_numVertices);
    if (!problem.empty())
      Problem("section %d (%s): patch %u's data: %s", section, qzk::kSectionNames[section], patch, problem.c_str());
  }

  // Sections 0 to 4 must follow the patch table with no bytes between them; absent ones are passed
  // over. Only the end of the last is padded: an end at 1001 gives a header part of 1004, one at
  // 1004 stays 1004.
  void CheckSectionOrder() {
    uint64_t expected = m_patchTableEnd;
    for (int s = 0; s <= qzk::kGalleries; ++s) {
      if (!m_section[s].present) continue;
      if (m_section[s].at != expected)
        Problem("section %d (%s): it starts at %llu, not at %llu where the one before it ends", s, qzk::kSectionNames[s],
                Ull(m_section[s].at), Ull(expected));
      expected = m_section[s].at + m_section[s].length;
    }
    if ((expected + 3) / 4 * 4 != m_header.m_headerSize)
      Problem("header: the header-part size %u is not the end of the sections (%llu) padded to 4", m_header.m_headerSize,
              Ull(expected));
  }

  // --- patches

  bool CheckPatches() {
    const size_t before = m_problems.size();
    const int count = m_header.m_numPatches;
    // Carries the end of the patch data from one patch to the next. CheckPatch raises it through
    // its reference parameter, and the first patch is measured from the end of the header part.
    uint64_t previousEnd = m_header.m_headerSize;
    for (int i = 0; i < count && !Stopped(); ++i) {
      const uint64_t recordAt = qzk::kPatchTableOffset + uint64_t{sizeof(tagPatch)} * static_cast<uint64_t>(i);
      const tagPatch p = Read<tagPatch>(recordAt);
      CheckPatch(i, recordAt, p, previousEnd);
    }
    // A patch rejected for its location does not move previousEnd, so the comparison means
    // something only when the patches had no problem.
    if (m_options.full && Fine(before)) {
      // Extra-data sections follow the last patch block.
      for (int s = qzk::kReflection; s < qzk::kSectionCount; ++s)
        if (m_section[s].present && m_section[s].at < previousEnd)
          Problem("section %d (%s): it starts at %llu, inside the patch data that ends at %llu", s, qzk::kSectionNames[s],
                  Ull(m_section[s].at), Ull(previousEnd));
    }
    return Fine(before);
  }

  // Goes from the data block to the record's tables, then to groups, triangles, cells and trees.
  // Each table is resolved with counts established before it, and a failure that later reads
  // depend on returns at once. Problems that do not affect those reads, such as wrong cell bounds,
  // are reported and the walk continues.
  void CheckPatch(int i, uint64_t recordAt, const tagPatch& p, uint64_t& previousEnd) {
    const size_t before = m_problems.size();
    const tagDescriptor& d = p.m_desc;
    if (d.m_cdLocation != d.m_location3 || d.m_hdLocation != d.m_location3 || d.m_location3 < 0 || d.m_size < 0 ||
        !Inside(static_cast<uint64_t>(d.m_location3), static_cast<uint64_t>(d.m_size), m_header.m_headerSize,
                m_bytes.size())) {
      Problem("patch %d: its data (%d bytes at %d) lies outside the patch data area %u to %zu", i, d.m_size,
              d.m_location3, m_header.m_headerSize, m_bytes.size());
      return;
    }
    const uint64_t block = static_cast<uint64_t>(d.m_location3), blockEnd = block + static_cast<uint64_t>(d.m_size);
    if (m_options.full) {
      // The start must be a multiple of 4 with at most 3 bytes of gap. After an end at 1001 only
      // 1004 fits: 1000 would overlap, and 1008 would leave 7 bytes.
      if (block % 4 != 0 || block < previousEnd || block - previousEnd > 3)
        Problem("patch %d: its data starts at %llu, not at the end of the one before (%llu) padded to 4", i, Ull(block),
                Ull(previousEnd));
      if (d.m_reserved != 0 || d.m_flags != 0) Problem("patch %d: the descriptor's bytes 0x10-0x12 are not zero", i);
      CheckPatchBytes(i, recordAt);
    }
    // The maximum keeps the end from moving back when a block lies before one already seen.
    previousEnd = std::max(previousEnd, blockEnd);

    const int w = m_info.m_patchWidth;
    // Patches are numbered along x first, then z. With 5 columns, patch 7 is in column 2, row 1;
    // at width 100 its corner is the grid's corner plus 200 in x and 100 in z.
    const int column = i % m_info.m_columns, row = i / m_info.m_columns;
    const int64_t x0 = int64_t{m_info.m_gridX} + int64_t{column} * w, z0 = int64_t{m_info.m_gridZ} + int64_t{row} * w;
    if (p.m_x != x0 || p.m_z != z0 || p.m_width != w || p.m_depth != w || p.m_column != column || p.m_row != row)
      Problem("patch %d: corner (%d, %d), size %u x %u, column %d, row %d; the grid gives (%lld, %lld), %d x %d, %d, %d",
              i, p.m_x, p.m_z, p.m_width, p.m_depth, p.m_column, p.m_row, static_cast<long long>(x0),
              static_cast<long long>(z0), w, w, column, row);
    if ((p.m_flags & ~qzk::kPatchViewFlags) != 0) Problem("patch %d: the flags 0x%02X hold unknown bits", i, p.m_flags);
    if (p.m_numTrees < 0) Problem("patch %d: the tree count %d is negative", i, p.m_numTrees);
    if (p.m_numGroups > qzk::kMaxGroupsPerPatch)
      Problem("patch %d: %u groups, more than %d", i, p.m_numGroups, qzk::kMaxGroupsPerPatch);
    if (!Fine(before)) return;

    // A table offset from the record, resolved and checked to lie in the block.
    auto table = [&](const char* what, int32_t offset, uint64_t length, uint64_t& at) {
      // Offsets in a patch record count from the record's own position in the file and are signed,
      // so the sum is signed too and one that falls before the file shows up as negative. Tables
      // must lie in this patch's block; on success at becomes a file position, on failure the
      // problem has already been reported.
      const int64_t target = static_cast<int64_t>(recordAt) + offset;
      if (target < 0 || !Inside(static_cast<uint64_t>(target), length, block, blockEnd)) {
        Problem("patch %d: the %s (%llu bytes at %lld) lies outside its data, %llu to %llu", i, what, Ull(length),
                static_cast<long long>(target), Ull(block), Ull(blockEnd));
        return false;
      }
      at = static_cast<uint64_t>(target);
      return true;
    };
    const uint64_t numGroups = p.m_numGroups;
    uint64_t polyAt = 0, textureAt = 0, firstVertexAt = 0, cellsAt = 0, treesAt = 0, trianglesAt = 0, verticesAt = 0;
    if (!table("3D object", p.m_polyObject, tagPolyObject::HeadAndGroupsSize(static_cast<int>(numGroups)), polyAt)) return;
    std::string problem;
    // The 3D object may use only what is left of this patch's block, so that is the length handed
    // over.
    if (!CheckStoredPolyObject(m_bytes.data() + polyAt, blockEnd - polyAt, &problem)) {
      Problem("patch %d: its 3D object: %s", i, problem.c_str());
      return;
    }
    tagPolyObject head;
    std::memcpy(static_cast<void*>(&head), m_bytes.data() + polyAt, tagPolyObject::kHeadSize);
    if (head.m_numGroups != p.m_numGroups) {
      Problem("patch %d: its 3D object has %d groups, the record says %u", i, head.m_numGroups, p.m_numGroups);
      return;
    }
    // The groups' arrays, one after the other: the shared terrain tables.
    std::vector<tagPolyGroup> groups(numGroups);
    // Has one entry more than there are groups, so that group g holds the triangles from
    // firstTriangle[g] up to, but not including, firstTriangle[g + 1], the last group too. Groups
    // of 10 and 4 triangles give 0, 10, 14, and triangle 12 is then in group 1.
    std::vector<uint64_t> firstTriangle(numGroups + 1, 0);
    uint64_t numTriangles = 0, numVertices = 0;
    for (uint64_t g = 0; g < numGroups; ++g) {
      // The size of the head with g groups is also the offset of group g.
      groups[g] = Read<tagPolyGroup>(polyAt + tagPolyObject::HeadAndGroupsSize(static_cast<int>(g)));
      const tagPolyGroup& group = groups[g];
      // Each group's triangles and vertices must begin where those of the group before end. This
      // is what allows the code below to read them as two tables for the whole patch, from the
      // start of group 0's arrays.
      const uint64_t expectedPolys = g == 0 ? 0 : static_cast<uint64_t>(groups[g - 1].m_polys) + sizeof(tagPolyTriangle) * static_cast<uint64_t>(groups[g - 1].m_numPolys);
      const uint64_t expectedPoints = g == 0 ? 0 : static_cast<uint64_t>(groups[g - 1].m_points) + sizeof(TerrainVertex) * static_cast<uint64_t>(groups[g - 1].m_numPoints);
      if (g > 0 && (static_cast<uint64_t>(group.m_polys) != expectedPolys || static_cast<uint64_t>(group.m_points) != expectedPoints)) {
        Problem("patch %d: group %llu's arrays do not follow group %llu's", i, Ull(g), Ull(g - 1));
        return;
      }
      if (group.m_numPoints > qzk::kMaxGroupVertices) {
        Problem("patch %d: group %llu has %d vertices, more than %d", i, Ull(g), group.m_numPoints, qzk::kMaxGroupVertices);
        return;
      }
      firstTriangle[g] = numTriangles;
      numTriangles += static_cast<uint64_t>(group.m_numPolys);
      numVertices += static_cast<uint64_t>(group.m_numPoints);
    }
    firstTriangle[numGroups] = numTriangles;
    if (numTriangles > qzk::kMaxPatchTriangles) {
      Problem("patch %d: %llu triangles, more than %d", i, Ull(numTriangles), qzk::kMaxPatchTriangles);
      return;
    }
    // The record's totals must equal the sums over the groups; the sums then size the tables
    // resolved below.
    if (numTriangles != p.m_numTriangles || numVertices != p.m_numVertices) {
      Problem("patch %d: the record says %u triangles and %u vertices, its groups hold %llu and %llu", i,
              p.m_numTriangles, p.m_numVertices, Ull(numTriangles), Ull(numVertices));
      return;
    }
    if (!table("triangle table", p.m_triangles, sizeof(tagPolyTriangle) * numTriangles, trianglesAt)) return;
    if (!table("terrain vertices", p.m_vertices, sizeof(TerrainVertex) * numVertices, verticesAt)) return;
    // The record and the 3D object each say where the terrain arrays are, and both must mean the
    // same bytes. Without groups there is no group 0 to compare with, so the test is skipped.
    if (numGroups > 0 && (trianglesAt != polyAt + static_cast<uint64_t>(groups[0].m_polys) ||
                          verticesAt != polyAt + static_cast<uint64_t>(groups[0].m_points))) {
      Problem("patch %d: the terrain tables are not its 3D object's arrays", i);
      return;
    }
    if (!table("group texture table", p.m_groupTextures, sizeof(tagGroupTexture) * numGroups, textureAt)) return;
    if (!table("group first-vertex table", p.m_groupFirstVertex, sizeof(int32_t) * numGroups, firstVertexAt)) return;
    // The sum of the vertex counts of the groups already passed, which is what the table must
    // hold: groups of 30, 20 and 8 vertices give 0, 30, 50.
    int32_t running = 0;
    for (uint64_t g = 0; g < numGroups; ++g) {
      const tagGroupTexture t = Read<tagGroupTexture>(textureAt + sizeof(tagGroupTexture) * g);
      // The table holds a 16-bit texture number, the 3D object a wider one. Comparing the low 16
      // bits alone would let 0x10005 pass as 5, so the upper bits are required to be zero as well.
      if (t.m_texture >= m_header.m_numTextures || static_cast<uint16_t>(groups[g].m_texture) != t.m_texture ||
          (groups[g].m_texture >> 16) != 0 || (m_options.full && t.m_zero != 0)) {
        Problem("patch %d: group %llu's texture %u (3D object: %d) is not one of the %d textures", i, Ull(g), t.m_texture,
                groups[g].m_texture, m_header.m_numTextures);
        return;
      }
      if (Read<int32_t>(firstVertexAt + sizeof(int32_t) * g) != running) {
        Problem("patch %d: group %llu's first vertex is not %d", i, Ull(g), running);
        return;
      }
      running += groups[g].m_numPoints;
    }
    for (uint64_t t = 0; t < numTriangles; ++t) {
      const tagPolyTriangle tri = Read<tagPolyTriangle>(trianglesAt + sizeof(tagPolyTriangle) * t);
      // Such a triangle has no area.
      if (tri.v[0] == tri.v[1] || tri.v[1] == tri.v[2] || tri.v[0] == tri.v[2]) {
        Problem("patch %d: triangle %llu repeats a vertex (%u, %u, %u)", i, Ull(t), tri.v[0], tri.v[1], tri.v[2]);
        return;
      }
    }

    // Cells.
    uint64_t entries = 0;
    for (int k = 0; k < qzk::kCellsPerPatch; ++k) {
      const int cx = k % qzk::kCellsPerSide, cz = k / qzk::kCellsPerSide;
      // Tested before the count is added, because the cast to unsigned would turn -1 into a huge
      // number and spoil the total.
      if (p.m_cellTriangleCount[k] < 0) {
        Problem("patch %d: cell %d has a negative triangle count %d", i, k, p.m_cellTriangleCount[k]);
        return;
      }
      entries += static_cast<uint64_t>(p.m_cellTriangleCount[k]);
      // Cell bounds are measured from the patch's corner, not in course coordinates. They follow
      // from the patch width alone, so stored values that differ are wrong; no read depends on
      // them, which is why the loop goes on.
      if (p.m_cellMinX[k] != qzk::CellLow(cx, w) || p.m_cellMaxX[k] != qzk::CellHigh(cx, w) ||
          p.m_cellMinZ[k] != qzk::CellLow(cz, w) || p.m_cellMaxZ[k] != qzk::CellHigh(cz, w))
        Problem("patch %d: cell %d's bounds x %d to %d, z %d to %d are not x %d to %d, z %d to %d", i, k, p.m_cellMinX[k],
                p.m_cellMaxX[k], p.m_cellMinZ[k], p.m_cellMaxZ[k], qzk::CellLow(cx, w), qzk::CellHigh(cx, w),
                qzk::CellLow(cz, w), qzk::CellHigh(cz, w));
    }
    // The lists of the patch's cells stand one after the other in a single table, so the sum of
    // their counts gives its length.
    if (!table("cell triangle list", p.m_cellTriangles, sizeof(tagCellTriangle) * entries, cellsAt)) return;
    for (uint64_t e = 0; e < entries; ++e) {
      const tagCellTriangle c = Read<tagCellTriangle>(cellsAt + sizeof(tagCellTriangle) * e);
      // The group is tested first because it indexes firstTriangle. Triangle numbers run through
      // the whole patch: with groups of 10 and 4 triangles, an entry for group 1 may name 10 to
      // 13.
      if (c.m_group >= numGroups || c.m_triangle < firstTriangle[c.m_group] || c.m_triangle >= firstTriangle[c.m_group + 1]) {
        Problem("patch %d: cell entry %llu names triangle %u of group %u, which the group does not hold", i, Ull(e),
                c.m_triangle, c.m_group);
        return;
      }
    }

    // Trees.
    const uint64_t numTrees = static_cast<uint64_t>(p.m_numTrees);
    // Without trees the offset must be 0, so it is not resolved as a table; treesAt then stays 0
    // and must not be read from.
    if (numTrees == 0) {
      if (p.m_trees != 0) Problem("patch %d: it has no trees but a tree table offset %d", i, p.m_trees);
    } else if (table("tree records", p.m_trees, sizeof(TreeRecord) * numTrees, treesAt)) {
      for (uint64_t t = 0; t < numTrees; ++t) {
        const TreeRecord r = Read<TreeRecord>(treesAt + sizeof(TreeRecord) * t);
        if (r.m_library < 0 || r.m_library >= m_info.m_numLibraries)
          Problem("patch %d: tree %llu names library %d of %d", i, Ull(t), r.m_library, m_info.m_numLibraries);
      }
    }
    // Only a patch without a problem of its own adds to the totals. CheckTotals runs only when
    // CheckPatches returns true, so a partial sum from a rejected patch is not compared with the
    // header.
    if (!Fine(before)) return;

    m_totalTriangles += numTriangles;
    m_totalVertices += numVertices;
    m_totalTrees += numTrees;
    m_descriptorSizes += static_cast<uint64_t>(d.m_size);
    if (m_options.full)
      CheckPatchContents(i, p, polyAt, groups, trianglesAt, verticesAt, cellsAt, textureAt, firstVertexAt, treesAt, blockEnd);
  }

  // What the compiler guarantees beyond a safe walk.
  void CheckPatchContents(int i, const tagPatch& p, uint64_t polyAt, const std::vector<tagPolyGroup>& groups,
                          uint64_t trianglesAt, uint64_t verticesAt, uint64_t cellsAt, uint64_t textureAt,
                          uint64_t firstVertexAt, uint64_t treesAt, uint64_t blockEnd) {
    // Expects the positions and groups that CheckPatch has resolved. The parts below are
    // independent reports with no early return, so one broken rule does not hide the next.
    const int w = m_info.m_patchWidth;
    const uint64_t numVertices = p.m_numVertices, numTriangles = p.m_numTriangles, numGroups = p.m_numGroups;
    // The vertex count here stops at 65535, so a patch of 70000 vertices must have 65535 in the
    // first field while m_numVertices keeps the full number.
    if (p.m_numPoints[0] != std::min<uint64_t>(numVertices, 0xFFFF) || p.m_numPoints[1] != numTriangles ||
        p.m_numPoints[2] != numGroups || p.m_numPoints[3] != 0)
      Problem("patch %d: the point counts %u, %u, %u, %u are not the patch's vertices, triangles, groups and 0", i,
              p.m_numPoints[0], p.m_numPoints[1], p.m_numPoints[2], p.m_numPoints[3]);
    // Layout order within the block.
    const uint64_t headEnd = polyAt + tagPolyObject::HeadAndGroupsSize(static_cast<int>(numGroups));
    const uint64_t block = static_cast<uint64_t>(p.m_desc.m_location3);
    // Padding is counted from the start of the block: 70 bytes of head and groups put the vertices
    // at byte 72.
    const uint64_t expectedVertices = block + (headEnd - block + 3) / 4 * 4;
    const uint64_t trianglesEnd = trianglesAt + sizeof(tagPolyTriangle) * numTriangles;
    const uint64_t cellsEnd = cellsAt + sizeof(tagCellTriangle) * static_cast<uint64_t>(CellEntries(p));
    const uint64_t treesEnd = treesAt + sizeof(TreeRecord) * static_cast<uint64_t>(p.m_numTrees);
    // The order is 3D object, vertices, triangles, group textures, first vertices, cell lists,
    // trees, with padding to 4 before the vertices, the group textures and the trees. Without
    // groups the end of the head may decide where the textures start, hence the maximum. A block
    // without trees may end with or without its last padding.
    const bool ordered = polyAt == block && (numGroups == 0 || (verticesAt == expectedVertices &&
                                                                trianglesAt == verticesAt + sizeof(TerrainVertex) * numVertices)) &&
                         textureAt == block + (std::max(trianglesEnd, headEnd) - block + 3) / 4 * 4 &&
                         firstVertexAt == textureAt + sizeof(tagGroupTexture) * numGroups &&
                         cellsAt == firstVertexAt + sizeof(int32_t) * numGroups &&
                         (p.m_numTrees == 0 ? blockEnd == block + (cellsEnd - block + 3) / 4 * 4 || blockEnd == cellsEnd
                                            : treesAt == block + (cellsEnd - block + 3) / 4 * 4 && blockEnd == treesEnd);
    if (!ordered) Problem("patch %d: its data is not laid out in the order and padding of the format", i);

    // Every vertex inside the patch, the head's extents those of the vertices.
    const float x0 = static_cast<float>(p.m_x), z0 = static_cast<float>(p.m_z);
    const float x1 = static_cast<float>(p.m_x + w), z1 = static_cast<float>(p.m_z + w);
    tagPolyObject head;
    std::memcpy(static_cast<void*>(&head), m_bytes.data() + polyAt, tagPolyObject::kHeadSize);
    // The zeros count only for a patch without vertices, whose stored extents must then be zero;
    // otherwise vertex 0 replaces them.
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (uint64_t v = 0; v < numVertices; ++v) {
      const TerrainVertex t = Read<TerrainVertex>(verticesAt + sizeof(TerrainVertex) * v);
      // Written as the negation of being inside, so that a coordinate that is not a number is
      // reported too. The borders belong to the patch: at corner 200 and width 100, both 200 and
      // 300 are accepted.
      if (!(t.x >= x0 && t.x <= x1 && t.z >= z0 && t.z <= z1)) {
        Problem("patch %d: vertex %llu at (%g, %g) lies outside the patch (%g to %g, %g to %g)", i, Ull(v), t.x, t.z, x0,
                x1, z0, z1);
        break;
      }
      const float c[3] = {t.x, t.y, t.z};
      for (int a = 0; a < 3; ++a) {
        lo[a] = v == 0 ? c[a] : std::min(lo[a], c[a]);
        hi[a] = v == 0 ? c[a] : std::max(hi[a], c[a]);
      }
      // Also widens the box of the whole course, which CheckTotals compares with the header's.
      UpdateExtents(c);
    }
    const float headLo[3] = {head.m_minX, head.m_minY, head.m_minZ}, headHi[3] = {head.m_maxX, head.m_maxY, head.m_maxZ};
    for (int a = 0; a < 3; ++a)
      if (headLo[a] != lo[a] || headHi[a] != hi[a]) {
        Problem("patch %d: its 3D object's extents are not those of its vertices", i);
        break;
      }
    for (uint64_t g = 0; g < numGroups; ++g) {
      const tagPolyGroup& group = groups[g];
      if (group.m_lib00 != 0 || group.m_extInfo != 0 ||
          std::any_of(std::begin(group.m_lib1C), std::end(group.m_lib1C), [](uint8_t b) { return b != 0; }))
        Problem("patch %d: group %llu's unnamed fields are not zero", i, Ull(g));
      // Groups are sorted by texture number. Equal neighbours are allowed: 3, 3, 7 passes, 7, 3
      // does not.
      if (g > 0 && groups[g - 1].m_texture > group.m_texture)
        Problem("patch %d: group %llu's texture %d comes after texture %d", i, Ull(g), group.m_texture,
                groups[g - 1].m_texture);
    }

    // The cell lists: every triangle in exactly the cells its box touches.
    std::vector<tagCellTriangle> expected[qzk::kCellsPerPatch];
    // Rebuilds the cell lists from the triangles. Here t numbers the triangles through the whole
    // patch, while corners count from their group's first vertex, so firstVertex has to be added
    // to them. Entries are appended in triangle order, so the stored lists must be in that order
    // too.
    uint64_t t = 0, firstVertex = 0;
    for (uint64_t g = 0; g < numGroups; ++g) {
      for (int32_t k = 0; k < groups[g].m_numPolys; ++k, ++t) {
        const tagPolyTriangle tri = Read<tagPolyTriangle>(trianglesAt + sizeof(tagPolyTriangle) * t);
        // The start values lie beyond the range of a float, so the first corner replaces them. The
        // box covers only x and z, measured from the patch's corner as the cell bounds are; height
        // plays no part.
        double blo[2] = {1e300, 1e300}, bhi[2] = {-1e300, -1e300};
        for (uint16_t corner : tri.v) {
          const TerrainVertex v = Read<TerrainVertex>(verticesAt + sizeof(TerrainVertex) * (firstVertex + corner));
          blo[0] = std::min(blo[0], static_cast<double>(v.x) - p.m_x);
          bhi[0] = std::max(bhi[0], static_cast<double>(v.x) - p.m_x);
          blo[1] = std::min(blo[1], static_cast<double>(v.z) - p.m_z);
          bhi[1] = std::max(bhi[1], static_cast<double>(v.z) - p.m_z);
        }
        // Both ends count as touching: a box from x 40 to 50 is also listed in a cell that starts
        // at 50. Since the box is tested and not the triangle, a cell may list a triangle that
        // only comes near it.
        for (int cz = 0; cz < qzk::kCellsPerSide; ++cz)
          for (int cx = 0; cx < qzk::kCellsPerSide; ++cx)
            if (bhi[0] >= qzk::CellLow(cx, w) && blo[0] <= qzk::CellHigh(cx, w) && bhi[1] >= qzk::CellLow(cz, w) &&
                blo[1] <= qzk::CellHigh(cz, w))
              expected[cz * qzk::kCellsPerSide + cx].push_back({static_cast<uint16_t>(t), static_cast<uint8_t>(g)});
      }
      firstVertex += static_cast<uint64_t>(groups[g].m_numPoints);
    }
    uint64_t e = 0;
    for (int k = 0; k < qzk::kCellsPerPatch; ++k) {
      // The lengths are compared first, so the loop reads only entries that belong to this cell.
      bool same = expected[k].size() == static_cast<size_t>(p.m_cellTriangleCount[k]);
      for (size_t j = 0; same && j < expected[k].size(); ++j) {
        const tagCellTriangle c = Read<tagCellTriangle>(cellsAt + sizeof(tagCellTriangle) * (e + j));
        same = c.m_triangle == expected[k][j].m_triangle && c.m_group == expected[k][j].m_group;
      }
      if (!same) Problem("patch %d: cell %d does not list exactly the triangles whose box touches it", i, k);
      // Moves on by the stored count, not the expected one, so that one wrong list does not shift
      // the cells behind it.
      e += static_cast<uint64_t>(p.m_cellTriangleCount[k]);
    }

    for (int16_t k = 0; k < p.m_numTrees; ++k) {
      const TreeRecord r = Read<TreeRecord>(treesAt + sizeof(TreeRecord) * static_cast<uint64_t>(k));
      if (!(r.m_x >= x0 && r.m_x <= x1 && r.m_z >= z0 && r.m_z <= z1))
        Problem("patch %d: tree %d at (%g, %g) lies outside the patch", i, k, r.m_x, r.m_z);
      if (r.m_zero0E != 0 || std::any_of(std::begin(r.m_lib18), std::end(r.m_lib18), [](uint8_t b) { return b != 0; }))
        Problem("patch %d: tree %d's unnamed bytes are not zero", i, k);
    }
  }

  // Adds up the counts without testing their signs; CheckPatch returns on a negative one before
  // this is reached.
  static int CellEntries(const tagPatch& p) {
    int n = 0;
    for (int16_t c : p.m_cellTriangleCount) n += c;
    return n;
  }

  // Looks at the raw bytes of the record at offsets counted from its start, and reports only the
  // first one per patch that is not zero. A field added in one of these ranges has to be taken out
  // of the list.
  void CheckPatchBytes(int i, uint64_t recordAt) {
    struct Range {
      size_t at, length;
    };
    static const Range unnamed[] = {{0x02D, 2}, {0x031, 2}, {0x03B, 10}, {0x049, 16}, {0x05D, 20}, {0x079, 8}, {0x085, 8}};
    for (const Range& r : unnamed)
      for (size_t k = 0; k < r.length; ++k)
        if (m_bytes[recordAt + r.at + k] != 0) {
          Problem("patch %d: the unnamed byte at 0x%03zX of its record is not 0", i, r.at + k);
          return;
        }
  }

  void UpdateExtents(const float c[3]) {
    for (int a = 0; a < 3; ++a) {
      // The first vertex of the course sets both ends. Without that, heights of 20 to 35 would
      // keep a low end of 0 from the initial values.
      m_lo[a] = m_anyVertex ? std::min(m_lo[a], c[a]) : c[a];
      m_hi[a] = m_anyVertex ? std::max(m_hi[a], c[a]) : c[a];
    }
    // Set after the loop so that all three axes of the first vertex are treated as first.
    m_anyVertex = true;
  }

  // --- totals

  void CheckTotals() {
    // The patches' data sizes are already in the sum from CheckPatch; the section lengths complete
    // it, with absent sections adding 0.
    for (int s = 0; s < qzk::kSectionCount; ++s) m_descriptorSizes += m_section[s].length;
    if (m_descriptorSizes != m_header.m_dataSize)
      Problem("header: the descriptor sizes add up to %llu, the header says %u (0x042)", Ull(m_descriptorSizes),
              m_header.m_dataSize);
    if (m_totalTrees != static_cast<uint64_t>(m_header.m_num3DObjects))
      Problem("header: the patches hold %llu trees, the header says %d (0x048)", Ull(m_totalTrees), m_header.m_num3DObjects);
    if (m_totalTriangles != m_info.m_numTriangles || m_totalVertices != m_info.m_numVertices)
      Problem("header: the patches hold %llu triangles and %llu vertices, the header says %u and %u (0x128, 0x12C)",
              Ull(m_totalTriangles), Ull(m_totalVertices), m_info.m_numTriangles, m_info.m_numVertices);
    if (m_options.full) {
      // x and z also take in the course rectangle, so the stored box may be
      // wider there; y is exactly the vertices'.
      const float storedLo[3] = {m_header.m_minX, m_header.m_minY, m_header.m_minZ};
      const float storedHi[3] = {m_header.m_maxX, m_header.m_maxY, m_header.m_maxZ};
      bool fits = true;
      // Axis 1 is y. With vertices from x 10 to 390, a stored range of 0 to 400 fits, but the same
      // slack in y does not.
      for (int a = 0; a < 3 && m_anyVertex; ++a) {
        if (a == 1)
          fits = fits && storedLo[a] == m_lo[a] && storedHi[a] == m_hi[a];
        else
          fits = fits && storedLo[a] <= m_lo[a] && storedHi[a] >= m_hi[a];
      }
      // Without vertices the loop above does not run, and only the two y values are held to 0.
      if (!m_anyVertex) fits = storedLo[1] == 0.0f && storedHi[1] == 0.0f;
      if (!fits) Problem("header: the extents (0x0E8, 0x318) are not the box of the course's vertices");
    }
  }

  // A section's place in the file. The offset counts from the start of the file, and an absent
  // section has offset and length 0.
  struct Section {
    bool present = false;
    uint64_t at = 0, length = 0;
  };

  std::span<const uint8_t> m_bytes;
  CourseCheckOptions m_options;
  std::vector<std::string> m_problems;
  // Holds no values until CheckHeader has found the file long enough and copied it in.
  tagCourse m_header;
  CourseFileInfo m_info{};
  // The first byte behind the patch table, where sections 0 to 4 may begin.
  uint64_t m_patchTableEnd = 0;
  Section m_section[qzk::kSectionCount];
  uint64_t m_totalTriangles = 0, m_totalVertices = 0, m_totalTrees = 0, m_descriptorSizes = 0;
  bool m_identified = false;  // a whole course of this version
  bool m_anyVertex = false;
  float m_lo[3] = {}, m_hi[3] = {};
};

}  // namespace

// An empty result means that the checks chosen in options found nothing; the checksum is compared
// only with full or checksum set. An empty span gives a truncation problem. The bytes are needed
// only during the call, as the returned strings are separate from them.
std::vector<std::string> ValidateCourseFile(std::span<const uint8_t> bytes, const CourseCheckOptions& options) {
  return Validator(bytes, options).Run();
}
