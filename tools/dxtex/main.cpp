#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>

#include "tools/dxtex/DxtConvert.h"

int main(int argc, char** argv) {
  // A conversion whose program has gone (a killed build) has no one to take
  // its file: end with it. A parent that went before the request was made is
  // seen as a new parent. SIGTERM, so that a file being put in place is put
  // in place first (the commit holds it off) and no temporary name is left.
  const pid_t parent = ::getppid();
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) return dxtex::kExitFailed;
  return dxtex::RunDxtex(argc, argv, stderr);
}
