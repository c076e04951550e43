// The whole library build, timed against the texture tool alone.
//
//   library_build_bench [--textures N] [--sounds M] [--structures K] [--size S]
//                       [--runs R] [--work DIR] [--keep]
//
// 1. mklibrary writes a large library (defaults: 200 textures of 512x512, a
//    quarter with alpha, 50 sounds, 20 structures) into a work folder.
// 2. dxtex alone: one run of the texture tool per picture the build converts
//    (the terrain textures and the lie indicators), one after another.
// 3. The headless build `tallowmere library.ini` from scratch (no .dds, no
//    thumbnails): wall time and the child's peak memory (wait4); the ratio of
//    its time to the tool's alone.
// 4. The same build again with every ".dds" up to date.
// 5. With structures: the library ini loaded into a document built in code,
//    the structures and a grass-effect texture added, Create Library in
//    settings mode, in a child process of this program, into a fresh
//    intermediate folder; compared with the tool's time for all its pictures.
// Each time is the median of R runs (--runs, default 3), each peak the highest.
//
// Children get TALLOWMERE_NONINTERACTIVE=1 and registry and data folders in
// the work folder, so nothing of the user's is touched. The work folder is a
// fresh temporary one, removed at the end unless --keep is given or a build
// failed; a folder given with --work must be new or empty and is kept.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "library/IniFileSubstitute.h"
#include "library/TallowmereDoc.h"
#include "library/items/LibStructure.h"
#include "library/items/LibTexture.h"
#include "platform/assettools/Log.h"
#include "platform/win/Path.h"
#include "bench/ChildRun.h"
#include "resources/StringTable.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using bench::ChildRun;
using bench::ChildEnvironment;
using bench::Median;
using bench::Now;
using bench::Run;

struct Options {
  int textures = 200;
  int sounds = 50;
  int structures = 20;
  int size = 512;
  int runs = 3;
  std::string work;
  bool keep = false;
};

struct ManifestLine {
  std::string kind, format, path;
};

std::vector<ManifestLine> ReadManifest(const std::string& path) {
  std::vector<ManifestLine> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t a = line.find(' '), b = a == std::string::npos ? a : line.find(' ', a + 1);
    if (b == std::string::npos) continue;
    lines.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
  }
  return lines;
}

std::vector<ManifestLine> OfKinds(const std::vector<ManifestLine>& lines, std::initializer_list<const char*> kinds) {
  std::vector<ManifestLine> out;
  for (const ManifestLine& l : lines)
    for (const char* kind : kinds)
      if (l.kind == kind) out.push_back(l);
  return out;
}

std::string Value(const std::vector<ManifestLine>& lines, const char* kind) {
  for (const ManifestLine& l : lines)
    if (l.kind == kind) return l.path;
  return "";
}


// The folder listing and removal, which the path layer does not offer, use
// std::filesystem; everything else goes through the path layer.
int CountDds(const std::string& folder) {
  int count = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.path().extension() == ".dds") ++count;
  return count;
}

double MiB(long kib) { return double(kib) / 1024.0; }

// The time of the texture tool alone: each picture converted as the build
// would, one process after another.
double DxtexAlone(const std::string& bin, const std::vector<ManifestLine>& pictures, const std::string& out,
                  const std::vector<std::string>& env, const std::string& log, int* failures) {
  tpath::MakeDirs(out);
  const double start = Now();
  for (size_t i = 0; i < pictures.size(); ++i) {
    const std::string target = out + "/" + std::to_string(i) + ".dds";
    if (Run(bin + "/dxtex", {pictures[i].path, pictures[i].format, "-m", target}, env, log).exitCode != 0)
      ++*failures;
  }
  return Now() - start;
}

// The child's part of step 5: the document road, in this process.
int DocumentBuild(const std::string& manifestPath, const std::string& target, const std::string& datFolder,
                  const std::string& documentPath) {
  const std::vector<ManifestLine> manifest = ReadManifest(manifestPath);
  InstallStringTable();
  ShowErrors(false);
  SetLogFile(CString((datFolder + "/document-build.log").c_str()));
  CTallowmereDoc doc;
  doc.ImportIni(Value(manifest, "ini").c_str());
  int grass = -1;
  for (const ManifestLine& g : OfKinds(manifest, {"grass-effect"})) grass = doc.AddEffectTexture(g.path.c_str());
  // The first terrain texture carries the grass effect.
  if (grass >= 0 && doc.m_Textures.GetSize() > 0)
    if (auto* texture = dynamic_cast<CLibTexture*>(doc.m_Textures[0]))
      texture->m_RenderProps.m_grassEffect = static_cast<int16_t>(grass);
  for (const ManifestLine& s : OfKinds(manifest, {"structure"})) {
    auto* structure = new CLibStructure;
    structure->Load(s.path.c_str());
    doc.m_Structures.Add(structure);
  }
  doc.m_Settings.WriteStr(settings::kIntermediateFiles, "Bitmaps 16", target.c_str());
  doc.m_Settings.WriteStr(settings::kIntermediateFiles, settings::kDatFile, (datFolder + "/library.dat").c_str());
  doc.m_Settings.WriteStr(settings::kMisc, "Library Name", Value(manifest, "name").c_str());
  // A path of its own, so that the save before the build asks nothing.
  doc.SetPathName(documentPath.c_str(), FALSE);
  doc.CreateLibrary(true);
  return doc.m_bLibraryWritten ? 0 : 1;
}

bool ParseInt(const char* text, int low, int high, int* value) {
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  if (end == text || *end || n < low || n > high) return false;
  *value = int(n);
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: library_build_bench [--textures N] [--sounds M] [--structures K] [--size S] [--runs R]\n"
               "                           [--work DIR] [--keep]\n");
  return 2;
}

// Several runs of one build: the median time and the highest peak.
struct Runs {
  std::vector<double> seconds;
  long peakKiB = 0;
  bool failed = false;
  void Add(const ChildRun& run) {
    seconds.push_back(run.seconds);
    peakKiB = std::max(peakKiB, run.peakKiB);
    failed = failed || run.exitCode != 0;
  }
};

void Line(const char* what, const Runs& runs, double dxtex) {
  const double median = Median(runs.seconds);
  std::printf("%-48s %8.2f s   peak %6.1f MiB", what, median, MiB(runs.peakKiB));
  if (dxtex > 0) std::printf("   %.3f x dxtex alone", median / dxtex);
  std::printf("\n");
}

// Removes what a headless build leaves for the next one: the converted
// textures with their records in Temp, and the thumbnails "<texture>.bmp"
// that the import writes beside the generated textures.
void RemoveBuildOutputs(const std::string& lib, const std::string& out) {
  auto endsWith = [](const std::string& name, const char* tail) {
    const size_t n = std::strlen(tail);
    return name.size() >= n && name.compare(name.size() - n, n, tail) == 0;
  };
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(out, ec)) {
    const std::string name = entry.path().filename().string();
    if (endsWith(name, ".dds") || endsWith(name, ".dds.src")) tpath::Remove(entry.path().string());
  }
  for (const auto& entry : fs::directory_iterator(lib, ec)) {
    const std::string name = entry.path().filename().string();
    if (endsWith(name, ".tga.bmp") || endsWith(name, ".bmp.bmp")) tpath::Remove(entry.path().string());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "--document-build") == 0)
    return DocumentBuild(argv[2], argv[3], argv[4], argv[5]);

  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&](int low, int high, int* value) { return i + 1 < argc && ParseInt(argv[++i], low, high, value); };
    bool ok = true;
    if (a == "--textures") ok = next(1, 255, &o.textures);
    else if (a == "--sounds") ok = next(0, 255, &o.sounds);
    else if (a == "--structures") ok = next(0, 1000, &o.structures);
    else if (a == "--size") ok = next(64, 4096, &o.size) && (o.size & (o.size - 1)) == 0;
    else if (a == "--runs") ok = next(1, 100, &o.runs);
    else if (a == "--work" && i + 1 < argc) o.work = argv[++i];
    else if (a == "--keep") o.keep = true;
    else ok = false;
    if (!ok) return Usage();
  }

  const std::string bin = tpath::ProgramFolder();
  const std::string self = bin + "library_build_bench";
  const bool ownWork = o.work.empty();
  if (ownWork) {
    std::string pattern = (fs::temp_directory_path() / "library-build-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      std::perror("library_build_bench: mkdtemp");
      return 1;
    }
    o.work = pattern;
  } else {
    // A folder of the user's is never emptied: it must be new or empty.
    std::error_code ec;
    if (tpath::Exists(o.work) && !fs::is_empty(o.work, ec)) {
      std::fprintf(stderr, "library_build_bench: %s is not empty; give a new or empty folder\n", o.work.c_str());
      return 2;
    }
    if (!tpath::MakeDirs(o.work)) {
      std::fprintf(stderr, "library_build_bench: cannot make %s\n", o.work.c_str());
      return 1;
    }
  }
  o.work = fs::absolute(o.work).string();
  const std::string lib = o.work + "/lib", out = o.work + "/out", log = o.work + "/children.log";
  const std::vector<std::string> env = ChildEnvironment(o.work);
  int status = 0;

  const ChildRun generate =
      Run(bin + "mklibrary",
          {"bench", lib, out, "--textures", std::to_string(o.textures), "--sounds", std::to_string(o.sounds),
           "--structures", std::to_string(o.structures), "--size", std::to_string(o.size)},
          env, log);
  if (generate.exitCode != 0) {
    std::fprintf(stderr, "library_build_bench: mklibrary failed; see %s\n", log.c_str());
    return 1;
  }
  const std::vector<ManifestLine> manifest = ReadManifest(lib + "/manifest.txt");
  const std::vector<ManifestLine> iniPictures = OfKinds(manifest, {"texture", "indicator"});
  const std::vector<ManifestLine> extraPictures = OfKinds(manifest, {"grass-effect", "structure-texture"});
  int alpha = 0;
  for (const ManifestLine& t : OfKinds(manifest, {"texture"})) alpha += t.format == "DXT3";
  std::printf("library_build_bench: %d textures of %dx%d (%d with alpha), %zu indicators, %zu sounds, %zu structures\n",
              o.textures, o.size, o.size, alpha, OfKinds(manifest, {"indicator"}).size(),
              OfKinds(manifest, {"sound"}).size(), OfKinds(manifest, {"structure"}).size());
  std::printf("every time below is the median of %d runs\n", o.runs);
  std::printf("%-48s %8.2f s\n", "generate (mklibrary)", generate.seconds);

  // The tool spreads each picture over every core, so its time follows the
  // machine's load: the tool alone and the build take turns, and the
  // medians are compared.
  const std::string ini = Value(manifest, "ini"), qzb = out + "/" + Value(manifest, "name") + ".QZB";
  int failures = 0;
  std::vector<double> dxtexRuns, dxtexExtraRuns;
  Runs uncached, cached;
  for (int r = 0; r < o.runs && status == 0; ++r) {
    dxtexRuns.push_back(DxtexAlone(bin, iniPictures, o.work + "/dxtex", env, log, &failures));
    // Each run starts without the .dds files and without the thumbnails the
    // import writes beside the textures.
    RemoveBuildOutputs(lib, out);
    uncached.Add(Run(bin + "tallowmere", {ini}, env, log));
    if (uncached.failed || !tpath::Exists(qzb)) status = 1;
    dxtexExtraRuns.push_back(DxtexAlone(bin, extraPictures, o.work + "/dxtex-extra", env, log, &failures));
  }
  const double dxtex = Median(dxtexRuns), dxtexExtra = Median(dxtexExtraRuns);
  std::printf("%-48s %8.2f s   (%zu pictures, one process each)\n", "dxtex alone", dxtex, iniPictures.size());
  if (failures) std::printf("  %d dxtex runs failed; see %s\n", failures, log.c_str());
  Line("headless build from scratch", uncached, dxtex);
  if (status != 0) {
    std::printf("  the headless build failed; see %s and the log beside the library\n", log.c_str());
  } else {
    std::printf("  %d .dds files made, library file %lld bytes, ", CountDds(out),
                static_cast<long long>(tpath::FileSize(qzb)));
    const int check = Run(bin + "qzbcheck", {qzb}, env, log).exitCode;
    std::printf("%s\n", check == 0 ? "qzbcheck clean" : "qzbcheck FAILED");
    if (check != 0) status = 1;
    for (int r = 0; r < o.runs; ++r) cached.Add(Run(bin + "tallowmere", {ini}, env, log));
    if (cached.failed) status = 1;
    Line("headless build, every .dds up to date", cached, 0);
  }

  const size_t structures = OfKinds(manifest, {"structure"}).size();
  if (structures > 0 && status == 0) {
    Runs doc;
    std::string target, dat;
    for (int r = 0; r < o.runs && !doc.failed; ++r) {
      // A fresh intermediate folder each time: nothing converted is reused.
      dat = o.work + "/document" + std::to_string(r);
      target = dat + "/Tallowmere Bench Structures.QZB";
      tpath::MakeDirs(dat);
      doc.Add(Run(self, {"--document-build", lib + "/manifest.txt", target, dat, dat + "/bench.tlb"}, env, log));
    }
    const std::string what = "document build, " + std::to_string(structures) + " structures (" +
                             std::to_string(iniPictures.size() + extraPictures.size()) + " pictures)";
    Line(what.c_str(), doc, dxtex + dxtexExtra);
    if (doc.failed || !tpath::Exists(target)) {
      std::printf("  the document build failed; see %s/document-build.log\n", dat.c_str());
      status = 1;
    } else {
      const int check = Run(bin + "qzbcheck", {target}, env, log).exitCode;
      std::printf("  library file %lld bytes, %s\n", static_cast<long long>(tpath::FileSize(target)),
                  check == 0 ? "qzbcheck clean" : "qzbcheck FAILED");
      if (check != 0) status = 1;
    }
  }

  // A failed run keeps its folder for the logs.
  if (ownWork && !o.keep && status == 0)
    fs::remove_all(o.work);
  else
    std::printf("work folder kept: %s\n", o.work.c_str());
  return status;
}
