/*
 * Turns the "panorama" section of an ini into a closed ring of textured wall quads, a flat floor
 * disc and an optional pair of faces for one extra texture. WritePanoramaMesh checks the texture
 * count, reads the settings, adds the parts to one OBJFileWrite and writes the file last, so a
 * rejected count touches nothing on disk. One Ring, fixed before any face is added, supplies the
 * corners of wall and floor; both also use YShift, so the floor's rim meets the foot of the wall.
 */
#include "library/PanoramaMesh.h"

#include <cmath>
#include <string>

#include "platform/assettools/Log.h"
#include "platform/assettools/ObjFile.h"
#include "platform/d3d/D3DTypes.h"
#include "platform/util/Profile.h"
#include "platform/win/Number.h"
#include "platform/win/Path.h"

namespace panorama {

// Few textures get several sectors each to keep the ring round: 1 texture gives 3 sectors, 6 give
// 18, 7 give 14 and 11 give 11. The caller rejects counts below 1.
int SectorsPerTexture(int numTextures) {
  if (numTextures <= 6) return 3;
  if (numTextures <= 10) return 2;
  return 1;
}

}  // namespace panorama

namespace {

using namespace panorama;

// A float key read as text; the default also when the text does not convert.
float ReadFloat(const TProfile& ini, const char* key, const char* defaultText) {
  char text[kFloatTextSize];
  float value = 0.0f;
  ini.GetString(key, text, sizeof text, defaultText);
  if (SscanfC(text, "%f", &value) == 1) return value;
  SscanfC(defaultText, "%f", &value);
  return value;
}

// A missing key gives an empty name, which is how WritePanoramaMesh sees that no dummy texture is
// wanted.
CString ReadName(const TProfile& ini, const char* key) {
  char name[kNameSize];
  ini.GetString(key, name, sizeof name, "");
  return CString(name);
}

struct Settings {
  float aspectRatio;
  float bearing;  // radians
  float height;
  float yShift;
};

// The sector geometry, kept in float throughout. Every corner comes from
// Angle(k) alone, so neighbouring sectors share bit-equal corners.
struct Ring {
  int sectors;
  float step;
  float bearing;

  // Corner 0 lies on the -z axis when the bearing is 0, and rising k turns towards +x. A bearing
  // of 90 degrees moves corner 0 to -x.
  float Angle(int k) const { return static_cast<float>(k) * step - bearing; }
  float X(int k) const { return kRadius * std::sin(Angle(k)); }
  float Z(int k) const { return kRadius * -std::cos(Angle(k)); }
};

// The normal is left at zero.
D3DVERTEX Vertex(float x, float y, float z, float u, float v) { return D3DVERTEX{x, y, z, 0, 0, 0, u, v}; }

// The c sectors of wall texture `texture`, starting at sector `first`.
void AddWallSectors(OBJFileWrite& obj, int texture, const Ring& ring, int first, int perTexture,
                    const Settings& s) {
  // With 3 sectors per texture the step is about 0.327, so the corners fall at u 0.01, 0.337,
  // 0.663 and 0.99.
  const float uStep = kTextureSpan / static_cast<float>(perTexture);
  for (int j = 0; j < perTexture; ++j) {
    const int h = first + j;
    const float x0 = ring.X(h), z0 = ring.Z(h), x1 = ring.X(h + 1), z1 = ring.Z(h + 1);
    const float dx = x1 - x0, dz = z1 - z0;
    const float chord = std::sqrt(dx * dx + dz * dz);
    // A positive ratio scales the width of one sector, not of the whole texture, and overrides
    // Height. With 18 sectors the chord is about 10002, so a ratio of 0.5 gives a wall of about
    // 5001. The default ratio of -1 selects Height.
    const float wall = s.aspectRatio > 0.0f ? s.aspectRatio * chord : s.height;
    const float top = wall + s.yShift;
    const float u0 = static_cast<float>(j) * uStep + kTextureMargin;
    const float u1 = static_cast<float>(j + 1) * uStep + kTextureMargin;
    const D3DVERTEX v0 = Vertex(x0, top, z0, u0, kTextureTop);
    const D3DVERTEX v1 = Vertex(x1, top, z1, u1, kTextureTop);
    const D3DVERTEX v2 = Vertex(x1, s.yShift, z1, u1, kTextureMargin);
    const D3DVERTEX v3 = Vertex(x0, s.yShift, z0, u0, kTextureMargin);
    obj.AddFace(texture, v0, v2, v1, true);
    obj.AddFace(texture, v2, v3, v0, true);
  }
}

// Maps -kRadius to 0 and +kRadius to 100 on both axes, which puts the centre at 50.
D3DVERTEX BowlVertex(float x, float y, float z) {
  return Vertex(x, y, z, (x + kRadius) * kBowlTextureScale, (z + kRadius) * kBowlTextureScale);
}

// A triangle fan, one face per wall sector.
void AddBowl(OBJFileWrite& obj, int texture, const Ring& ring, float yShift) {
  const D3DVERTEX centre = BowlVertex(0.0f, yShift, 0.0f);
  for (int k = 0; k < ring.sectors; ++k) {
    obj.AddFace(texture, centre, BowlVertex(ring.X(k), yShift, ring.Z(k)),
                BowlVertex(ring.X(k + 1), yShift, ring.Z(k + 1)), true);
  }
}

void AddDummy(OBJFileWrite& obj, int texture) {
  D3DVERTEX corner[4];
  for (int i = 0; i < 4; ++i) {
    // All three coordinates are equal, so the corners (-10, -11, -12 and -13) lie on one line and
    // the faces have no area.
    const float c = kDummyCorner - static_cast<float>(i);
    corner[i] = Vertex(c, c, c, 0.0f, 0.0f);
  }
  obj.AddFace(texture, corner[0], corner[1], corner[2], true);
  obj.AddFace(texture, corner[2], corner[0], corner[3], true);
}

}  // namespace

bool WritePanoramaMesh(const char* iniPath, CString* outObjPath) {
  const TProfile ini(iniPath, kSection);
  const int n = ini.GetInt(kNumTexturesKey, 0);
  if (n == 0) return false;
  if (n < 0 || n > kMaxTextures) {
    Error(FormatC("%s: panorama NumTextures %d is not a count of 1 to %d; no sky dome made", iniPath, n, kMaxTextures)
              .c_str());
    return false;
  }

  Settings s;
  s.aspectRatio = ReadFloat(ini, kAspectRatioKey, kDefaultAspectRatio);
  s.bearing = ReadFloat(ini, kBearingKey, kDefaultBearing) * kDegreesToRadians;
  s.height = ReadFloat(ini, kHeightKey, kDefaultHeight);
  s.yShift = ReadFloat(ini, kYShiftKey, kDefaultYShift);
  std::string drive, dir;
  tpath::SplitPath(iniPath, &drive, &dir, nullptr, nullptr);
  // File names are appended directly, so this must keep its trailing separator.
  const CString folder(drive + dir);

  const int perTexture = SectorsPerTexture(n);
  // Four textures, for example, give 12 sectors of 30 degrees, and texture 2 starts at sector 6.
  const Ring ring{perTexture * n, kFullTurn / static_cast<float>(perTexture * n), s.bearing};

  OBJFileWrite obj;
  for (int i = 0; i < n; ++i) {
    // The wall textures are listed under the keys "0" to n - 1.
    const int texture = obj.AddTexture(folder + ReadName(ini, FormatC("%d", i).c_str()));
    AddWallSectors(obj, texture, ring, i * perTexture, perTexture, s);
  }
  AddBowl(obj, obj.AddTexture(folder + ReadName(ini, kBowlTextureKey)), ring, s.yShift);
  const CString dummy = ReadName(ini, kDummyTextureKey);
  if (!dummy.IsEmpty()) AddDummy(obj, obj.AddTexture(folder + dummy));

  const CString objPath = folder + kMeshFileName;
  // The caller's path is assigned only after a successful write.
  if (!obj.Write(objPath)) return false;
  if (outObjPath) *outObjPath = objPath;
  return true;
}
