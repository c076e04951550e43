// The whole library build against the two floors it cannot go below: the
// texture tool's compression on every core, and the file reads and writes
// of a build that converts nothing.
//
//   library_build_bench [--textures N] [--sounds M] [--structures K] [--size S]
//                       [--runs R] [--work DIR] [--keep]
//
// 1. mklibrary writes a large library (defaults: 200 textures of 512x512, a
//    quarter with alpha, 50 sounds, 20 structures) into a work folder.
// 2. The pictures the build converts (the terrain textures, the lie
//    indicators and the three built-in lie pictures) through the texture
//    tool: one process after another, and K processes at once (K: the cores
//    this process may use, each tool told to use cores / K threads, as the
//    build does). The second is the compression floor.
// 3. The headless build `tallowmere library.ini` from scratch (no .dds, no
//    thumbnails): wall time and the child's peak memory (wait4), against the
//    compression floor.
// 4. The same build again with every ".dds" up to date, against the I/O
//    floor: reading every file such a build reads (the ini, the picture
//    headers, indicators, ".dds" files with their records and the sounds)
//    and writing the library's bytes as the build does (a
//    temporary file flushed and renamed over the library of before).
// 5. Steps 1 to 4 once more on a library of half the textures, for the growth
//    of time and peak memory.
// 6. With structures: the library ini loaded into a document built in code,
//    the structures and a grass-effect texture added, Create Library in
//    settings mode, in a child process of this program, into a fresh
//    intermediate folder; against the compression floor of all its pictures.
// Each time is the median of R runs (--runs, default 3), each peak the highest;
// the measurements of one run take turns, so a change of the machine's load
// reaches each alike.
//
// Children get TALLOWMERE_NONINTERACTIVE=1 and registry and data folders in
// the work folder, so nothing of the user's is touched. The work folder is a
// fresh temporary one, removed at the end unless --keep is given or a build
// failed; a folder given with --work must be new or empty and is kept.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "bench/ChildRun.h"
#include "library/IniFileSubstitute.h"
#include "library/TallowmereDoc.h"
#include "library/items/BuiltinBitmaps.h"
#include "library/items/LibBmp.h"
#include "library/items/LibStructure.h"
#include "library/items/LibTexture.h"
#include "platform/assettools/Log.h"
#include "platform/win/Path.h"
#include "platform/win/Process.h"
#include "resources/StringTable.h"

namespace {

namespace fs = std::filesystem;
using bench::ChildEnvironment;
using bench::ChildRun;
using bench::Median;
using bench::PrepareWorkFolder;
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

bool EndsWith(const std::string& name, const char* tail) {
  const size_t n = std::strlen(tail);
  return name.size() >= n && name.compare(name.size() - n, n, tail) == 0;
}

// The folder listing and removal, which the path layer does not offer, use
// std::filesystem; everything else goes through the path layer.
std::vector<std::string> FilesEndingIn(const std::string& folder, std::initializer_list<const char*> tails) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    for (const char* tail : tails)
      if (EndsWith(name, tail)) {
        files.push_back(entry.path().string());
        break;
      }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Nanoseconds: a ".dds" made again within the second shows too.
long long ModificationTime(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

double MiB(long kib) { return double(kib) / 1024.0; }

// The built-in lie pictures that every build converts, written into the
// folder as the build writes them.
std::vector<ManifestLine> BuiltinLiePictures(const std::string& folder) {
  std::vector<ManifestLine> pictures;
  tpath::MakeDirs(folder);
  for (UINT id : {builtin::kLieUnplayable, builtin::kLieTee, builtin::kLieHole})
    for (const BuiltinBitmaps::Row& row : BuiltinBitmaps::kRows) {
      if (row.resourceId != id) continue;
      CLibBmp bitmap;
      const std::string path = folder + "/" + row.fileName;
      bitmap.LoadFromResource(id);  // a picture kept as it is stored says false and still writes
      if (WriteDib(bitmap.GetDib(), path.c_str(), bitmap.GetRawResourceSize()))
        pictures.push_back({"builtin", "DXT1", path});
    }
  return pictures;
}

std::vector<std::string> DxtexArguments(const ManifestLine& picture, const std::string& target) {
  return {picture.path, picture.format, "-m", target};
}

// The texture tool alone, one process after another, each free to use every
// core (as a lone conversion is).
double DxtexSequential(const std::string& bin, const std::vector<ManifestLine>& pictures, const std::string& out,
                       const std::vector<std::string>& env, const std::string& log, int* failures) {
  tpath::MakeDirs(out);
  const double start = Now();
  for (size_t i = 0; i < pictures.size(); ++i) {
    const std::string target = out + "/" + std::to_string(i) + ".dds";
    if (Run(bin + "dxtex", DxtexArguments(pictures[i], target), env, log).exitCode != 0) ++*failures;
  }
  return Now() - start;
}

// The texture tool, `tools` processes at once, each told to use `threads`.
double DxtexAtOnce(const std::string& bin, const std::vector<ManifestLine>& pictures, const std::string& out,
                   std::vector<std::string> env, const std::string& log, int tools, int threads, int* failures) {
  tpath::MakeDirs(out);
  env.push_back("DXTEX_THREADS=" + std::to_string(threads));
  const double start = Now();
  size_t next = 0;
  int running = 0;
  for (;;) {
    while (running < tools && next < pictures.size()) {
      const std::string target = out + "/" + std::to_string(next) + ".dds";
      if (bench::Start(bin + "dxtex", DxtexArguments(pictures[next], target), env, log) < 0)
        ++*failures;
      else
        ++running;
      ++next;
    }
    if (running == 0) break;
    // The tools are the only children of this process while they run.
    int status = 0;
    if (::waitpid(-1, &status, 0) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    --running;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++*failures;
  }
  return Now() - start;
}

// What a build that converts nothing reads, and the size of what it writes.
struct IoWork {
  std::vector<std::string> whole;    // read from start to end
  std::vector<std::string> headers;  // only a picture header read
  long long libraryBytes = 0;
};

// Writes `bytes` bytes of the chunk, over and over, at the file's position.
void WriteBytes(int fd, long long bytes, const std::vector<char>& chunk) {
  for (long long left = bytes; left > 0;) {
    const ssize_t n = ::write(fd, chunk.data(), size_t(std::min<long long>(left, (long long)chunk.size())));
    if (n <= 0) break;
    left -= n;
  }
}

// A flushed file of `bytes` bytes at the path, as a build leaves its library.
void WriteFlushedFile(const std::string& path, long long bytes, const std::vector<char>& chunk) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  WriteBytes(fd, bytes, chunk);
  (void)!::fdatasync(fd);
  ::close(fd);
}

// The I/O floor: every file of the work read as the build reads it, and the
// library's bytes written as the build writes them (a temporary file beside
// the target, flushed with its folder and renamed over the library of the
// same size that the previous build left, whose pages the kernel then frees).
double IoFloor(const IoWork& work, const std::string& folder) {
  std::vector<char> chunk(1 << 20);
  const std::string target = folder + "/io-floor.bin";
  WriteFlushedFile(target, work.libraryBytes, chunk);
  const double start = Now();
  for (const std::string& path : work.whole) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    while (::read(fd, chunk.data(), chunk.size()) > 0) {
    }
    ::close(fd);
  }
  for (const std::string& path : work.headers) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    (void)!::fstat(fd, &st);
    (void)!::read(fd, chunk.data(), 18);
    ::close(fd);
  }
  std::string temp = folder + "/.io-floor.XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd >= 0) {
    WriteBytes(fd, work.libraryBytes, chunk);
    (void)!::fdatasync(fd);
    ::close(fd);
    (void)!::rename(temp.c_str(), target.c_str());
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      (void)!::fsync(dir);
      ::close(dir);
    }
  }
  const double seconds = Now() - start;
  tpath::Remove(target);
  return seconds;
}

// The child's part of step 6: the document road, in this process.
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
  double Seconds() const { return Median(seconds); }
};

// Removes what a headless build leaves for the next one: the converted
// textures with their records in Temp, and the thumbnails "<texture>.bmp"
// that the import writes beside the generated textures.
void RemoveBuildOutputs(const std::string& lib, const std::string& out) {
  for (const std::string& path : FilesEndingIn(out, {".dds", ".dds.src"})) tpath::Remove(path);
  for (const std::string& path : FilesEndingIn(lib, {".tga.bmp", ".bmp.bmp"})) tpath::Remove(path);
}

// Compared a chunk at a time: a child started later inherits this process's
// peak memory as its own (vfork), so the benchmark itself stays small.
bool SameBytes(const std::string& a, const std::string& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  if (!x || !y) return false;
  std::vector<char> p(1 << 16), q(1 << 16);
  for (;;) {
    x.read(p.data(), std::streamsize(p.size()));
    y.read(q.data(), std::streamsize(q.size()));
    if (x.gcount() != y.gcount() || !std::equal(p.begin(), p.begin() + x.gcount(), q.begin())) return false;
    if (x.gcount() == 0) return true;
  }
}

// Everything measured on one generated library.
struct Measured {
  int textures = 0;
  size_t pictures = 0;
  int tools = 1, threads = 1;
  std::vector<double> sequential, atOnce, ioFloor;
  Runs first, cached;
  int dxtexFailures = 0;
  int ddsMade = 0;
  long long libraryBytes = 0;
  bool checked = false;     // qzbcheck accepted the library
  bool unchanged = false;   // the cached rebuild wrote the first build's bytes
  bool converted = false;   // the cached rebuild made no new ".dds"
  bool ok = false;
  std::vector<ManifestLine> manifest, pictureList;
  std::string lib, out;
};

bool Measure(const Options& o, int textures, const std::string& work, const std::string& bin,
             const std::vector<std::string>& env, const std::string& log, Measured& m) {
  m.textures = textures;
  m.lib = work + "/lib";
  m.out = work + "/out";
  const ChildRun generate =
      Run(bin + "mklibrary",
          {"bench", m.lib, m.out, "--textures", std::to_string(textures), "--sounds", std::to_string(o.sounds),
           "--structures", std::to_string(o.structures), "--size", std::to_string(o.size)},
          env, log);
  if (generate.exitCode != 0) {
    std::fprintf(stderr, "library_build_bench: mklibrary failed; see %s\n", log.c_str());
    return false;
  }
  m.manifest = ReadManifest(m.lib + "/manifest.txt");
  m.pictureList = OfKinds(m.manifest, {"texture", "indicator"});
  for (const ManifestLine& p : BuiltinLiePictures(work + "/builtin")) m.pictureList.push_back(p);
  m.pictures = m.pictureList.size();
  // As the build shares the cores out: as many tools as cores (never more
  // than the pictures), each with its share of the cores.
  const int cores = UsableCores();
  m.tools = std::max(1, std::min<int>(cores, static_cast<int>(m.pictures)));
  m.threads = std::max(1, cores / m.tools);

  const std::string ini = Value(m.manifest, "ini"), qzb = m.out + "/" + Value(m.manifest, "name") + ".QZB";
  const std::string firstCopy = work + "/first.QZB";
  IoWork io;
  m.ok = true;
  // The measurements take turns, so a change of the machine's load reaches each alike.
  for (int r = 0; r < o.runs && m.ok; ++r) {
    m.sequential.push_back(DxtexSequential(bin, m.pictureList, work + "/dxtex", env, log, &m.dxtexFailures));
    m.atOnce.push_back(
        DxtexAtOnce(bin, m.pictureList, work + "/dxtex-at-once", env, log, m.tools, m.threads, &m.dxtexFailures));
    // Each first build starts without the .dds files and without the
    // thumbnails the import writes beside the textures.
    RemoveBuildOutputs(m.lib, m.out);
    m.first.Add(Run(bin + "tallowmere", {ini}, env, log));
    if (m.first.failed || !tpath::Exists(qzb)) {
      m.ok = false;
      break;
    }
    if (r == 0) {
      m.ddsMade = static_cast<int>(FilesEndingIn(m.out, {".dds"}).size());
      m.libraryBytes = tpath::FileSize(qzb);
      m.checked = Run(bin + "qzbcheck", {qzb}, env, log).exitCode == 0;
      std::error_code ec;
      fs::copy_file(qzb, firstCopy, fs::copy_options::overwrite_existing, ec);
    }
    const std::vector<std::string> ddsBefore = FilesEndingIn(m.out, {".dds"});
    std::vector<long long> timesBefore;
    for (const std::string& d : ddsBefore) timesBefore.push_back(ModificationTime(d));
    m.cached.Add(Run(bin + "tallowmere", {ini}, env, log));
    if (m.cached.failed) {
      m.ok = false;
      break;
    }
    std::vector<long long> timesAfter;
    for (const std::string& d : FilesEndingIn(m.out, {".dds"})) timesAfter.push_back(ModificationTime(d));
    m.converted = m.converted || timesAfter != timesBefore;
    if (r == 0) {
      m.unchanged = SameBytes(qzb, firstCopy);
      // What the cached rebuild reads: the ini, the indicators and sounds,
      // every ".dds" with its record, and the header of each texture
      // picture (of the thumbnails it only sees that they are there).
      io.whole = {ini};
      for (const ManifestLine& l : OfKinds(m.manifest, {"indicator", "sound"})) io.whole.push_back(l.path);
      for (const std::string& f : FilesEndingIn(m.out, {".dds", ".dds.src"})) io.whole.push_back(f);
      for (const ManifestLine& l : OfKinds(m.manifest, {"texture"})) io.headers.push_back(l.path);
      io.libraryBytes = m.libraryBytes;
    }
    m.ioFloor.push_back(IoFloor(io, m.out));
  }
  return m.ok;
}

void Figure(const char* what, double seconds, const char* note = "") {
  std::printf("  %-44s %8.3f s%s\n", what, seconds, note);
}

void BuildFigure(const char* what, const Runs& runs, double floor, const char* floorName) {
  std::printf("  %-44s %8.3f s   peak %6.1f MiB   %.2fx the %s\n", what, runs.Seconds(), MiB(runs.peakKiB),
              runs.Seconds() / floor, floorName);
}

void Report(const Measured& m, int size, int runs) {
  int alpha = 0;
  for (const ManifestLine& t : OfKinds(m.manifest, {"texture"})) alpha += t.format == "DXT3";
  std::printf("\n%d textures of %dx%d (%d with alpha), %zu indicators, %zu sounds; %zu pictures converted;\n"
              "medians of %d runs\n",
              m.textures, size, size, alpha, OfKinds(m.manifest, {"indicator"}).size(),
              OfKinds(m.manifest, {"sound"}).size(), m.pictures, runs);
  const double floor = Median(m.atOnce), io = Median(m.ioFloor);
  Figure("dxtex one after another", Median(m.sequential), "   (each tool on every core)");
  char note[96];
  std::snprintf(note, sizeof note, "   (%d tools at once, %d thread%s each: the compression floor)", m.tools,
                m.threads, m.threads == 1 ? "" : "s");
  Figure("dxtex at once", floor, note);
  if (m.dxtexFailures) std::printf("  %d dxtex runs failed; see the children's log\n", m.dxtexFailures);
  if (!m.first.seconds.empty()) BuildFigure("first build", m.first, floor, "compression floor");
  if (!m.cached.seconds.empty()) BuildFigure("cached rebuild", m.cached, io, "I/O floor");
  if (!m.ioFloor.empty()) Figure("I/O floor", io, "   (reads of a cached rebuild, the library written)");
  if (!m.ok) {
    std::printf("  a build failed; see the children's log and the log beside the library\n");
    return;
  }
  std::printf("  %d .dds files made, library file %lld bytes, %s; the cached rebuild %s and %s\n", m.ddsMade,
              m.libraryBytes, m.checked ? "qzbcheck clean" : "qzbcheck FAILED",
              m.converted ? "CONVERTED AGAIN" : "converted nothing",
              m.unchanged ? "wrote the same bytes" : "wrote OTHER BYTES");
}

// The goals, said as met or missed.
void Goals(const Measured& full, const Measured& half) {
  std::printf("\ngoals (%d textures)\n", full.textures);
  const double first = full.first.Seconds() / Median(full.atOnce);
  const double cached = full.cached.Seconds() / Median(full.ioFloor);
  std::printf("  first build within 1.2x the compression floor: %.2fx, %s\n", first, first <= 1.2 ? "met" : "MISSED");
  std::printf("  cached rebuild within 1.5x the I/O floor:      %.2fx, %s\n", cached, cached <= 1.5 ? "met" : "MISSED");
  const int added = full.textures - half.textures;
  if (added <= 0) return;
  // Linear growth: the peak of the full library is the half one's plus the
  // added textures at what each costs, and that cost is small.
  for (const auto& [what, a, b] : {std::tuple{"first build", &half.first, &full.first},
                                   std::tuple{"cached rebuild", &half.cached, &full.cached}}) {
    const double perTexture = (MiB(b->peakKiB) - MiB(a->peakKiB)) / added;
    std::printf("  peak memory of the %s: %.1f MiB at %d textures, %.1f MiB at %d: %.3f MiB a texture\n", what,
                MiB(a->peakKiB), half.textures, MiB(b->peakKiB), full.textures, perTexture);
  }
  std::printf("  time from %d to %d textures: first build %.2fx, cached rebuild %.2fx (linear: %.2fx)\n",
              half.textures, full.textures, full.first.Seconds() / half.first.Seconds(),
              full.cached.Seconds() / half.cached.Seconds(), double(full.textures) / half.textures);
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
  if (const int status = PrepareWorkFolder("library_build_bench", o.work)) return status;
  const std::string log = o.work + "/children.log";
  const std::vector<std::string> env = ChildEnvironment(o.work);
  int status = 0;
  std::printf("library_build_bench: %d cores usable; children's log %s\n", UsableCores(), log.c_str());

  Measured full, half;
  const int halfTextures = std::max(1, o.textures / 2);
  const bool fullOk = Measure(o, o.textures, o.work + "/full", bin, env, log, full);
  Report(full, o.size, o.runs);
  bool halfOk = false;
  if (fullOk && halfTextures < o.textures) {
    halfOk = Measure(o, halfTextures, o.work + "/half", bin, env, log, half);
    Report(half, o.size, o.runs);
  }
  if (!fullOk || (halfTextures < o.textures && !halfOk)) status = 1;
  if (status == 0) Goals(full, halfTextures < o.textures ? half : full);
  if (status == 0 && (!full.checked || full.converted)) status = 1;

  const size_t structures = OfKinds(full.manifest, {"structure"}).size();
  if (structures > 0 && status == 0) {
    std::vector<ManifestLine> all = full.pictureList;
    for (const ManifestLine& p : OfKinds(full.manifest, {"grass-effect", "structure-texture"})) all.push_back(p);
    const int tools = std::max(1, std::min<int>(UsableCores(), static_cast<int>(all.size())));
    const int threads = std::max(1, UsableCores() / tools);
    Runs doc;
    std::vector<double> floors;
    int failures = 0;
    std::string target, dat;
    for (int r = 0; r < o.runs && !doc.failed; ++r) {
      floors.push_back(DxtexAtOnce(bin, all, o.work + "/dxtex-document", env, log, tools, threads, &failures));
      // A fresh intermediate folder each time: nothing converted is reused.
      dat = o.work + "/document" + std::to_string(r);
      target = dat + "/Tallowmere Bench Structures.QZB";
      tpath::MakeDirs(dat);
      doc.Add(Run(self, {"--document-build", full.lib + "/manifest.txt", target, dat, dat + "/bench.tlb"}, env, log));
    }
    std::printf("\ndocument build: the library ini with %zu structures and a grass-effect texture (%zu pictures)\n",
                structures, all.size());
    Figure("dxtex at once", Median(floors));
    BuildFigure("Create Library from the document", doc, Median(floors), "compression floor");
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
