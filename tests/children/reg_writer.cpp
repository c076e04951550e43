// Test child: registers entries the way the library writer does, from a
// process of its own.
//
//   reg_writer <list key> <tag> <count>
//
// writes, under CRegistry(HKEY_LOCAL_MACHINE, <list key>), the entries
// "<tag>-000" .. "<tag>-<count-1>", each with "Name" = <tag> and
// "Filename" = "C:\\Libs\\<tag>-<n>.QZB". Exits 0 when every write succeeded.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/util/Registry.h"
#include "platform/win/Number.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: reg_writer <list key> <tag> <count>\n");
    return 2;
  }
  int count = std::atoi(argv[3]);
  for (int i = 0; i < count; ++i) {
    std::string entry = FormatC("%s-%03d", argv[2], i);
    CRegistry reg(HKEY_LOCAL_MACHINE, argv[1]);
    if (!reg.OpenKey(entry.c_str())) return 1;
    if (!reg.SetString("Name", argv[2])) return 1;
    if (!reg.SetString("Filename", FormatC("C:\\Libs\\%s.QZB", entry.c_str()).c_str())) return 1;
  }
  return 0;
}
