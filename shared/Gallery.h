// Spectator-gallery records of a course. The field names are the keys of the
// gallery ini files.
#pragma once

#include <cstdint>
#include <cstring>

#pragma pack(push, 1)

struct GalleryRow {
  float Density;  // 0x00
  float Spacing;  // 0x04

  GalleryRow& operator=(const GalleryRow&) = default;
};
static_assert(sizeof(GalleryRow) == 8);

struct GallerySection {
  static constexpr int kMaxRows = 8;

  float StartPtX;        // 0x00
  float StartPtZ;        // 0x04
  float EndPtX;          // 0x08
  float EndPtZ;          // 0x0C
  float LookDirection;   // 0x10
  float StartPtWeight;   // 0x14
  float EndPtWeight;     // 0x18
  int32_t NumRows;       // 0x1C rows used of the eight
  int32_t NumBenches;    // 0x20
  float FrontElevation;  // 0x24
  float RearElevation;   // 0x28
  float BenchWidth;      // 0x2C
  float BenchSpacing;    // 0x30
  GalleryRow Rows[kMaxRows];  // 0x34

  GallerySection() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }
  GallerySection(const GallerySection&) = default;
  GallerySection& operator=(const GallerySection&) = default;

  // Row i, 0 <= i < 8.
  GalleryRow* GetRow(int i) { return &Rows[i]; }
};
static_assert(sizeof(GallerySection) == 116);

// A section count followed by that many sections (4 + 116 n bytes; the
// declared record holds one). Only the course data creates one.
struct GalleryInfo {
  int32_t m_numSections;       // 0x00
  GallerySection m_sections[1];  // 0x04

  static constexpr int Size(int n) { return 4 + static_cast<int>(sizeof(GallerySection)) * n; }
  int Size() const { return Size(m_numSections); }

  int GetNumSections() const { return m_numSections; }
  // Section i and row r of section s, inside this record's 4 + 116 n bytes.
  GallerySection* GetSection(int i) {
    return reinterpret_cast<GallerySection*>(reinterpret_cast<uint8_t*>(this) + 4 + sizeof(GallerySection) * static_cast<size_t>(i));
  }
  GalleryRow* GetRow(int s, int r) { return GetSection(s)->GetRow(r); }

  // Copies the count and one section (120 bytes).
  GalleryInfo& operator=(const GalleryInfo&) = default;

protected:
  // Zeroes the first section, then makes a one-section record.
  GalleryInfo() : m_sections() { Init(1); }
  GalleryInfo(const GalleryInfo&) = default;
  void Init(int numSections) { m_numSections = numSections; }
};
static_assert(sizeof(GalleryInfo) == 120);

#pragma pack(pop)
