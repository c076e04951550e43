/*
 * Builds the bytes of a small texture library file for tests. The Add methods sort payloads into
 * sections, and Build lays the file out from them: an 804-byte header, a directory of 19-byte
 * records, the texture table with its lie areas, and then the payloads. The offset methods work
 * from the payload counts alone, so they give positions that agree with Build as long as nothing
 * is added in between. The checksum is computed last, over everything before the payloads.
 */
#include "tests/support/LibraryFileBuilder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace testing_support {

namespace {
// Directory-offset field and count field of each section, in directory order.
constexpr size_t kOffsetField[kTsCount] = {128, 124, 184, 108, 116, 112, 120, 136, 188, 192, 204, 156, 152, 148, 132};
// Zero marks a section without a count field of its own, and Build then writes none. The entries
// must stay in the order of TestSection, which indexes both tables.
constexpr size_t kOwnCountField[kTsCount] = {80, 0, 88, 72, 0, 0, 0, 0, 82, 98, 76, 0, 0, 0, 104};

void PutFloat(std::vector<uint8_t>& bytes, size_t at, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  Put32(bytes, at, bits);
}
}  // namespace

// A new texture already has a name, an image and a thumbnail, so a test can add it as it is and
// change only what it is about.
TestTexture::TestTexture() : fileName("grass.tga") {
  static const uint8_t kImage[] = {4, 0, 0, 0, 'D', 'D', 'S', ' '};
  static const uint8_t kThumbnail[] = {0, 0, 0, 0x20, 0x41, 0, 0, 0, 0, 0};
  image.assign(std::begin(kImage), std::end(kImage));
  thumbnail.assign(std::begin(kThumbnail), std::end(kThumbnail));
}

// Stores the low byte first whatever the order of the machine. at() throws when the position lies
// outside the bytes, so a wrong offset ends the test instead of damaging memory.
void Put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
  bytes.at(at) = static_cast<uint8_t>(value);
  bytes.at(at + 1) = static_cast<uint8_t>(value >> 8);
}

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(at + static_cast<size_t>(i)) = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes.at(at + static_cast<size_t>(i))) << (8 * i);
  return v;
}

uint16_t Get16(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes.at(at) | (bytes.at(at + 1) << 8));
}

// The bits of 0x80000002 are asked first, so a type that also has 0x8 gets 3 lies and not 4.
int TestLieCount(uint32_t type) {
  if (type & 0x80000002u) return 3;
  if (type & 0x8u) return 4;
  return 1;
}

// Call this again after changing a byte of the header part, or the stored checksum no longer fits.
// Bytes too short for a header, or with a part size that cannot be right, are left untouched, so
// tests can pass damaged files.
void RefreshChecksum(std::vector<uint8_t>& bytes) {
  if (bytes.size() < 804) return;
  const uint32_t part = Get32(bytes, 62);
  // The checksum field ends at byte 22, so a smaller part could not hold it.
  if (part > bytes.size() || part < 22) return;
  std::vector<uint8_t> copy(bytes.begin(), bytes.begin() + part);
  // The checksum is taken with its own field set to zero, on a copy so that the file's bytes stay
  // as they are meanwhile.
  Put32(copy, 18, 0);
  Put32(bytes, 18, static_cast<uint32_t>(crc32(0L, copy.data(), static_cast<uInt>(copy.size()))));
}

// One payload goes to each of the three texture sections, which keeps a texture at the same index
// in all of them.
void LibraryFileBuilder::AddTexture(const TestTexture& texture) {
  m_textures.push_back(texture);
  m_payloads[kTsTextureImages].push_back(texture.image);
  std::vector<uint8_t> fileName(texture.fileName.begin(), texture.fileName.end());
  // The closing zero is part of the payload, so "grass.tga" is stored with a size of 10.
  fileName.push_back(0);
  m_payloads[kTsTextureNames].push_back(fileName);
  m_payloads[kTsTextureThumbs].push_back(texture.thumbnail);
}

void LibraryFileBuilder::AddLieBitmap(std::vector<uint8_t> payload) { m_payloads[kTsLieBitmaps].push_back(std::move(payload)); }

// All six tree sections grow together, even when a payload is empty, so that one index means the
// same tree in each of them.
void LibraryFileBuilder::AddTree(std::vector<uint8_t> high, std::vector<uint8_t> medium, std::vector<uint8_t> low,
                                 std::vector<uint8_t> animation, std::vector<uint8_t> mesh,
                                 std::vector<uint8_t> thumbnail) {
  m_payloads[kTsTreesHigh].push_back(std::move(high));
  m_payloads[kTsTreesMedium].push_back(std::move(medium));
  m_payloads[kTsTreesLow].push_back(std::move(low));
  m_payloads[kTsTreesAnimation].push_back(std::move(animation));
  m_payloads[kTsTreesMesh].push_back(std::move(mesh));
  m_payloads[kTsTreeThumbs].push_back(std::move(thumbnail));
}

void LibraryFileBuilder::AddStructure(std::vector<uint8_t> object, std::vector<uint8_t> thumbnail) {
  m_payloads[kTsStructures].push_back(std::move(object));
  m_payloads[kTsStructureThumbs].push_back(std::move(thumbnail));
}

void LibraryFileBuilder::AddSound(std::vector<uint8_t> wav) { m_payloads[kTsSounds].push_back(std::move(wav)); }
void LibraryFileBuilder::AddGrassTexture(std::vector<uint8_t> payload) { m_payloads[kTsGrass].push_back(std::move(payload)); }
void LibraryFileBuilder::AddSkyDome(std::vector<uint8_t> object) { m_payloads[kTsSkyDomes].push_back(std::move(object)); }

int LibraryFileBuilder::RecordCount() const {
  int n = 0;
  for (const auto& section : m_payloads) n += static_cast<int>(section.size());
  return n;
}

// A builder with one texture and nothing else has three records, which puts the table at 804 + 57
// = 861.
uint32_t LibraryFileBuilder::TextureTableOffset() const { return 804 + 19 * static_cast<uint32_t>(RecordCount()); }

uint32_t LibraryFileBuilder::HeaderPartSize() const {
  // Each entry needs 83 bytes in the table and 272 for its lies, 355 together. The extra entry is
  // the one for out of bounds, so one texture gives 861 + 710 = 1571.
  return TextureTableOffset() + 355 * static_cast<uint32_t>(m_textures.size() + 1);
}

uint32_t LibraryFileBuilder::RecordOffset(TestSection section, int i) const {
  uint32_t at = 804;
  // The records of the earlier sections come first. An empty section takes no room and gets the
  // same offset as the one after it.
  for (int s = 0; s < section; ++s) at += 19 * static_cast<uint32_t>(m_payloads[s].size());
  return at + 19 * static_cast<uint32_t>(i);
}

std::vector<uint8_t> LibraryFileBuilder::Build() const {
  const uint32_t part = HeaderPartSize();
  size_t dataSize = 0;
  for (const auto& section : m_payloads)
    for (const auto& p : section) dataSize += p.size();
  // The file starts out as zeros, so a field that is not written below reads as 0.
  std::vector<uint8_t> out(part + dataSize, 0);

  std::memcpy(out.data() + 2, guid, 16);
  // At most 38 bytes of the name are taken, which leaves two zero bytes before the field at 62 and
  // keeps the name terminated.
  std::memcpy(out.data() + 22, name.data(), std::min<size_t>(name.size(), 38));
  Put32(out, 62, part);
  Put32(out, 66, static_cast<uint32_t>(dataSize));
  for (int s = 0; s < kTsCount; ++s) {
    Put32(out, kOffsetField[s], RecordOffset(static_cast<TestSection>(s), 0));
    if (kOwnCountField[s]) Put16(out, kOwnCountField[s], static_cast<uint16_t>(m_payloads[s].size()));
  }
  // This count includes the out-of-bounds entry, unlike the payload counts of the texture
  // sections.
  Put16(out, 84, static_cast<uint16_t>(m_textures.size() + 1));
  Put32(out, 228, TextureTableOffset());

  // Directory and data area.
  uint32_t data = part;
  size_t record = 804;
  for (int s = 0; s < kTsCount; ++s)
    for (const auto& p : m_payloads[s]) {
      // The first three fields of a record all get the same data offset. The size follows at 12,
      // and the last three of the 19 bytes stay zero.
      for (int k = 0; k < 3; ++k) Put32(out, record + 4 * static_cast<size_t>(k), data);
      Put32(out, record + 12, static_cast<uint32_t>(p.size()));
      // An empty payload still has its record, but its data pointer may be null, which memcpy must
      // not be given.
      if (!p.empty()) std::memcpy(out.data() + data, p.data(), p.size());
      data += static_cast<uint32_t>(p.size());
      record += 19;
    }

  // Texture table: n + 1 records of 83 bytes, then n + 1 lie areas of 272.
  const uint32_t table = TextureTableOffset();
  const uint32_t entries = static_cast<uint32_t>(m_textures.size() + 1);
  // The lie areas start after the last table entry. Each has 272 bytes, room for four lies of 68,
  // however many are used.
  auto lieArea = [&](uint32_t i) { return table + 83 * entries + 272 * i; };
  auto putLie = [&](size_t at, const float* coefs, uint32_t type, int16_t sound, const std::string& text, int16_t bitmap) {
    for (int c = 0; c < 10; ++c) PutFloat(out, at + 4 * static_cast<size_t>(c), coefs[c]);
    Put32(out, at + 40, type);
    Put16(out, at + 44, static_cast<uint16_t>(sound));
    // The text is cut at 19 bytes, so byte 65 stays zero and ends it before the bitmap number at
    // 66.
    std::memcpy(out.data() + at + 46, text.data(), std::min<size_t>(text.size(), 19));
    Put16(out, at + 66, static_cast<uint16_t>(bitmap));
  };
  for (uint32_t i = 0; i < m_textures.size(); ++i) {
    const TestTexture& t = m_textures[i];
    const size_t rec = table + 83 * i;
    Put16(out, rec + 8, static_cast<uint16_t>(t.grass));
    Put32(out, rec + 10, t.renderFlags);
    PutFloat(out, rec + 14, t.treeRadius);
    out[rec + 26] = t.rectKind;
    PutFloat(out, rec + 27, t.restitution);
    PutFloat(out, rec + 31, t.slip);
    Put16(out, rec + 35, static_cast<uint16_t>(t.rectSound));
    // The type decides the number of lies, not the list: surplus lies in t.lies are ignored, and
    // missing ones are filled with a default TestLie.
    const int lies = TestLieCount(t.type);
    Put16(out, rec + 77, static_cast<uint16_t>(lies));
    Put32(out, rec + 79, lieArea(i));
    for (int k = 0; k < lies; ++k) {
      const TestLie lie = k < static_cast<int>(t.lies.size()) ? t.lies[static_cast<size_t>(k)] : TestLie();
      putLie(lieArea(i) + 68 * static_cast<size_t>(k), lie.coefs, t.type, lie.sound, lie.text, lie.bitmap);
    }
  }
  // The last entry has no texture behind it. Of its 83 bytes only the offset of its lie area is
  // written.
  const uint32_t oob = entries - 1;
  Put32(out, table + 83 * oob + 79, lieArea(oob));
  const float oobCoefs[10] = {0.5f, 0.9f, 0.008f, 0.05f, 0.6f, 0.6f, 0.375f, 1.8f, 5.0f, 0.3f};
  putLie(lieArea(oob), oobCoefs, 0x80, 0, "Out of bounds", -1);

  // This has to come after the last header write, since each of those bytes goes into the
  // checksum.
  RefreshChecksum(out);
  return out;
}

}  // namespace testing_support
