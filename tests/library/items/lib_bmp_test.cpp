/*
 * Checks the library's bitmap item and the free functions around it: loading from resources and
 * files, storing by document version, fitting and drawing, area-averaged scaling, thumbnails, and
 * the payload and index record written for the library. Loading takes two steps, as Load sets the
 * names and LoadImage reads the pixels, and many tests look at the state between them. The helpers
 * run an item through an in-memory archive or through temporary index and data files, and return
 * plain bytes to compare. Several functions under test take no document argument, so the tests
 * create a document or set global switches before calling them.
 */
#include "library/items/LibBmp.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "library/TallowmereDoc.h"
#include "library/items/BuiltinBitmaps.h"
#include "library/writer/ConversionPass.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CFile.h"
#include "platform/util/Guid.h"
#include "platform/win/LowIo.h"
#include "platform/win/Path.h"
#include "resources/BuiltinResources.h"
#include "shared/CompilerTypes.h"
#include "tests/library/items/ItemTestSupport.h"
#include "tests/support/PromptScript.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

// Calls Serialize directly, so the bytes are the item's payload without the class header an
// archive writes for an object pointer. The archive is closed before the bytes are taken because
// it buffers its output.
std::vector<uint8_t> Stored(CLibBmp& item) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  item.Serialize(ar);
  ar.Close();
  return file.Bytes();
}

// The counterpart of Stored: it reads a bare payload into an object the caller has already built,
// so a field the payload does not supply keeps its constructed value.
void LoadFrom(CLibBmp& item, const std::vector<uint8_t>& bytes) {
  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  item.Serialize(ar);
}

void SetVersion(CTallowmereDoc& doc, int version) {
  // Versions count from 1 and the table from 0, so version 2 uses entry 1.
  ASSERT_EQ(CGUIDUtils::GUIDFromString(kDocumentVersionGuids[version - 1], &doc.m_VersionGuid), S_OK);
}

// The blue, green, red bytes of a picture pixel counted from the top.
std::vector<int> PictureBgr(const CDib& image, int x, int row) {
  // A bottom-up image stores its last picture row first: with a height of 4, picture row 0 is
  // stored row 3.
  int stored = image.TopDown() ? row : image.Height() - 1 - row;
  uint8_t rgba[4] = {};
  EXPECT_TRUE(image.GetPixelRGBA(x, stored, rgba));
  // The pixel is read as red, green, blue, alpha and returned in reverse without the alpha, to
  // match the byte order in which the tests write their pixels.
  return {rgba[2], rgba[1], rgba[0]};
}

// The item's payload written through WriteEntry into a data file that holds
// `before` bytes already; the data file's bytes and the index record.
struct Written {
  std::vector<uint8_t> data;
  LibIndexRecord record{};
  int32_t size = 0;
};
Written WriteThroughEntry(CDrawableBmp& item, const TempDir& dir, int before, int pass = 0) {
  TFile index, data;
  EXPECT_TRUE(index.Open(dir.file("index.bin").c_str(), _O_RDWR | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE));
  EXPECT_TRUE(data.Open(dir.file("data.bin").c_str(), _O_RDWR | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE));
  // The filler stands for entries written earlier. It makes the expected location differ from
  // zero, and it is skipped again when the payload is returned.
  std::vector<uint8_t> fill(static_cast<size_t>(before), 0xEE);
  if (before) {
    EXPECT_EQ(_write(data.m_hFile, fill.data(), static_cast<unsigned>(before)), before);
  }
  Written w;
  w.size = item.WriteEntry(index, data, pass);
  // Both files are closed before they are read back by name, and their handles are reset to -1 so
  // that the TFile objects do not refer to closed descriptors.
  _close(index.m_hFile);
  index.m_hFile = -1;
  _close(data.m_hFile);
  data.m_hFile = -1;
  std::vector<uint8_t> all = ReadBytes(dir.file("data.bin"));
  w.data.assign(all.begin() + before, all.end());
  std::vector<uint8_t> rec = ReadBytes(dir.file("index.bin"));
  // One call must add exactly one index record. The copy below runs only if the size matches, so a
  // short file cannot be read past its end.
  EXPECT_EQ(rec.size(), sizeof(LibIndexRecord));
  if (rec.size() == sizeof(LibIndexRecord)) std::memcpy(&w.record, rec.data(), sizeof w.record);
  return w;
}

// Builds the expected payload: a 32-bit byte count that does not count itself, followed by the
// bytes.
std::vector<uint8_t> LengthThen(const std::vector<uint8_t>& bytes) {
  uint32_t n = static_cast<uint32_t>(bytes.size());
  std::vector<uint8_t> out(4);
  std::memcpy(out.data(), &n, 4);
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

class LibBmpTest : public ::testing::Test {
protected:
  TempDir m_dir;
  ItemSwitchesScope m_switches;
  PromptScript m_prompts;  // no question may appear
};

}  // namespace

TEST(BitDepthFlag, FollowsTheDepthAndWhereTheImageCameFrom) {
  // Each depth has its own bit, for example 8 for 16-bit and 16 for 24-bit images. The source
  // matters only for 4 bits, which gives 1 from a resource and 0 from a file; depths without a
  // flag, such as 1 and 12, give 0.
  struct Case {
    int bpp;
    int32_t resource, file;
  } const kCases[] = {{1, 0, 0}, {4, 1, 0}, {8, 2, 2}, {15, 4, 4}, {16, 8, 8}, {24, 16, 16}, {32, 32, 32}, {12, 0, 0}};
  for (const Case& c : kCases) {
    EXPECT_EQ(BitDepthFlag(c.bpp, true), c.resource) << c.bpp;
    EXPECT_EQ(BitDepthFlag(c.bpp, false), c.file) << c.bpp;
  }
}

TEST(LibBmp, NewBitmapIsEmptyAndListed) {
  CLibBmp bmp;
  EXPECT_FALSE(bmp.IsLoaded());
  EXPECT_TRUE(bmp.IsListed());
  EXPECT_EQ(bmp.GetBitDepthFlag(), 0);
  EXPECT_EQ(bmp.GetRawResourceSize(), 0);
  EXPECT_EQ(bmp.GetDib().Info(), nullptr);
  EXPECT_STREQ(bmp.GetRuntimeClass()->m_lpszClassName, "CLibBmp");
  EXPECT_EQ(bmp.GetRuntimeClass()->m_wSchema, 1u);
}

TEST(LibBmp, ResourceBitmapsAreDrawableAndTgaResourcesAreRaw) {
  CLibBmp placeholder(260);
  EXPECT_TRUE(placeholder.IsLoaded());
  EXPECT_EQ(placeholder.GetDib().Width(), 64);
  EXPECT_EQ(placeholder.GetDib().Height(), 64);
  EXPECT_EQ(placeholder.GetBitDepthFlag(), 2);  // 8 bits
  EXPECT_TRUE(placeholder.GetDib().IsResourceOwned());

  CLibBmp strip(212);  // 24 bits
  EXPECT_EQ(strip.GetBitDepthFlag(), 16);

  // A TGA resource is not a drawable image, so loading returns false. The item still keeps the raw
  // bytes and their size, which WriteDib can later write out as a file.
  CLibBmp lie;
  EXPECT_FALSE(lie.LoadFromResource(178));
  EXPECT_FALSE(lie.IsLoaded());
  EXPECT_EQ(lie.GetRawResourceSize(), 16428);
  EXPECT_EQ(lie.GetDib().Info(), nullptr);
  ResourceView tga = FindTgaResource(178);
  // The pointers are equal, so the item refers to the resource memory directly and makes no copy.
  EXPECT_EQ(lie.GetDib().Bits(), tga.data);

  CLibBmp none;
  EXPECT_FALSE(none.LoadFromResource(999));
  EXPECT_EQ(none.GetRawResourceSize(), 0);
  EXPECT_EQ(none.GetDib().Bits(), nullptr);
}

TEST(LibBmp, LoadDibFromResourcePointsBehindHeaderAndColourTable) {
  CDib image;
  // Starts at -1 so that the 0 expected below shows the function set it.
  int32_t raw = -1;
  EXPECT_EQ(LoadDibFromResource(image, 230, &raw), 1);
  EXPECT_EQ(raw, 0);
  ResourceView view = FindBitmapResource(230);
  EXPECT_EQ(reinterpret_cast<const BYTE*>(image.Info()), view.data);
  const BITMAPINFOHEADER* header = image.InfoHeader();
  ASSERT_EQ(header->biBitCount, 8);
  // A colour count of 0 in the header means the full 256 for an 8-bit image. Each colour takes 4
  // bytes, so with a 40-byte header the pixels would begin at 40 + 1024 = 1064.
  DWORD colours = header->biClrUsed ? header->biClrUsed : 256;
  EXPECT_EQ(image.Bits(), view.data + header->biSize + 4 * colours);
  EXPECT_EQ(image.Width(), 40);
  EXPECT_EQ(image.Height(), 47);
  // The image does not own resource memory, so freeing it only clears its pointers; the resource
  // can still be found at the same address afterwards.
  FreeDibMemory(image);  // resource memory: only forgotten
  EXPECT_EQ(image.Info(), nullptr);
  EXPECT_EQ(image.Bits(), nullptr);
  EXPECT_EQ(FindBitmapResource(230).data, view.data);
}

TEST_F(LibBmpTest, LoadingAnUpperCaseTgaReadsItAsTgaAndLowerCasesThePath) {
  ASSERT_TRUE(tpath::MakeDir(m_dir.file("Tex")));
  std::string path = m_dir.file("Tex/ROCK.TGA");
  WriteTga(path, 8, 4);
  CLibBmp bmp;
  bmp.Load(path.c_str());
  EXPECT_FALSE(bmp.IsLoaded());  // Load sets the names only
  // The file on disk has an upper-case name, so the pixels must be read through the path as given,
  // although the path is in lower case once the call returns.
  EXPECT_TRUE(bmp.LoadImage());
  EXPECT_EQ(bmp.GetDib().Width(), 8);
  EXPECT_TRUE(bmp.GetDib().HasAlpha());
  EXPECT_EQ(bmp.GetBitDepthFlag(), 32);
  CString lower(path);
  lower.MakeLower();
  EXPECT_EQ(bmp.GetPath(), lower);
  EXPECT_EQ(bmp.GetFileName(), "ROCK.TGA");  // the names are not touched
}

TEST_F(LibBmpTest, LoadImageReadsByExtension) {
  // The content is chosen separately from the extension, which shows that the extension picks the
  // reader. The depth column holds flags: 16 for the 24-bit BMP, 32 for the 32-bit TGA and 0 when
  // nothing was loaded.
  struct Case {
    const char* name;
    bool bmpContent;
    bool loads;
    int32_t depth;
  } const kCases[] = {
      {"a.bmp", true, true, 16},
      {"b.tga", false, true, 32},
      {"c.tga", true, false, 0},  // a BMP named .tga is read as a TGA and fails
      {"d.pic", false, true, 32},  // anything else is read as BMP, which falls back to TGA
  };
  for (const Case& c : kCases) {
    std::string path = m_dir.file(c.name);
    if (c.bmpContent)
      WriteBmp(path, 5, 3);
    else
      WriteTga(path, 5, 3);
    CLibBmp bmp;
    bmp.Load(path.c_str());
    EXPECT_EQ(bmp.LoadImage(), c.loads) << c.name;
    EXPECT_EQ(bmp.IsLoaded(), c.loads) << c.name;
    EXPECT_EQ(bmp.GetBitDepthFlag(), c.depth) << c.name;
  }
}

TEST_F(LibBmpTest, LoadImageOfAMissingFileChangesNothing) {
  CLibBmp fromResource(260);
  // The return value tells whether the item has an image, not whether a file was read, so an item
  // already filled from a resource gives true.
  EXPECT_TRUE(fromResource.LoadImage());  // no path: still the resource's image
  // With the question switched off, a missing file is passed over without a prompt, and the old
  // 64-pixel image stays in place.
  SetMissingFileQuestion(false);
  fromResource.Load(m_dir.file("GONE.bmp").c_str());
  EXPECT_TRUE(fromResource.LoadImage());
  EXPECT_EQ(fromResource.GetDib().Width(), 64);
  EXPECT_NE(fromResource.GetPath().Find("GONE"), -1);  // not lower-cased either
}

TEST_F(LibBmpTest, StoresBaseBitDepthAndListedFlag) {
  std::string path = m_dir.file("a.bmp");
  WriteBmp(path, 2, 2);
  CLibBmp bmp;
  bmp.Load(path.c_str());
  // The pixels must be read before storing, since the depth flag is taken from the loaded image;
  // without them it would be 0.
  bmp.LoadImage();
  bmp.SetListedFlag(0);
  std::vector<uint8_t> bytes = Stored(bmp);
  std::string p = bmp.GetPath().str();
  std::vector<uint8_t> expected;
  // Builds a string as the archive stores it: a length byte, then the characters. One byte is
  // enough only for strings shorter than 255 characters.
  auto string = [&](const std::string& s) {
    expected.push_back(static_cast<uint8_t>(s.size()));
    expected.insert(expected.end(), s.begin(), s.end());
  };
  string(p);
  string("a.bmp");
  string("a.bmp");
  // Two little-endian 32-bit numbers end the payload: the depth flag 16 for a 24-bit image, then
  // the listed flag 0.
  for (int b : {16, 0, 0, 0, 0, 0, 0, 0}) expected.push_back(static_cast<uint8_t>(b));
  EXPECT_EQ(Hex(bytes), Hex(expected));
}

TEST_F(LibBmpTest, LoadingReadsTheListedFlagFromVersionTwoOnAndLocatesTheFileAgain) {
  std::string path = m_dir.file("Grass.bmp");
  WriteBmp(path, 2, 2);
  CLibBmp stored;
  stored.Load(path.c_str());
  stored.SetListedFlag(0);
  std::vector<uint8_t> bytes = Stored(stored);

  // The same bytes are read under four document versions. The document is not passed to LoadFrom;
  // the item takes the version from the document that exists at the time.
  for (int version : {1, 2, 3, 4}) {
    CTallowmereDoc doc;
    SetVersion(doc, version);
    CLibBmp loaded;
    LoadFrom(loaded, bytes);
    // The stored flag is 0. Version 1 does not take it over, so the item keeps its default of
    // being listed, while later versions read it and become unlisted.
    EXPECT_EQ(loaded.IsListed(), version < 2) << version;
    EXPECT_EQ(loaded.GetFileName(), "Grass.bmp");
    EXPECT_FALSE(loaded.IsLoaded());  // no pixels
  }

  // The names are recomputed from the stored source path.
  std::vector<uint8_t> edited = bytes;
  // Counted from the end: 8 bytes for the two numbers, then the 9 characters of the name. The
  // replacement also has 9 characters, so the length byte before it stays right.
  size_t at = edited.size() - 8 - 9;  // the stored file name "Grass.bmp"
  std::memcpy(&edited[at], "Other.bmp", 9);
  CLibBmp renamed;
  LoadFrom(renamed, edited);
  EXPECT_EQ(renamed.GetFileName(), "Grass.bmp");
  EXPECT_EQ(renamed.GetOriginalName(), "Grass.bmp");
}

TEST(LibBmpFit, FitsTheImageCentredInTheRectangle) {
  // The image keeps its proportions: 200 by 100 shrinks to 100 by 50 and leaves 25 above and
  // below. In the third case the rectangle is 100 by 50, so a square becomes 50 by 50 and starts
  // at 10 + 25 = 35.
  struct Case {
    int iw, ih;
    RECT rect, fitted;
  } const kCases[] = {
      {200, 100, {0, 0, 100, 100}, {0, 25, 100, 75}},
      {100, 200, {0, 0, 100, 100}, {25, 0, 75, 100}},
      {64, 64, {10, 10, 110, 60}, {35, 10, 85, 60}},
      {134, 134, {0, 0, 134, 134}, {0, 0, 134, 134}},
      {30, 10, {0, 0, 10, 0}, {5, 0, 5, 0}},  // no height: nothing to fit into
  };
  for (const Case& c : kCases) {
    CLibBmp bmp;
    bmp.GetDib().Create(c.iw, c.ih, 24);
    RECT r = bmp.FitRect(c.rect);
    EXPECT_TRUE(SameRect(r, c.fitted)) << c.iw << "x" << c.ih << " -> " << r.left << "," << r.top << ","
                                       << r.right << "," << r.bottom;
  }
  CLibBmp empty;
  // An image without a size gives an empty rectangle at the centre of the target, (50, 20),
  // instead of a division by zero.
  EXPECT_TRUE(SameRect(empty.FitRect({0, 0, 100, 40}), {50, 20, 50, 20}));
}

TEST(LibBmpDraw, DrawsWithHalftoneAndTheRightRectangles) {
  RecordingDC dc;
  CLibBmp bmp;
  // Pixels made directly in the DIB do not make the item loaded, so the first two draws below do
  // nothing and DrawCentred falls back to the placeholder.
  bmp.GetDib().Create(200, 100, 24);

  bmp.DrawInRect(&dc, {0, 0, 10, 10});
  bmp.DrawPart(&dc, {0, 0, 10, 10}, {0, 0, 5, 5});
  bmp.DrawCentred(&dc, {0, 0, 100, 100});
  EXPECT_EQ(dc.calls.size(), 1u);  // an image that is not loaded draws only the placeholder
  EXPECT_EQ(dc.calls[0].imageWidth, 64);  // built-in 260
  EXPECT_TRUE(SameRect(dc.calls[0].dest, {0, 0, 100, 100}));

  dc.calls.clear();
  CLibBmp loaded;
  loaded.LoadFromResource(182);  // 483 by 51
  loaded.DrawAt(&dc, {7, 9});
  loaded.DrawInRect(&dc, {1, 2, 3, 4});
  loaded.DrawPart(&dc, {0, 0, 10, 10}, {100, 10, 200, 40});
  loaded.DrawCentred(&dc, {0, 0, 483, 483});
  ASSERT_EQ(dc.calls.size(), 4u);
  // The stretch mode is checked at each call, because the quality of the scaling depends on it
  // being set before the drawing.
  for (const RecordingDC::Call& call : dc.calls) EXPECT_EQ(call.mode, HALFTONE);
  EXPECT_TRUE(SameRect(dc.calls[0].dest, {7, 9, 7 + 483, 9 + 51}));
  EXPECT_TRUE(SameRect(dc.calls[0].source, {0, 0, 483, 51}));
  EXPECT_TRUE(SameRect(dc.calls[1].dest, {1, 2, 3, 4}));
  // The device context takes rows counted from the top whatever the row order.
  EXPECT_TRUE(SameRect(dc.calls[2].source, {100, 10, 200, 40}));
  EXPECT_TRUE(SameRect(dc.calls[3].dest, {0, 216, 482, 266}));
}

TEST(StretchDibToSize, AveragesTheAreaEachPixelCovers) {
  // Three columns 0, 90, 180 into two: [0, 1.5) and [1.5, 3).
  CDib source;
  ASSERT_TRUE(source.Create(3, 1, 24));
  const uint8_t values[3] = {0, 90, 180};
  for (int x = 0; x < 3; ++x) std::memset(source.GetPixel(x, 0), values[x], 3);
  CDib out;
  // Each output column covers 1.5 source columns. The first gives (0 * 1 + 90 * 0.5) / 1.5 = 30
  // and the second (90 * 0.5 + 180 * 1) / 1.5 = 150.
  ASSERT_TRUE(StretchDibToSize(source, out, 2, 1));
  EXPECT_EQ(out.Width(), 2);
  EXPECT_EQ(out.Bpp(), 24);
  EXPECT_EQ(PictureBgr(out, 0, 0), (std::vector<int>{30, 30, 30}));
  EXPECT_EQ(PictureBgr(out, 1, 0), (std::vector<int>{150, 150, 150}));

  CDib up;
  // Enlarging uses the same rule: output column 2 of 6 covers 1 to 1.5 of the source, which lies
  // wholly in the column of value 90.
  ASSERT_TRUE(StretchDibToSize(source, up, 6, 2));
  EXPECT_EQ(PictureBgr(up, 2, 1), (std::vector<int>{90, 90, 90}));
  EXPECT_EQ(PictureBgr(up, 5, 0), (std::vector<int>{180, 180, 180}));
}

TEST(StretchDibToSize, TwentyFourAndThirtyTwoBitSourcesGiveTheSameResult) {
  // One picture of distinct pixels stored at both depths (the alpha byte of
  // the 32-bit one varies and must not leak into the colours).
  CDib rgb, rgba;
  ASSERT_TRUE(rgb.Create(5, 3, 24));
  ASSERT_TRUE(rgba.Create(5, 3, 32));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      // The values stay within a byte: the largest blue is 160, the largest green 140 and the
      // smallest red 200 - 120 - 20 = 60. Blue depends on the column alone, so the value worked
      // out at the end holds for either output row.
      const uint8_t bgr[3] = {uint8_t(40 * x), uint8_t(70 * y), uint8_t(200 - 30 * x - 10 * y)};
      std::memcpy(rgb.GetPixel(x, y), bgr, 3);
      std::memcpy(rgba.GetPixel(x, y), bgr, 3);
      rgba.GetPixel(x, y)[3] = uint8_t(50 * x + y);
    }
  CDib a, b;
  ASSERT_TRUE(StretchDibToSize(rgb, a, 3, 2));
  ASSERT_TRUE(StretchDibToSize(rgba, b, 3, 2));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(PictureBgr(a, x, y), PictureBgr(b, x, y)) << x << "," << y;
  // The middle column covers a third of source column 1, all of 2 and a third
  // of 3: blue (40 + 3 * 80 + 120) / 5.
  EXPECT_EQ(PictureBgr(a, 1, 0)[0], 80);
}

TEST(StretchDibToSize, KeepsThePictureUpright) {
  // A bottom-up source whose top picture row is red and bottom row blue.
  CDib source;
  ASSERT_TRUE(source.Create(2, 2, 24));
  const uint8_t red[3] = {0, 0, 255}, blue[3] = {255, 0, 0};
  for (int x = 0; x < 2; ++x) {
    std::memcpy(source.GetPixel(x, 1), red, 3);   // stored row 1 is the top
    std::memcpy(source.GetPixel(x, 0), blue, 3);
  }
  CDib out;
  ASSERT_TRUE(StretchDibToSize(source, out, 4, 4));
  EXPECT_FALSE(out.TopDown());
  EXPECT_EQ(PictureBgr(out, 0, 0), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(PictureBgr(out, 3, 3), (std::vector<int>{255, 0, 0}));

  CDib placeholder;
  ASSERT_EQ(LoadDibFromResource(placeholder, 260), 1);
  CDib first, second;
  // Scaling the same 8-bit placeholder twice must give the same memory. Whole strides are
  // compared, so padding bytes at the row ends count as well.
  ASSERT_TRUE(StretchDibToSize(placeholder, first, 134, 134));
  ASSERT_TRUE(StretchDibToSize(placeholder, second, 134, 134));
  EXPECT_EQ(std::memcmp(first.Bits(), second.Bits(), static_cast<size_t>(first.Stride()) * 134), 0);
}

TEST(StretchDibToSize, RefusesAnEmptySourceOrSize) {
  CDib empty, out;
  // The output starts as an 8-bit image. A successful stretch produces 24 bits, so a depth still
  // at 8 shows that the refused call left it alone.
  ASSERT_TRUE(out.Create(1, 1, 8));
  EXPECT_FALSE(StretchDibToSize(empty, out, 4, 4));
  EXPECT_EQ(out.Bpp(), 8);  // untouched
  CDib source;
  ASSERT_TRUE(source.Create(2, 2, 24));
  EXPECT_FALSE(StretchDibToSize(source, out, 0, 4));
  EXPECT_FALSE(StretchDibToSize(source, out, 4, -1));
}

TEST_F(LibBmpTest, WriteDibWritesRawResourcesByteForByte) {
  CLibBmp lie;
  lie.LoadFromResource(175);
  std::string path = m_dir.file("hole.tga");
  // The third argument is the raw size. When it is given, the bytes are written exactly as they
  // are, since a raw resource has no DIB header to build a file from.
  ASSERT_TRUE(WriteDib(lie.GetDib(), path.c_str(), lie.GetRawResourceSize()));
  ResourceView tga = FindTgaResource(175);
  EXPECT_EQ(ReadBytes(path), std::vector<uint8_t>(tga.data, tga.data + tga.size));

  CLibBmp pole(183);
  std::string bmpPath = m_dir.file("pole.bmp");
  // Without a raw size the image is written as a BMP file, which is checked by reading it back.
  ASSERT_TRUE(WriteDib(pole.GetDib(), bmpPath.c_str()));
  CDib back;
  ASSERT_TRUE(back.Load(bmpPath.c_str()));
  EXPECT_EQ(back.Width(), 8);
  EXPECT_EQ(back.Height(), 512);
  // An image without pixels is refused before a file is created, so no empty file is left behind.
  EXPECT_FALSE(WriteDib(CDib(), m_dir.file("none.bmp").c_str()));
  EXPECT_FALSE(tpath::Exists(m_dir.file("none.bmp")));
}

TEST_F(LibBmpTest, PayloadIsTheLengthThenTheFileAndTheRecordSaysWhereAndHowMuch) {
  // With conversion to DDS off, the payload is the source file itself and can be compared byte for
  // byte.
  SetConvertToDDS(false);
  std::string path = m_dir.file("big.tga");
  WriteTga(path, 1024, 800);  // more than two chunks of the copy
  std::vector<uint8_t> file = ReadBytes(path);
  ASSERT_GT(file.size(), 2u * CLibBmp::kCopyChunk);
  CLibBmp bmp;
  bmp.Load(path.c_str());
  Written w = WriteThroughEntry(bmp, m_dir, 500);
  EXPECT_EQ(w.data, LengthThen(file));
  EXPECT_EQ(w.size, static_cast<int32_t>(file.size() + 4));
  // All three locations hold the offset at which the payload begins in the data file, here just
  // behind the 500 filler bytes.
  EXPECT_EQ(w.record.m_cdLocation, 500);
  EXPECT_EQ(w.record.m_hdLocation, 500);
  EXPECT_EQ(w.record.m_location3, 500);
  // The recorded size covers the 4-byte length as well as the file, and equals the value
  // WriteEntry returned.
  EXPECT_EQ(w.record.m_size, static_cast<int32_t>(file.size() + 4));
  EXPECT_EQ(w.record.m_reserved, 0);
  EXPECT_EQ(w.record.m_flags, 0);
}

TEST_F(LibBmpTest, AFileThatCannotBeReadGivesAZeroLengthAndALogEntry) {
  SetConvertToDDS(false);
  LogCapture log(m_dir.file("items.log"));
  SetMissingFileQuestion(false);
  CLibBmp bmp;
  bmp.Load(m_dir.file("missing.bmp").c_str());
  Written w = WriteThroughEntry(bmp, m_dir, 3);
  // The length field is written even when there is nothing to follow it, so a reader still finds a
  // well-formed entry of 4 bytes.
  EXPECT_EQ(w.data, (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(w.record.m_size, 4);
  EXPECT_NE(log.Text().find("missing.bmp"), std::string::npos);

  CLibBmp nameless;  // no path: an empty payload, nothing to report
  Written none = WriteThroughEntry(nameless, m_dir, 0);
  EXPECT_EQ(none.data, (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(LibBmpTest, ThumbnailIsMadeOnceBesideTheImageAndLoaded) {
  std::string image = m_dir.file("grass.tga");
  WriteTga(image, 256, 128);
  CLibBmp thumb;
  MakeThumbnailBitmap(thumb, image.c_str());
  std::string thumbPath = image + ".bmp";
  ASSERT_TRUE(tpath::Exists(thumbPath));
  EXPECT_TRUE(thumb.IsLoaded());
  // The thumbnail is 134 by 134 whatever the shape of the image, so this 256 by 128 picture is not
  // kept in proportion.
  EXPECT_EQ(thumb.GetDib().Width(), 134);
  EXPECT_EQ(thumb.GetDib().Height(), 134);
  EXPECT_EQ(thumb.GetFileName(), "grass.tga.bmp");
  EXPECT_EQ(PictureBgr(thumb.GetDib(), 67, 67), (std::vector<int>{40, 160, 80}));

  // An existing thumbnail is loaded as it is, even when the image is newer.
  WriteBmp(thumbPath, 10, 10);
  std::vector<uint8_t> before = ReadBytes(thumbPath);
  WriteTga(image, 32, 32);
  CLibBmp again;
  MakeThumbnailBitmap(again, image.c_str());
  EXPECT_EQ(ReadBytes(thumbPath), before);
  EXPECT_EQ(again.GetDib().Width(), 10);
}

// Made deferred (a headless build, where nothing is drawn), a thumbnail that
// is only drawn is named and its pixels are read when it is first drawn; one
// whose pixels go on (a structure's) is loaded as it is made.
TEST_F(LibBmpTest, DeferredThumbnailThatIsOnlyDrawnIsReadWhenFirstDrawn) {
  const std::string image = m_dir.file("grass.tga");
  WriteTga(image, 256, 128);
  CLibBmp drawn, written;
  {
    DeferredThumbnails deferred;
    MakeThumbnailBitmap(drawn, image.c_str(), ThumbnailUse::DrawnOnly);
    MakeThumbnailBitmap(written, image.c_str());
    EXPECT_FALSE(tpath::Exists(image + ".bmp"));  // made when the deferral ends
  }
  ASSERT_TRUE(tpath::Exists(image + ".bmp"));
  EXPECT_TRUE(written.IsLoaded());
  EXPECT_EQ(written.GetDib().Width(), 134);

  EXPECT_EQ(drawn.GetFileName(), "grass.tga.bmp");
  EXPECT_FALSE(drawn.IsLoaded());
  EXPECT_EQ(drawn.GetDib().Width(), 0);
  // The first request for drawing reads the pixels. Until then the item has its name but a width
  // of 0.
  EXPECT_TRUE(drawn.LoadedForDrawing());
  EXPECT_EQ(drawn.GetDib().Width(), 134);
  EXPECT_EQ(PictureBgr(drawn.GetDib(), 67, 67), (std::vector<int>{40, 160, 80}));

  // A thumbnail gone before it is drawn is not there to draw, and is not
  // looked for again at every drawing.
  CLibBmp gone;
  {
    DeferredThumbnails deferred;
    MakeThumbnailBitmap(gone, image.c_str(), ThumbnailUse::DrawnOnly);
  }
  ASSERT_TRUE(tpath::Remove(image + ".bmp"));
  EXPECT_FALSE(gone.LoadedForDrawing());
  // The file is put back, yet the item still reports nothing to draw: the first failure is
  // remembered, which saves a file lookup at each repaint.
  WriteBmp(image + ".bmp", 10, 10);
  EXPECT_FALSE(gone.LoadedForDrawing());
  // Outside a deferral it is loaded as it is made, whoever draws it.
  CLibBmp eager;
  MakeThumbnailBitmap(eager, image.c_str(), ThumbnailUse::DrawnOnly);
  EXPECT_TRUE(eager.IsLoaded());
  EXPECT_EQ(eager.GetDib().Width(), 10);
}

TEST_F(LibBmpTest, ThumbnailOfAMissingOrUnreadableImageLeavesTheItem) {
  // Starting from a filled item makes it visible that both failures leave the earlier image and
  // the empty path untouched.
  CLibBmp thumb(260);
  MakeThumbnailBitmap(thumb, m_dir.file("none.tga").c_str());
  EXPECT_EQ(thumb.GetPath(), "");
  EXPECT_EQ(thumb.GetDib().Width(), 64);

  std::string junk = m_dir.file("junk.tga");
  WriteText(junk, "not a picture");
  MakeThumbnailBitmap(thumb, junk.c_str());
  // A picture that cannot be read must not leave a thumbnail file, since an existing one would be
  // loaded as it is the next time.
  EXPECT_FALSE(tpath::Exists(junk + ".bmp"));
  EXPECT_EQ(thumb.GetPath(), "");
}

TEST_F(LibBmpTest, SetFileSearchModeSetsTheDocumentsKind) {
  CTallowmereDoc doc;
  // No document is passed, so the call has to reach the one created just above.
  SetFileSearchMode(8);
  EXPECT_EQ(doc.m_pFileSearch->GetKind(), 8);
}

TEST_F(LibBmpTest, SetWorkingFolderChangesTheCurrentFolderOnlyWhenAsked) {
  // The current folder belongs to the whole process, so it is saved here and restored at the end;
  // otherwise later tests would run in a temporary folder.
  char saved[PATH_MAX];
  ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
  ASSERT_TRUE(tpath::MakeDir(m_dir.file("Trees")));
  // The file itself is not created; only the folder part of the path is used.
  std::string inside = m_dir.file("Trees/oak.x");
  SetWorkingFolder(inside.c_str(), false);
  char now[PATH_MAX];
  ASSERT_NE(::getcwd(now, sizeof now), nullptr);
  EXPECT_STREQ(now, saved);
  SetWorkingFolder(inside.c_str(), true);
  ASSERT_NE(::getcwd(now, sizeof now), nullptr);
  // The operating system reports the current folder with symbolic links resolved, so the expected
  // path has to be resolved too.
  EXPECT_EQ(std::string(now), tpath::Resolve(m_dir.file("Trees")));
  ASSERT_EQ(::chdir(saved), 0);
}

TEST(CopyFileBytes, CopiesFromAndToThePositionsOfFilesAndPipesAndStopsAtTheEnd) {
  TempDir dir;
  // Two full chunks and 5 more bytes, so a complete copy has to go round the loop a third time for
  // a short rest.
  std::vector<uint8_t> bytes(2 * CLibBmp::kCopyChunk + 5);
  // Stepping by 7 gives neighbouring bytes different values, so a copy that starts at the wrong
  // position or swaps bytes is noticed.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  WriteBytes(dir.file("in"), bytes);
  constexpr uint32_t kInPipe = 65536;  // what a pipe holds without a reader
  struct Case {
    bool fromPipe;
    uint32_t skip, length, expected;
  } const kCases[] = {
      {false, 0, uint32_t(bytes.size()), uint32_t(bytes.size())},
      {false, 3, 10000, 10000},
      {false, 100, uint32_t(bytes.size()), uint32_t(bytes.size()) - 100},  // the input ends first
      {false, 7, uint32_t(CLibBmp::kCopyChunk) + 1, uint32_t(CLibBmp::kCopyChunk) + 1},
      {true, 0, kInPipe, kInPipe},
      {true, 0, kInPipe + 9, kInPipe},
  };
  for (const Case& c : kCases) {
    int from = -1;
    int pipeEnds[2] = {-1, -1};
    if (c.fromPipe) {
      ASSERT_EQ(::pipe(pipeEnds), 0);
      // The write happens before anything reads, so it must not exceed what the pipe can hold or
      // the test would wait forever.
      ASSERT_EQ(::write(pipeEnds[1], bytes.data(), kInPipe), ssize_t(kInPipe));
      ::close(pipeEnds[1]);
      // The writing end is already closed at this point. That lets the copy see the end of the
      // input when it asks for 9 bytes more than there are, instead of waiting for them.
      from = pipeEnds[0];
    } else {
      from = _open(dir.file("in").c_str(), _O_RDONLY | _O_BINARY);
      ASSERT_GE(from, 0);
      // The copy must begin at the current position. Skipping 100 bytes and asking for the full
      // length therefore yields 100 bytes fewer.
      ASSERT_EQ(_lseek(from, long(c.skip), SEEK_SET), long(c.skip));
    }
    const int to = _open(dir.file("out").c_str(), _O_RDWR | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    ASSERT_GE(to, 0);
    // The output starts at position 4, so the copy has to append behind these bytes and leave them
    // as they are.
    ASSERT_EQ(_write(to, "head", 4), 4);
    EXPECT_EQ(CopyFileBytes(from, to, c.length), c.expected) << c.fromPipe << " " << c.skip;
    // The output position must end just behind the copied bytes, because a caller writes its next
    // data there.
    EXPECT_EQ(_tell(to), long(4 + c.expected));
    _close(from);
    _close(to);
    std::vector<uint8_t> expected = {'h', 'e', 'a', 'd'};
    expected.insert(expected.end(), bytes.begin() + c.skip, bytes.begin() + c.skip + c.expected);
    EXPECT_EQ(ReadBytes(dir.file("out")), expected) << c.fromPipe << " " << c.skip;
  }
}
