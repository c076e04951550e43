/*
 * Builds a one-hole golf course on disk from a few formulas and then has the editor's document
 * class make a library of it. Hole holds the design: the terrain, tree locators, galleries, tee
 * and pin, and buildings ask it for sizes, places or heights, so they agree without passing data
 * to each other. The text builders return whole files as strings, and Save puts them on disk.
 * WriteExampleCourse runs the steps in order and stops at the first failure. MakeDocument has to
 * come last, because it loads meshes that the earlier steps wrote.
 */
#include "tools/mklibrary/Course.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "library/FileSearch.h"
#include "library/IniFileSubstitute.h"
#include "library/TallowmereDoc.h"
#include "library/items/Lib3DTree.h"
#include "library/items/LibStructure.h"
#include "platform/assettools/Log.h"
#include "platform/d3d/Display.h"
#include "platform/ui/Prompt.h"
#include "platform/win/AtomicFile.h"
#include "platform/win/Number.h"
#include "platform/win/Path.h"
#include "resources/StringTable.h"
#include "tools/mklibrary/Pictures.h"
#include "tools/mklibrary/Structures.h"
#include "tools/mklibrary/Write.h"

namespace mklibrary {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The hole's surfaces: the example library's terrain textures by file name.
enum Surface { kRough, kFairway, kGreen, kBunker, kFringe, kTee, kPond, kPath, kSurfaceCount };
// Indexed by Surface, so both lists must keep the same order. The names are also the material
// names in the terrain OBJ and must match texture files of the example library.
constexpr const char* kSurfaceFiles[kSurfaceCount] = {"rough.tga",  "fairway.tga", "green.bmp", "bunker.tga",
                                                      "fringe.tga", "teebox.tga",  "pond.tga",  "cartpath.tga"};

// The designed hole over a field of cellsX by cellsZ square cells of
// `cell` designer units: a tee at the west end, a fairway to a green at the
// east end with a bunker beside it, a pond south of the fairway and a cart
// path along the north.
struct Hole {
  // At these defaults the field is 200 by 120 designer units. The fractions used below are of
  // these two lengths, so the design stretches with the options.
  int cellsX = 50;
  int cellsZ = 30;
  double cell = 4.0;

  double Width() const { return cellsX * cell; }
  double Depth() const { return cellsZ * cell; }
  double Pond() const { return 0.07 * Width(); }

  // Distance from a point given in fractions of the field.
  double From(double x, double z, double fx, double fz) const {
    return std::hypot(x - fx * Width(), z - fz * Depth());
  }
  // The first test that matches wins, so the order settles overlaps. At the default size the
  // bunker, centred at (164, 76.8) with radius 6, reaches into the fairway, which ends at z 74.4,
  // and is tested before it. The fringe likewise cuts into the fairway's east end, and the green
  // must be tested before the fringe because the fringe's circle contains it.
  Surface At(double x, double z) const {
    const double w = Width(), d = Depth();
    if (From(x, z, 0.47, 0.22) < Pond()) return kPond;
    // A band around z = 0.82 of the depth. At the default size it covers 96.6 to 100.2, which
    // takes in one row of cell centres, those at z = 98.
    if (std::abs(z - 0.82 * d) < 0.015 * d) return kPath;
    if (From(x, z, 0.82, 0.64) < 0.03 * w) return kBunker;
    const double green = From(x, z, 0.9, 0.5);
    if (green < 0.06 * w) return kGreen;
    if (green < 0.075 * w) return kFringe;
    if (std::abs(x - 0.08 * w) < 0.03 * w && std::abs(z - 0.5 * d) < 0.05 * d) return kTee;
    if (x > 0.14 * w && x < 0.84 * w && std::abs(z - 0.5 * d) < 0.12 * d) return kFairway;
    return kRough;
  }
  // Gentle hills; the pond's surface is flat.
  double Height(double x, double z) const {
    const double w = Width(), d = Depth();
    // The amplitudes 1.5, 1 and 0.5 add up, so no height goes beyond 3 units up or down.
    const double h = 1.5 * std::sin(4 * kPi * x / w) + std::cos(3 * kPi * z / d) + 0.5 * std::sin((x + z) / 9.0);
    return From(x, z, 0.47, 0.22) < Pond() ? std::min(h, -1.5) : h;
  }
  // Where trees or buildings may stand: points of an even spread over the
  // field, from the start of the sequence on, that lie in the rough away from
  // the edges.
  std::vector<std::pair<double, double>> Spots(int count, int start) const {
    std::vector<std::pair<double, double>> spots;
    // Steps k until enough points have been accepted, so the number of steps depends on how much
    // rough there is, and the loop relies on the field having some. A count of zero or less gives
    // an empty list. The same arguments give the same spots.
    for (long k = start; static_cast<int>(spots.size()) < count; ++k) {
      // Fractional parts of multiples of two irrational-like steps spread evenly without a random
      // generator. For k = 1 they are 0.118 and 0.255, which on the default field is the point
      // (31.2, 33.5). The factors 0.05 and 0.9 keep a margin of a twentieth of the field on each
      // side.
      const double fx = std::fmod(0.5 + 0.6180339887 * double(k), 1.0);
      const double fz = std::fmod(0.5 + 0.7548776662 * double(k), 1.0);
      const double x = (0.05 + 0.9 * fx) * Width(), z = (0.05 + 0.9 * fz) * Depth();
      if (At(x, z) == kRough) spots.emplace_back(x, z);
    }
    return spots;
  }
};

std::string Num(double v) { return FormatC("%.4f", v); }

bool Save(const std::string& path, const std::string& text, std::string* error) {
  // Making the folder here lets callers name files in folders that do not exist yet, as the
  // galleries do. A path without a folder part skips this step.
  const std::string folder = tpath::FolderOf(path);
  if (!folder.empty() && !tpath::MakeDirs(folder)) {
    *error = folder + ": the folder cannot be made";
    return false;
  }
  if (WriteFileAtomically(path, text.data(), text.size())) return true;
  *error = path + ": cannot be written";
  return false;
}

// The terrain OBJ: a vertex per grid point, the faces by surface, each cell
// two triangles clockwise seen from above (so their normals point up).
std::string TerrainObj(const Hole& hole) {
  std::string obj = "# The example course's terrain, written by mklibrary.\n";
  // Grid points per row, one more than the cells: 51 at the default size, for 51 * 31 = 1581
  // vertices.
  const int nx = hole.cellsX + 1;
  for (int j = 0; j <= hole.cellsZ; ++j)
    for (int i = 0; i < nx; ++i) {
      const double x = i * hole.cell, z = j * hole.cell;
      obj += "v " + Num(x) + " " + Num(hole.Height(x, z)) + " " + Num(z) + "\n";
    }
  // One texture coordinate per grid point, in the same order as the vertices, so a face can use
  // one number for both. Halving the index makes a texture span two cells.
  for (int j = 0; j <= hole.cellsZ; ++j)
    for (int i = 0; i < nx; ++i) obj += "vt " + Num(i / 2.0) + " " + Num(j / 2.0) + "\n";
  // Each cell gets the surface at its centre, worked out once rather than in each of the passes
  // below. Borders between surfaces therefore follow cell edges.
  std::vector<uint8_t> surface(static_cast<size_t>(hole.cellsX) * static_cast<size_t>(hole.cellsZ));
  for (int j = 0; j < hole.cellsZ; ++j)
    for (int i = 0; i < hole.cellsX; ++i)
      surface[static_cast<size_t>(j) * static_cast<size_t>(hole.cellsX) + static_cast<size_t>(i)] =
          static_cast<uint8_t>(hole.At((i + 0.5) * hole.cell, (j + 0.5) * hole.cell));
  for (int s = 0; s < kSurfaceCount; ++s) {
    obj += std::string("usemtl ") + kSurfaceFiles[s] + "\n";
    for (int j = 0; j < hole.cellsZ; ++j)
      for (int i = 0; i < hole.cellsX; ++i) {
        if (surface[static_cast<size_t>(j) * static_cast<size_t>(hole.cellsX) + static_cast<size_t>(i)] != s) continue;
        // OBJ indices start at 1. The first cell of a 51-point row has a = 1, b = 2, c = 52 and d
        // = 53, giving the faces 1 52 2 and 2 52 53. Listing b before c in the first would turn
        // its normal down.
        const int a = j * nx + i + 1, b = a + 1, c = a + nx, d = c + 1;
        obj += FormatC("f %d/%d %d/%d %d/%d\nf %d/%d %d/%d %d/%d\n", a, a, c, c, b, b, b, b, c, c, d, d);
      }
  }
  return obj;
}

// The tree locators: per tree an entity group ("o") holding one small
// triangle whose polygroup names the tree; a hundred to a file.
std::vector<std::string> LocatorObjs(const Hole& hole, int trees) {
  std::vector<std::string> files;
  const std::vector<std::pair<double, double>> spots = hole.Spots(trees, 1);
  for (int t = 0; t < trees; ++t) {
    // Runs for tree 0 too, so files.back() below has an element. With no trees the result is
    // empty, and 250 trees make three files of 100, 100 and 50.
    if (t % 100 == 0) files.push_back("# Tree locators of the example course, written by mklibrary.\n");
    const auto [x, z] = spots[size_t(t)];
    const double y = hole.Height(x, z);
    // Vertex numbers restart in each file while locator names run on: tree index 101 is
    // locator102, with vertices 4 to 6 of the second file.
    const int base = 3 * (t % 100);
    std::string& obj = files.back();
    obj += FormatC("o locator%d\n", t + 1);
    obj += "v " + Num(x - 0.5) + " " + Num(y) + " " + Num(z - 0.5) + "\n";
    obj += "v " + Num(x - 0.5) + " " + Num(y + 1.0) + " " + Num(z + 0.5) + "\n";
    obj += "v " + Num(x + 0.5) + " " + Num(y) + " " + Num(z + 0.5) + "\n";
    // These names are the stems of oak.x and pine.x, the meshes MakeDocument loads.
    obj += std::string("usemtl ") + (t % 2 == 0 ? "oak" : "pine") + "\n";
    obj += FormatC("f %d %d %d\n", base + 1, base + 2, base + 3);
  }
  return files;
}

// One gallery along the fairway per file: its sections follow the fairway's
// edge, the benches looking across it.
std::string GalleryIni(const Hole& hole, int g) {
  const double w = hole.Width(), d = hole.Depth();
  const bool north = g % 2 == 0;
  // Even and odd numbers stand opposite each other at the same x, and each pair lies further east.
  // On the default field g = 2 starts at x = 47 and z = 76.8, which is 2.4 units outside the
  // fairway's edge.
  const double x0 = (0.2 + 0.035 * (g / 2)) * w, z = north ? 0.64 * d : 0.36 * d;
  // Must equal the number of passes of the loop below.
  std::string ini = "[GalleryInfo]\r\nNumSections=2\r\n";
  for (int s = 0; s < 2; ++s) {
    // Sections start 0.015 of the width apart and are 0.014 long, which leaves a small gap: 47 to
    // 49.8, then 50 to 52.8 for the example above.
    const double a = x0 + s * 0.015 * w, b = a + 0.014 * w;
    ini += FormatC("\r\n[Section%03d]\r\n", s);
    ini += "StartPtX=" + Num(a) + "\r\nStartPtZ=" + Num(z) + "\r\nEndPtX=" + Num(b) + "\r\nEndPtZ=" + Num(z) + "\r\n";
    ini += std::string("LookDirection=") + (north ? "180.0" : "0.0") + "\r\n";
    ini += "StartPtWeight=0.5\r\nEndPtWeight=0.5\r\nNumRows=2\r\n";
    ini += "Row00Density=0.8\r\nRow00Spacing=1.5\r\nRow01Density=0.6\r\nRow01Spacing=1.5\r\n";
    ini += "NumBenches=4\r\nFrontElevation=0.5\r\nRearElevation=2.0\r\nBenchWidth=3.0\r\nBenchSpacing=0.5\r\n";
  }
  return ini;
}

std::string PositionsIni(const Hole& hole) {
  // The fractions repeat the centres of the tee and the green in Hole::At, so moving either there
  // means changing it here as well. At the default size the tee is at x = 16 and the pin at x =
  // 180, both at z = 60.
  const double w = hole.Width(), d = hole.Depth();
  return "; Tee and pin of the example course's hole, in designer units.\r\n[Hole1]\r\nPar=4\r\n"
         "Tee=" + Num(0.08 * w) + "," + Num(hole.Height(0.08 * w, 0.5 * d)) + "," + Num(0.5 * d) + "\r\n"
         "Pin=" + Num(0.9 * w) + "," + Num(hole.Height(0.9 * w, 0.5 * d)) + "," + Num(0.5 * d) + "\r\n";
}

// A tree as a text ".x" mesh: a trunk of four sides under a crown (a
// rounded blob for the oak, two stacked cones for the pine), each triangle
// turned outward.
class XMesh {
public:
  struct V {
    double x, y, z, u, v;
  };
  // Returns the zero-based index that Face expects. Equal points are not merged, so neighbouring
  // sides can carry different texture coordinates.
  int Add(V v) {
    m_vertices.push_back(v);
    return static_cast<int>(m_vertices.size()) - 1;
  }
  // The triangle a, b, c with the material, wound so that (b - a) x (c - a)
  // points away from (cx, cy, cz).
  void Face(int a, int b, int c, int material, double cx, double cy, double cz) {
    const V &p = m_vertices[size_t(a)], &q = m_vertices[size_t(b)], &r = m_vertices[size_t(c)];
    const double ux = q.x - p.x, uy = q.y - p.y, uz = q.z - p.z, vx = r.x - p.x, vy = r.y - p.y, vz = r.z - p.z;
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const double ox = (p.x + q.x + r.x) / 3 - cx, oy = (p.y + q.y + r.y) / 3 - cy, oz = (p.z + q.z + r.z) / 3 - cz;
    // The dot product compares the face's normal with the direction from the given point to the
    // face's middle. The trunk's first side, at z = -0.12 for the oak, starts with a normal along
    // +z, so the product is negative and the swap turns it outward. The point must therefore lie
    // inside the solid.
    if (nx * ox + ny * oy + nz * oz < 0) std::swap(b, c);
    m_faces.push_back({a, b, c, material});
  }
  std::string Text(const std::string& name, const std::string& bark, const std::string& crown) const {
    std::string x = "xof 0303txt 0032\n// " + name + " of the example course, written by mklibrary.\n";
    // The frame's name is what the animation from SwayX refers to, so the two must stay the same.
    x += "Frame Tree {\n FrameTransformMatrix {\n  1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;\n }\n";
    x += " Mesh " + name + " {\n  " + std::to_string(m_vertices.size()) + ";\n";
    // Entries are parted by commas and the last one ends with a semicolon; the lists below follow
    // the same pattern.
    for (size_t i = 0; i < m_vertices.size(); ++i)
      x += "  " + Num(m_vertices[i].x) + ";" + Num(m_vertices[i].y) + ";" + Num(m_vertices[i].z) + ";" +
           (i + 1 < m_vertices.size() ? "," : ";") + "\n";
    x += "  " + std::to_string(m_faces.size()) + ";\n";
    for (size_t i = 0; i < m_faces.size(); ++i)
      x += FormatC("  3;%d,%d,%d;%s\n", m_faces[i].a, m_faces[i].b, m_faces[i].c, i + 1 < m_faces.size() ? "," : ";");
    x += "  MeshTextureCoords {\n   " + std::to_string(m_vertices.size()) + ";\n";
    for (size_t i = 0; i < m_vertices.size(); ++i)
      x += "   " + Num(m_vertices[i].u) + ";" + Num(m_vertices[i].v) + ";" + (i + 1 < m_vertices.size() ? "," : ";") +
           "\n";
    x += "  }\n  MeshMaterialList {\n   2;\n   " + std::to_string(m_faces.size()) + ";\n";
    for (size_t i = 0; i < m_faces.size(); ++i)
      x += "   " + std::to_string(m_faces[i].material) + (i + 1 < m_faces.size() ? ",\n" : ";;\n");
    // Faces refer to materials by position, so Bark has to stay first (0) and Crown second (1).
    x += "   Material Bark {\n    0.45;0.32;0.2;1.0;;\n    2.0;\n    0.0;0.0;0.0;;\n    0.0;0.0;0.0;;\n"
         "    TextureFilename { \"" + bark + "\"; }\n   }\n";
    x += "   Material Crown {\n    0.3;0.6;0.25;1.0;;\n    2.0;\n    0.0;0.0;0.0;;\n    0.0;0.0;0.0;;\n"
         "    TextureFilename { \"" + crown + "\"; }\n   }\n  }\n }\n}\n";
    return x;
  }

private:
  struct F {
    int a, b, c, material;
  };
  std::vector<V> m_vertices;
  std::vector<F> m_faces;
};

void Trunk(XMesh& mesh, double radius, double height) {
  // Four upright sides with four vertices each and no caps. The open top does not show because
  // both crowns begin below it: the oak's at 1.35 under a trunk of 1.5, the pine's at 0.9 under
  // one of 1.2.
  const double corners[4][2] = {{-radius, -radius}, {radius, -radius}, {radius, radius}, {-radius, radius}};
  for (int s = 0; s < 4; ++s) {
    const double* p = corners[s];
    const double* q = corners[(s + 1) % 4];
    const int a = mesh.Add({p[0], 0, p[1], 0, 1}), b = mesh.Add({q[0], 0, q[1], 1, 1});
    const int c = mesh.Add({q[0], height, q[1], 1, 0}), d = mesh.Add({p[0], height, p[1], 0, 0});
    mesh.Face(a, b, c, 0, 0, height / 2, 0);
    mesh.Face(a, c, d, 0, 0, height / 2, 0);
  }
}

// A ring of `sides` points at the height around the axis, from angle 0.
std::vector<int> Ring(XMesh& mesh, int sides, double radius, double y, double v) {
  std::vector<int> ring;
  for (int k = 0; k < sides; ++k) {
    const double a = 2 * kPi * k / sides;
    ring.push_back(mesh.Add({radius * std::cos(a), y, radius * std::sin(a), double(k) / sides, v}));
  }
  return ring;
}

// A cone of `sides` sides from the ring at `base` to the tip, with its floor.
void Cone(XMesh& mesh, int sides, double radius, double base, double tip) {
  const std::vector<int> ring = Ring(mesh, sides, radius, base, 1);
  const int top = mesh.Add({0, tip, 0, 0.5, 0});
  const int floor = mesh.Add({0, base, 0, 0.5, 1});
  // Halfway up the axis is inside the cone, so Face can turn both the sides and the floor outward
  // from this one point.
  const double cy = (base + tip) / 2;
  for (int k = 0; k < sides; ++k) {
    const int a = ring[size_t(k)], b = ring[size_t((k + 1) % sides)];
    mesh.Face(a, b, top, 1, 0, cy, 0);
    mesh.Face(a, b, floor, 1, 0, cy, 0);
  }
}

std::string OakX() {
  XMesh mesh;
  Trunk(mesh, 0.12, 1.5);
  // The crown: two rings between a top and a bottom point.
  const double cy = 2.3;
  const std::vector<int> upper = Ring(mesh, 6, 0.8, cy + 0.45, 0.3), lower = Ring(mesh, 6, 0.9, cy - 0.35, 0.7);
  const int top = mesh.Add({0, cy + 1.0, 0, 0.5, 0}), bottom = mesh.Add({0, cy - 0.95, 0, 0.5, 1});
  for (int k = 0; k < 6; ++k) {
    // Each sixth of the crown takes four triangles: one to the top, two for the belt between the
    // rings and one to the bottom. The remainder joins the last sixth to the first.
    const int u0 = upper[size_t(k)], u1 = upper[size_t((k + 1) % 6)];
    const int l0 = lower[size_t(k)], l1 = lower[size_t((k + 1) % 6)];
    mesh.Face(u0, u1, top, 1, 0, cy, 0);
    mesh.Face(u0, l0, u1, 1, 0, cy, 0);
    mesh.Face(u1, l0, l1, 1, 0, cy, 0);
    mesh.Face(l0, l1, bottom, 1, 0, cy, 0);
  }
  return mesh.Text("Oak", "bark.tga", "oak_leaves.tga");
}

std::string PineX() {
  XMesh mesh;
  Trunk(mesh, 0.1, 1.2);
  Cone(mesh, 6, 0.9, 0.9, 2.7);
  // Starts at 2.1, below the first cone's tip at 2.7, so the two overlap and leave no gap.
  Cone(mesh, 6, 0.6, 2.1, 3.7);
  return mesh.Text("Pine", "bark.tga", "pine_needles.tga");
}

// A slow sway of the whole tree, which the game plays.
std::string SwayX() {
  // Three rotation keys, each a quaternion with w first. The middle one has z = 0.00873, the sine
  // of half a degree, so the tree leans one degree about its z axis. The last key equals the
  // first, which lets the motion repeat without a jump.
  return "xof 0303txt 0032\nAnimationSet Sway {\n Animation {\n  { Tree }\n  AnimationKey {\n   0;\n   3;\n"
         "   0;4;1.0,0.0,0.0,0.0;;,\n   80;4;0.99996,0.0,0.0,0.00873;;,\n   160;4;1.0,0.0,0.0,0.0;;;\n  }\n }\n}\n";
}

PicturePlan Picture(const std::string& file, ImageFile format, Pattern pattern, uint32_t colour, uint32_t seed) {
  PicturePlan p;
  p.file = file;
  p.width = p.height = 128;
  p.format = format;
  p.pattern = pattern;
  p.colour = colour;
  p.seed = seed;
  return p;
}

// The editor session of the course's designer, in code.
bool MakeDocument(const std::string& courseDir, const std::string& libraryDir, const std::string& tempDir,
                  std::string* error) {
  InstallStringTable();
  ShowErrors(false);
  AutomaticPrompts answers;
  ScopedPromptService prompts(answers);
  // The low-LOD tree pictures are rendered on the display's device.
  CDisplay display;
  display.CreateREF();
  const std::string document = tpath::Join(courseDir, kCourseDocumentName);
  const CString log = CTallowmereDoc::LogPathFor(CString(document.c_str()));
  SetLogFile(log);

  // Declared after the display and the prompt service, so it is destroyed before them.
  CTallowmereDoc doc;
  doc.SetPathName(document.c_str(), FALSE);
  // The trailing slash matters: the tree file names are appended directly when the meshes are
  // loaded below.
  const std::string trees = tpath::Join(courseDir, "trees") + "/";
  doc.WritePathById(kPathHiLodTrees, trees.c_str());
  doc.WritePathById(kPathMedLodTrees, trees.c_str());
  doc.WritePathById(kPathLowLodTrees, (trees + "low/").c_str());
  const std::string name = kCourseName;
  // What the course consists of is read from courseDir, while the terrain data and the two library
  // files go to tempDir. The numbered object files are given by their first file.
  const struct {
    const char* key;
    std::string value;
  } kPaths[] = {
      {"DGN File", tpath::Join(courseDir, "terrain.obj")},
      {settings::kDatFile, tpath::Join(tempDir, "course terrain.dat")},
      {"Max Detail", tpath::Join(tempDir, name + ".QZK")},
      {"Bitmaps 16", tpath::Join(tempDir, name + ".QZB")},
      {"DXF Objects", tpath::Join(courseDir, "trees1.obj")},
      {"Structure Objects", tpath::Join(courseDir, "structures1.obj")},
      {"Position File", tpath::Join(courseDir, "positions.ini")},
      {"Gallery Dir", tpath::Join(courseDir, "galleries")},
  };
  for (const auto& path : kPaths) doc.WritePath(path.key, path.value.c_str());
  doc.m_Settings.WriteStr(settings::kMisc, settings::kLibraryId, kCourseLibraryGuid);
  doc.m_Settings.WriteStr(settings::kMisc, "Library Name", kCourseName);
  doc.m_Settings.WriteStr(settings::kMisc, "Course Id", kCourseGuid);
  doc.m_Settings.WriteStr(settings::kMisc, "Course Name", kCourseName);

  doc.ImportIni(tpath::Join(libraryDir, kIniName).c_str());
  // The trees have no low-LOD meshes of their own: they take the generic one
  // without being looked for.
  SetMissingFileQuestion(false);
  for (const char* tree : {"oak.x", "pine.x"}) {
    // The document's list takes the pointer before the mesh is loaded, and nothing here deletes
    // it.
    auto* item = new CLib3DTree;
    doc.m_Trees.Add(item);
    item->Load((trees + tree).c_str());
  }
  auto* clubhouse = new CLibStructure;
  doc.m_Structures.Add(clubhouse);
  clubhouse->Load(tpath::Join(libraryDir, "structures/clubhouse.obj").c_str());

  doc.CreateLibrary(true);
  CloseLogFile();
  // Success needs both the document's own flag and the saved file on disk. The log is closed
  // first, since the message sends the reader to it.
  if (!doc.m_bLibraryWritten || !tpath::Exists(document)) {
    *error = "the course's library or its document was not written; see " + log.str();
    return false;
  }
  return true;
}

}  // namespace

bool WriteExampleCourse(const std::string& courseDirIn, const std::string& libraryDirIn, const std::string& tempDirIn,
                        const CourseOptions& options, std::string* error) {
  const std::string courseDir = AbsoluteFolder(courseDirIn), libraryDir = AbsoluteFolder(libraryDirIn),
                    tempDir = AbsoluteFolder(tempDirIn);
  // Tested before anything is written, because MakeDocument imports this ini and would otherwise
  // miss it only at the very end.
  if (!tpath::Exists(tpath::Join(libraryDir, kIniName))) {
    *error = tpath::Join(libraryDir, kIniName) + " is missing: write the example library first";
    return false;
  }
  if (!tpath::MakeDirs(tpath::Join(courseDir, "trees/low")) || !tpath::MakeDirs(tempDir)) {
    *error = courseDir + ": the folders cannot be made";
    return false;
  }
  Hole hole;
  hole.cellsX = options.cellsX;
  hole.cellsZ = options.cellsZ;
  const std::string trees = tpath::Join(courseDir, "trees");
  if (!Save(tpath::Join(courseDir, "terrain.obj"), TerrainObj(hole), error)) return false;
  const std::vector<std::string> locators = LocatorObjs(hole, options.trees);
  for (size_t i = 0; i < locators.size(); ++i)
    if (!Save(tpath::Join(courseDir, FormatC("trees%zu.obj", i + 1)), locators[i], error)) return false;
  // A failure here or later leaves the files already written in place.
  for (int g = 0; g < options.galleries; ++g)
    if (!Save(tpath::Join(courseDir, FormatC("galleries/g%02d.ini", g + 1)), GalleryIni(hole, g), error)) return false;
  if (!Save(tpath::Join(courseDir, "positions.ini"), PositionsIni(hole), error) ||
      !Save(tpath::Join(trees, "oak.x"), OakX(), error) || !Save(tpath::Join(trees, "oak_a.x"), SwayX(), error) ||
      !Save(tpath::Join(trees, "pine.x"), PineX(), error) || !Save(tpath::Join(trees, "pine_a.x"), SwayX(), error))
    return false;
  // The file names repeat those that OakX and PineX put in their materials. The crowns use the
  // 32-bit format, which has room for the alpha of the leaves.
  const PicturePlan pictures[] = {
      Picture("bark.tga", ImageFile::Tga24, Pattern::Path, 0x6B4A2E, 501),
      Picture("oak_leaves.tga", ImageFile::Tga32, Pattern::Leaves, 0x3F7F2A, 502),
      Picture("pine_needles.tga", ImageFile::Tga32, Pattern::Leaves, 0x2A5A32, 503),
  };
  for (const PicturePlan& p : pictures)
    if (!WritePicture(p, tpath::Join(trees, p.file), error)) return false;

  // The clubhouse north of the tee, the other buildings in the rough, each on
  // the ground at its middle.
  std::vector<std::pair<double, double>> spots = {{0.06 * hole.Width(), 0.72 * hole.Depth()}};
  // The trees take their points from the start of the sequence, so beginning far along it gives
  // the buildings other points. With a single building the count is 0 and only the clubhouse's
  // spot remains.
  for (const auto& spot : hole.Spots(options.structures - 1, 500000)) spots.push_back(spot);
  for (int b = 0; b < options.structures; ++b) {
    StructurePlan house;
    house.width = 10.0f;
    house.depth = 7.0f;
    house.wallHeight = 3.5f;
    house.roofHeight = 2.0f;
    const auto [x, z] = spots[size_t(b)];
    house.x = static_cast<float>(x);
    house.z = static_cast<float>(z);
    house.y = static_cast<float>(hole.Height(x, z));
    if (!WriteStructure(house, tpath::Join(courseDir, FormatC("structures%d.obj", b + 1)),
                        tpath::Join(libraryDir, "structures/clubhouse_wall.tga"),
                        tpath::Join(libraryDir, "structures/clubhouse_roof.tga"), error))
      return false;
  }
  return MakeDocument(courseDir, libraryDir, tempDir, error);
}

}  // namespace mklibrary
