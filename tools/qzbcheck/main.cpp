// qzbcheck FILE.QZB: checks a finished library file against its layout.
// Prints each problem on its own line and exits 1 when there is any; prints
// a one-line summary and exits 0 when the file is sound; exits 2 when the
// file cannot be read or the arguments are wrong.
#include <cstdio>
#include <string>
#include <vector>

#include "library/writer/LibraryCheck.h"
#include "platform/coursedata/LibraryC.h"
#include "platform/win/Path.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qzbcheck FILE.QZB\n");
    return 2;
  }
  const char* path = argv[1];
  std::vector<uint8_t> bytes;
  if (tpath::ReadWholeFile(path, bytes) != tpath::ReadStatus::Ok) {
    std::fprintf(stderr, "%s: cannot be read\n", path);
    return 2;
  }
  const std::vector<std::string> problems = ValidateLibraryFile(bytes);
  if (!problems.empty()) {
    for (const std::string& p : problems) std::printf("%s: %s\n", path, p.c_str());
    return 1;
  }
  LibraryC lib;
  lib.Attach(bytes);
  std::printf("%s: ok: library \"%s\", %d directory records, %d terrain textures, %u payload bytes, checksum 0x%08X\n",
              path, lib.Name().c_str(), lib.DirectoryRecordCount(), lib.Header().m_numTextures,
              lib.Header().m_dataSize, lib.Header().m_checksum);
  return 0;
}
