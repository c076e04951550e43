// The finished library file (".QZB"): its records and layout constants,
// shared by the library writer, the reader (LibraryC) and the checker.
//
// The file is four consecutive regions:
//   1. the header (a tagCourse, 804 bytes) at offset 0;
//   2. the directory: 19-byte LibIndexRecords from offset 804, section by
//      section in the order of kSections, without gaps;
//   3. the texture table: n + 1 LibTextureRecords (83 bytes) followed by
//      n + 1 lie areas of four LibLieRecords (272 bytes), n = terrain textures;
//   4. the data area, from the header-part size (header offset 62) to the
//      end: the payloads in directory order, contiguous, unpadded.
// So the header-part size is 804 + 19 x records + 355 x (n + 1). Bytes that
// no field names are zero.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/CourseData.h"
#include "shared/LibObjRectRecord.h"
#include "shared/TexRenderProps.h"
#include "shared/TextureFlags.h"

using LibraryHeader = tagCourse;
using LibIndexRecord = tagDescriptor;

namespace libfile {

constexpr uint32_t kHeaderSize = sizeof(LibraryHeader);
constexpr uint32_t kIndexRecordSize = sizeof(LibIndexRecord);
constexpr uint16_t kVersion = 0;
constexpr int kNameField = 40;
constexpr int kMaxNameLength = 38;
constexpr int kLiesPerTexture = 4;

// Header fields by file offset.
constexpr size_t kChecksumField = 0x012;
constexpr size_t kNameOffset = 0x016;
constexpr size_t kHeaderPartSizeField = 0x03E;
constexpr size_t kDataSizeField = 0x042;
constexpr size_t kTextureCountField = 0x050;
constexpr size_t kTextureEntryCountField = 0x054;
constexpr size_t kGrassCountField = 0x04C;
constexpr size_t kLieBitmapCountField = 0x058;
constexpr size_t kTextureTableField = 0x0E4;

// The out-of-bounds entry's single lie. (A texture entry's lie count is
// GetLieCount of its type word.)
constexpr float kOutOfBoundsCoefs[10] = {0.5f, 0.9f, 0.008f, 0.05f, 0.6f, 0.6f, 0.375f, 1.8f, 5.0f, 0.3f};
constexpr uint32_t kOutOfBoundsType = TextureTypeFlags::kOutOfBounds;
constexpr int16_t kOutOfBoundsSound = 0;
constexpr const char* kOutOfBoundsText = "Out of bounds";
constexpr int16_t kNoBitmap = -1;

enum Section {
  kTextureImages,     // 1
  kTextureNames,      // 2
  kLieBitmaps,        // 3
  kTreesHigh,         // 4
  kTreesMedium,       // 5
  kTreesLow,          // 6
  kTreesAnimation,    // 7
  kTreesMediumMesh,   // 8
  kStructures,        // 9
  kSounds,            // 10
  kGrassTextures,     // 11
  kStructureThumbs,   // 12
  kTreeThumbs,        // 13
  kTextureThumbs,     // 14
  kSkyDomes,          // 15
  kSectionCount
};

struct SectionInfo {
  const char* name;
  size_t countField;   // header offset of the int16 count that sizes the section
  bool ownCount;       // the count field is this section's own
  size_t offsetField;  // header offset of the uint32 directory offset
};

// In directory (and data-area) order.
constexpr SectionInfo kSections[kSectionCount] = {
    {"terrain texture images", 0x050, true, 0x080},
    {"terrain texture names", 0x050, false, 0x07C},
    {"lie-indicator bitmaps", 0x058, true, 0x0B8},
    {"trees, high level of detail", 0x048, true, 0x06C},
    {"trees, medium level of detail", 0x048, false, 0x074},
    {"trees, low level of detail", 0x048, false, 0x070},
    {"trees, animation", 0x048, false, 0x078},
    {"trees, medium \".x\" mesh", 0x048, false, 0x088},
    {"structures", 0x052, true, 0x0BC},
    {"sounds", 0x062, true, 0x0C0},
    {"grass-effect textures", 0x04C, true, 0x0CC},
    {"structure thumbnails", 0x052, false, 0x09C},
    {"tree thumbnails", 0x048, false, 0x098},
    {"texture thumbnails", 0x050, false, 0x094},
    {"sky domes", 0x068, true, 0x084},
};

}  // namespace libfile

#pragma pack(push, 1)

// Ball behaviour of one lie of a terrain texture (68 bytes).
struct LibLieRecord {
  float m_coefs[10];     // 0  the lie's ball coefficients
  uint32_t m_typeWord;   // 40 the texture's type word
  int16_t m_sound;       // 44 sound index in the sounds section, else the sound id
  char m_text[19];       // 46 cut to 19 characters, zero-padded
  uint8_t m_zero;        // 65
  int16_t m_bitmap;      // 66 index in the lie-indicator section, -1 for none
};
static_assert(sizeof(LibLieRecord) == 68);

// One entry of the texture table (83 bytes).
struct LibTextureRecord {
  TexRenderPropsC m_renderProps;  // 0  the texture's render properties, copied whole
  LibObjRectRecord m_rect;        // 18 the collision rectangle's library record
  uint8_t m_zero37[40];           // 37
  int16_t m_numLies;              // 77 1, 3 or 4
  uint32_t m_lieArea;             // 79 file offset of this entry's four lie records
};
static_assert(sizeof(LibTextureRecord) == 83);

#pragma pack(pop)

namespace libfile {
constexpr uint32_t kTextureRecordSize = sizeof(LibTextureRecord);
constexpr uint32_t kLieAreaSize = kLiesPerTexture * sizeof(LibLieRecord);
constexpr uint32_t kTextureEntrySize = kTextureRecordSize + kLieAreaSize;
static_assert(kLieAreaSize == 272 && kTextureEntrySize == 355);
static_assert(kHeaderSize == 804 && kIndexRecordSize == 19);
static_assert(offsetof(LibTextureRecord, m_rect) == 18 && offsetof(LibTextureRecord, m_numLies) == 77);
}  // namespace libfile
