// The coastline generator on courses with an island coast.
//
//   coastline_bench [--size N] [--small A] [--large B] [--runs R]
//
// Courses of C by C cells of 10 units (two triangles a cell) in patches of
// 1000 units, one wavy island in every 2000 by 2000 block, ocean around.
// The indexed search runs on N (default 1000: 2 million triangles), A
// (default 200) and B (default 400) cells, the literal one, which compares
// every ocean face on a patch border with every land triangle, on A and B
// only. Each time is the best of R runs (default 3; the literal one runs
// once on B). From the two sizes the growth of each is fitted as a power of
// the triangle count, and the literal one's time at N is extrapolated from
// it. The two searches must write the same files at A and B.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "course/CoastlineGenerator.h"
#include "platform/assettools/Log.h"
#include "platform/coursecompiler/CourseCompiler.h"
#include "platform/d3d/Display.h"
#include "platform/win/Path.h"
#include "tests/platform/coursecompiler/CourseFixtures.h"
#include "tests/platform/coursecompiler/IslandCourse.h"

namespace {

namespace fs = std::filesystem;
using testing_support::IslandGrid;

constexpr int kPatchWidth = 1000;
constexpr double kBlock = 2000.0;

struct Options {
  int size = 1000, small = 200, large = 400, runs = 3;
};

IslandGrid Islands(int cells) {
  IslandGrid grid;
  grid.cells = cells;
  const int blocks = std::max(1, static_cast<int>(grid.Size() / kBlock));
  for (int i = 0; i < blocks; ++i)
    for (int j = 0; j < blocks; ++j) grid.islands.push_back({kBlock * (i + 0.5), kBlock * (j + 0.5), 0.3 * kBlock});
  return grid;
}

std::string WriteCourse(const fs::path& work, int cells, GUID library) {
  const IslandGrid grid = Islands(cells);
  GUID id{0x1234, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  GameCompiler compiler(&id, 0.0f, 0.0f, grid.Size(), grid.Size(), "Islands", kPatchWidth);
  const std::string path = (work / ("islands" + std::to_string(cells) + ".QZK")).string();
  if (!testing_support::FeedIslandGrid(compiler, grid, &library) || !compiler.Write(path.c_str())) {
    std::fprintf(stderr, "coastline_bench: the course of %d cells could not be written\n", cells);
    std::exit(1);
  }
  return path;
}

std::map<std::string, std::vector<uint8_t>> Files(const fs::path& folder) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const std::string& name : tpath::FindFiles(folder.string(), "*")) {
    std::vector<uint8_t> bytes;
    tpath::ReadWholeFile((folder / name).string(), bytes);
    files[name] = bytes;
  }
  return files;
}

// The best time of `runs` generations into a fresh folder each.
double Time(const std::string& course, const fs::path& folder, CoastlineSearch search, int runs) {
  double best = HUGE_VAL;
  for (int r = 0; r < runs; ++r) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto start = std::chrono::steady_clock::now();
    if (!GenerateCoastlineVectors(course, folder.string(), search)) {
      std::fprintf(stderr, "coastline_bench: no coastline for %s\n", course.c_str());
      std::exit(1);
    }
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

double Triangles(int cells) { return 2.0 * cells * cells; }

int Number(const char* text) { return std::max(1, std::atoi(text)); }

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    int* value = arg == "--size" ? &o.size : arg == "--small" ? &o.small : arg == "--large" ? &o.large
                                                                    : arg == "--runs"  ? &o.runs
                                                                                       : nullptr;
    if (!value) {
      std::fprintf(stderr, "usage: coastline_bench [--size N] [--small A] [--large B] [--runs R]\n");
      return 2;
    }
    *value = Number(argv[i + 1]);
  }

  const fs::path work = fs::temp_directory_path() / ("coastline_bench." + std::to_string(::getpid()));
  fs::create_directories(work);
  setenv("TALLOWMERE_REGISTRY", (work / "registry").c_str(), 1);
  SetLogFile(CString((work / "bench.log").string()));
  ShowErrors(false);
  CDisplay display;
  display.CreateREF();
  const GUID library =
      testing_support::WriteRegisteredLibrary((work / "islands.QZB").string(), testing_support::IslandLibraryFlags());

  std::printf("%12s %14s %14s\n", "triangles", "indexed (s)", "literal (s)");
  double fast[2], literal[2];
  const int sizes[2] = {o.small, o.large};
  for (int k = 0; k < 2; ++k) {
    const std::string course = WriteCourse(work, sizes[k], library);
    fast[k] = Time(course, work / "indexed", CoastlineSearch::kIndexed, o.runs);
    literal[k] = Time(course, work / "literal", CoastlineSearch::kLiteral, k == 0 ? o.runs : 1);
    if (Files(work / "indexed") != Files(work / "literal")) {
      std::fprintf(stderr, "coastline_bench: the two searches wrote different files at %d cells\n", sizes[k]);
      return 1;
    }
    std::printf("%12.0f %14.4f %14.3f  (%zu files, the same from both)\n", Triangles(sizes[k]), fast[k], literal[k],
                Files(work / "indexed").size());
  }
  const std::string big = WriteCourse(work, o.size, library);
  const double fastBig = Time(big, work / "indexed", CoastlineSearch::kIndexed, o.runs);
  const double ratio = Triangles(o.large) / Triangles(o.small);
  const double fastGrowth = std::log(fast[1] / fast[0]) / std::log(ratio);
  const double literalGrowth = std::log(literal[1] / literal[0]) / std::log(ratio);
  const double literalBig = literal[1] * std::pow(Triangles(o.size) / Triangles(o.large), literalGrowth);
  std::printf("%12.0f %14.4f %14.1f  (extrapolated; %zu files)\n", Triangles(o.size), fastBig, literalBig,
              Files(work / "indexed").size());
  const double fastGrowthBig = std::log(fastBig / fast[1]) / std::log(Triangles(o.size) / Triangles(o.large));
  std::printf("growth with the triangle count: indexed n^%.2f (n^%.2f up to %.0f), literal n^%.2f\n", fastGrowth,
              fastGrowthBig, Triangles(o.size), literalGrowth);
  std::printf("at %.0f triangles the indexed search is %.0f times faster\n", Triangles(o.size), literalBig / fastBig);

  CloseLogFile();
  fs::remove_all(work);
  return 0;
}
