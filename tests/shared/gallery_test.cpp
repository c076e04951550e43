/*
 * Pins the byte layout of the gallery records, which are read straight from course data. A record
 * is a four-byte count followed by its sections in one block, and the type itself declares room
 * for one section. The tests therefore check offsets and sizes first, then place a three-section
 * record in a larger buffer and compare the accessors' addresses with offsets worked out by hand.
 */
#include "shared/Gallery.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

namespace {
// The record is made only by the course data; a test stands in for it.
struct TestGalleryInfo : GalleryInfo {
  TestGalleryInfo() = default;
  // A count above 1 makes the record claim sections beyond the object's own 120 bytes, so whoever
  // then reaches for them must supply the memory.
  void SetCount(int n) { Init(n); }
};
}  // namespace

TEST(GalleryRecords, FieldsStandAtTheirOffsets) {
  EXPECT_EQ(offsetof(GalleryRow, Density), 0x00u);
  EXPECT_EQ(offsetof(GalleryRow, Spacing), 0x04u);
  struct {
    const char* name;
    size_t actual, expected;
  } fields[] = {
      {"StartPtX", offsetof(GallerySection, StartPtX), 0x00},
      {"StartPtZ", offsetof(GallerySection, StartPtZ), 0x04},
      {"EndPtX", offsetof(GallerySection, EndPtX), 0x08},
      {"EndPtZ", offsetof(GallerySection, EndPtZ), 0x0C},
      {"LookDirection", offsetof(GallerySection, LookDirection), 0x10},
      {"StartPtWeight", offsetof(GallerySection, StartPtWeight), 0x14},
      {"EndPtWeight", offsetof(GallerySection, EndPtWeight), 0x18},
      {"NumRows", offsetof(GallerySection, NumRows), 0x1C},
      {"NumBenches", offsetof(GallerySection, NumBenches), 0x20},
      {"FrontElevation", offsetof(GallerySection, FrontElevation), 0x24},
      {"RearElevation", offsetof(GallerySection, RearElevation), 0x28},
      {"BenchWidth", offsetof(GallerySection, BenchWidth), 0x2C},
      {"BenchSpacing", offsetof(GallerySection, BenchSpacing), 0x30},
      {"Rows", offsetof(GallerySection, Rows), 0x34},
      {"m_numSections", offsetof(GalleryInfo, m_numSections), 0x00},
      {"m_sections", offsetof(GalleryInfo, m_sections), 0x04},
  };
  for (const auto& f : fields) EXPECT_EQ(f.actual, f.expected) << f.name;
  // The rows start at 0x34, that is 52, and eight rows of 8 bytes bring the section to 116.
  EXPECT_EQ(sizeof(GallerySection), 116u);
  EXPECT_EQ(sizeof(GalleryInfo), 120u);
}

TEST(GalleryRecords, SizeCountsFourBytesAnd116PerSection) {
  EXPECT_EQ(GalleryInfo::Size(0), 4);
  EXPECT_EQ(GalleryInfo::Size(1), 120);
  EXPECT_EQ(GalleryInfo::Size(3), 352);
  TestGalleryInfo info;
  EXPECT_EQ(info.GetNumSections(), 1);
  EXPECT_EQ(info.Size(), 120);
  // This object has room for one section, so after the count becomes 3 only the size is asked for:
  // 4 + 3 * 116 = 352.
  info.SetCount(3);
  EXPECT_EQ(info.Size(), 352);
}

TEST(GalleryRecords, NewSectionsAreZeroAndRowsAndSectionsAreAddressedInPlace) {
  GallerySection s;
  const std::vector<uint8_t> zero(116, 0);
  EXPECT_EQ(std::memcmp(&s, zero.data(), 116), 0);
  s.GetRow(7)->Spacing = 2.5f;
  float spacing;
  // Row 7 is the last one; its spacing lies at 52 + 56 + 4 = 112, the final four bytes of the
  // section.
  std::memcpy(&spacing, reinterpret_cast<uint8_t*>(&s) + 0x34 + 7 * 8 + 4, 4);
  EXPECT_EQ(spacing, 2.5f);

  // A three-section record as the course data lays it out.
  std::vector<uint8_t> bytes(static_cast<size_t>(GalleryInfo::Size(3)), 0);
  // The vector owns the memory and has all 352 bytes, so section 2 at offset 236 is inside it.
  TestGalleryInfo* info = ::new (bytes.data()) TestGalleryInfo();
  info->SetCount(3);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(info->GetSection(2)), bytes.data() + 4 + 2 * 116);
  info->GetRow(2, 1)->Density = 0.75f;
  float density;
  // Row 1 of section 2 starts at 236 + 52 + 8 = 296, and the density is its first field.
  std::memcpy(&density, bytes.data() + 4 + 2 * 116 + 0x34 + 8, 4);
  EXPECT_EQ(density, 0.75f);
}

TEST(GalleryRecords, ConstructorZeroesTheFirstSectionAndAssignmentCopies120Bytes) {
  alignas(8) uint8_t a[120], b[120];
  // The filler makes a byte that the constructor leaves out show up as 0xEE instead of a chance
  // zero.
  std::memset(a, 0xEE, sizeof(a));
  ::new (a) TestGalleryInfo();
  // A new record counts one section; this is the low byte of the count.
  EXPECT_EQ(a[0], 1);
  for (int i = 4; i < 120; ++i) EXPECT_EQ(a[i], 0) << i;
  for (int i = 0; i < 120; ++i) a[i] = static_cast<uint8_t>(i);
  std::memset(b, 0, sizeof(b));
  *reinterpret_cast<GalleryInfo*>(b) = *reinterpret_cast<GalleryInfo*>(a);
  EXPECT_EQ(std::memcmp(a, b, 120), 0);
  GalleryRow r1{1, 2}, r2{0, 0};
  r2 = r1;
  // The unary plus yields a plain value, so the macro binds its reference to a temporary and not
  // to the field.
  EXPECT_EQ(+r2.Spacing, 2);
}
