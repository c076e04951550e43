// Test child: writes the folder it runs from (the path layer's answer) to a file.
#include <cstdio>

#include "platform/win/Path.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  FILE* f = std::fopen(argv[1], "wb");
  if (!f) return 3;
  std::fputs(tpath::ProgramFolder().c_str(), f);
  std::fclose(f);
  return 0;
}
