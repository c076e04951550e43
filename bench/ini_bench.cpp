// The ini engine under the loads the program puts on it: a headless build
// reading a library ini key by key, and Save texture render props writing
// every key of every texture.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/assettools/LibProfile.h"
#include "platform/util/Profile.h"
#include "platform/win/Number.h"

namespace {

std::string ScratchFolder() {
  // mkdtemp replaces the six X's in place, so tmpl itself then holds the name of the new folder.
  std::string tmpl = (std::filesystem::temp_directory_path() / "tallowmere-bench-XXXXXX").string();
  return ::mkdtemp(tmpl.data()) ? tmpl : std::string("/tmp");
}

// A library ini with 255 textures of four lies each.
std::string MakeLibraryIni(const std::string& folder) {
  std::string path = folder + "/lib.ini";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fprintf(f, "[Terrain Textures]\r\n");
  // The file name is the link between the two parts: entry 7 reads "7=tex007.tga,fairway", and the
  // settings of that texture stand in the section [tex007.tga].
  for (int i = 0; i < 255; ++i) std::fprintf(f, "%d=tex%03d.tga,fairway\r\n", i, i);
  for (int i = 0; i < 255; ++i) {
    std::fprintf(f, "[tex%03d.tga]\r\ninfo=1\r\nDescription=Texture %d\r\nRenderProps=2\r\n", i, i);
    for (int lie = 0; lie < 4; ++lie)
      std::fprintf(f, "Indicator[%d]=ind%d\r\nLie Text[%d]=Lie %d\r\ncoefs[%d]=1,2,3,4,5,6,7,8,9,10\r\nsound[%d]=%d\r\n",
                   lie, lie, lie, lie, lie, lie, lie);
  }
  // Closing flushes the buffered text, so the file is complete on disk before a profile reads it.
  std::fclose(f);
  return path;
}

// The ini is written once, ahead of the timed loop. Both profile objects are made inside it, so
// their construction and destruction count in every iteration.
void ReadLibraryIni(benchmark::State& state) {
  std::string folder = ScratchFolder();
  std::string path = MakeLibraryIni(folder);
  for (auto _ : state) {
    TProfile textures(path.c_str(), "Terrain Textures");
    LibProfileC profile(path.c_str());
    char buf[256];
    for (int i = 0; i < 255; ++i) {
      textures.GetString(FormatC("%i", i).c_str(), buf, sizeof buf, "");
      std::string section = FormatC("tex%03d.tga", i);
      // The lie number is passed apart from the key's name, which the file spells with an index,
      // as in "Indicator[2]". Each read overwrites buf, since the values themselves are not used.
      for (int lie = 0; lie < 4; ++lie) {
        profile.GetSubString(section.c_str(), "Indicator", lie, buf, 100, false);
        profile.GetSubString(section.c_str(), "Lie Text", lie, buf, 100, false);
        profile.GetSubString(section.c_str(), "coefs", lie, buf, 200, true);
        profile.GetSubString(section.c_str(), "sound", lie, buf, 100, false);
      }
      benchmark::DoNotOptimize(profile.GetInt(section.c_str(), "RenderProps", 0));
    }
  }
  // Reads per texture: 1 from the texture list, 4 lies of 4 keys, and RenderProps, so 1 + 16 + 1 =
  // 18.
  state.SetItemsProcessed(state.iterations() * 255 * 18);
  std::filesystem::remove_all(folder);
}
BENCHMARK(ReadLibraryIni)->Unit(benchmark::kMillisecond);

void WriteRenderProps(benchmark::State& state) {
  std::string folder = ScratchFolder();
  std::string path = folder + "/props.ini";
  const int textures = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // Without this, every iteration after the first would rewrite keys that already exist instead
    // of building the file up from nothing. The removal is part of the measured time.
    std::remove(path.c_str());
    ProfileC profile(path.c_str());
    for (int t = 0; t < textures; ++t) {
      std::string section = FormatC("tex%03d.tga", t);
      const char* s = section.c_str();
      profile.WriteInt(s, "1", 2);
      profile.WriteInt(s, "2", 0);
      for (const char* k : {"r0", "r1", "r2", "r3"}) profile.WriteInt(s, k, 1036831949);
      profile.WriteString(s, "r4", "");
      profile.WriteString(s, "r5", "");
      profile.WriteInt(s, "3", 1);
      profile.WriteString(s, "4", s);
      for (int lie = 0; lie < 4; ++lie) {
        profile.WriteSubString(s, "5", lie, "1.000000,2.000000,3.000000,4.000000,5.000000,");
        profile.WriteSubString(s, "6", lie, "c:/game/indicators/fairway.tga");
        profile.WriteSubString(s, "7", lie, "Fairway");
        profile.WriteSubInt(s, "8", lie, -1);
        profile.WriteSubString(s, "9", lie, "");
        profile.WriteSubString(s, "10", lie, "");
        // All textures share this one section, which gains one key per texture. The key does not
        // depend on the lie, so three of the four writes repeat an existing key with the same
        // value.
        profile.WriteInt("LieTexts", FormatC("Fairway%d", t).c_str(), 1);
      }
      profile.WriteString(s, "End", "-------\r\n\r\n");
    }
  }
  // Writes per texture: 10 before the lie loop, 4 lies of 7, and End, so 10 + 28 + 1 = 39. With 20
  // textures that is 780 an iteration.
  state.SetItemsProcessed(state.iterations() * textures * 39);
  std::filesystem::remove_all(folder);
}
// The argument is the number of textures; two sizes show how the time grows as the file gets
// longer.
BENCHMARK(WriteRenderProps)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
