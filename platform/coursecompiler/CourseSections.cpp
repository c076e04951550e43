/*
 * Builds the frame of an extra-data section and swaps one such section inside a finished course.
 * The overload taking a path reads the file, hands the bytes to the in-memory overload, and writes
 * them back only if that succeeds. The in-memory one validates the old course, copies everything
 * up to the end of the patches, and appends the extra-data sections again with the new bytes in
 * place of one of them. It then renews the sizes and the checksum and validates the result before
 * the caller's buffer changes.
 */
#include "platform/coursecompiler/CourseSections.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/assettools/Log.h"
#include "platform/coursedata/CourseCheck.h"
#include "platform/win/AtomicFile.h"
#include "platform/win/Number.h"
#include "platform/win/Path.h"
#include "shared/CompiledCourse.h"

namespace {

template <class T>
T ReadAt(const std::vector<uint8_t>& bytes, size_t at) {
  // Copies instead of casting the pointer, since `at` need not be aligned for T. There is no
  // bounds check, so the range must be known to lie inside `bytes`.
  T value;
  std::memcpy(static_cast<void*>(&value), bytes.data() + at, sizeof(T));
  return value;
}

template <class T>
void PutAt(std::vector<uint8_t>& bytes, size_t at, const T& value) {
  std::memcpy(bytes.data() + at, &value, sizeof(T));
}


}  // namespace

std::vector<uint8_t> MakeExtraDataSection(uint32_t tag, const std::vector<std::vector<uint8_t>>& perPatch) {
  tagExtraDataHeader head{tag, qzk::kExtraDataVersion, 0, static_cast<uint32_t>(perPatch.size()),
                          sizeof(tagExtraDataEntry)};
  // The table is reserved zeroed, so a patch skipped below keeps the entry 0, 0.
  std::vector<uint8_t> out(sizeof(head) + sizeof(tagExtraDataEntry) * perPatch.size(), 0);
  PutAt(out, 0, head);
  for (size_t p = 0; p < perPatch.size(); ++p) {
    if (perPatch[p].empty()) continue;
    // The offset counts from the start of the section, and must be taken before the insert moves
    // the end.
    const tagExtraDataEntry entry{static_cast<uint32_t>(out.size()), static_cast<uint32_t>(perPatch[p].size())};
    PutAt(out, sizeof(head) + sizeof(tagExtraDataEntry) * p, entry);
    out.insert(out.end(), perPatch[p].begin(), perPatch[p].end());
  }
  return out;
}

bool PutCourseExtraData(const char* path, int section, std::span<const uint8_t> bytes) {
  const std::string name = path ? path : "";
  std::vector<uint8_t> course;
  if (tpath::ReadWholeFile(name, course) != tpath::ReadStatus::Ok) {
    Error((name + ": the course cannot be read").c_str());
    return false;
  }
  if (!PutCourseExtraData(course, name.c_str(), section, bytes)) return false;
  if (!WriteFileAtomically(name, course.data(), course.size())) {
    Error((name + ": the course cannot be written").c_str());
    return false;
  }
  return true;
}

bool PutCourseExtraData(std::vector<uint8_t>& course, const char* name, int section, std::span<const uint8_t> bytes) {
  auto fail = [&](const std::string& why) {
    Error((std::string(name ? name : "") + ": " + why).c_str());
    return false;
  };
  if (section < qzk::kReflection || section > qzk::kCoastline)
    return fail(FormatC("section %d is not one of the extra-data sections", section));
  // A second name for `course`, which stays unmodified until the final move, so every failure
  // leaves it as it was.
  const std::vector<uint8_t>& old = course;
  CourseCheckOptions reader;
  reader.stopAtFirst = true;
  std::vector<std::string> problems = ValidateCourseFile(old, reader);
  if (!problems.empty()) return fail(problems.front());

  // The patches end where the extra-data sections begin.
  const tagCourse header = ReadAt<tagCourse>(old, 0);
  // Starting from the header size gives the right end even when no patch lies beyond it.
  size_t patchesEnd = header.m_headerSize;
  for (int i = 0; i < header.m_numPatches; ++i) {
    const tagPatch p = ReadAt<tagPatch>(old, qzk::kPatchTableOffset + sizeof(tagPatch) * static_cast<size_t>(i));
    patchesEnd = std::max(patchesEnd, static_cast<size_t>(p.m_desc.m_location3) + static_cast<size_t>(p.m_desc.m_size));
  }
  std::vector<uint8_t> out(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(patchesEnd));
  // The total is adjusted by difference: each old section size comes off and each new one goes on.
  // Replacing 100 bytes with 140 raises it by 40.
  uint64_t sizes = header.m_dataSize;
  for (int s = qzk::kReflection; s <= qzk::kCoastline; ++s) {
    const tagDescriptor d = ReadAt<tagDescriptor>(old, qzk::DescriptorOffset(s));
    std::span<const uint8_t> keep;
    if (s == section)
      keep = bytes;
    else if (!d.IsNull())
      keep = std::span<const uint8_t>(old).subspan(static_cast<size_t>(d.m_location3), static_cast<size_t>(d.m_size));
    sizes -= d.IsNull() ? 0 : static_cast<uint64_t>(d.m_size);
    tagDescriptor fresh;
    if (!keep.empty()) {
      while (out.size() % 4 != 0) out.push_back(0);
      fresh.SetLocations(static_cast<int>(out.size()));
      fresh.SetSize(static_cast<int>(keep.size()));
      out.insert(out.end(), keep.begin(), keep.end());
      sizes += keep.size();
    }
    PutAt(out, qzk::DescriptorOffset(s), fresh);
  }
  // A result over the limit is dropped whole, along with the offsets narrowed to int above.
  if (out.size() > qzk::kMaxFileSize) return fail("the course would be larger than a course file can hold");
  PutAt(out, offsetof(tagCourse, m_dataSize), static_cast<uint32_t>(sizes));
  CourseFileInfo info = GetCourseFileInfo(header);
  info.m_fileSize = static_cast<uint32_t>(out.size());
  std::memcpy(out.data() + qzk::kFileInfoOffset, &info, sizeof(info));
  // Comes after the sizes are in place, because they are part of the bytes handed to the checksum.
  PutAt(out, offsetof(tagCourse, m_checksum), CourseFileChecksum(out));
  problems = ValidateCourseFile(out, reader);
  if (!problems.empty()) return fail("the " + std::string(qzk::kSectionNames[section]) + " data is not sound: " + problems.front());
  course = std::move(out);
  return true;
}
