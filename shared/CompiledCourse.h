// The compiled course file (".QZK"): the records and constants that only it
// has, beside the header, descriptor, patch and tree records of
// shared/CourseData.h. docs/qzk-format.md is the layout's one description;
// the compiler, the reader and qzkcheck take every number from here.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "platform/win/Types.h"
#include "shared/CourseData.h"

namespace qzk {

constexpr uint16_t kVersion = 1;
// "TQZK" at header offset 0x108.
constexpr uint32_t kTag = 0x4B5A5154;

enum Section {
  kTextures,
  kLibraries,
  kPosition,
  kPanorama,
  kGalleries,
  kReflection,
  kLighting,
  kCoastline,
  kSectionCount
};
constexpr const char* kSectionNames[kSectionCount] = {"textures", "libraries", "position", "panorama",
                                                      "galleries", "reflection", "lighting", "coastline"};

constexpr uint32_t kHeaderSize = sizeof(tagCourse);
constexpr uint32_t kDescriptorSize = sizeof(tagDescriptor);
constexpr uint32_t kFirstDescriptor = kHeaderSize;
constexpr uint32_t DescriptorOffset(int section) {
  return kFirstDescriptor + kDescriptorSize * static_cast<uint32_t>(section);
}
constexpr uint32_t kDescriptorsEnd = DescriptorOffset(kSectionCount);
constexpr uint32_t kPatchTableOffset = kDescriptorsEnd;
static_assert(DescriptorOffset(kLighting) == 0x396 && kDescriptorsEnd == 0x3BC);

// Limits of the format.
constexpr int kMaxTextures = 256;
constexpr int kMaxLibraries = 32;
constexpr int kMaxGalleries = 18;
constexpr int kMaxPatches = 32767;
constexpr int kMaxPatchWidth = 32767;
constexpr int kMaxGroupsPerPatch = 256;
constexpr int kMaxGroupVertices = 65535;
constexpr int kMaxPatchTriangles = 65535;
constexpr int kMaxCellTriangles = 32767;
constexpr int kCellsPerPatch = 16;
constexpr int kCellsPerSide = 4;
constexpr uint64_t kMaxFileSize = 0x7FFFFFFF;

// Patch flags a reader may set; every other bit is 0.
constexpr uint8_t kPatchViewFlags = 0x01 | 0x1C;

// The extra-data frame of sections 5 to 7.
constexpr uint32_t kReflectionTag = 0x444C4652;  // "RFLD"
constexpr uint32_t kLightingTag = 0x4454494C;    // "LITD"
constexpr uint32_t kCoastlineTag = 0x44545343;   // "CSTD"
constexpr uint16_t kExtraDataVersion = 1;
// The coastline file's limits.
constexpr uint32_t kMaxCoastVectors = 16;
constexpr uint32_t kMaxCoastSegments = 128;
constexpr uint32_t kCoastVectorHeaderSize = 44;
constexpr uint32_t kCoastSegmentSize = 40;
constexpr size_t kCoastSegmentCountField = 32;

// The cell bounds of a patch of width `width`, from its corner.
constexpr int CellLow(int cell, int width) { return cell * width / kCellsPerSide; }
constexpr int CellHigh(int cell, int width) { return (cell + 1) * width / kCellsPerSide; }

}  // namespace qzk

#pragma pack(push, 1)

// One texture of a course (64 bytes), entry i of section 0.
struct tagCourseTexture {
  uint8_t m_renderProps[18];  // 0x00 the library's render-properties record, copied whole
  int16_t m_library;          // 0x12 entry of the library table
  int16_t m_libraryTexture;   // 0x14 index in that library
  uint32_t m_typeWord;        // 0x16 TextureTypeFlags
  char m_name[38];            // 0x1A file name, NUL-terminated

  static constexpr size_t kRenderFlagsOffset = 10;

  // The TextureRenderFlags word at byte 10.
  uint32_t RenderFlags() const {
    uint32_t flags;
    std::memcpy(&flags, m_renderProps + kRenderFlagsOffset, sizeof(flags));
    return flags;
  }
};
static_assert(sizeof(tagCourseTexture) == 64);

// One library a course uses (64 bytes), entry of section 1.
struct tagCourseLibrary {
  GUID m_guid;                  // 0x00
  char m_name[40];              // 0x10 from the library's header; "" when unread
  int16_t m_firstTexture;       // 0x38 its first course texture index
  int16_t m_numTextures;        // 0x3A its number of course texture indices
  uint32_t m_zero;              // 0x3C
};
static_assert(sizeof(tagCourseLibrary) == 64);

// An entry of a patch's cell triangle list.
struct tagCellTriangle {
  uint16_t m_triangle;  // index in the patch's triangle table
  uint8_t m_group;      // the group holding it
};
static_assert(sizeof(tagCellTriangle) == 3);

// An entry of a patch's group texture table.
struct tagGroupTexture {
  uint16_t m_texture;  // course texture index
  uint16_t m_zero;
};
static_assert(sizeof(tagGroupTexture) == 4);

// The head of sections 5 to 7.
struct tagExtraDataHeader {
  uint32_t m_tag;         // 0x00 qzk::kReflectionTag, kLightingTag or kCoastlineTag
  uint16_t m_version;     // 0x04 qzk::kExtraDataVersion
  uint16_t m_zero;        // 0x06
  uint32_t m_numPatches;  // 0x08 the header's patch count
  uint32_t m_entrySize;   // 0x0C sizeof(tagExtraDataEntry)
};
static_assert(sizeof(tagExtraDataHeader) == 16);

// Where one patch's data of an extra-data section lies, from the section's start.
struct tagExtraDataEntry {
  uint32_t m_offset;
  uint32_t m_size;
};
static_assert(sizeof(tagExtraDataEntry) == 8);

// Where one gallery lies in section 4, from the section's start.
struct tagGalleryEntry {
  uint32_t m_offset;
  uint32_t m_size;
};
static_assert(sizeof(tagGalleryEntry) == 8);

// The course's own header fields, at header offset 0x108.
struct CourseFileInfo {
  uint32_t m_tag;           // 0x108 qzk::kTag
  uint32_t m_fileSize;      // 0x10C
  int32_t m_patchWidth;     // 0x110
  int16_t m_columns;        // 0x114
  int16_t m_rows;           // 0x116
  int32_t m_gridX;          // 0x118 corner of patch 0
  int32_t m_gridZ;          // 0x11C
  float m_positionScale;    // 0x120
  int16_t m_numLibraries;   // 0x124
  int16_t m_zero126;        // 0x126
  uint32_t m_numTriangles;  // 0x128
  uint32_t m_numVertices;   // 0x12C
};
static_assert(sizeof(CourseFileInfo) == 40);

#pragma pack(pop)

namespace qzk {
constexpr size_t kFileInfoOffset = 0x108;
static_assert(kFileInfoOffset == offsetof(tagCourse, m_unused108));
constexpr uint32_t kGalleryTableSize = sizeof(tagGalleryEntry) * kMaxGalleries;
static_assert(kGalleryTableSize == 144);
}  // namespace qzk

inline CourseFileInfo GetCourseFileInfo(const tagCourse& header) {
  CourseFileInfo info;
  std::memcpy(&info, reinterpret_cast<const uint8_t*>(&header) + qzk::kFileInfoOffset, sizeof(info));
  return info;
}
inline void SetCourseFileInfo(tagCourse& header, const CourseFileInfo& info) {
  std::memcpy(reinterpret_cast<uint8_t*>(&header) + qzk::kFileInfoOffset, &info, sizeof(info));
}

// Copies a name into a fixed field: cut to leave room for the terminator,
// the rest zero.
template <size_t N>
void CopyNameField(char (&field)[N], std::string_view name) {
  std::memset(field, 0, N);
  std::memcpy(field, name.data(), std::min(name.size(), N - 1));
}

// The checksum of a whole course file: zlib's CRC-32 of the bytes with the
// four bytes at 0x012 taken as zero. Bytes shorter than the header give the
// CRC of the bytes as they are.
DWORD CourseFileChecksum(std::span<const uint8_t> bytes);
