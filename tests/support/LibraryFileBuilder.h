// Assembles finished library files by hand for tests: header, directory,
// texture table and payloads, byte by byte at the layout's literal offsets
// (not through the program's records), so that tests of the reader and the
// checker do not share a layout mistake with them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct TestLie {
  float coefs[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  int16_t sound = -1;
  std::string text = "Fairway";
  int16_t bitmap = -1;
};

struct TestTexture {
  TestTexture();  // a small image and thumbnail payload, file name "grass.tga"

  uint32_t type = 0x1;  // fairway
  int16_t grass = -1;
  uint32_t renderFlags = 0;
  float treeRadius = 0;
  uint8_t rectKind = 0;
  float restitution = 0;
  float slip = 0;
  int16_t rectSound = 0;
  std::vector<TestLie> lies;  // the first lie-count ones are written
  std::vector<uint8_t> image;
  std::string fileName;
  std::vector<uint8_t> thumbnail;
};

// Sections in directory order, numbered 0 to 14 as in the file's table.
enum TestSection {
  kTsTextureImages, kTsTextureNames, kTsLieBitmaps, kTsTreesHigh, kTsTreesMedium, kTsTreesLow,
  kTsTreesAnimation, kTsTreesMesh, kTsStructures, kTsSounds, kTsGrass, kTsStructureThumbs,
  kTsTreeThumbs, kTsTextureThumbs, kTsSkyDomes, kTsCount
};

class LibraryFileBuilder {
public:
  std::string name = "Test library";
  uint8_t guid[16] = {0x67, 0xC8, 0x1A, 0xF8, 0xE1, 0x02, 0xB1, 0x4B,
                      0xA7, 0x56, 0x64, 0x02, 0x4C, 0xE9, 0xD0, 0x63};

  // A terrain texture: its image, name and thumbnail payloads and its entry.
  void AddTexture(const TestTexture& texture);
  void AddLieBitmap(std::vector<uint8_t> payload);
  // A tree: its five passes and its thumbnail.
  void AddTree(std::vector<uint8_t> high, std::vector<uint8_t> medium, std::vector<uint8_t> low,
               std::vector<uint8_t> animation, std::vector<uint8_t> mesh, std::vector<uint8_t> thumbnail);
  void AddStructure(std::vector<uint8_t> object, std::vector<uint8_t> thumbnail);
  void AddSound(std::vector<uint8_t> wav);
  void AddGrassTexture(std::vector<uint8_t> payload);
  void AddSkyDome(std::vector<uint8_t> object);

  std::vector<uint8_t> Build() const;

  // Offsets in the built file.
  uint32_t HeaderPartSize() const;
  uint32_t TextureTableOffset() const;
  int RecordCount() const;
  // File offset of record i of a section.
  uint32_t RecordOffset(TestSection section, int i) const;

private:
  std::vector<std::vector<uint8_t>> m_payloads[kTsCount];
  std::vector<TestTexture> m_textures;
};

// Lies of a type word: 3 for Rough or Weedrough, else 4 for Sand, else 1.
int TestLieCount(uint32_t type);

// Puts a little-endian value at an offset.
void Put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value);
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value);
uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at);
uint16_t Get16(const std::vector<uint8_t>& bytes, size_t at);

// Stores the checksum of a built (or changed) file: zlib crc32 of bytes
// [0, header-part size) with the checksum field zero. Nothing when the
// header-part size lies beyond the file.
void RefreshChecksum(std::vector<uint8_t>& bytes);

}  // namespace testing_support
