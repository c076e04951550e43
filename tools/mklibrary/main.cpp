// mklibrary: writes a library of the project's own making, pictures, sounds,
// structures and the library ini that names them, the same bytes on every run
// with the same arguments.
//
//   mklibrary example OUT_DIR TEMP_DIR
//   mklibrary bench OUT_DIR TEMP_DIR [--textures N] [--sounds M] [--structures K] [--size S]
//
// OUT_DIR receives the files, "library.ini" and "manifest.txt"; TEMP_DIR is
// the ini's "misc"/"Temp", where a headless build puts the library file, its
// log and its intermediate files. Exit 0 on success, 1 when a file cannot be
// written, 2 on bad arguments.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/mklibrary/Libraries.h"
#include "tools/mklibrary/Write.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int Usage(const char* problem) {
  if (problem) std::fprintf(stderr, "mklibrary: %s\n", problem);
  std::fprintf(stderr,
               "usage: mklibrary example OUT_DIR TEMP_DIR\n"
               "       mklibrary bench OUT_DIR TEMP_DIR [--textures N] [--sounds M] [--structures K] [--size S]\n");
  return kExitUsage;
}

// A whole decimal number within the bounds.
bool ParseCount(const char* text, int low, int high, int* value) {
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || n < low || n > high) return false;
  *value = static_cast<int>(n);
  return true;
}

bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage(argc > 1 ? "OUT_DIR and TEMP_DIR are needed" : nullptr);
  const std::string kind = argv[1];
  mklibrary::LibraryPlan spec;
  if (kind == "example") {
    if (argc != 4) return Usage("example takes no options");
    spec = mklibrary::ExampleLibrary();
  } else if (kind == "bench") {
    mklibrary::BenchOptions options;
    for (int i = 4; i < argc; i += 2) {
      if (i + 1 >= argc) return Usage("an option without its value");
      const std::string option = argv[i];
      bool ok = false;
      if (option == "--textures")
        ok = ParseCount(argv[i + 1], 1, mklibrary::kMaxIniTextures, &options.textures);
      else if (option == "--sounds")
        ok = ParseCount(argv[i + 1], 0, mklibrary::kMaxIniSounds, &options.sounds);
      else if (option == "--structures")
        ok = ParseCount(argv[i + 1], 0, mklibrary::kMaxStructures, &options.structures);
      else if (option == "--size")
        ok = ParseCount(argv[i + 1], mklibrary::kMinSide, mklibrary::kMaxSide, &options.size) &&
             IsPowerOfTwo(options.size);
      else
        return Usage(("unknown option " + option).c_str());
      if (!ok) return Usage(("bad value for " + option + ": " + argv[i + 1]).c_str());
    }
    spec = mklibrary::BenchLibrary(options);
  } else {
    return Usage(("unknown library " + kind).c_str());
  }
  std::string error;
  if (!mklibrary::WriteLibrary(spec, argv[2], argv[3], &error)) {
    std::fprintf(stderr, "mklibrary: %s\n", error.c_str());
    return kExitFailed;
  }
  return 0;
}
