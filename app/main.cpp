// The program as it is started. Loading Qt costs a start about as much as
// a cached library build takes, so a start that needs none (a headless build
// whose questions are answered automatically) runs here without it; every
// other start becomes the program with Qt beside this one, with the same
// arguments.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/TallowmereApp.h"
#include "platform/win/Path.h"
#include "resources/StringTable.h"

namespace {

constexpr const char* kProgramWithQt = "tallowmere-qt";

int BecomeProgramWithQt(char** argv) {
  const std::string program = tpath::ProgramFolder() + kProgramWithQt;
  ::execv(program.c_str(), argv);
  std::fprintf(stderr, "Unable to start %s (%s).\n", program.c_str(), std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  InstallStringTable();
  const CString line = JoinCommandLine(argc, argv);
  const StartKind kind = ClassifyStart(line);
  if (StartNeedsQt(kind)) return BecomeProgramWithQt(argv);
  CTallowmereApp app;
  return RunStart(app, kind, line);
}
