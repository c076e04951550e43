// mklibrary: writes a library of the project's own making, pictures, sounds,
// structures and the library ini that names them, the same bytes on every run
// with the same arguments.
//
//   mklibrary example OUT_DIR TEMP_DIR
//   mklibrary bench OUT_DIR TEMP_DIR [--textures N] [--sounds M] [--structures K] [--size S]
//   mklibrary course COURSE_DIR LIBRARY_DIR TEMP_DIR [--cells-x N] [--cells-z N] [--trees N]
//                    [--structures N] [--galleries N]
//
// OUT_DIR receives the files, "library.ini" and "manifest.txt"; TEMP_DIR is
// the ini's "misc"/"Temp", where a headless build puts the library file, its
// log and its intermediate files. "course" writes the example course over
// the example library in LIBRARY_DIR and its library document, whose
// library (with the course's trees) it builds into TEMP_DIR. Exit 0 on
// success, 1 when a file cannot be written, 2 on bad arguments.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/mklibrary/Course.h"
#include "tools/mklibrary/Libraries.h"
#include "tools/mklibrary/Write.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int Usage(const char* problem) {
  if (problem) std::fprintf(stderr, "mklibrary: %s\n", problem);
  std::fprintf(stderr,
               "usage: mklibrary example OUT_DIR TEMP_DIR\n"
               "       mklibrary bench OUT_DIR TEMP_DIR [--textures N] [--sounds M] [--structures K] [--size S]\n"
               "       mklibrary course COURSE_DIR LIBRARY_DIR TEMP_DIR [--cells-x N] [--cells-z N] [--trees N]\n"
               "                        [--structures N] [--galleries N]\n");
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

// A counted option: its name, its bounds and where its value goes.
struct CountOption {
  const char* name;
  int low, high;
  int* value;
  bool powerOfTwo = false;
};

// Reads "--name N" pairs from argv[first] on; the usage status on a bad one,
// else 0.
int ParseOptions(int argc, char** argv, int first, const std::vector<CountOption>& options) {
  for (int i = first; i < argc; i += 2) {
    if (i + 1 >= argc) return Usage("an option without its value");
    const std::string option = argv[i];
    const auto known = std::find_if(options.begin(), options.end(), [&](const CountOption& o) { return option == o.name; });
    if (known == options.end()) return Usage(("unknown option " + option).c_str());
    if (!ParseCount(argv[i + 1], known->low, known->high, known->value) ||
        (known->powerOfTwo && !IsPowerOfTwo(*known->value)))
      return Usage(("bad value for " + option + ": " + argv[i + 1]).c_str());
  }
  return 0;
}

int Course(int argc, char** argv) {
  if (argc < 5) return Usage("COURSE_DIR, LIBRARY_DIR and TEMP_DIR are needed");
  mklibrary::CourseOptions options;
  if (int status = ParseOptions(argc, argv, 5,
                                {{"--cells-x", 1, mklibrary::kMaxCourseCells, &options.cellsX},
                                 {"--cells-z", 1, mklibrary::kMaxCourseCells, &options.cellsZ},
                                 {"--trees", 0, mklibrary::kMaxCourseTrees, &options.trees},
                                 {"--structures", 0, mklibrary::kMaxCourseStructures, &options.structures},
                                 {"--galleries", 0, mklibrary::kMaxCourseGalleries, &options.galleries}}))
    return status;
  std::string error;
  if (!mklibrary::WriteExampleCourse(argv[2], argv[3], argv[4], options, &error)) {
    std::fprintf(stderr, "mklibrary: %s\n", error.c_str());
    return kExitFailed;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "course") == 0) return Course(argc, argv);
  if (argc < 4) return Usage(argc > 1 ? "OUT_DIR and TEMP_DIR are needed" : nullptr);
  const std::string kind = argv[1];
  mklibrary::LibraryPlan spec;
  if (kind == "example") {
    if (argc != 4) return Usage("example takes no options");
    spec = mklibrary::ExampleLibrary();
  } else if (kind == "bench") {
    mklibrary::BenchOptions options;
    if (int status = ParseOptions(argc, argv, 4,
                                  {{"--textures", 1, mklibrary::kMaxIniTextures, &options.textures},
                                   {"--sounds", 0, mklibrary::kMaxIniSounds, &options.sounds},
                                   {"--structures", 0, mklibrary::kMaxStructures, &options.structures},
                                   {"--size", mklibrary::kMinSide, mklibrary::kMaxSide, &options.size, true}}))
      return status;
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
