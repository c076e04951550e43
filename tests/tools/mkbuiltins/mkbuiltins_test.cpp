// The picture generator run as the build runs it: twice the same bytes, and
// the bytes the program carries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/util/ByteReader.h"
#include "platform/win/Path.h"
#include "platform/win/Process.h"
#include "resources/BuiltinResources.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

// Runs the picture generator as a child process and checks its output from three sides. Two runs
// are compared with each other, one run is compared with the resources that the lookup functions
// return and with the mesh in the binary folder, and two runs with other options are checked for
// which files exist. The rows of kPictures tie a resource id to a preview file name and choose the
// lookup and layout to compare. Every test starts from an empty temporary folder, so a file found
// there came from its own run.
struct Picture {
  UINT id;
  const char* file;
  bool tga;
};

// The names must be those the generator gives its previews, because the tests open the files by
// these names. The order of the rows has no meaning.
constexpr Picture kPictures[] = {
    {260, "InvalidBitmap.bmp", false},       {177, "Lie Unplayable.tga", true},
    {176, "Lie Tee.tga", true},              {175, "Lie Hole.tga", true},
    {178, "Lie Fairway.tga", true},          {200, "Lie Asphalt.tga", true},
    {201, "Lie Cement.tga", true},           {202, "Lie Coal.tga", true},
    {203, "Lie Dirt.tga", true},             {204, "Lie Fringe.tga", true},
    {205, "Lie Gravel.tga", true},           {206, "Lie Green.tga", true},
    {225, "Lie Tee Box.tga", true},          {214, "Lie Rough (Light).tga", true},
    {207, "Lie Rough (Med).tga", true},      {215, "Lie Rough (Deep).tga", true},
    {218, "Lie Sand (Light).tga", true},     {208, "Lie Sand (Med).tga", true},
    {219, "Lie Sand (Deep).tga", true},      {220, "Lie Sand (Burried).tga", true},
    {210, "Lie Water.tga", true},            {216, "Lie Weedrough (Light).tga", true},
    {209, "Lie Weedrough (Med).tga", true},  {217, "Lie Weedrough (Deep).tga", true},
    {211, "Lie WoodChip.tga", true},         {230, "Sound Thumbnail.bmp", false},
    {232, "Water Mask.bmp", false},          {212, "Grass Strip.bmp", false},
    {182, "Pan Thumb.bmp", false},           {183, "Pole.bmp", false},
    {184, "Hole1.bmp", false},               {186, "Hole2.bmp", false},
};

const char kObjName[] = "GENERIC LOW TREE LOD.obj";

std::string Generator() { return BinDir() + "/mkbuiltins"; }

// One full run of the generator into a folder of its own.
void Generate(const TempDir& dir) {
  ASSERT_TRUE(tpath::Exists(Generator())) << Generator();
  ASSERT_TRUE(RunAndWait(Generator().c_str(), std::vector<std::string>{"--source", dir.file("data.cpp"), "--obj",
                                                                         dir.file(kObjName), "--preview", dir.path()}));
  // A true result from RunAndWait does not show that files were written:
  // UnknownOptionWritesNothing gets true from a run that writes none. The file itself is the
  // proof.
  ASSERT_TRUE(tpath::Exists(dir.file("data.cpp")));
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return bytes::LoadU32(b.data() + at); }

TEST(Mkbuiltins, TwoRunsWriteTheSameBytes) {
  TempDir first, second;
  Generate(first);
  Generate(second);
  EXPECT_EQ(ReadBytes(first.file("data.cpp")), ReadBytes(second.file("data.cpp")));
  EXPECT_EQ(ReadBytes(first.file(kObjName)), ReadBytes(second.file(kObjName)));
  for (const Picture& p : kPictures) {
    SCOPED_TRACE(p.file);
    const std::vector<uint8_t> a = ReadBytes(first.file(p.file));
    // Two empty vectors would compare equal, so an empty picture has to fail before the
    // comparison.
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, ReadBytes(second.file(p.file)));
  }
}

// The program carries what the generator draws now, and the mesh beside the
// program is the one it writes.
TEST(Mkbuiltins, ProgramCarriesTheGeneratedPictures) {
  TempDir dir;
  Generate(dir);
  for (const Picture& p : kPictures) {
    SCOPED_TRACE(p.file);
    const std::vector<uint8_t> file = ReadBytes(dir.file(p.file));
    const ResourceView res = p.tga ? FindTgaResource(p.id) : FindBitmapResource(p.id);
    ASSERT_TRUE(res);
    if (p.tga) {
      EXPECT_EQ(file, std::vector<uint8_t>(res.data, res.data + res.size));
      continue;
    }
    // The preview is a .bmp file: a 14-byte file header, then the resource.
    ASSERT_EQ(file.size(), res.size + 14u);
    // The size check above guarantees at least 14 bytes, which the reads at offsets 0, 2 and 10
    // rely on.
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(U32(file, 2), file.size());
    // The header counts the start of the pixels from the start of the file, DibBitsOffset from the
    // start of the resource. With a 40-byte info header and no colour table that is 14 + 40 = 54.
    EXPECT_EQ(U32(file, 10), 14 + DibBitsOffset(res.data, res.size));
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 14, file.end()), std::vector<uint8_t>(res.data, res.data + res.size));
  }
  EXPECT_EQ(ReadBytes(dir.file(kObjName)), ReadBytes(BinDir() + "/" + kObjName));
}

TEST(Mkbuiltins, PreviewMakesItsFolder) {
  TempDir dir;
  const std::string folder = dir.file("new/preview");
  // Neither "new" nor "new/preview" exists yet, so the generator has to make both levels.
  ASSERT_TRUE(RunAndWait(Generator().c_str(), std::vector<std::string>{"--preview", folder}));
  for (const Picture& p : kPictures) EXPECT_TRUE(tpath::Exists(folder + "/" + p.file)) << p.file;
}

TEST(Mkbuiltins, UnknownOptionWritesNothing) {
  TempDir dir;
  // The valid option stands before the unknown one, so a generator that acted on its options while
  // reading them would already have written data.cpp.
  ASSERT_TRUE(RunAndWait(Generator().c_str(), std::vector<std::string>{"--source", dir.file("data.cpp"), "--colour", "red"}));
  EXPECT_FALSE(tpath::Exists(dir.file("data.cpp")));
  EXPECT_FALSE(tpath::Exists(dir.file("data.cpp.tmp")));
}

}  // namespace
