// The generic low-detail tree mesh that stands beside the program.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/win/Number.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

struct Vec3 {
  double x, y, z;
};

struct Obj {
  std::vector<Vec3> v;
  std::vector<std::pair<double, double>> vt;
  std::vector<std::vector<std::pair<int, int>>> f;  // point and texture index, from 1
  std::vector<std::string> materials;
  std::vector<std::string> objects;
  std::vector<std::string> other;
};

Obj Parse(const std::string& text) {
  Obj obj;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string tag = line.substr(0, line.find(' '));
    const std::string rest = line.size() > tag.size() ? line.substr(tag.size() + 1) : "";
    if (tag == "v") {
      Vec3 p{};
      EXPECT_EQ(SscanfC(rest.c_str(), "%lf %lf %lf", &p.x, &p.y, &p.z), 3) << line;
      obj.v.push_back(p);
    } else if (tag == "vt") {
      double u = 0, w = 0;
      EXPECT_EQ(SscanfC(rest.c_str(), "%lf %lf", &u, &w), 2) << line;
      obj.vt.push_back({u, w});
    } else if (tag == "f") {
      std::vector<std::pair<int, int>> face;
      std::istringstream corners(rest);
      std::string corner;
      while (corners >> corner) {
        int p = 0, t = 0;
        EXPECT_EQ(SscanfC(corner.c_str(), "%d/%d", &p, &t), 2) << line;
        face.push_back({p, t});
      }
      obj.f.push_back(face);
    } else if (tag == "usemtl") {
      obj.materials.push_back(rest);
    } else if (tag == "o" || tag == "g") {
      obj.objects.push_back(rest);
    } else if (!line.empty()) {
      obj.other.push_back(line);
    }
  }
  return obj;
}

TEST(GenericLowTree, StandsBesideTheProgram) {
  const std::string text = ReadText(BinDir() + "/GENERIC LOW TREE LOD.obj");
  ASSERT_FALSE(text.empty());
  const Obj obj = Parse(text);
  EXPECT_TRUE(obj.other.empty()) << obj.other.front();
  EXPECT_EQ(obj.objects.size(), 1u);
  EXPECT_EQ(obj.v.size(), 8u);
  EXPECT_EQ(obj.vt.size(), 8u);
  ASSERT_EQ(obj.f.size(), 4u);
  // One texture, whose name keeps it out of the library's textures.
  ASSERT_EQ(obj.materials.size(), 1u);
  EXPECT_EQ(obj.materials[0], "low lod.tga");
  for (const auto& t : obj.vt) {
    EXPECT_TRUE(t.first == 0 || t.first == 1);
    EXPECT_TRUE(t.second == 0 || t.second == 1);
  }
}

// Two upright quads, one in the x-y plane and one in the z-y plane, crossing
// on the vertical axis: 1 wide and 2 high, standing on y = 0.
TEST(GenericLowTree, TwoCrossedUprightQuads) {
  const Obj obj = Parse(ReadText(BinDir() + "/GENERIC LOW TREE LOD.obj"));
  ASSERT_EQ(obj.f.size(), 4u);
  int inXY = 0, inZY = 0;
  for (const auto& face : obj.f) {
    ASSERT_EQ(face.size(), 3u);
    bool allZ0 = true, allX0 = true;
    for (auto [p, t] : face) {
      ASSERT_GE(p, 1);
      ASSERT_LE(p, static_cast<int>(obj.v.size()));
      ASSERT_GE(t, 1);
      ASSERT_LE(t, static_cast<int>(obj.vt.size()));
      const Vec3& v = obj.v[static_cast<size_t>(p - 1)];
      allZ0 = allZ0 && v.z == 0;
      allX0 = allX0 && v.x == 0;
      EXPECT_TRUE(v.y == 0 || v.y == 2);
      EXPECT_LE(std::max(std::abs(v.x), std::abs(v.z)), 0.5);
      // The picture runs from bottom (v 0) to top (v 1), left (u 0) to right (u 1).
      EXPECT_EQ(obj.vt[static_cast<size_t>(t - 1)].second, v.y / 2);
      EXPECT_EQ(obj.vt[static_cast<size_t>(t - 1)].first, v.x + v.z + 0.5);
    }
    inXY += allZ0;
    inZY += allX0;
  }
  EXPECT_EQ(inXY, 2);
  EXPECT_EQ(inZY, 2);
}

}  // namespace
