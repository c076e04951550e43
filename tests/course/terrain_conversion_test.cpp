// The terrain OBJ turned into the terrain intermediate file: the bytes, the
// date and source checks, and the refusals that keep the designer's files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "course/CourseBuilder.h"
#include "course/TerrainDatFormat.h"
#include "platform/win/Path.h"
#include "tests/course/CourseWorld.h"

using namespace testing_support;

namespace {

// Sets access and modification time alike, in whole seconds, so a test can put two files in date
// order without waiting. A failed ASSERT in here leaves only this helper; the calling test runs
// on.
void SetTime(const std::string& path, time_t when) {
  utimbuf times{when, when};
  ASSERT_EQ(::utime(path.c_str(), &times), 0) << path;
}

// EXPECT is used because a fatal gtest assertion cannot stand in a function that returns a value.
// The struct starts zeroed, so a failed stat does not hand back whatever lay on the stack.
time_t ModifiedAt(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mtime;
}

using TerrainConversion = SmallTerrainWorld;

}  // namespace

TEST_F(TerrainConversion, SmallTerrainGivesTheBytesWorkedOutByHand) {
  CCourseBuilder builder(&doc, &doc.m_Textures);
  ASSERT_TRUE(builder.ConvertDgnToDat(obj.c_str(), dat.c_str()));
  // Both sides go through Hex so that a mismatch prints as text that can be compared by eye.
  EXPECT_EQ(Hex(ReadBytes(dat)), Hex(SmallTerrainDat()));
  // A texture missing from the library is reported but does not fail the conversion.
  EXPECT_EQ(LogCount("the texture moss.tga is not in the library"), 1);

  TerrainDat parsed;
  std::string problem;
  const std::vector<uint8_t> bytes = ReadBytes(dat);
  EXPECT_TRUE(ParseTerrainDat(bytes, parsed, problem)) << problem;
}

TEST_F(TerrainConversion, UnknownPolygroupNamesAreLoggedOnceEach) {
  // moss.tga is asked for by two groups and dirt.tga by one. Neither is in the library, so a count
  // of 1 for moss.tga shows that the repeat is not logged again.
  WriteText(obj,
            "v 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\n"
            "usemtl moss.tga\nf 1 2 3\n"
            "o second\nusemtl moss.tga\nf 1 3 4\nusemtl dirt.tga\nf 1 2 4\n");
  CCourseBuilder builder(&doc, &doc.m_Textures);
  ASSERT_TRUE(builder.ConvertDgnToDat(obj.c_str(), dat.c_str()));
  EXPECT_EQ(LogCount("the texture moss.tga is not in the library"), 1);
  EXPECT_EQ(LogCount("the texture dirt.tga is not in the library"), 1);
}

TEST_F(TerrainConversion, VertexColoursStayWhenLightTwoUsesThem) {
  WriteText(obj,
            "v 0 0 0 1 0.5 0.25\n"
            "v 4 0 0 2 -1 0.999 0.5\n"
            "v 4 0 4 0 0 0 0\n"
            "usemtl grass.tga\nf 1 2 3\n");
  // The OBJ is the same in both cases; only the setting differs. With it on, vertex 0 gives 1,
  // 0.5, 0.25 as FF, 7F (127.5 cut), 3F (63.75 cut), and having no fourth number it gets alpha FF.
  // Vertex 1 gives 2 as FF, -1 as 00, 0.999 as FE (254.745 cut) and alpha 0.5 as 7F.
  struct Case {
    bool vertexColorOnly;
    uint32_t colors[3];
  } const kCases[] = {
      {false, {kBlack, kBlack, kBlack}},
      // Channels times 255, truncated; values outside 0 to 1 held at the ends.
      {true, {0xFFFF7F3Fu, 0x7FFF00FEu, 0x00000000u}},
  };
  for (const Case& c : kCases) {
    SetVertexColorOnly(c.vertexColorOnly);
    CCourseBuilder builder(&doc, &doc.m_Textures);
    ASSERT_TRUE(builder.ConvertDgnToDat(obj.c_str(), dat.c_str()));
    TerrainDat parsed;
    std::string problem;
    const std::vector<uint8_t> bytes = ReadBytes(dat);
    ASSERT_TRUE(ParseTerrainDat(bytes, parsed, problem)) << problem;
    // Fatal, because the loop below reads vertices 0 to 2 of this chunk.
    ASSERT_EQ(parsed.chunks[0].vertexCount, 3u);
    for (uint32_t i = 0; i < 3; ++i)
      EXPECT_EQ(parsed.chunks[0].Vertex(i).color, c.colors[i]) << c.vertexColorOnly << " vertex " << i;
  }
}

TEST_F(TerrainConversion, MoreThan255TexturesAreCutToTheWritersSlots) {
  // Emptied first so that t0 to t256 take the library's places 0 to 256. One of the two faces then
  // uses a texture within the first 255 and the other one beyond them, which leaves one triangle
  // and one logged face.
  doc.m_Textures.DeleteAllItems();
  for (int i = 0; i < 257; ++i) {
    const std::string name = "t" + std::to_string(i) + ".tga";
    AddTextures({name.c_str()});
  }
  WriteText(obj, "v 0 0 0\nv 1 0 0\nv 1 0 1\nusemtl t0.tga\nf 1 2 3\nusemtl t256.tga\nf 1 2 3\n");
  CCourseBuilder builder(&doc, &doc.m_Textures);
  ASSERT_TRUE(builder.ConvertDgnToDat(obj.c_str(), dat.c_str()));
  EXPECT_EQ(LogCount("Too many texture types"), 1);
  EXPECT_EQ(LogCount("1 faces of textures after the first 255 were left out"), 1);
  TerrainDat parsed;
  std::string problem;
  const std::vector<uint8_t> bytes = ReadBytes(dat);
  ASSERT_TRUE(ParseTerrainDat(bytes, parsed, problem)) << problem;
  EXPECT_EQ(parsed.header.m_chunkCount, 255u);
  EXPECT_EQ(parsed.header.m_totalTriangles, 1u);
}

// Each refusal logs why and leaves every file as it was.
TEST_F(TerrainConversion, RefusalsKeepTheFilesAsTheyWere) {
  const std::string previous = "a previous terrain file";
  // One refusal: the source to convert, what stands at the target beforehand, and the text the log
  // must hold once.
  struct Case {
    const char* what;
    const char* objText;   // null: the small terrain
    bool datIsObj;
    const char* datText;   // null: no file there before
    const char* logged;
  } const kCases[] = {
      {"no faces", "v 0 0 0\nv 1 0 0\nv 1 0 1\n", false, "\x01\x20\x09\x05 old", "gives no usable terrain (no terrain triangles)"},
      {"faces that all collapse", "v 0 0 0\nv 1 0 0\nusemtl grass.tga\nf 1 2 2\n", false, nullptr,
       "gives no usable terrain (no terrain triangles)"},
      {"no width", "v 3 0 0\nv 3 1 0\nv 3 0 1\nusemtl grass.tga\nf 1 2 3\n", false, nullptr,
       "gives no usable terrain (a terrain without width in x)"},
      {"the OBJ itself", nullptr, true, nullptr, "is the terrain OBJ itself"},
      {"another kind of file", nullptr, false, "PNG and more", "is not a terrain intermediate file"},
      {"a folder", nullptr, false, nullptr, "is not a terrain intermediate file"},
  };
  for (const Case& c : kCases) {
    const std::string objText = c.objText ? c.objText : kSmallTerrain;
    WriteText(obj, objText);
    const std::string target = c.datIsObj ? obj : dat;
    // Clears what the case before left at the target, be it a file or a folder, so each row starts
    // from its own state.
    std::filesystem::remove_all(dat);
    // The folder row is picked out by its label. Rewording the label in the table would turn it
    // into a row with nothing at the target.
    const bool folder = std::string(c.what) == "a folder";
    if (folder) {
      ASSERT_TRUE(tpath::MakeDir(dat));
    }
    if (c.datText) WriteText(dat, c.datText);
    CCourseBuilder builder(&doc, &doc.m_Textures);
    EXPECT_FALSE(builder.ConvertDgnToDat(obj.c_str(), target.c_str())) << c.what;
    EXPECT_EQ(LogCount(c.logged), 1) << c.what << "\n" << Log();
    EXPECT_EQ(ReadText(obj), objText) << c.what;
    // The target must be as the row set it up: the same text, still a folder, or still absent.
    // Where the target is the OBJ, the comparison above has already covered it.
    if (c.datText) {
      EXPECT_EQ(ReadText(dat), c.datText) << c.what;
    } else if (folder) {
      EXPECT_TRUE(tpath::IsDirectory(dat)) << c.what;
    } else if (!c.datIsObj) {
      EXPECT_FALSE(tpath::Exists(dat)) << c.what;
    }
    // Some rows expect the same message, so the log is emptied to keep each count of 1 to its own
    // row.
    ClearLog();
  }
}

TEST_F(TerrainConversion, AnUnwritableTargetLogsAndWritesNothing) {
  // A folder that is a file cannot be written, whoever runs the test.
  const std::string notAFolder = dir.file("plain");
  WriteText(notAFolder, "a file");
  const std::string target = notAFolder + "/terrain.dat";
  CCourseBuilder builder(&doc, &doc.m_Textures);
  EXPECT_FALSE(builder.ConvertDgnToDat(obj.c_str(), target.c_str()));
  EXPECT_EQ(LogCount("Unable to write the terrain file " + target), 1);
  EXPECT_EQ(ReadText(notAFolder), "a file");
  EXPECT_EQ(ReadText(obj), kSmallTerrain);
}

TEST_F(TerrainConversion, ANewerTerrainFileMadeFromTheSameSourcesIsKept) {
  {
    CCourseBuilder builder(&doc, &doc.m_Textures);
    // No terrain file exists yet, so this call has to convert even with the date check on.
    ASSERT_TRUE(builder.UpdateDatFromDgn(dat.c_str(), true));
  }
  EXPECT_EQ(ReadBytes(dat), SmallTerrainDat());
  SetTime(obj, 1000000);
  SetTime(dat, 2000000);

  // A conversion shows in the kept file's time.
  auto update = [&](bool dateCheck) {
    CCourseBuilder builder(&doc, &doc.m_Textures);
    EXPECT_TRUE(builder.UpdateDatFromDgn(dat.c_str(), dateCheck));
    // A conversion writes the file at the present time, which moves it off 2000000. Putting that
    // time back lets the next call start from the same dates.
    const bool converted = ModifiedAt(dat) != 2000000;
    SetTime(dat, 2000000);
    return converted;
  };
  EXPECT_FALSE(update(true));
  EXPECT_TRUE(update(false)) << "without the date check";

  SetTime(obj, 3000000);
  EXPECT_TRUE(update(true)) << "the OBJ is newer";
  // The OBJ is made older again, so that the conversions expected below cannot come from its date.
  SetTime(obj, 1000000);
  EXPECT_FALSE(update(true));

  SetVertexColorOnly(true);
  EXPECT_TRUE(update(true)) << "light 140's add to diffuse changed";
  SetVertexColorOnly(false);
  EXPECT_TRUE(update(true)) << "and back";

  AddTextures({"dirt.tga"});
  EXPECT_TRUE(update(true)) << "another texture list";
  EXPECT_FALSE(update(true));

  // Same text and same date under another path, so only the source's name can cause the
  // conversion.
  const std::string other = dir.file("other.obj");
  WriteText(other, kSmallTerrain);
  SetTime(other, 1000000);
  SetPath("DGN File", other);
  EXPECT_TRUE(update(true)) << "another OBJ";

  // The record names the file's bytes: a file changed since it was made (by
  // another build that shares it, say) is made again.
  EXPECT_FALSE(update(true));
  std::vector<uint8_t> changed = ReadBytes(dat);
  // Flips one bit and leaves the size alone; with the time put back as well, only the content
  // tells that the file changed.
  changed[16] ^= 1;
  WriteBytes(dat, changed);
  SetTime(dat, 2000000);
  EXPECT_TRUE(update(true)) << "the terrain file changed since it was made";

  // The record of the sources lies beside the terrain file, under its name with .src added.
  std::remove((dat + ".src").c_str());
  EXPECT_TRUE(update(true)) << "no record of the sources";
}
