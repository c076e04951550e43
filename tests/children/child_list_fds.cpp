// Test child: writes the numbers of its open descriptors above 2, one a line,
// to the file named by its first argument.
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string found;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return 3;
  int own = dirfd(dir);
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    int fd = std::atoi(e->d_name);
    if (fd > 2 && fd != own) found += std::string(e->d_name) + "\n";
  }
  closedir(dir);
  FILE* f = std::fopen(argv[1], "wb");
  if (!f) return 3;
  std::fputs(found.c_str(), f);
  std::fclose(f);
  return 0;
}
