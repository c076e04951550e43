// qzkcheck FILE.QZK: checks a compiled course against its layout
// (docs/qzk-format.md). Prints each problem on its own line and exits 1 when
// there is any; prints a one-line summary and exits 0 when the course is
// sound; exits 2 when the file cannot be read or the arguments are wrong.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/coursedata/CourseCheck.h"
#include "platform/win/Path.h"
#include "shared/CompiledCourse.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qzkcheck FILE.QZK\n");
    return 2;
  }
  const char* path = argv[1];
  std::vector<uint8_t> bytes;
  if (tpath::ReadWholeFile(path, bytes) != tpath::ReadStatus::Ok) {
    std::fprintf(stderr, "%s: cannot be read\n", path);
    return 2;
  }
  CourseCheckOptions options;
  options.full = true;
  const std::vector<std::string> problems = ValidateCourseFile(bytes, options);
  if (!problems.empty()) {
    for (const std::string& p : problems) std::printf("%s: %s\n", path, p.c_str());
    return 1;
  }
  tagCourse header;
  std::memcpy(static_cast<void*>(&header), bytes.data(), sizeof(header));
  const CourseFileInfo info = GetCourseFileInfo(header);
  std::printf("%s: ok: course \"%s\", %d patches (%d x %d of width %d), %d textures, %u triangles, %u vertices, "
              "%d trees, checksum 0x%08X\n",
              path, header.m_name, header.m_numPatches, info.m_columns, info.m_rows, info.m_patchWidth,
              header.m_numTextures, info.m_numTriangles, info.m_numVertices, header.m_num3DObjects, header.m_checksum);
  return 0;
}
