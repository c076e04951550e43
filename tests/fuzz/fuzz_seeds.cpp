// Writes the seed corpora of the fuzz targets with the program's own writers:
//   fuzz_seeds DIR    makes DIR/dib, DIR/dds, DIR/obj, DIR/ini, DIR/registry,
//                     DIR/tlb, DIR/qzb, DIR/x, DIR/qzk and DIR/dat (one folder per target)
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "course/TextureMeshWriter.h"
#include "library/TallowmereDoc.h"
#include "library/items/LibSkyDome.h"
#include "library/items/LibSound.h"
#include "library/items/LibStructure.h"
#include "library/items/LibTexture.h"
#include "platform/assettools/ObjFile.h"
#include "platform/coursecompiler/CourseCompiler.h"
#include "platform/ini/IniEngine.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CFile.h"
#include "platform/util/Dds.h"
#include "platform/util/Dib.h"
#include "platform/util/Registry.h"
#include "platform/win/AtomicFile.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/LibraryFileBuilder.h"
#include "tests/support/XFileBuilder.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// Set once in main before a writer runs; Put builds each corpus path from it, so a call made
// earlier would write below the root folder "/".
std::string g_out;

// Missing folders are made on the way, DIR itself included. A seed of the same name is replaced,
// so two seeds of one corpus need different names, while a second run over the same DIR simply
// overwrites the first.
void Put(const std::string& corpus, const std::string& name, const Bytes& bytes) {
  fs::create_directories(g_out + "/" + corpus);
  fuzz_support::WriteFile(g_out + "/" + corpus + "/" + name, bytes.data(), bytes.size());
}

void PutText(const std::string& corpus, const std::string& name, const std::string& text) {
  Put(corpus, name, Bytes(text.begin(), text.end()));
}

// A path that cannot be opened gives an empty vector, not an error.
Bytes Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Fills whole stored rows, stride bytes each, so any padding after the last pixel gets the pattern
// too. Values wrap at 256: byte 30 of row 2 is 62 + 210 = 272, stored as 16. The caller gets a
// different but repeatable picture for each size and depth.
CDib Picture(int width, int height, int bpp) {
  CDib dib;
  if (!dib.Create(width, height, bpp)) std::abort();
  int stride = dib.Stride();
  for (int y = 0; y < height; ++y)
    for (int i = 0; i < stride; ++i) dib.Bits()[y * stride + i] = uint8_t(y * 31 + i * 7);
  return dib;
}

void Pictures() {
  // One size for each depth, mostly with rows that do not fill whole 32-bit words, which BMP rows
  // must: 5 pixels of 24 bits are 15 bytes, padded to 16. The 8 and 32 bit rows come out even, at
  // 4 and 8 bytes.
  const struct {
    int w, h, bpp;
  } kSizes[] = {{3, 2, 1}, {5, 3, 4}, {4, 4, 8}, {3, 3, 16}, {5, 2, 24}, {2, 3, 32}};
  for (const auto& s : kSizes) {
    CDib dib = Picture(s.w, s.h, s.bpp);
    Bytes bytes;
    if (!dib.BmpBytes(bytes)) std::abort();
    Put("dib", "bmp" + std::to_string(s.bpp), bytes);
    // The same limit as in fuzz_dib, which stores a picture as TGA just from 24 bits up.
    if (s.bpp >= 24) {
      if (!dib.TargaBytes(bytes)) std::abort();
      Put("dib", "tga" + std::to_string(s.bpp), bytes);
    }
  }
  // A run-length TGA (type 10, 24 bits, top-left origin): a run of three and
  // one raw pixel.
  Put("dib", "tga-rle", {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0x20,
                         0x82, 1, 2, 3, 0x00, 4, 5, 6});
}

void Textures() {
  for (DdsFormat format : {DdsFormat::Dxt1, DdsFormat::Dxt3})
    for (bool chain : {false, true})
      for (int side : {1, 4, 8}) {
        // The width is twice the height, so the two sides reach 1 at different levels of a chain.
        // Side 1 gives a 2 by 1 picture, smaller than the 4 by 4 block that DXT compresses.
        DdsHeader header = MakeDdsHeader(format, side * 2, side, chain);
        // The buffer must span magic and header from the start, because memcpy does not grow it;
        // push_back then puts the first level exactly at kDataOffset.
        Bytes bytes(dds::kDataOffset);
        std::memcpy(bytes.data(), &dds::kMagic, 4);
        std::memcpy(bytes.data() + 4, &header, sizeof header);
        int levels = chain ? DdsFullMipCount(side * 2, side) : 1;
        for (int l = 0; l < levels; ++l) {
          // The level number shifts the pattern, so the levels differ from their first byte on:
          // byte 7 of level 1 is 259 + 1 = 260, stored as 4.
          size_t n = DdsLevelBytes(format, DdsLevelSide(side * 2, l), DdsLevelSide(side, l));
          for (size_t i = 0; i < n; ++i) bytes.push_back(uint8_t(i * 37 + size_t(l)));
        }
        // The number in the name is the height: dxt3-mips-8 is 16 by 8.
        Put("dds", std::string(format == DdsFormat::Dxt1 ? "dxt1" : "dxt3") + (chain ? "-mips-" : "-") +
                       std::to_string(side), bytes);
      }
}

void Meshes() {
  OBJFileWrite writer;
  int grass = writer.AddTexture("grass.tga");
  int bark = writer.AddTexture("bark.tga");
  D3DVERTEX a{}, b{}, c{};
  b.x = 1;
  c.y = 1;
  c.tu = 1;
  a.nz = b.nz = c.nz = 1;
  writer.AddFace(grass, a, b, c, true);
  // The same corners in reverse order under the second texture, so the mesh has two faces of
  // opposite winding.
  writer.AddFace(bark, c, b, a, false);
  // Documents copies this file from the scratch folder later, so its name and the order of the two
  // calls in main belong together.
  std::string tmp = fuzz_support::File("seed.obj");
  if (!writer.Write(tmp.c_str())) std::abort();
  Put("obj", "written", Read(tmp));
  // Vertices come with 3, 4, 6 and 7 numbers, and corners as v, v/vt, v//vn and v/vt/vn. Negative
  // indices count back from the latest vertex: with four read, -4 is the first. The leading '#'
  // also matters: its code, 35, is odd, and fuzz_obj turns vertex colours on when the lowest bit
  // of the first byte is set.
  PutText("obj", "hand",
          "# corners of every form\nmtllib x.mtl\nv 0 0 0 1 0 0\nv 1 0 0 0 1 0 1\nv 1 1 0 2\nv 0 1 0\n"
          "vt 0 0\nvt 1\nvn 0 0 1\no first\ng part\nusemtl grass\nf 1 2 3\nf 1/1 2/2 3/1 4/2\n"
          "s off\ng other\nusemtl bark\nf -4//1 -3//1 -2//1\nf 1/1/1 3/2/1 4/1/1\no second\nf 2 3 4\n");
}

void Inis() {
  ini::IniEngine engine = ini::IniEngine::FromText("");
  engine.Write("misc", "Name", "Links Library");
  engine.Write("misc", "Temp", "C:\\Temp\\");
  engine.WriteIndexed("Fairway", "coefs", 0, "1 2 3");
  // Index 1 is left out, so the list has a gap; 0 and 2 are also the indices fuzz_ini asks for.
  engine.WriteIndexed("Fairway", "coefs", 2, "\"quoted\"");
  engine.Write("Sounds", "Count", "12abc");
  PutText("ini", "written", engine.Text());
  // Irregular input on purpose: a key before the first section, an unclosed bracket, [Misc] again
  // in another case, an empty section name, an empty key, and mixed line ends. The number is one
  // below the smallest 32-bit integer.
  PutText("ini", "hand",
          "; comment\nkey above=skipped\n[Misc]\r\nName = \"Quoted Name\" \r\nNumber=-2147483649\n[Bad\n"
          "[lies]\ncoefs=4\ncoefs[0]=5\ncoefs[1]=6\nno equals sign\n[misc]\nName=second\n[]\n=empty key\n");
}

// Goes through the registry calls instead of building the text by hand, so the seed has the form
// the program itself writes. Init must have run, since it points the registry at the folder that
// is read at the end.
void Registries() {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Velkaro\\Tarnholt\\Libraries\\{0AB4}", 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    std::abort();
  // Quotes, a tab, a percent sign and backslashes make the writer carry characters a text format
  // may use itself. The sizeof below counts the closing zero, as REG_SZ data should.
  const char name[] = "Links \"Library\"\t%";
  const char file[] = "C:\\Libraries\\links.QZB";
  DWORD code = 2418860;
  RegSetValueExA(key, "Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(name), sizeof name);
  RegSetValueExA(key, "Filename", 0, REG_SZ, reinterpret_cast<const BYTE*>(file), sizeof file);
  RegSetValueExA(key, "Launch Code", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&code), 4);
  // A null name sets the default value of the key.
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(file), sizeof file);
  RegCloseKey(key);
  // A percent sign and a control character in a key name. Creation may be refused, and the seed is
  // then made without this key, so failure does not abort here.
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Odd%Name\x01", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) == ERROR_SUCCESS)
    RegCloseKey(key);
  Put("registry", "written", Read(fuzz_support::File("registry/user.reg")));
}

Bytes Store(CTallowmereDoc& doc) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  doc.Serialize(ar);
  // The archive buffers what it is given; closing it flushes the rest into the memory file, so
  // Bytes() must come after.
  ar.Close();
  return file.Bytes();
}

// One document per kind of item, and one with an item of each kind: small
// seeds keep the fuzzer fast and every item's reader within reach. Their
// sources lie on drive C: while the documents are made, as on the
// designer's machine; the fuzzers map no drive, so the paths the documents
// hold are looked up at once and not found.
void Documents() {
  {
    CTallowmereDoc doc;
    Put("tlb", "empty", Store(doc));
  }
  const std::string drive = fuzz_support::File("drive");
  fs::create_directories(drive + "/Bitmaps");
  // Must precede the Load calls below, which name their sources by C: paths; the files themselves
  // are put in place through the real path.
  setenv("TALLOWMERE_DRIVES", ("C=" + drive).c_str(), 1);
  Picture(8, 8, 32).WriteTarga((drive + "/grass.tga").c_str());
  Picture(8, 4, 24).Write((drive + "/dirt.bmp").c_str());
  fuzz_support::WriteFile(drive + "/birds.wav", Bytes(64, 7).data(), 64);
  // Needs the file Meshes left behind: copy_file throws when the source is missing, and also when
  // the target already exists.
  fs::copy_file(fuzz_support::File("seed.obj"), drive + "/seed.obj");
  // A mesh without materials: its object adds no textures to the document.
  const std::string plainText = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  fuzz_support::WriteFile(drive + "/plain.obj", reinterpret_cast<const uint8_t*>(plainText.data()), plainText.size());
  const std::string tga = "C:\\grass.tga", bmp = "C:\\dirt.bmp", wav = "C:\\birds.wav";
  const std::string obj = "C:\\seed.obj", plain = "C:\\plain.obj";
  // The built-in lie pictures the textures show go to C: too.
  struct Document : CTallowmereDoc {
    Document() { WritePath("indicator", "C:\\Bitmaps\\"); }
  };

  // This and the helpers below make a new item on each call, so no two documents share one.
  auto texture = [](const std::string& path) {
    auto* item = new CLibTexture;
    item->Load(path.c_str());
    return item;
  };
  auto sound = [&wav] {
    auto* item = new CLibSound;
    item->Load(wav.c_str());
    item->SetDescription("Birds");
    return item;
  };
  auto structure = [](const std::string& mesh) {
    auto* item = new CLibStructure;
    item->Load(mesh.c_str());
    return item;
  };
  auto dome = [](const std::string& mesh) {
    auto* item = new CLibSkyDome;
    item->Load(mesh.c_str());
    return item;
  };
  {
    Document doc;
    doc.m_Textures.Add(texture(tga));
    Put("tlb", "texture", Store(doc));
  }
  {
    Document doc;
    doc.m_GrassTextures.Add(texture(bmp));
    Put("tlb", "grass-texture", Store(doc));
  }
  {
    Document doc;
    doc.m_Sounds.Add(sound());
    Put("tlb", "sound", Store(doc));
  }
  {
    Document doc;
    doc.m_Structures.Add(structure(plain));
    Put("tlb", "structure", Store(doc));
  }
  {
    Document doc;
    doc.m_SkyDomes.Add(dome(plain));
    Put("tlb", "sky-dome", Store(doc));
  }
  Document doc;
  doc.m_Settings.WriteStr("Misc", "Library Name", "Seeds");
  doc.m_Settings.WriteStr("intermediate files", "Dat File", "/tmp/dat");
  doc.m_Textures.Add(texture(tga));
  doc.m_Sounds.Add(sound());
  doc.m_Structures.Add(structure(obj));  // with the textures of its materials
  doc.m_SkyDomes.Add(dome(plain));
  Put("tlb", "items", Store(doc));
  // Each document has been stored by now, and the writers that follow run without a mapped drive.
  unsetenv("TALLOWMERE_DRIVES");
}

void Libraries() {
  using namespace testing_support;
  {
    LibraryFileBuilder builder;
    Put("qzb", "empty", builder.Build());
  }
  LibraryFileBuilder builder;
  TestTexture fairway;
  builder.AddTexture(fairway);
  TestTexture sand;
  sand.type = 0x4;
  // fuzz_qzb asks for lies 0 to 3 of each texture entry; this texture has all four.
  sand.lies.resize(4);
  builder.AddTexture(sand);
  // Apart from the six one-byte tree parts, the filler payloads differ in length: 40, 30, 12, 20,
  // 16 and 24 bytes.
  builder.AddLieBitmap(Bytes(40, 3));
  builder.AddTree({1}, {2}, {3}, {4}, {5}, {6});
  builder.AddStructure(Bytes(30, 9), Bytes(12, 1));
  builder.AddSound(Bytes(20, 5));
  builder.AddGrassTexture(Bytes(16, 2));
  builder.AddSkyDome(Bytes(24, 8));
  Put("qzb", "full", builder.Build());
}

void DirectXMeshes() {
  using namespace testing_support;
  const std::string text = kTextTreeX;
  const Bytes textBytes(text.begin(), text.end());
  Put("x", "text", textBytes);
  Put("x", "binary", BinaryTreeX());
  Put("x", "text-zip", CompressX(textBytes, 256));
  Put("x", "binary-zip", CompressX(BinaryTreeX(), 64));
}

// Compiled courses: an empty one, and a small hilly grid of two textures
// over four patches with a gallery and a position file.
void Courses() {
  // Fixed ids, so they stay the same from run to run.
  GUID course{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}, library{2, 3, 4, {5, 6, 7, 8, 9, 10, 11, 12}};
  {
    GameCompiler empty(&course, 0, 0, 10, 10, "empty", 10);
    const std::string path = fuzz_support::File("empty.QZK");
    if (!empty.Write(path.c_str())) std::abort();
    Put("qzk", "empty", Read(path));
  }
  constexpr int kCells = 6;
  constexpr float kSpacing = 10.0f;
  GameCompiler compiler(&course, 0, 0, kCells * kSpacing, kCells * kSpacing, "grid", 40);
  for (int texture = 0; texture < 2; ++texture) {
    std::vector<TerrainVertex> vertices;
    std::vector<uint32_t> indices;
    // Both textures get the full grid of 7 by 7 = 49 points, row after row. Heights stay between 0
    // and 4: x 2, z 1 gives 17 % 5 = 2. The colour adds at most 6 * 40 = 240, which stays within
    // the lowest byte.
    for (int z = 0; z <= kCells; ++z)
      for (int x = 0; x <= kCells; ++x)
        vertices.push_back(TerrainVertex{static_cast<float>(x) * kSpacing, static_cast<float>((x * 7 + z * 3) % 5),
                                         static_cast<float>(z) * kSpacing,
                                         0xFF000000u + static_cast<uint32_t>(x * 40), 0, 0, 0, 0});
    // Must match the order the points were pushed in, x running fastest: at(2, 1) is 9.
    auto at = [](int x, int z) { return static_cast<uint32_t>(z * (kCells + 1) + x); };
    // A checkerboard: each texture takes 18 of the 36 cells, two triangles each, so the passes
    // together cover the grid once. That makes 108 indices, passed below as 36 triangles.
    for (int z = 0; z < kCells; ++z)
      for (int x = 0; x < kCells; ++x)
        if ((x + z) % 2 == texture)
          indices.insert(indices.end(), {at(x, z), at(x, z + 1), at(x + 1, z), at(x + 1, z), at(x, z + 1), at(x + 1, z + 1)});
    if (!compiler.AddTerrainPolys(texture, &library, static_cast<int>(vertices.size()), vertices.data(),
                                  static_cast<int>(indices.size() / 3), indices.data()))
      std::abort();
  }
  compiler.AddGallery(0, 1);
  compiler.AddGallerySection(0, 0, GallerySection());
  const std::string position = fuzz_support::File("pos.ini");
  const std::string text = "[Hole1]\r\n";
  // The file stays in the scratch folder until the process ends, so it is there both for the call
  // below and for Write.
  fuzz_support::WriteFile(position, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  compiler.SetPositionFileIni(position.c_str());
  const std::string path = fuzz_support::File("grid.QZK");
  if (!compiler.Write(path.c_str())) std::abort();
  Put("qzk", "grid", Read(path));
}

// Terrain files of two and of three types, one of them with a collapsed
// face and a repeated triangle.
void Terrains() {
  // The corners of an 8 by 8 square, matching the extents given to the writer, at heights 1 to 4.
  const D3DVERTEX v[4] = {{0, 1, 0, 0, 1, 0, 0, 0}, {8, 2, 0, 0, 1, 0, 1, 0}, {8, 3, 8, 0, 1, 0, 1, 1},
                          {0, 4, 8, 0, 1, 0, 0, 1}};
  const OBJColor c{0.5f, 0.25f, 1.0f, 1.0f};
  for (int types = 2; types <= 3; ++types) {
    TextureMeshWriter writer(types, 0.0, 8.0, 8.0, 0.0, 4);
    writer.AddTriangle("grass.tga", 0, v[0], v[1], v[2], c, c, c);
    writer.AddTriangle("grass.tga", 0, v[2], v[1], v[0], c, c, c);
    // The last type index: 1 with two types, the same as the line below, and 2 with three, where
    // rock.tga then appears under two types.
    writer.AddTriangle("rock.tga", types - 1, v[0], v[2], v[3], c, c, c);
    writer.AddTriangle("rock.tga", 1, v[0], v[3], v[3], c, c, c);
    const std::string tmp = fuzz_support::File("seed.dat");
    AtomicFile file;
    // Stops at the first step that fails, so the file is read back just after a successful commit.
    // The second round replaces it, which is why Put comes within the loop.
    if (!file.Open(tmp) || !writer.Write(file) || !file.Commit()) std::abort();
    Put("dat", "types" + std::to_string(types), Read(tmp));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
    return 2;
  }
  g_out = argv[1];
  // Comes before the writers because File() would otherwise name paths in the root folder, and the
  // registry calls would not go to the scratch folder.
  fuzz_support::Init();
  Pictures();
  Textures();
  Meshes();
  Inis();
  Registries();
  Documents();
  Libraries();
  DirectXMeshes();
  Courses();
  Terrains();
  return 0;
}
