// Create Course on the example course scaled up, step by step.
//
//   course_objects_bench [--cells N] [--trees T] [--structures S] [--galleries G] [--runs R]
//                        [--work DIR] [--keep]
//
// Writes the example library's sources and the example course at N by N
// cells (default 1000: 2 million terrain triangles) with T trees (1000), S
// buildings (100) and G galleries (18) through `mklibrary course`, which
// also builds the course's library from its document. Then, each in a child
// process of this program:
//   steps         the course builder's steps in Build's order, each timed,
//                 with the process's peak memory after it;
//   with objects  Create Course of the whole document;
//   terrain only  Create Course of the same document without its trees,
//                 structures and galleries.
// Placing the objects costs their steps, against the terrain's steps, and
// what the whole build costs beyond the terrain alone (its write included);
// the goal is at most 20% of the terrain either way. Each time is the
// median of R runs (default 3), each peak the highest; the course is checked
// with qzkcheck. The work folder is a fresh temporary one, removed at the end
// unless --keep is given or a step failed.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/ChildRun.h"
#include "course/CourseBuilder.h"
#include "course/CreateCourse.h"
#include "library/IniFileSubstitute.h"
#include "library/TallowmereDoc.h"
#include "platform/assettools/Log.h"
#include "platform/coursecompiler/CourseCompiler.h"
#include "platform/coursecompiler/Light.h"
#include "platform/ui/Prompt.h"
#include "resources/StringTable.h"

namespace {

namespace fs = std::filesystem;

struct Options {
  int cells = 1000;
  int trees = 1000;
  int structures = 100;
  int galleries = 18;
  int runs = 3;
  std::string work;
  bool keep = false;
};

// A field of /proc/self/status in KiB: "VmHWM:" the peak resident size so
// far, "VmRSS:" the size resident now.
long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
  return 0;
}

// The child's side: the document opened as coursebuild opens it.
bool OpenDocument(CTallowmereDoc& doc, const std::string& path) {
  InstallStringTable();
  if (!doc.OnOpenDocument(path.c_str())) return false;
  doc.m_bInteractive = false;
  doc.m_bSettingsMode = true;
  return true;
}

// The steps of CCourseBuilder::Build, in its order, each timed; one line per
// step into the results file: name, seconds, KiB resident after it, peak KiB
// so far.
int RunSteps(const std::string& document, const std::string& results) {
  AutomaticPrompts answers;
  ScopedPromptService prompts(answers);
  CTallowmereDoc doc;
  if (!OpenDocument(doc, document) || !TakeCourseScale(doc)) return 1;
  ltRemoveLights();
  CCourseBuilder builder(&doc, &doc.m_Textures);
  CString course, dat = builder.GetIntermediateFile(settings::kDatFile);
  if (!builder.GetFinalCourseName(course)) return 1;
  std::remove(dat.c_str());
  std::ofstream out(results);
  bool ok = true;
  auto step = [&](const char* name, auto&& work) {
    if (!ok) return;
    const double start = bench::Now();
    ok = work();
    out << name << '\t' << bench::Now() - start << '\t' << StatusKiB("VmRSS:") << '\t' << StatusKiB("VmHWM:") << '\n';
  };
  step("terrain conversion", [&] { return builder.UpdateDatFromDgn(dat.c_str(), true); });
  step("terrain read into the compiler", [&] { return builder.LoadTerrainDat(dat.c_str()); });
  step("trees at their locators", [&] {
    builder.AddTreeLocators();
    return true;
  });
  step("structures", [&] {
    builder.AddStructureObjects(builder.GetIntermediateFile("Structure Objects"));
    return true;
  });
  step("tournament objects", [&] {
    builder.AddStructureObjects(builder.GetIntermediateFile("Tournament Objects"));
    return true;
  });
  step("texture coordinates, panorama", [&] {
    builder.m_pCompiler->AssignTextureCoords();
    return builder.m_pCompiler->AddPanorama(&builder.m_libraryId);
  });
  step("position and situation files", [&] {
    const CString situation = doc.m_Settings.ReadString(settings::kPaths16Bit, "Situation File", 32767);
    if (!situation.IsEmpty()) builder.m_pCompiler->SetSituationFile(situation.c_str());
    return builder.m_pCompiler->SetPositionFileIni(builder.GetIntermediateFile("Position File").c_str());
  });
  step("galleries", [&] {
    builder.AddGalleries();
    return true;
  });
  step("course lights", [&] {
    doc.AddCourseLights();
    return true;
  });
  step("write", [&] { return builder.m_pCompiler->Write(course.c_str(), nullptr); });
  CloseLogFile();
  return ok ? 0 : 1;
}

// Create Course of the document, with or without its placed objects.
int RunCreateCourse(const std::string& document, bool objects) {
  AutomaticPrompts answers;
  ScopedPromptService prompts(answers);
  CTallowmereDoc doc;
  if (!OpenDocument(doc, document)) return 1;
  if (!objects)
    for (const char* key : {"DXF Objects", "Structure Objects", "Tournament Objects", "Gallery Dir"})
      doc.WritePath(key, "");
  std::remove(doc.ReadPath(settings::kDatFile).c_str());
  const bool written = CreateCourse(doc, FALSE, 0, 0, 0);
  CloseLogFile();
  return written ? 0 : 1;
}

struct Step {
  std::string name;
  std::vector<double> seconds;
  long residentKiB = 0;
  long peakKiB = 0;
};

// The steps that place objects, and those of the terrain.
bool Placing(const std::string& step) {
  return step == "trees at their locators" || step == "structures" || step == "tournament objects" ||
         step == "galleries";
}
bool Terrain(const std::string& step) { return step.rfind("terrain", 0) == 0; }

double MiB(long kib) { return double(kib) / 1024.0; }

bool ParseInt(const char* text, int low, int high, int* value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!text[0] || *end || v < low || v > high) return false;
  *value = static_cast<int>(v);
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: course_objects_bench [--cells N] [--trees T] [--structures S] [--galleries G] [--runs R]\n"
               "                            [--work DIR] [--keep]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--steps") == 0) return RunSteps(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "--create") == 0) return RunCreateCourse(argv[2], std::strcmp(argv[3], "1") == 0);

  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&](int low, int high, int* value) { return i + 1 < argc && ParseInt(argv[++i], low, high, value); };
    bool ok = true;
    if (a == "--cells") ok = next(2, 4000, &o.cells);
    else if (a == "--trees") ok = next(0, 10000, &o.trees);
    else if (a == "--structures") ok = next(0, 100, &o.structures);
    else if (a == "--galleries") ok = next(0, 18, &o.galleries);
    else if (a == "--runs") ok = next(1, 100, &o.runs);
    else if (a == "--work" && i + 1 < argc) o.work = argv[++i];
    else if (a == "--keep") o.keep = true;
    else ok = false;
    if (!ok) return Usage();
  }
  const bool given = !o.work.empty();
  if (const int status = bench::PrepareWorkFolder("course_objects_bench", o.work)) return status;
  const std::vector<std::string> env = bench::ChildEnvironment(o.work);
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const fs::path bin = fs::path(self).parent_path();
  const std::string log = o.work + "/bench.log", output = o.work + "/output", course = o.work + "/course";
  const std::string document = course + "/course.tlb", qzk = output + "/Tallowmere Example Course.QZK";

  const double start = bench::Now();
  bool ok = bench::Run((bin / "mklibrary").string(), {"example", o.work + "/library", output}, env, log).exitCode == 0;
  ok = ok && bench::Run((bin / "mklibrary").string(),
                        {"course", course, o.work + "/library", output, "--cells-x", std::to_string(o.cells),
                         "--cells-z", std::to_string(o.cells), "--trees", std::to_string(o.trees), "--structures",
                         std::to_string(o.structures), "--galleries", std::to_string(o.galleries)},
                        env, log)
                     .exitCode == 0;
  if (!ok) {
    std::fprintf(stderr, "course_objects_bench: the course could not be written; see %s\n", log.c_str());
    std::printf("work folder kept: %s\n", o.work.c_str());
    return 1;
  }
  std::printf("course_objects_bench: %d x %d cells (%lld triangles), %d trees, %d buildings, %d galleries, written "
              "with the course's library in %.1f s\n",
              o.cells, o.cells, 2LL * o.cells * o.cells, o.trees, o.structures, o.galleries, bench::Now() - start);
  std::printf("every time below is the median of %d runs, every peak the highest\n\n", o.runs);

  std::vector<Step> steps;
  const std::string results = o.work + "/steps.txt";
  for (int r = 0; r < o.runs && ok; ++r) {
    const bench::ChildRun run = bench::Run(self, {"--steps", document, results}, env, log);
    ok = run.exitCode == 0;
    std::ifstream in(results);
    std::string line;
    for (size_t i = 0; std::getline(in, line); ++i) {
      std::istringstream fields(line);
      std::string name, seconds, resident, peak;
      std::getline(fields, name, '\t');
      std::getline(fields, seconds, '\t');
      std::getline(fields, resident, '\t');
      std::getline(fields, peak, '\t');
      if (steps.size() <= i) steps.push_back({name, {}, 0, 0});
      steps[i].seconds.push_back(std::strtod(seconds.c_str(), nullptr));
      steps[i].residentKiB = std::max(steps[i].residentKiB, std::strtol(resident.c_str(), nullptr, 10));
      steps[i].peakKiB = std::max(steps[i].peakKiB, std::strtol(peak.c_str(), nullptr, 10));
    }
  }
  std::printf("%-32s %9s %13s %13s %13s\n", "step of Build", "time", "held after", "its own", "peak so far");
  long before = 0;
  double placing = 0, terrain = 0;
  for (const Step& s : steps) {
    const double t = bench::Median(s.seconds);
    std::printf("%-32s %7.3f s %9.1f MiB %9.1f MiB %9.1f MiB\n", s.name.c_str(), t, MiB(s.residentKiB),
                MiB(s.residentKiB - before), MiB(s.peakKiB));
    before = s.residentKiB;
    if (Placing(s.name)) placing += t;
    if (Terrain(s.name)) terrain += t;
  }
  if (terrain > 0)
    std::printf("%-32s %7.3f s %9.1f %% of the terrain's steps (goal: at most 20%%)\n", "the placing steps", placing,
                100.0 * placing / terrain);

  // The two builds take turns, and lead in turns, so that a change in the
  // machine's load falls on both alike.
  std::vector<double> times[2];
  long peaks[2] = {};
  for (int r = 0; r < o.runs && ok; ++r)
    for (int turn = 0; turn < 2 && ok; ++turn) {
      // Each build goes first in every other run.
      const int objects = (r + turn) % 2 == 0 ? 1 : 0;
      const bench::ChildRun run = bench::Run(self, {"--create", document, objects ? "1" : "0"}, env, log);
      ok = run.exitCode == 0;
      times[objects].push_back(run.seconds);
      peaks[objects] = std::max(peaks[objects], run.peakKiB);
      // The course with its objects is the one checked.
      if (objects && ok && r == 0) ok = bench::Run((bin / "qzkcheck").string(), {qzk}, env, log).exitCode == 0;
    }
  const double seconds[2] = {bench::Median(times[0]), bench::Median(times[1])};
  if (ok) {
    const double extra = seconds[1] - seconds[0];
    std::printf("\n%-32s %7.2f s %9.1f MiB peak  (qzkcheck clean)\n", "Create Course, with objects", seconds[1],
                MiB(peaks[1]));
    std::printf("%-32s %7.2f s %9.1f MiB peak\n", "Create Course, terrain only", seconds[0], MiB(peaks[0]));
    std::printf("%-32s %7.2f s %9.1f %% of the terrain only (goal: at most 20%%)\n", "the objects' share", extra,
                seconds[0] > 0 ? 100.0 * extra / seconds[0] : 0.0);
  } else {
    std::fprintf(stderr, "course_objects_bench: a step failed; see %s\n", log.c_str());
  }

  if (!ok || o.keep || given) {
    std::printf("work folder kept: %s\n", o.work.c_str());
  } else {
    std::error_code error;
    fs::remove_all(o.work, error);
  }
  return ok ? 0 : 1;
}
