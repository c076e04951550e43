// thmapquery COURSE.QZK: opens a compiled course with every patch loaded and
// in view, then answers one query per line of standard input with one line
// of standard output (numbers as "%.9g", "miss" for a false answer, "error:
// ..." for a line that is not a query; empty lines are skipped):
//
//   build MINX MINY MINZ MAXX MAXY MAXZ LEVEL CW CD   -> ok BUCKETS
//   height X Z MASK                                   -> Y TEXTURE
//   ray X0 Y0 Z0 X1 Y1 Z1 EXCLUDE INCLUDE              -> X Y Z DISTANCE TEXTURE
//   obstacle SX SY SZ DX DY DZ DIST MASK              -> X Y Z TEXTURE
//   tree SX SY SZ DX DY DZ DIST                       -> hit
//   camera X Z                                        -> valid
//   skirt X Z                                         -> PROXIMITY HEIGHT
//
// The table queries answer "miss" until a build made a table. Masks are
// decimal or hexadecimal ("0x14080"). Exits 0 at the end of the input, 1
// when the course cannot be opened, 2 for wrong arguments; problems go to
// standard error.
#include <cfloat>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "course/TerrainMesh.h"
#include "platform/coursedata/CourseManager.h"
#include "platform/d3d/Display.h"

namespace {

// The words of a query line after its name, read as numbers.
class Words {
public:
  explicit Words(std::vector<std::string> words) : m_words(std::move(words)) {}
  size_t size() const { return m_words.size(); }

  bool Double(size_t i, double& out) const {
    const std::string& w = m_words[i];
    const auto [end, error] = std::from_chars(w.data(), w.data() + w.size(), out);
    return error == std::errc() && end == w.data() + w.size();
  }
  bool Float(size_t i, float& out) const {
    double d;
    if (!Double(i, d)) return false;
    out = static_cast<float>(d);
    return true;
  }
  bool Int(size_t i, int& out) const {
    const std::string& w = m_words[i];
    const auto [end, error] = std::from_chars(w.data(), w.data() + w.size(), out);
    return error == std::errc() && end == w.data() + w.size();
  }
  // A 32-bit mask, decimal or with "0x".
  bool Mask(size_t i, DWORD& out) const {
    const std::string& w = m_words[i];
    const bool hex = w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X');
    const char* begin = w.data() + (hex ? 2 : 0);
    const auto [end, error] = std::from_chars(begin, w.data() + w.size(), out, hex ? 16 : 10);
    return error == std::errc() && end == w.data() + w.size();
  }
  bool Vector(size_t i, D3DXVECTOR3& out) const { return Float(i, out.x) && Float(i + 1, out.y) && Float(i + 2, out.z); }

private:
  std::vector<std::string> m_words;
};

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof(text), format, value);
  return text;
}
std::string Number(double value) { return Format("%.9g", value); }

const char* const kMiss = "miss";

// The answer line to one query.
std::string Answer(const std::string& name, const Words& w, CTerrainMesh& mesh, CourseManager& course) {
  auto wrong = [&](const char* form) { return std::string("error: ") + name + " takes " + form; };
  TerrainHeightInfo info{};
  if (name == "build") {
    D3DXVECTOR3 least, greatest;
    int level, width, depth;
    if (w.size() != 9 || !w.Vector(0, least) || !w.Vector(3, greatest) || !w.Int(6, level) || !w.Int(7, width) ||
        !w.Int(8, depth))
      return wrong("MINX MINY MINZ MAXX MAXY MAXZ LEVEL CW CD");
    mesh.CreateTHMapTable(&course, least, greatest, level, width, depth);
    return mesh.HasTable() ? "ok " + std::to_string(mesh.BucketCount()) : kMiss;
  }
  if (name == "height") {
    double x, z;
    DWORD mask;
    if (w.size() != 3 || !w.Double(0, x) || !w.Double(1, z) || !w.Mask(2, mask)) return wrong("X Z MASK");
    if (!mesh.TerrainHeightFromTable(x, z, mask, info)) return kMiss;
    return Number(info.point.y) + " " + std::to_string(info.texture);
  }
  if (name == "ray") {
    D3DXVECTOR3 p0, p1;
    DWORD exclude, include;
    if (w.size() != 8 || !w.Vector(0, p0) || !w.Vector(3, p1) || !w.Mask(6, exclude) || !w.Mask(7, include))
      return wrong("X0 Y0 Z0 X1 Y1 Z1 EXCLUDE INCLUDE");
    double distance = 0;
    if (!mesh.RayIntersect(p0, p1, info, exclude, include, distance)) return kMiss;
    return Number(info.point.x) + " " + Number(info.point.y) + " " + Number(info.point.z) + " " + Number(distance) +
           " " + std::to_string(info.texture);
  }
  if (name == "obstacle") {
    D3DXVECTOR3 start, direction;
    float distance;
    DWORD mask;
    if (w.size() != 8 || !w.Vector(0, start) || !w.Vector(3, direction) || !w.Float(6, distance) || !w.Mask(7, mask))
      return wrong("SX SY SZ DX DY DZ DIST MASK");
    if (!mesh.FindObstacle(start, direction, distance, mask, info)) return kMiss;
    return Number(info.point.x) + " " + Number(info.point.y) + " " + Number(info.point.z) + " " +
           std::to_string(info.texture);
  }
  if (name == "tree") {
    D3DXVECTOR3 start, direction;
    float distance;
    if (w.size() != 7 || !w.Vector(0, start) || !w.Vector(3, direction) || !w.Float(6, distance))
      return wrong("SX SY SZ DX DY DZ DIST");
    return mesh.FindTreeObstacle(start, direction, distance) ? "hit" : kMiss;
  }
  if (name == "camera") {
    float x, z;
    if (w.size() != 2 || !w.Float(0, x) || !w.Float(1, z)) return wrong("X Z");
    return mesh.IsValidCameraLocation(x, z) ? "valid" : kMiss;
  }
  if (name == "skirt") {
    double x, z;
    if (w.size() != 2 || !w.Double(0, x) || !w.Double(1, z)) return wrong("X Z");
    float height = 0;
    const float proximity = mesh.GetProximityToSkirt(x, z, height);
    if (proximity == FLT_MAX) return kMiss;
    return Number(proximity) + " " + Number(height);
  }
  return "error: unknown query \"" + name + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: thmapquery COURSE.QZK < QUERIES\n");
    return 2;
  }
  CourseManager course(nullptr);
  // The reader logs why it refuses a course; without a log file that is
  // standard error.
  if (!course.Init(argv[1], true)) return 1;
  for (int i = 0; i < course.PatchCount(); ++i) {
    course.LoadAPatch(i);
    course.GetPatchTablePtr()[i].MakeInView(true);
  }
  // The tree query reads the current course; the table is made on the
  // display's device.
  g_pCurrentCourse = &course;
  CDisplay display;
  display.CreateREF();
  CTerrainMesh mesh;

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string name;
    if (!(words >> name)) continue;
    std::vector<std::string> rest;
    for (std::string word; words >> word;) rest.push_back(word);
    const std::string answer = Answer(name, Words(std::move(rest)), mesh, course);
    std::fputs(answer.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  return 0;
}
