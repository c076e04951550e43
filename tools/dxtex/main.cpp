#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>

#include "tools/dxtex/DxtConvert.h"

int main(int argc, char** argv) {
  // A conversion whose program has gone (a killed build) has no one to take
  // its file: end with it. A parent that went before the request was made is
  // seen as a new parent.
  const pid_t parent = ::getppid();
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) return dxtex::kExitFailed;
  return dxtex::RunDxtex(argc, argv, stderr);
}
