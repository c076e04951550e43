// The terrain lookup mesh on a course of 2 million triangles: the table
// build, then queries per second of the table beside a brute-force loop over
// the same triangles and, when it was found at build time, Embree's
// single-ray queries over them:
//   - vertical probes: the height query (and the mapped-mode one), and a
//     vertical ray from high above;
//   - short rays: up to 20 units long, in any direction, near the ground;
//   - diagonal rays: from one corner region of the course to the other.
//
//   terrain_query_bench [--cells N] [--cell C] [--runs R] [--only KIND]
// The course is N by N cells of 4 units, two triangles each (default 1000:
// 2,000,000 triangles), compiled in memory; the table's cells are C units
// wide and deep (default 4). Every figure is the median of R runs (default 5).
// --only times the table alone on one kind of query (build, height, mapped,
// vertical, short, diagonal), for profiling.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unistd.h>
#include <random>
#include <string>
#include <vector>

#include "course/TerrainMesh.h"
#include "platform/assettools/Log.h"
#include "platform/coursecompiler/CourseCompiler.h"
#include "platform/coursedata/CourseManager.h"
#include "platform/d3d/Display.h"
#include "shared/CompiledCourse.h"
#include "shared/TextureFlags.h"

#ifdef TALLOWMERE_HAVE_EMBREE
#include <embree3/rtcore.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The memory the process holds, in MiB.
double ResidentMiB() {
  // The second field of statm is the resident set in pages, so 25,600 pages of 4,096 bytes give
  // 100 MiB. When the file cannot be opened or parsed, resident is 0 and so is the result.
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Takes its values by copy, so the sort leaves the caller's list as it was. The list must not be
// empty; an even count gives the upper of the two middle values, as index 2 of 4.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Rolling ground: a few waves, so that rays meet it at every angle.
float Ground(float x, float z) {
  // The two waves add up to at most 36 units above or below zero. The diagonal rays count on this:
  // they start at 60 and end at -60, so they have to pass through the ground.
  return 30.0f * std::sin(x / 230.0f) * std::cos(z / 310.0f) + 6.0f * std::sin((x + 2 * z) / 41.0f);
}

constexpr float kSpacing = 4.0f;
constexpr int kTextures = 4;
constexpr int kPatchWidth = 400;

// Compiles the course into memory: N x N cells, the texture changing in
// bands, every texture with the Wrap render flag.
std::vector<uint8_t> MakeCourse(int cells, const std::string& folder) {
  const float size = static_cast<float>(cells) * kSpacing;
  GUID id{0x7E44A1u, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  GUID library{0x7E44A2u, 1, 2, {3, 4, 5, 6, 7, 8, 9, 11}};
  GameCompiler compiler(&id, 0.0f, 0.0f, size, size, "Bench", kPatchWidth);
  // Four-byte indices, because one texture's share of the default course has about 250,000
  // vertices, far beyond what 16 bits can number.
  compiler.SetPolyIndexSize(4);
  const int side = cells + 1;
  for (int texture = 0; texture < kTextures; ++texture) {
    std::vector<TerrainVertex> vertices;
    // Maps a grid corner to its vertex number within this texture, -1 while it has none. It starts
    // afresh for every texture, so corners are shared inside a texture but repeated where two
    // bands meet.
    std::vector<int> slot(static_cast<size_t>(side) * static_cast<size_t>(side), -1);
    auto vertex = [&](int i, int j) {
      int& s = slot[static_cast<size_t>(j) * static_cast<size_t>(side) + static_cast<size_t>(i)];
      if (s < 0) {
        const float x = static_cast<float>(i) * kSpacing, z = static_cast<float>(j) * kSpacing;
        s = static_cast<int>(vertices.size());
        vertices.push_back(TerrainVertex{x, Ground(x, z), z, 0xFF808080u, x / 64, z / 64, 0, 0});
      }
      return static_cast<uint32_t>(s);
    };
    std::vector<uint32_t> indices;
    for (int j = 0; j < cells; ++j)
      for (int i = 0; i < cells; ++i) {
        // Blocks of 97 by 131 cells take the textures in turn: cell (100, 140) has 1 + 1 = 2 and
        // goes to texture 2. The remainder has one value, so a cell is emitted for exactly one
        // texture and no triangle is doubled.
        if ((i / 97 + j / 131) % kTextures != texture) continue;
        // Both triangles share the diagonal from (i, j + 1) to (i + 1, j) and wind the same way,
        // with the cross product of their first two edges pointing up. The table answers from the
        // front only, so the winding decides whether rays from above hit.
        const uint32_t quad[6] = {vertex(i, j),     vertex(i, j + 1), vertex(i + 1, j),
                                  vertex(i + 1, j), vertex(i, j + 1), vertex(i + 1, j + 1)};
        indices.insert(indices.end(), quad, quad + 6);
      }
    // An empty result stands for failure here and at every later step; main tests for it before
    // using the course.
    if (!compiler.AddTerrainPolys(texture, &library, static_cast<int>(vertices.size()), vertices.data(),
                                  static_cast<int>(indices.size() / 3), indices.data()))
      return {};
  }
  // The compiler writes to a path, so the course goes through a file in the temporary folder,
  // which is removed once its bytes are read.
  const std::string path = folder + "/bench.QZK";
  if (!compiler.Write(path.c_str())) return {};
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  std::fseek(f, 0, SEEK_END);
  bytes.resize(static_cast<size_t>(std::ftell(f)));
  std::fseek(f, 0, SEEK_SET);
  const size_t read = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  std::remove(path.c_str());
  if (read != bytes.size()) return {};
  // The library is not registered: give the textures their render flags as
  // a library would have, and the course its checksum again.
  tagDescriptor textures;
  // m_location3 is used as a byte offset from the start of the course to the texture records. The
  // values are copied in and out with memcpy, since nothing here ensures their alignment within
  // the byte vector.
  std::memcpy(&textures, bytes.data() + qzk::DescriptorOffset(qzk::kTextures), sizeof(textures));
  for (int t = 0; t < kTextures; ++t) {
    const uint32_t flags = TextureRenderFlags::kWrap;
    std::memcpy(bytes.data() + textures.m_location3 + sizeof(tagCourseTexture) * static_cast<size_t>(t) +
                    tagCourseTexture::kRenderFlagsOffset,
                &flags, sizeof(flags));
  }
  // Computed after the flags are in place, because changing those bytes would leave an earlier
  // checksum out of date.
  const DWORD crc = CourseFileChecksum(bytes);
  std::memcpy(bytes.data() + offsetof(tagCourse, m_checksum), &crc, sizeof(crc));
  return bytes;
}

struct Segment {
  D3DXVECTOR3 p0, p1;  // from p1 towards p0
};

// Queries per second of `query` over the items, the median of `runs`.
template <class Item>
double PerSecond(const std::vector<Item>& items, int runs, const std::function<bool(const Item&)>& query, int* hits) {
  // Every run goes through the whole list and gives one rate. The call through std::function is
  // part of the measured time, for the table, the brute-force loop and Embree alike.
  std::vector<double> rates;
  for (int r = 0; r < runs; ++r) {
    int found = 0;
    const auto start = Clock::now();
    for (const Item& item : items) found += query(item);
    rates.push_back(static_cast<double>(items.size()) / Seconds(Clock::now() - start));
    // Each run overwrites the count, so the caller sees the hits of the last run and not a sum
    // over the runs.
    if (hits) *hits = found;
  }
  return Median(rates);
}

// An embree rate of 0 means there is nothing to compare with and prints dashes. A negative
// embreeHits keeps the rate and ratio but leaves out the second hit count, for rows whose query
// lists differ in size.
void Row(const char* what, double table, double brute, double embree, int tableHits, int embreeHits) {
  std::printf("%-28s %14.0f %14.0f ", what, table, brute);
  if (embree > 0 && embreeHits >= 0)
    std::printf("%14.0f   %6.2f x   hits %d / %d\n", embree, table / embree, tableHits, embreeHits);
  else if (embree > 0)
    std::printf("%14.0f   %6.2f x   hits %d\n", embree, table / embree, tableHits);
  else
    std::printf("%14s   %8s   hits %d\n", "-", "-", tableHits);
}

}  // namespace

// Compiles and loads the course, builds the table, draws the query lists, then either times one
// kind and stops or times them all beside the two rivals. Returns 1 when the setup fails and 2 for
// an unknown kind.
int main(int argc, char** argv) {
  int cells = 1000, runs = 5, cell = 4;
  std::string only;
  // Options come in pairs, so a last name without a value is ignored, and an unknown name is
  // skipped together with its value. atoi gives 0 for text that is no number, which the lower
  // bounds turn into 1 or 2.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
    if (std::strcmp(argv[i], "--cells") == 0) cells = std::max(2, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--cell") == 0) cell = std::max(1, std::atoi(argv[i + 1]));
  }
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char folder[] = "/tmp/terrain_query_bench.XXXXXX";
  if (!mkdtemp(folder)) return 1;
  SetLogFile(CString((std::string(folder) + "/bench.log").c_str()));
  ShowErrors(false);

  // The time covers all of MakeCourse: making the vertices, the file's way to disk and back, and
  // the checksum, as well as the compiler.
  const auto compileStart = Clock::now();
  std::vector<uint8_t> bytes = MakeCourse(cells, folder);
  const double compileTime = Seconds(Clock::now() - compileStart);
  if (bytes.empty()) {
    std::fprintf(stderr, "terrain_query_bench: the course could not be compiled (see %s/bench.log)\n", folder);
    return 1;
  }
  CDisplay display;
  display.CreateREF();
  CourseManager course(nullptr);
  if (!course.InitFromBytes(bytes, true)) {
    std::fprintf(stderr, "terrain_query_bench: %s\n", course.GetError().c_str());
    return 1;
  }
  // Done ahead of the build timer, so this pass over the patches is not part of the build figures.
  for (int i = 0; i < course.PatchCount(); ++i) {
    course.LoadAPatch(i);
    course.GetPatchTablePtr()[i].MakeInView(true);
  }
  const float size = static_cast<float>(cells) * kSpacing;

  CTerrainMesh mesh;
  std::vector<double> builds;
  const double residentBefore = ResidentMiB();
  double held = 0;
  // A full run builds at most three times, however many runs the queries get; only with --only
  // build does the whole run count apply.
  for (int r = 0; r < (only == "build" ? runs : std::min(runs, 3)); ++r) {
    const auto start = Clock::now();
    mesh.CreateTHMapTable(&course, D3DXVECTOR3{0, 0, 0}, D3DXVECTOR3{size, 0, size}, 0x7FFFFFFF, cell, cell);
    builds.push_back(Seconds(Clock::now() - start));
    // Only the first build is measured for memory, as later ones replace a table that already
    // exists. The starting value was taken with the course loaded, so the course itself is not
    // counted.
    if (r == 0) held = ResidentMiB() - residentBefore;
  }
  if (!mesh.HasTable()) {
    std::fprintf(stderr, "terrain_query_bench: the table was not built (see %s/bench.log)\n", folder);
    return 1;
  }
  std::printf("terrain_query_bench: %d triangles (%d by %d cells of %g units), %d welded vertices\n",
              mesh.FaceCount(), cells, cells, static_cast<double>(kSpacing), mesh.VertexCount());
  std::printf("compile (CourseCompiler)        %8.2f s\n", compileTime);
  std::printf("table build, cells of %-2d units  %8.3f s   (median of %zu; %d entries)\n", cell, Median(builds),
              builds.size(), mesh.BucketCount());
  // The table's own arrays by their sizes; the rest of what the build holds
  // is what the queries keep beside them.
  double own = 16.0 * mesh.VertexCount() + 16.0 * mesh.FaceCount() + 8.0 * mesh.BucketCount();
  // An entry without a bucket costs just its 8 bytes counted above; one with 10 faces adds 6 + 40
  // = 46 bytes more.
  for (int i = 0; i < mesh.BucketCount(); ++i)
    if (const THMapBucket* bucket = mesh.Bucket(i)) own += 6.0 + 4.0 * bucket->m_faceCount;
  own /= 1024.0 * 1024.0;
  std::printf("memory held after the build     %8.1f MiB (the table's arrays %.1f MiB, beside them %.1f MiB)\n", held,
              own, held - own);

  // The queries.
  std::mt19937 random(12345);
  // The generator's seed is fixed, so repeated runs with the same --cells ask the same queries.
  // Positions stay one unit inside the edges, and a corner region is 5 percent of the side, 200
  // units on the default course of 4,000.
  std::uniform_real_distribution<float> along(1.0f, size - 1.0f), unit(-1.0f, 1.0f), length(1.0f, 20.0f),
      corner(0.0f, 0.05f * size), lift(-5.0f, 15.0f);
  const int count = 200000;
  std::vector<D3DXVECTOR3> probes;
  std::vector<Segment> vertical, shortRays, diagonal;
  for (int i = 0; i < count; ++i) {
    // The probe and the vertical ray share one position, which makes the hit counts of those two
    // rows comparable.
    const float x = along(random), z = along(random);
    probes.push_back(D3DXVECTOR3{x, 0, z});
    vertical.push_back(Segment{D3DXVECTOR3{x, -1000, z}, D3DXVECTOR3{x, 1000, z}});
    // The shift puts the vertical part between -1.5 and 0.5, so about three quarters of the short
    // rays point downwards. Starts lie from 5 units below the ground to 15 above it.
    D3DXVECTOR3 d{unit(random), unit(random) - 0.5f, unit(random)};
    const float n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), l = length(random);
    const float sx = along(random), sz = along(random);
    const D3DXVECTOR3 start{sx, Ground(sx, sz) + lift(random), sz};
    // Dividing by n before scaling makes the ray exactly l long, from 1 to 20 units. The start
    // goes in as p1, because queries run from p1 to p0.
    shortRays.push_back(Segment{D3DXVECTOR3{start.x + l * d.x / n, start.y + l * d.y / n, start.z + l * d.z / n}, start});
  }
  for (int i = 0; i < 2000; ++i) {
    // Alternate rays take the other diagonal: even ones run from low x to high x, odd ones from
    // high to low, and both from low z to high z.
    const bool flip = i % 2 == 1;
    const float a = corner(random), b = corner(random);
    diagonal.push_back(Segment{D3DXVECTOR3{flip ? corner(random) : size - corner(random), -60, size - corner(random)},
                               D3DXVECTOR3{flip ? size - a : a, 60, b}});
  }
  // Returns a copy of the first n items, or of the whole list when it is shorter.
  auto firstOf = [](const auto& all, size_t n) {
    return std::vector(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(n, all.size())));
  };

  // The table.
  int hProbe = 0, hMapped = 0, hVertical = 0, hShort = 0, hDiagonal = 0;
  // One record is handed to all the table queries; the benchmark counts only the bool they return.
  TerrainHeightInfo info;
  auto ray = [&](const Segment& s) { return mesh.RayIntersect(s.p0, s.p1, info, 0, ~0u); };
  // The log is closed and removed before rmdir, which takes away a folder only when it is empty.
  // The exits after the queries go through here.
  auto cleanUp = [&] {
    std::string log = std::string(folder) + "/bench.log";
    CloseLogFile();
    std::remove(log.c_str());
    rmdir(folder);
  };
  if (!only.empty()) {
    const std::vector<Segment>* segments = only == "vertical" ? &vertical
                                           : only == "short"  ? &shortRays
                                           : only == "diagonal" ? &diagonal
                                                                : nullptr;
    int hits = 0;
    double rate = 0;
    if (segments) {
      rate = PerSecond<Segment>(*segments, runs, ray, &hits);
    } else if (only == "height" || only == "mapped") {
      // The global points at a local course for the time of the measurement only. Both it and the
      // mapped mode are put back afterwards, so nothing later depends on them.
      g_pCurrentCourse = &course;
      mesh.UseTHMap(only == "mapped");
      // The mapped mode gets the same 50,000 probes as in the full run, so the hits of the two can
      // be compared.
      rate = PerSecond<D3DXVECTOR3>(only == "mapped" ? firstOf(probes, 50000) : probes, runs,
                                    [&](const D3DXVECTOR3& p) { return mesh.TerrainHeightFromTable(p.x, p.z, 0x14080, info); },
                                    &hits);
      mesh.UseTHMap(false);
      g_pCurrentCourse = nullptr;
    } else if (only != "build") {
      std::fprintf(stderr, "terrain_query_bench: --only takes build, height, mapped, vertical, short or diagonal\n");
      cleanUp();
      return 2;
    }
    if (only != "build") std::printf("%-28s %14.0f per second, hits %d\n", only.c_str(), rate, hits);
    cleanUp();
    return 0;
  }
  const double tProbe = PerSecond<D3DXVECTOR3>(probes, runs, [&](const D3DXVECTOR3& p) {
    return mesh.TerrainHeightFromTable(p.x, p.z, 0x14080, info);
  }, &hProbe);
  // Set only now, after the plain height queries have been timed with the mapped mode off.
  g_pCurrentCourse = &course;
  mesh.UseTHMap(true);
  const double tMapped = PerSecond<D3DXVECTOR3>(firstOf(probes, 50000), runs, [&](const D3DXVECTOR3& p) {
    return mesh.TerrainHeightFromTable(p.x, p.z, 0x14080, info);
  }, &hMapped);
  mesh.UseTHMap(false);
  g_pCurrentCourse = nullptr;
  const double tVertical = PerSecond<Segment>(vertical, runs, ray, &hVertical);
  const double tShort = PerSecond<Segment>(shortRays, runs, ray, &hShort);
  const double tDiagonal = PerSecond<Segment>(diagonal, runs, ray, &hDiagonal);

  // The brute-force loop over the same triangles.
  const THMapVertex* v = mesh.Vertices();
  const int32_t* faces = mesh.Faces();
  const int faceCount = mesh.FaceCount();
  // Tests each triangle without stopping at the first hit, since the nearest one is wanted. The
  // box is rounded outwards in x and z but not in y: x from 3.2 to 7.9 becomes 3 to 8, and a
  // vertical ray at 5.5 gets 5 to 6 instead of no width.
  auto bruteRay = [&](const Segment& s) {
    const D3DXVECTOR3 least{std::floor(std::min(s.p0.x, s.p1.x)), std::min(s.p0.y, s.p1.y),
                            std::floor(std::min(s.p0.z, s.p1.z))};
    const D3DXVECTOR3 most{std::ceil(std::max(s.p0.x, s.p1.x)), std::max(s.p0.y, s.p1.y),
                           std::ceil(std::max(s.p0.z, s.p1.z))};
    const double a[3] = {s.p0.x, s.p0.y, s.p0.z}, b[3] = {s.p1.x, s.p1.y, s.p1.z};
    double best = 1e10;
    bool hit = false;
    for (int f = 0; f < faceCount; ++f) {
      const THMapVertex &P = v[faces[3 * f]], &Q = v[faces[3 * f + 1]], &R = v[faces[3 * f + 2]];
      const float p[3] = {P.x, P.y, P.z}, q[3] = {Q.x, Q.y, Q.z}, r[3] = {R.x, R.y, R.z};
      double t;
      D3DXVECTOR3 h;
      if (RayIntersectTriangle(p, q, r, least, most, a, b, t, h) && t < best) best = t, hit = true;
    }
    return hit;
  };
  // Stands in for the height query with a vertical ray from 1,000 down to -1,000, well beyond the
  // ground's range.
  auto bruteHeight = [&](const D3DXVECTOR3& s) {
    const Segment down{D3DXVECTOR3{s.x, -1000, s.z}, D3DXVECTOR3{s.x, 1000, s.z}};
    return bruteRay(down);
  };
  const int bruteRuns = 1;
  // Twenty queries over the default course already make 40 million triangle tests, hence the short
  // list and the single run.
  const double bProbe = PerSecond<D3DXVECTOR3>(firstOf(probes, 20), bruteRuns, bruteHeight, nullptr);
  const double bVertical = PerSecond<Segment>(firstOf(vertical, 20), bruteRuns, bruteRay, nullptr);
  const double bShort = PerSecond<Segment>(firstOf(shortRays, 20), bruteRuns, bruteRay, nullptr);
  const double bDiagonal = PerSecond<Segment>(firstOf(diagonal, 20), bruteRuns, bruteRay, nullptr);

  // Embree over the same triangles.
  double eVertical = 0, eShort = 0, eDiagonal = 0, eBuild = 0;
  int ehVertical = 0, ehShort = 0, ehDiagonal = 0;
#ifdef TALLOWMERE_HAVE_EMBREE
  RTCDevice device = rtcNewDevice(nullptr);
  // Starts after the device exists and stops after the scene is committed, so copying vertices and
  // indices into Embree's buffers counts as build time.
  const auto embreeStart = Clock::now();
  RTCScene scene = rtcNewScene(device);
  RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
  auto* ev = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                         3 * sizeof(float), static_cast<size_t>(mesh.VertexCount())));
  auto* ei = static_cast<unsigned*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                            3 * sizeof(unsigned), static_cast<size_t>(faceCount)));
  for (int i = 0; i < mesh.VertexCount(); ++i) {
    ev[3 * i] = v[i].x;
    ev[3 * i + 1] = v[i].y;
    ev[3 * i + 2] = v[i].z;
  }
  for (size_t i = 0; i < 3 * static_cast<size_t>(faceCount); ++i) ei[i] = static_cast<unsigned>(faces[i]);
  // The geometry is committed before the scene that uses it. Attaching gives the scene its own
  // reference, so ours can be released at once.
  rtcCommitGeometry(geometry);
  rtcAttachGeometry(scene, geometry);
  rtcReleaseGeometry(geometry);
  rtcCommitScene(scene);
  eBuild = Seconds(Clock::now() - embreeStart);
  RTCIntersectContext context;
  rtcInitIntersectContext(&context);
  // The direction is made unit length and tfar set to the distance, so the ray ends at p0 just as
  // the table's does.
  auto embreeRay = [&](const Segment& s) {
    RTCRayHit rh{};
    const float dx = s.p0.x - s.p1.x, dy = s.p0.y - s.p1.y, dz = s.p0.z - s.p1.z;
    const float l = std::sqrt(dx * dx + dy * dy + dz * dz);
    rh.ray.org_x = s.p1.x;
    rh.ray.org_y = s.p1.y;
    rh.ray.org_z = s.p1.z;
    rh.ray.dir_x = dx / l;
    rh.ray.dir_y = dy / l;
    rh.ray.dir_z = dz / l;
    rh.ray.tnear = 0;
    rh.ray.tfar = l;
    rh.ray.mask = ~0u;
    // A miss leaves this field untouched, so it must hold the invalid value beforehand for the
    // test after the call to work.
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(scene, &context, &rh);
    return rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
  };
  eVertical = PerSecond<Segment>(vertical, runs, embreeRay, &ehVertical);
  eShort = PerSecond<Segment>(shortRays, runs, embreeRay, &ehShort);
  eDiagonal = PerSecond<Segment>(diagonal, runs, embreeRay, &ehDiagonal);
  rtcReleaseScene(scene);
  rtcReleaseDevice(device);
  std::printf("Embree BVH build                %8.3f s   (Embree %d.%d.%d, its own threads)\n", eBuild,
              RTC_VERSION_MAJOR, RTC_VERSION_MINOR, RTC_VERSION_PATCH);
#else
  std::printf("Embree: absent at build time (install libembree-dev and reconfigure to compare)\n");
#endif

  std::printf("\nqueries per second (median of %d runs; brute force over 20 queries, one run; the mapped mode over\n"
              "50,000 of the probes; Embree's triangles answer from both sides, the table's from the front only)\n",
              runs);
  std::printf("%-28s %14s %14s %14s   %8s\n", "", "table", "brute force", "Embree", "table/Embree");
  Row("vertical probe (height)", tProbe, bProbe, eVertical, hProbe, ehVertical);
  // There is no separate mapped-mode figure for the rivals, so this row reuses theirs. The -1
  // hides Embree's hits, which come from 200,000 rays against 50,000 probes here.
  Row("vertical probe (mapped)", tMapped, bProbe, eVertical, hMapped, -1);
  Row("vertical ray", tVertical, bVertical, eVertical, hVertical, ehVertical);
  Row("short ray (up to 20 units)", tShort, bShort, eShort, hShort, ehShort);
  Row("diagonal ray", tDiagonal, bDiagonal, eDiagonal, hDiagonal, ehDiagonal);
  cleanUp();
  return 0;
}
