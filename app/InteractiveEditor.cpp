#include <cstdio>

#include "app/TallowmereApp.h"

// The Qt shell takes this over; until then the launch code has nothing to open.
int RunInteractiveEditor(CTallowmereApp&, int, char**) {
  std::fprintf(stderr, "tallowmere: the interactive editor is not built yet\n");
  return 2;
}
