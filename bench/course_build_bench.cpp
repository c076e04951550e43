// The course build of a large terrain, phase by phase.
//
//   course_build_bench [--size N] [--small M] [--runs R] [--work DIR] [--keep]
//
// Writes a height-field OBJ of N by N cells (default 1000: 2 million
// triangles) in four textures, one per quarter, and times, each in a child
// process of this program so that its peak memory is its own:
//   OBJ parse alone     the OBJ reader over the file;
//   .dat conversion     the terrain OBJ into the terrain intermediate file;
//   compile and write   the terrain file read, checked and compiled, and the
//                       course written;
//   whole build         the course builder's Build from the OBJ to the course.
// The conversion's goal is 2 times the parse alone, the whole build's 5
// times. The same phases run on M by M cells (default 500) so that the peaks
// can be compared: memory that grows linearly with the terrain grows by
// (N / M)^2. Each time is the median of R runs (default 3), each peak the
// highest; the course of the whole build is checked with qzkcheck. The work
// folder is a fresh temporary one, removed at the end unless --keep is given
// or a phase failed.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ChildRun.h"
#include "course/CourseBuilder.h"
#include "library/TallowmereDoc.h"
#include "platform/assettools/Log.h"
#include "platform/assettools/ObjFile.h"
#include "platform/coursecompiler/CourseCompiler.h"
#include "platform/ui/Prompt.h"
#include "resources/StringTable.h"
#include "tests/library/TestItem.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kTextures[4] = {"fairway.tga", "rough.tga", "green.tga", "sand.tga"};
constexpr const char* kPhases[4] = {"parse", "convert", "compile", "build"};
constexpr const char* kPhaseNames[4] = {"OBJ parse alone", ".dat conversion", "compile and write", "whole build"};
constexpr float kCell = 4.0f;

struct Options {
  int size = 1000;
  int small = 500;
  int runs = 3;
  std::string work;
  bool keep = false;
};

void Append(std::string& out, float value) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end);
}
void Append(std::string& out, long long value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end);
}

// An n by n grid of cells kCell wide, rolling hills, texture coordinates per
// vertex, each quarter of the grid its own texture.
bool WriteTerrain(const std::string& path, int n) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::string out;
  auto flush = [&] {
    std::fwrite(out.data(), 1, out.size(), f);
    out.clear();
  };
  for (int z = 0; z <= n; ++z)
    for (int x = 0; x <= n; ++x) {
      const float y = 30.0f * std::sin(float(x) * 0.013f) * std::cos(float(z) * 0.017f);
      out += "v ";
      Append(out, float(x) * kCell);
      out += ' ';
      Append(out, y);
      out += ' ';
      Append(out, float(z) * kCell);
      out += "\nvt ";
      Append(out, float(x) / 16.0f);
      out += ' ';
      Append(out, float(z) / 16.0f);
      out += '\n';
      if (out.size() > (1u << 20)) flush();
    }
  auto index = [n](int x, int z) { return static_cast<long long>(z) * (n + 1) + x + 1; };
  auto corner = [&](long long i) {
    out += ' ';
    Append(out, i);
    out += '/';
    Append(out, i);
  };
  const int half = n / 2;
  for (int t = 0; t < 4; ++t) {
    out += "usemtl ";
    out += kTextures[t];
    out += '\n';
    const int x0 = (t & 1) ? half : 0, x1 = (t & 1) ? n : half;
    const int z0 = (t & 2) ? half : 0, z1 = (t & 2) ? n : half;
    for (int z = z0; z < z1; ++z)
      for (int x = x0; x < x1; ++x) {
        out += 'f';
        corner(index(x, z));
        corner(index(x + 1, z + 1));
        corner(index(x + 1, z));
        out += "\nf";
        corner(index(x, z));
        corner(index(x, z + 1));
        corner(index(x + 1, z + 1));
        out += '\n';
        if (out.size() > (1u << 20)) flush();
      }
  }
  flush();
  return std::fclose(f) == 0;
}

// One phase in this process (the child's side): 0 when it did its work.
int RunPhase(const std::string& phase, const std::string& obj, const std::string& dat, const std::string& course) {
  InstallStringTable();
  AutomaticPrompts answers;
  ScopedPromptService prompts(answers);
  SetLogFile(CString(course + ".log"));
  if (phase == "parse") {
    OBJFile reader(obj.c_str(), OBJFile::kReadVertexColours, 1.0f);
    float minX, maxZ, maxX, minZ;
    int points;
    reader.ComputeExtents(minX, maxZ, maxX, minZ, points);
    return points > 0 ? 0 : 1;
  }
  CTallowmereDoc doc;
  for (const char* name : kTextures) doc.m_Textures.Add(testing_support::TestItem::Named(name, name));
  doc.m_Settings.WriteStr("Misc", "Course Id", "{6A1F0C2D-3B4E-4F50-8A6B-7C8D9E0F1A2B}");
  doc.m_Settings.WriteStr("Misc", "Library Id", "{0AB41C5E-7F22-4D10-9C3B-5E6F7A8B9C0D}");
  doc.m_Settings.WriteStr("intermediate files", "DGN File", obj.c_str());
  doc.m_Settings.WriteStr("intermediate files", "Dat File", dat.c_str());
  doc.m_Settings.WriteStr("intermediate files", "Max Detail", course.c_str());
  CCourseBuilder builder(&doc, &doc.m_Textures);
  if (phase == "convert") return builder.ConvertDgnToDat(obj.c_str(), dat.c_str()) ? 0 : 1;
  if (phase == "compile") {
    if (!builder.LoadTerrainDat(dat.c_str())) return 1;
    builder.m_pCompiler->AssignTextureCoords();
    return builder.m_pCompiler->Write(course.c_str(), nullptr) ? 0 : 1;
  }
  if (phase == "build") {
    std::remove(dat.c_str());
    builder.Build(0, 0, 0);
    return builder.CourseWritten() ? 0 : 1;
  }
  return 2;
}

struct PhaseResult {
  double seconds = 0;
  long peakKiB = 0;
  bool ok = true;
};

double MiB(long kib) { return double(kib) / 1024.0; }

// Every phase on a terrain of n by n cells, each run `runs` times.
bool Measure(const Options& o, int n, const std::vector<std::string>& env, PhaseResult results[4]) {
  const std::string base = o.work + "/terrain" + std::to_string(n);
  const std::string obj = base + ".obj", dat = base + ".dat", course = base + ".QZK", log = o.work + "/bench.log";
  const double start = bench::Now();
  if (!WriteTerrain(obj, n)) {
    std::fprintf(stderr, "course_build_bench: cannot write %s\n", obj.c_str());
    return false;
  }
  std::printf("%d x %d cells: %lld triangles, %lld vertices, OBJ of %.1f MiB written in %.2f s\n", n, n,
              2LL * n * n, static_cast<long long>(n + 1) * (n + 1), double(fs::file_size(obj)) / (1 << 20),
              bench::Now() - start);
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  bool ok = true;
  for (int p = 0; p < 4; ++p) {
    std::vector<double> times;
    for (int r = 0; r < o.runs; ++r) {
      const bench::ChildRun run = bench::Run(self, {"--phase", kPhases[p], obj, dat, course}, env, log);
      if (run.exitCode != 0) {
        std::fprintf(stderr, "course_build_bench: %s of %d x %d failed (%d); see %s\n", kPhases[p], n, n,
                     run.exitCode, log.c_str());
        results[p].ok = false;
        ok = false;
        break;
      }
      times.push_back(run.seconds);
      results[p].peakKiB = std::max(results[p].peakKiB, run.peakKiB);
    }
    results[p].seconds = bench::Median(times);
  }
  const std::string check = (fs::path(self).parent_path() / "qzkcheck").string();
  const int checked = ok ? bench::Run(check, {course}, env, log).exitCode : -1;
  if (ok && checked != 0) {
    std::fprintf(stderr, "course_build_bench: qzkcheck refused %s (%d); see %s\n", course.c_str(), checked, log.c_str());
    ok = false;
  }
  std::printf("  .dat of %.1f MiB, course of %.1f MiB%s\n", fs::exists(dat) ? double(fs::file_size(dat)) / (1 << 20) : 0,
              fs::exists(course) ? double(fs::file_size(course)) / (1 << 20) : 0, ok ? ", qzkcheck clean" : "");
  return ok;
}

bool ParseInt(const char* text, int low, int high, int* value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!text[0] || *end || v < low || v > high) return false;
  *value = static_cast<int>(v);
  return true;
}

int Usage() {
  std::fprintf(stderr, "usage: course_build_bench [--size N] [--small M] [--runs R] [--work DIR] [--keep]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "--phase") == 0) return RunPhase(argv[2], argv[3], argv[4], argv[5]);

  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&](int low, int high, int* value) { return i + 1 < argc && ParseInt(argv[++i], low, high, value); };
    bool ok = true;
    if (a == "--size") ok = next(2, 4000, &o.size);
    else if (a == "--small") ok = next(2, 4000, &o.small);
    else if (a == "--runs") ok = next(1, 100, &o.runs);
    else if (a == "--work" && i + 1 < argc) o.work = argv[++i];
    else if (a == "--keep") o.keep = true;
    else ok = false;
    if (!ok) return Usage();
  }
  const bool given = !o.work.empty();
  if (const int status = bench::PrepareWorkFolder("course_build_bench", o.work)) return status;
  const std::vector<std::string> env = bench::ChildEnvironment(o.work);

  std::printf("course_build_bench: every time below is the median of %d runs, every peak the highest\n", o.runs);
  PhaseResult large[4], small[4];
  bool ok = Measure(o, o.size, env, large);
  ok = Measure(o, o.small, env, small) && ok;

  const double parse = large[0].seconds;
  const double growth = double(o.size) * o.size / (double(o.small) * o.small);
  std::printf("\n%-20s %10s %12s %12s %9s %12s\n", "", "time", "peak", "x parse", "goal", "peak growth");
  for (int p = 0; p < 4; ++p) {
    const char* goal = p == 1 ? "2" : p == 3 ? "5" : "";
    std::printf("%-20s %8.2f s %8.1f MiB %10.2f x %9s %9.2f x\n", kPhaseNames[p], large[p].seconds,
                MiB(large[p].peakKiB), parse > 0 ? large[p].seconds / parse : 0.0, goal,
                small[p].peakKiB > 0 ? double(large[p].peakKiB) / double(small[p].peakKiB) : 0.0);
  }
  std::printf("(peak growth: %d x %d cells against %d x %d, %.2f times the terrain; the peak at %d x %d:",
              o.size, o.size, o.small, o.small, growth, o.small, o.small);
  for (int p = 0; p < 4; ++p) std::printf(" %.1f", MiB(small[p].peakKiB));
  std::printf(" MiB)\n");

  if (!ok || o.keep || given) {
    std::printf("work folder kept: %s\n", o.work.c_str());
  } else {
    std::error_code error;
    fs::remove_all(o.work, error);
  }
  return ok ? 0 : 1;
}
