// The colour passes over a large course, and the terrain height queries.
//
//   color_pass_bench [--size N] [--runs R] [--probes P] [--keep DIR]
//
// Compiles a height field of N by N cells (default 1000: 2 million
// triangles) in two textures laid out in blocks, with vertex colours of
// their own, in patches of 200 units, and a skirt along each border (a
// vertical strip of two triangles per cell whose texture has the skirt
// flag). Then times, each the median of R runs (default 5) on a fresh copy
// of the course:
//   averaging          AverageSeamVertexColors;
//   skirts             ColorFlaggedPolysFromTerrain;
//   both passes        the two, as Create Course runs them;
//   std::sort          a std::sort by x and z of as many TerrainVertex
//                      records as the averaging pass gathers, from their
//                      order in the file.
// The goal for both passes is 2 times the sort. Then the height query's rate
// in table mode (the THMap table over the whole course, cells of 8 units)
// and in mapped mode, each over P random points of the course (default
// 200000), with how many found terrain. The course after the passes is
// checked with the full checks of qzkcheck. The work folder is a fresh
// temporary one, removed at the end unless --keep names one to use.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/ChildRun.h"
#include "course/ColorPasses.h"
#include "course/TerrainMesh.h"
#include "platform/assettools/Log.h"
#include "platform/coursecompiler/CourseCompiler.h"
#include "platform/coursecompiler/Light.h"
#include "platform/coursedata/CourseCheck.h"
#include "platform/coursedata/CourseManager.h"
#include "platform/d3d/Display.h"
#include "platform/util/FileMapper.h"
#include "platform/util/Guid.h"
#include "platform/util/Registry.h"
#include "platform/win/Path.h"
#include "shared/CompiledCourse.h"
#include "shared/TextureFlags.h"
#include "tests/support/LibraryFileBuilder.h"

namespace {

namespace fs = std::filesystem;

constexpr float kCell = 4.0f;
constexpr int kPatchWidth = 200;
constexpr int kBlockCells = 37;  // the two terrain textures alternate in blocks of this many cells
constexpr int kSkirtTexture = 2;

struct Options {
  int size = 1000;
  int runs = 5;
  int probes = 200000;
  std::string keep;
};

float Height(float x, float z) { return 30.0f * std::sin(x * 0.0033f) * std::cos(z * 0.0042f) + 0.002f * x; }

// A colour of its own for each grid point.
uint32_t ColorOf(int x, int z) {
  const uint32_t h = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(z) * 2246822519u;
  return 0xFF000000u | (h & 0x00FFFFFFu);
}

// The library: two terrain textures and the skirt texture, registered.
GUID WriteLibrary(const std::string& path) {
  testing_support::LibraryFileBuilder b;
  b.name = "Colour pass bench";
  for (uint32_t flags : {TextureRenderFlags::kWrap, TextureRenderFlags::kWrap, TextureRenderFlags::kClampU}) {
    testing_support::TestTexture t;
    t.renderFlags = flags;
    b.AddTexture(t);
  }
  const std::vector<uint8_t> bytes = b.Build();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "color_pass_bench: cannot write %s\n", path.c_str());
    std::exit(1);
  }
  GUID guid;
  std::memcpy(&guid, b.guid, sizeof(guid));
  char name[40] = {};
  CGUIDUtils::StringFromGUID(&guid, name);
  const std::string key = std::string(registry::kGameKey) + "\\Libraries\\" + name;
  HKEY handle = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr) !=
          ERROR_SUCCESS ||
      RegSetValueExA(handle, "Filename", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                     static_cast<DWORD>(path.size() + 1)) != ERROR_SUCCESS) {
    std::fprintf(stderr, "color_pass_bench: cannot register the library\n");
    std::exit(1);
  }
  RegCloseKey(handle);
  return guid;
}

// The height field and its skirts, compiled with the colours as given.
bool WriteCourse(const std::string& path, GUID library, int n) {
  const float size = static_cast<float>(n) * kCell;
  GUID id{0x5EC0102Du, 0x0B0B, 0x4C4C, {1, 2, 3, 4, 5, 6, 7, 8}};
  BaseLightC::VertexColorOnly(true);
  GameCompiler compiler(&id, 0.0f, 0.0f, size, size, "Colour bench", kPatchWidth);
  compiler.SetPolyIndexSize(4);

  std::vector<TerrainVertex> grid;
  grid.reserve(static_cast<size_t>(n + 1) * static_cast<size_t>(n + 1));
  for (int z = 0; z <= n; ++z)
    for (int x = 0; x <= n; ++x) {
      const float fx = static_cast<float>(x) * kCell, fz = static_cast<float>(z) * kCell;
      grid.push_back(TerrainVertex{fx, Height(fx, fz), fz, ColorOf(x, z), static_cast<float>(x) / 16.0f,
                                   static_cast<float>(z) / 16.0f, 0, 0});
    }
  auto at = [n](int x, int z) { return static_cast<uint32_t>(z * (n + 1) + x); };
  for (int texture = 0; texture < 2; ++texture) {
    std::vector<uint32_t> indices;
    for (int z = 0; z < n; ++z)
      for (int x = 0; x < n; ++x) {
        if ((x / kBlockCells + z / kBlockCells) % 2 != texture) continue;
        // Clockwise seen from above: (x0,z0) (x0,z1) (x1,z0), then (x1,z0) (x0,z1) (x1,z1).
        for (uint32_t i : {at(x, z), at(x, z + 1), at(x + 1, z), at(x + 1, z), at(x, z + 1), at(x + 1, z + 1)})
          indices.push_back(i);
      }
    if (!compiler.AddTerrainPolys(texture, &library, static_cast<int>(grid.size()), grid.data(),
                                  static_cast<int>(indices.size() / 3), indices.data()))
      return false;
  }

  // The skirts: half a unit inside each border, from the terrain down by 10.
  std::vector<TerrainVertex> skirt;
  std::vector<uint32_t> indices;
  auto post = [&](float x, float z) {
    const float y = Height(x, z);
    skirt.push_back(TerrainVertex{x, y, z, 0x80FFFFFFu, 0, 0, 0, 0});
    skirt.push_back(TerrainVertex{x, y - 10.0f, z, 0x80FFFFFFu, 0, 1, 0, 0});
  };
  for (int side = 0; side < 4; ++side) {
    const uint32_t first = static_cast<uint32_t>(skirt.size());
    for (int i = 0; i <= n; ++i) {
      const float along = static_cast<float>(i) * kCell, across = side < 2 ? 0.5f : size - 0.5f;
      if (side % 2 == 0)
        post(along, across);
      else
        post(across, along);
    }
    for (uint32_t i = 0; i < static_cast<uint32_t>(n); ++i) {
      const uint32_t a = first + 2 * i;
      for (uint32_t k : {a, a + 1, a + 2, a + 2, a + 1, a + 3}) indices.push_back(k);
    }
  }
  if (!compiler.AddTerrainPolys(kSkirtTexture, &library, static_cast<int>(skirt.size()), skirt.data(),
                                static_cast<int>(indices.size() / 3), indices.data()))
    return false;
  compiler.AssignTextureCoords();
  return compiler.Write(path.c_str());
}

bool CopyFile(const std::string& from, const std::string& to) {
  std::error_code error;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
  return !error;
}

// The non-skirt vertices of the course, in file order.
std::vector<TerrainVertex> GatherVertices(const std::string& path) {
  std::vector<TerrainVertex> out;
  CourseManager course(nullptr);
  if (!course.Init(path.c_str(), true)) return out;
  for (int i = 0; i < course.PatchCount(); ++i) {
    tagPolyObject* object = course.GetPatchTablePtr()[i].PolyObject();
    for (int g = 0; object && g < object->m_numGroups; ++g) {
      const tagCourseTexture* texture = course.GetTextureInfo(static_cast<unsigned short>(object->Group(g)->m_texture));
      if (texture && (texture->RenderFlags() & kSkirtFlag)) continue;
      const TerrainVertex* v = object->GetPoints(g);
      out.insert(out.end(), v, v + object->Group(g)->m_numPoints);
    }
  }
  return out;
}

double TimePasses(const std::string& original, const std::string& work, int runs, void (*first)(const char*),
                  void (*second)(const char*)) {
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    if (!CopyFile(original, work)) return -1;
    const double start = bench::Now();
    first(work.c_str());
    if (second) second(work.c_str());
    times.push_back(bench::Now() - start);
  }
  return bench::Median(times);
}

struct QueryRate {
  double perSecond = 0;
  int found = 0;
};

QueryRate TimeQueries(CTerrainMesh& mesh, float size, int probes) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> coordinate(0.0, size);
  std::vector<std::pair<double, double>> points(static_cast<size_t>(probes));
  for (auto& p : points) p = {coordinate(random), coordinate(random)};
  TerrainHeightInfo info;
  QueryRate rate;
  const double start = bench::Now();
  for (const auto& [x, z] : points)
    if (mesh.TerrainHeightFromTable(x, z, kTerrainBeneathMask, info)) ++rate.found;
  rate.perSecond = static_cast<double>(probes) / (bench::Now() - start);
  return rate;
}

bool ParseInt(const char* text, int& value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!text[0] || *end || v < 1 || v > 100000000) return false;
  value = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    int* value = arg == "--size" ? &o.size : arg == "--runs" ? &o.runs : arg == "--probes" ? &o.probes : nullptr;
    if (value && i + 1 < argc && ParseInt(argv[i + 1], *value)) {
      ++i;
    } else if (arg == "--keep" && i + 1 < argc) {
      o.keep = argv[++i];
    } else {
      std::fprintf(stderr, "usage: color_pass_bench [--size N] [--runs R] [--probes P] [--keep DIR]\n");
      return 2;
    }
  }
  std::string work = o.keep;
  if (work.empty()) {
    char pattern[] = "/tmp/color_pass_bench.XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    work = pattern;
  } else {
    fs::create_directories(work);
  }
  setenv("TALLOWMERE_REGISTRY", (work + "/registry").c_str(), 1);
  SetLogFile(CString(work + "/bench.log"));
  ShowErrors(false);

  const std::string original = work + "/course.QZK", copy = work + "/copy.QZK";
  const int n = o.size;
  double start = bench::Now();
  const GUID library = WriteLibrary(work + "/bench.QZB");
  if (!WriteCourse(original, library, n)) {
    std::fprintf(stderr, "color_pass_bench: the course was not written; see %s/bench.log\n", work.c_str());
    return 1;
  }
  const std::vector<TerrainVertex> vertices = GatherVertices(original);
  std::printf("%d x %d cells: %lld triangles and %d skirt triangles; %zu non-skirt vertices; course of %.1f MiB "
              "written in %.1f s\n",
              n, n, 2LL * n * n, 8 * n, vertices.size(), static_cast<double>(fs::file_size(original)) / (1 << 20),
              bench::Now() - start);

  const double averaging = TimePasses(original, copy, o.runs, &AverageSeamVertexColors, nullptr);
  const double skirts = TimePasses(original, copy, o.runs, &ColorFlaggedPolysFromTerrain, nullptr);
  const double both = TimePasses(original, copy, o.runs, &AverageSeamVertexColors, &ColorFlaggedPolysFromTerrain);
  std::vector<double> sorts;
  for (int r = 0; r < o.runs; ++r) {
    std::vector<TerrainVertex> v = vertices;
    start = bench::Now();
    std::sort(v.begin(), v.end(),
              [](const TerrainVertex& a, const TerrainVertex& b) { return a.x < b.x || (a.x == b.x && a.z < b.z); });
    sorts.push_back(bench::Now() - start);
  }
  const double sort = bench::Median(sorts);
  std::printf("averaging    %8.3f s\nskirts       %8.3f s\nboth passes  %8.3f s\nstd::sort    %8.3f s\n", averaging,
              skirts, both, sort);
  std::printf("both passes / std::sort: %.2f (goal: at most 2)\n", both / sort);

  std::vector<uint8_t> bytes;
  tpath::ReadWholeFile(copy, bytes);
  CourseCheckOptions full;
  full.full = true;
  full.checksum = true;
  const std::vector<std::string> problems = ValidateCourseFile(bytes, full);
  std::printf("course after the passes: %s\n", problems.empty() ? "sound (qzkcheck's checks)" : problems[0].c_str());

  // The height queries, over the course as the passes left it.
  CDisplay display;
  display.CreateREF();
  CourseManager course(nullptr);
  if (!course.Init(copy.c_str(), true)) return 1;
  for (int i = 0; i < course.PatchCount(); ++i) {
    course.LoadAPatch(i);
    course.GetPatchTablePtr()[i].MakeInView(true);
  }
  const float size = static_cast<float>(n) * kCell;
  CTerrainMesh table;
  start = bench::Now();
  table.CreateTHMapTable(&course, D3DXVECTOR3{0, 0, 0}, D3DXVECTOR3{size, 0, size}, 0x7FFFFFFF, 8, 8);
  std::printf("THMap table (cells of 8) built in %.2f s\n", bench::Now() - start);
  const QueryRate tableRate = TimeQueries(table, size, o.probes);
  CTerrainMesh mapped;
  mapped.UseTHMap(true);
  g_pCurrentCourse = &course;
  const QueryRate mappedRate = TimeQueries(mapped, size, o.probes);
  g_pCurrentCourse = nullptr;
  std::printf("height queries, table mode:  %10.0f a second (%d of %d found terrain)\n", tableRate.perSecond,
              tableRate.found, o.probes);
  std::printf("height queries, mapped mode: %10.0f a second (%d of %d found terrain)\n", mappedRate.perSecond,
              mappedRate.found, o.probes);

  if (o.keep.empty()) fs::remove_all(work);
  return problems.empty() ? 0 : 1;
}
