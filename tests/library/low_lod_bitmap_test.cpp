#include "library/LowLodBitmap.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

#include "library/TallowmereDoc.h"
#include "library/items/Lib3DTree.h"
#include "library/items/LibSkyDome.h"
#include "library/items/LibTexture.h"
#include "platform/coursecompiler/Light.h"
#include "platform/util/Dib.h"
#include "platform/win/Path.h"
#include "shared/PolyObject.h"
#include "shared/TextureFlags.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

// A library texture of a file, without the file search.
class FileTexture : public CLibTexture {
public:
  explicit FileTexture(const std::string& path) { m_strPath = path.c_str(); }
};

// A quad of x -1..1, y 1..3 at z 0.5 in a box of x -2..2, y 0..4, z 0..1.
tagPolyObject* MakeQuad(int texture) {
  tagPolyObject* poly = CreateEmptyPolyObject(1);
  tagPolyGroup* group = poly->CreateGroup(0, 2, 4, texture, nullptr, 0);
  EXPECT_NE(group, nullptr);
  TerrainVertex* v = poly->PointsOf(0);
  const float corners[4][2] = {{-1, 1}, {1, 1}, {1, 3}, {-1, 3}};
  for (int i = 0; i < 4; ++i) v[i] = TerrainVertex{corners[i][0], corners[i][1], 0.5f, 0xFFFFFFFFu, 0.5f, 0.5f, 0, 0};
  tagPolyTriangle* t = poly->PolysOf(0);
  t[0] = tagPolyTriangle{{0, 1, 2}};
  t[1] = tagPolyTriangle{{0, 2, 3}};
  poly->m_minX = -2;
  poly->m_minY = 0;
  poly->m_minZ = 0;
  poly->m_maxX = 2;
  poly->m_maxY = 4;
  poly->m_maxZ = 1;
  return poly;
}

class QuadTree : public CLib3DTree {
public:
  explicit QuadTree(tagPolyObject* poly) {
    m_strFileName = "oak.x";
    m_pQuad = poly;
  }
  ~QuadTree() override { DeletePolyObject(m_pQuad); }
  tagPolyObject* GetPolyObject() override { return m_pQuad; }

private:
  tagPolyObject* m_pQuad;
};

class QuadDome : public CLibSkyDome {
public:
  QuadDome(const std::string& path, tagPolyObject* poly) {
    m_strPath = path.c_str();
    m_strFileName = "sky.obj";
    m_pQuad = poly;
  }
  ~QuadDome() override { DeletePolyObject(m_pQuad); }
  tagPolyObject* GetPolyObject() override { return m_pQuad; }

private:
  tagPolyObject* m_pQuad;
};

class LowLodBitmapTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_display.CreateREF();
    m_doc = new CTallowmereDoc;
    m_doc->SetPathName(m_dir.file("lib.tlb").c_str(), FALSE);
    tpath::MakeDir(m_dir.file("low"));
    m_doc->WritePathById(kPathLowLodTrees, (m_dir.file("low") + "/").c_str());
    // An opaque red 2x2 picture, a leaf texture.
    CDib red;
    ASSERT_TRUE(red.Create(2, 2, 32));
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) {
        unsigned char* p = red.GetPixel(x, y);
        p[0] = 0;
        p[1] = 0;
        p[2] = 255;
        p[3] = 255;
      }
    ASSERT_TRUE(red.WriteTarga(m_dir.file("red.tga").c_str()));
    auto* texture = new FileTexture(m_dir.file("red.tga"));
    texture->m_RenderProps.m_flags = TextureRenderFlags::kClamp;
    m_doc->m_Textures.Add(texture);
  }
  void TearDown() override { delete m_doc; }

  struct Tga {
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;
    // Blue, green, red, alpha of the texel at column x of the picture's row
    // y counted from the top.
    const uint8_t* At(int x, int y) const { return &bytes[static_cast<size_t>(18 + 4 * ((height - 1 - y) * width + x))]; }
  };
  static Tga ReadTga(const std::string& path) {
    Tga tga;
    tga.bytes = ReadBytes(path);
    if (tga.bytes.size() < 18) return tga;
    tga.width = tga.bytes[12] | (tga.bytes[13] << 8);
    tga.height = tga.bytes[14] | (tga.bytes[15] << 8);
    return tga;
  }
  std::string RenderIni() const { return ReadText(m_dir.file("render.ini")); }
  // The lights set up for "oak.x" give the default bitmap size and a white ambient.
  static void ExpectDefaultSettings() {
    int width = 0, height = 0;
    float ambient[4] = {};
    SetupRenderLights("oak.x", width, height, ambient);
    EXPECT_EQ(width, 512);
    EXPECT_EQ(height, 512);
    for (float a : ambient) EXPECT_FLOAT_EQ(a, 1.0f);
  }

  TempDir m_dir;
  CDisplay m_display;
  CTallowmereDoc* m_doc = nullptr;
};

}  // namespace

TEST_F(LowLodBitmapTest, WithoutRenderSettingsTheDefaultsAreUsedAndWritten) {
  ExpectDefaultSettings();
  for (unsigned long i = 0; i < 10; ++i) EXPECT_FALSE(m_display.Get3DDevice8()->IsLightEnabled(i)) << i;
  const std::string ini = RenderIni();
  EXPECT_NE(ini.find("[GlobalAmbient]\r\nAmbient=1.000000,1.000000,1.000000,1.000000"), std::string::npos) << ini;
  EXPECT_NE(ini.find("[RenderWidths]\r\noak.x=512,512"), std::string::npos) << ini;
}

TEST_F(LowLodBitmapTest, UnderAGermanLocaleTheSettingsAreWrittenAndReadWithDecimalPoints) {
  ScopedLocale german(kGermanLocale);
  if (!german.ok()) GTEST_SKIP() << kGermanLocale << " is not installed (the set-up installs it)";
  ExpectDefaultSettings();
  const std::string ini = RenderIni();
  EXPECT_NE(ini.find("Ambient=1.000000,1.000000,1.000000,1.000000\r\n"), std::string::npos) << ini;

  WriteText(m_dir.file("render.ini"), "[GlobalAmbient]\r\nAmbient=0.25,0.5,0.75\r\n[RenderWidths]\r\noak.x=256.9,128\r\n");
  int width = 0, height = 0;
  float ambient[4] = {};
  SetupRenderLights("oak.x", width, height, ambient);
  EXPECT_EQ(width, 256);
  EXPECT_EQ(height, 128);
  EXPECT_FLOAT_EQ(ambient[0], 0.25f);
  EXPECT_FLOAT_EQ(ambient[1], 0.5f);
  EXPECT_FLOAT_EQ(ambient[2], 0.75f);
}

TEST_F(LowLodBitmapTest, ADocumentNeverSavedUsesTheDefaultsAndWritesNoSettings) {
  m_doc->SetPathName("", FALSE);
  TempDir cwd;
  // Runs in an empty folder of its own, the folder put back afterwards.
  ScopedCurrentFolder inside(cwd.path());
  ExpectDefaultSettings();
  EXPECT_FALSE(tpath::Exists(cwd.file("render.ini")));
}

TEST_F(LowLodBitmapTest, RenderSettingsGiveSizeAmbientAndTheLightsUpToTheFirstGap) {
  WriteText(m_dir.file("render.ini"),
            "[Light0]\r\nDiffuse=1,1,1,1\r\nAmbient=0.5,0.5,0.5,1\r\nDirection=0,0,0\r\n"
            "[Light2]\r\nDiffuse=1,1,1,1\r\nAmbient=0,0,0,0\r\nDirection=0,0,0\r\n"
            "[GlobalAmbient]\r\nAmbient=0.25,0.5,0.75\r\n"
            "[RenderWidths]\r\noak.x=256.9,128\r\n");
  int width = 0, height = 0;
  float ambient[4] = {};
  SetupRenderLights("oak.x", width, height, ambient);
  EXPECT_EQ(width, 256);
  EXPECT_EQ(height, 128);
  EXPECT_FLOAT_EQ(ambient[0], 0.25f);
  EXPECT_FLOAT_EQ(ambient[2], 0.75f);
  EXPECT_FLOAT_EQ(ambient[3], 1.0f);
  CDirect3DDevice8* device = m_display.Get3DDevice8();
  EXPECT_TRUE(device->IsLightEnabled(0));
  EXPECT_FALSE(device->IsLightEnabled(1));
  EXPECT_FALSE(device->IsLightEnabled(2));
  CD3DLight light{};
  device->GetLight(0, &light);
  EXPECT_FLOAT_EQ(light.Ambient.r, 0.5f);
  EXPECT_FLOAT_EQ(light.Direction.z, -1.0f);  // angles (0, 0, 0)
  float values[2] = {7, 7};
  EXPECT_FALSE(ReadRenderIniFloat2("RenderWidths", "elm.x", values));
  EXPECT_FLOAT_EQ(values[0], 7.0f);
}

TEST_F(LowLodBitmapTest, ATreeBitmapIsOpaqueWhereTheModelIsAndTheThumbnailTakesIt) {
  // A white ambient light: the tree's vertices are lit white and the texture shows as it is.
  WriteText(m_dir.file("render.ini"), "[Light0]\r\nDiffuse=0,0,0,1\r\nAmbient=1,1,1,1\r\nDirection=0,0,0\r\n");
  QuadTree tree(MakeQuad(0));
  const std::string output = m_dir.file("low/oak.x.tga");
  EXPECT_EQ(std::string(tree.GetThumbName().c_str()), output);
  EXPECT_GE(GenerateLowLodBitmap(&tree), 0);
  const Tga tga = ReadTga(output);
  ASSERT_EQ(tga.width, 512);
  ASSERT_EQ(tga.height, 512);
  ASSERT_EQ(tga.bytes.size(), 18u + 4u * 512u * 512u);
  EXPECT_EQ(tga.bytes[2], 2);
  EXPECT_EQ(tga.bytes[16], 32);
  EXPECT_EQ(tga.bytes[17], 8);
  // The model: red, opaque.
  for (auto [x, y] : {std::pair{256, 256}, std::pair{130, 130}, std::pair{380, 380}}) {
    const uint8_t* t = tga.At(x, y);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[2], 248);
    EXPECT_EQ(t[3], 255) << x << "," << y;
  }
  // Beside it in the same row: the model's colour, transparent.
  const uint8_t* beside = tga.At(10, 256);
  EXPECT_EQ(beside[2], 248);
  EXPECT_EQ(beside[0], 0);
  EXPECT_EQ(beside[3], 0);
  // A row the model does not touch keeps the magenta clear colour, and the
  // first stored row is the bottom one.
  for (const uint8_t* t : {tga.At(256, 10), &tga.bytes[18]}) {
    EXPECT_EQ(t[0], 248);
    EXPECT_EQ(t[1], 0);
    EXPECT_EQ(t[2], 248);
    EXPECT_EQ(t[3], 0);
  }
  ASSERT_NE(tree.GetThumbnail(), nullptr);
  EXPECT_TRUE(tpath::Exists(output + ".bmp"));
}

TEST_F(LowLodBitmapTest, ATreeWithoutModelWritesNothing) {
  QuadTree tree(nullptr);
  EXPECT_EQ(GenerateLowLodBitmap(&tree), E_FAIL);
  EXPECT_FALSE(tpath::Exists(m_dir.file("low/oak.x.tga")));
  EXPECT_EQ(tree.GetThumbnail(), nullptr);
}

TEST_F(LowLodBitmapTest, ASkyDomeGivesAStripOfEightViews) {
  QuadDome dome(m_dir.file("sky.obj"), nullptr);
  EXPECT_GE(GenerateLowLodBitmap(&dome), 0);
  const Tga tga = ReadTga(m_dir.file("sky.obj-thumb.tga"));
  ASSERT_EQ(tga.width, 1024);
  ASSERT_EQ(tga.height, 128);
  ASSERT_EQ(tga.bytes.size(), 18u + 4u * 1024u * 128u);
  // Nothing drawn: the grey clear colour at 5 bits per channel, transparent.
  for (int x : {0, 127, 128, 1023}) {
    const uint8_t* t = tga.At(x, 64);
    EXPECT_EQ(t[0], 160);
    EXPECT_EQ(t[1], 160);
    EXPECT_EQ(t[2], 160);
    EXPECT_EQ(t[3], 0);
  }
  EXPECT_NE(dome.GetThumbnail(), nullptr);
}

TEST_F(LowLodBitmapTest, TheFirstSkyViewLooksAlongZ) {
  // The quad moved to z 5 in front of the centre: only the first view (and
  // no other) sees it. Lit by light 0's ambient times the global ambient
  // (without lights a dome would be black: the vertices have no normals).
  WriteText(m_dir.file("render.ini"), "[Light0]\r\nDiffuse=1,1,1,1\r\nAmbient=1,1,1,1\r\nDirection=0,0,0\r\n");
  tagPolyObject* poly = MakeQuad(0);
  for (int i = 0; i < 4; ++i) {
    poly->PointsOf(0)[i].y -= 2.0f;
    poly->PointsOf(0)[i].z = 5.0f;
  }
  poly->m_minY = -2;
  poly->m_maxY = 2;
  poly->m_maxZ = 10;
  poly->m_minZ = -10;
  QuadDome dome(m_dir.file("sky.obj"), poly);
  EXPECT_GE(GenerateLowLodBitmap(&dome), 0);
  const Tga tga = ReadTga(m_dir.file("sky.obj-thumb.tga"));
  ASSERT_EQ(tga.width, 1024);
  EXPECT_EQ(tga.At(64, 64)[3], 255);
  EXPECT_EQ(tga.At(64, 64)[2], 248);
  for (int view = 1; view < 8; ++view) EXPECT_EQ(tga.At(view * 128 + 64, 64)[3], 0) << view;
}

TEST_F(LowLodBitmapTest, TheCommandRegeneratesEveryTreeAndMarksTheDocument) {
  auto* tree = new QuadTree(MakeQuad(0));
  m_doc->m_Trees.Add(tree);
  EXPECT_TRUE(CTallowmereDoc::HasCommand(doccmd::kGenerateLowLodBitmaps));
  m_doc->SetModifiedFlag(FALSE);
  m_doc->OnCommand(doccmd::kGenerateLowLodBitmaps);
  EXPECT_TRUE(m_doc->IsModified());
  EXPECT_EQ(ReadTga(m_dir.file("low/oak.x.tga")).width, 512);
}

TEST_F(LowLodBitmapTest, ATextureThatCannotBeMadeWritesNothing) {
  WriteText(m_dir.file("render.ini"), "[RenderWidths]\r\noak.x=0,512\r\n");
  QuadTree tree(MakeQuad(0));
  EXPECT_LT(GenerateLowLodBitmap(&tree), 0);
  EXPECT_FALSE(tpath::Exists(m_dir.file("low/oak.x.tga")));
  EXPECT_EQ(tree.GetThumbnail(), nullptr);
}

TEST_F(LowLodBitmapTest, ATreeIsLitFromTheSideTheLightOfRenderIniComesFrom) {
  // The leaf quad's vertices face away from the centre of the box, so a light
  // shining along +x (angles 0, 90, 0) lights its left half, one shining
  // along -x its right half; the bitmap changes with the light.
  QuadTree tree(MakeQuad(0));
  auto render = [&](const char* angles) {
    WriteText(m_dir.file("render.ini"), std::string("[Light0]\r\nDiffuse=1,1,1,1\r\nAmbient=0,0,0,0\r\nDirection=") +
                                            angles + "\r\n");
    EXPECT_GE(GenerateLowLodBitmap(&tree), 0);
    return ReadTga(m_dir.file("low/oak.x.tga"));
  };
  const Tga fromLeft = render("0,90,0");
  const Tga fromRight = render("0,-90,0");
  ASSERT_EQ(fromLeft.width, 512);
  ASSERT_EQ(fromRight.width, 512);
  EXPECT_GT(fromLeft.At(140, 256)[2], fromLeft.At(370, 256)[2]);
  EXPECT_LT(fromRight.At(140, 256)[2], fromRight.At(370, 256)[2]);
  EXPECT_NE(fromLeft.bytes, fromRight.bytes);
  for (const Tga* tga : {&fromLeft, &fromRight}) {
    EXPECT_EQ(tga->At(256, 256)[3], 255);
    EXPECT_EQ(tga->At(256, 256)[1], 0);  // a red texture stays red
  }
}

TEST_F(LowLodBitmapTest, ATreeIsAsBrightAsTheAmbientOfRenderIni) {
  QuadTree tree(MakeQuad(0));
  WriteText(m_dir.file("render.ini"), "[Light0]\r\nDiffuse=0,0,0,1\r\nAmbient=0.75,0.75,0.75,1\r\nDirection=0,0,0\r\n");
  EXPECT_GE(GenerateLowLodBitmap(&tree), 0);
  const int red = ReadTga(m_dir.file("low/oak.x.tga")).At(256, 256)[2];
  EXPECT_NEAR(red, 0.75 * 248, 8);
}

TEST_F(LowLodBitmapTest, WithoutLightsInRenderIniTheSelectedTreeLightLightsTheTree) {
  // A dim selected light; "render.ini" holds no light at first.
  SunLightC selected(VectorC(0, -1, 0));
  selected.SetDiffuse({0, 0, 0, 1});
  selected.SetAmbient({0.625f, 0.625f, 0.625f, 0});
  ltRemoveLights();
  ltAddLight(&selected);
  QuadTree tree(MakeQuad(0));
  EXPECT_GE(GenerateLowLodBitmap(&tree), 0);
  EXPECT_NEAR(ReadTga(m_dir.file("low/oak.x.tga")).At(256, 256)[2], 0.625 * 248, 8);
  // With a light in "render.ini" that one is used, and the selection is
  // back as it was afterwards.
  WriteText(m_dir.file("render.ini"), "[Light0]\r\nDiffuse=0,0,0,1\r\nAmbient=1,1,1,1\r\nDirection=0,0,0\r\n");
  EXPECT_GE(GenerateLowLodBitmap(&tree), 0);
  EXPECT_EQ(ReadTga(m_dir.file("low/oak.x.tga")).At(256, 256)[2], 248);
  EXPECT_EQ(ltGetLights(), std::vector<BaseLightC*>{&selected});
  ltRemoveLights();
}
