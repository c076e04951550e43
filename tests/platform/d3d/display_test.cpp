/*
 * Draws into small off-screen A1R5G5B5 textures through the device and reads single pixels back to
 * check clearing, lighting, culling, depth, alpha testing, texture sampling and clipping. The
 * fixture creates the device in SetUp; Begin then makes the target and depth buffer, opens the
 * scene and clears both, and has to run before drawing or reading. Draw and DrawFull submit one
 * triangle, and At returns a raw 16-bit texel to compare with one packed by Texel. Loops call
 * Begin again per case so that no colour or depth carries over.
 */
#include "platform/d3d/Display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/util/Dib.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

// A vertex of format 0x242: position, diffuse colour, two texture coordinate pairs.
struct Vertex {
  float x, y, z;
  uint32_t color;
  float u, v;
  // Part of the vertex format, though the tests here leave the second pair at zero.
  float u2, v2;
};
// The draw call receives a format code and no stride, so this layout has to match it exactly: 12 +
// 4 + 8 + 8 = 32 bytes.
static_assert(sizeof(Vertex) == 32);

// Packs without masking, so a must be 0 or 1 and the channels 0 to 31; a larger value would spill
// into the neighbouring field. Opaque red, Texel(1, 31, 0, 0), is 0x8000 | 0x7C00 = 0xFC00.
constexpr uint16_t Texel(unsigned a, unsigned r5, unsigned g5, unsigned b5) {
  return static_cast<uint16_t>((a << 15) | (r5 << 10) | (g5 << 5) | b5);
}

class DisplayTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Must come before Get3DDevice8, which returns null on a display without a device.
    m_display.CreateREF();
    m_device = m_display.Get3DDevice8();
    m_device->RestoreDefaultStates(1);
  }
  // A size x size A1R5G5B5 target with a D16 depth buffer, scene begun.
  void Begin(unsigned size) {
    ASSERT_EQ(m_device->D3DXCreateTexture(size, size, 1, 1, D3DFMT_A1R5G5B5, 0, m_target.Slot()), S_OK);
    ASSERT_EQ(m_device->CreateDepthStencilSurface(size, size, D3DFMT_D16, 0, m_depth), S_OK);
    CRenderToTexture* rt = nullptr;
    ASSERT_EQ(m_device->CreateRenderToSurface(size, size, D3DFMT_A1R5G5B5, 0, 0, rt), S_OK);
    // Takes ownership of the raw pointer; when a loop calls Begin again, this deletes the previous
    // object.
    m_rt.reset(rt);
    ASSERT_EQ(m_rt->BeginScene(m_target, nullptr), S_OK);
    // BeginScene was given no depth surface, so it is attached here, before the clear that
    // includes the depth buffer.
    m_device->SetRenderTarget(nullptr, &m_depth);
    // Colour 0 makes an untouched pixel read as 0, and depth 1.0 is the far end, so nearer
    // triangles can pass.
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  }
  uint16_t At(int x, int y) {
    uint8_t* bits = nullptr;
    int pitch = 0;
    EXPECT_EQ(m_target->Lock(0, &bits, &pitch), S_OK);
    // The pitch counts bytes, so the row offset is added before the cast and x then counts 16-bit
    // texels. Nothing checks the range of x and y.
    return reinterpret_cast<uint16_t*>(bits + y * pitch)[x];
  }
  // One triangle in clip space (identity matrices).
  void Draw(std::vector<Vertex> v) {
    const uint16_t indices[3] = {0, 1, 2};
    ASSERT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0x242, v.data(), 3, indices, 3, 0), S_OK);
  }
  // A triangle covering the whole target at depth z.
  void DrawFull(float z, uint32_t color, float u = 0.0f, float v = 0.0f) {
    // The long edge follows y = x - 2 and meets the target only at its corner (1, -1), so every
    // pixel centre is inside. The corners run clockwise on the screen, which default culling
    // keeps, and equal u, v at all three give one sampling point everywhere.
    Draw({{-1, 1, z, color, u, v, 0, 0}, {3, 1, z, color, u, v, 0, 0}, {-1, -3, z, color, u, v, 0, 0}});
  }

  // Declared first and so destroyed last, after the surfaces its device made.
  CDisplay m_display;
  CDirect3DDevice8* m_device = nullptr;
  CachableTextureC m_target;
  CDirectDrawSurface8 m_depth;
  std::unique_ptr<CRenderToTexture> m_rt;
};

}  // namespace

TEST_F(DisplayTest, TheDisplayGivesItsReferenceDevice) {
  EXPECT_EQ(GetDisplay(), &m_display);
  EXPECT_EQ(GetGlobalRenderer(), m_device);
  {
    // Constructing a display makes it the current one even without a device; its destruction must
    // bring the earlier one back.
    CDisplay none;
    EXPECT_EQ(GetDisplay(), &none);
    EXPECT_EQ(none.Get3DDevice8(), nullptr);
    EXPECT_EQ(GetGlobalRenderer(), nullptr);
  }
  EXPECT_EQ(GetDisplay(), &m_display);
}

TEST_F(DisplayTest, ClearFillsTheViewportOnly) {
  Begin(8);
  // Starts at 2 with size 4, so columns and rows 2 to 5 are inside, and 1 and 6 are the nearest
  // outside.
  const _D3DVIEWPORT8 viewport{2, 2, 4, 4, 0, 1};
  m_device->SetViewport(&viewport);
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
  EXPECT_EQ(At(2, 2), Texel(1, 31, 0, 0));
  EXPECT_EQ(At(5, 5), Texel(1, 31, 0, 0));
  EXPECT_EQ(At(1, 2), 0);
  EXPECT_EQ(At(6, 5), 0);
  // Alpha below one half clears the alpha bit; channels keep their top 5 bits.
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00A6A6A6u, 1.0f, 0);
  // 0xA6 is 166, and 166 >> 3 = 20.
  EXPECT_EQ(At(3, 3), Texel(0, 20, 20, 20));
}

TEST_F(DisplayTest, ALitTriangleCoversTheUpperLeftHalfWithTheAmbientColour) {
  Begin(4);
  CD3DMaterial material{{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 1}, 0};
  m_device->SetMaterial(&material);
  // Everything but the ambient colour stays zero. The vertices are black, so any colour in the
  // result comes from the light: 0.5 of 31 reads as 16 and 0.25 as 8, where dropping the fraction
  // would give 15 and 7.
  CD3DLight light{};
  light.Type = 3;
  light.Ambient = {0.5f, 0.25f, 1.0f, 0.0f};
  m_device->SetLight(0, &light);
  m_device->LightEnable(0, TRUE);
  m_device->SetRenderState(d3drs::kLighting, TRUE);
  Draw({{-1, 1, 0.5f, 0xFF000000u, 0, 0, 0, 0}, {1, 1, 0.5f, 0xFF000000u, 0, 0, 0, 0},
        {-1, -1, 0.5f, 0xFF000000u, 0, 0, 0, 0}});
  int covered = 0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      // Pixel centres on the diagonal edge belong to the other side.
      const uint16_t expected = x + y <= 2 ? Texel(1, 16, 8, 31) : 0;
      EXPECT_EQ(At(x, y), expected) << x << "," << y;
      covered += x + y <= 2;
    }
  // Rows hold 3, 2, 1 and 0 covered pixels. The four with x + y = 3 have their centres exactly on
  // the diagonal.
  EXPECT_EQ(covered, 6);
  // Counter-clockwise on the screen: culled by default.
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
  Draw({{-1, 1, 0.5f, 0xFF000000u, 0, 0, 0, 0}, {-1, -1, 0.5f, 0xFF000000u, 0, 0, 0, 0},
        {1, 1, 0.5f, 0xFF000000u, 0, 0, 0, 0}});
  EXPECT_EQ(At(0, 0), 0);
}

TEST_F(DisplayTest, TheNearerSurfaceWinsInEitherOrder) {
  const uint32_t red = 0xFFFF0000u, green = 0xFF00FF00u;
  struct Case {
    float firstZ;
    uint32_t first;
    float secondZ;
    uint32_t second;
  } cases[] = {{0.2f, red, 0.8f, green}, {0.8f, green, 0.2f, red}};
  // Both orders must end red: keeping the last colour drawn would fail the first case, keeping the
  // first would fail the second.
  for (const Case& c : cases) {
    Begin(2);
    m_device->SetRenderState(d3drs::kLighting, FALSE);
    DrawFull(c.firstZ, c.first);
    DrawFull(c.secondZ, c.second);
    EXPECT_EQ(At(1, 1), Texel(1, 31, 0, 0));
  }
}

TEST_F(DisplayTest, AlphaTestDropsPixelsBelowTheReference) {
  struct Case {
    uint32_t alpha;
    bool drawn;
  } cases[] = {{0x40, false}, {0x80, true}, {0xFF, true}};
  for (const Case& c : cases) {
    Begin(2);
    m_device->SetRenderState(d3drs::kLighting, FALSE);
    m_device->SetRenderState(d3drs::kAlphaTestEnable, TRUE);
    m_device->SetRenderState(d3drs::kAlphaRef, 0x80);
    m_device->SetRenderState(d3drs::kAlphaFunc, 7);
    DrawFull(0.5f, (c.alpha << 24) | 0x0000FFu);
    // Alpha equal to the reference passes. A drawn pixel here has alpha of at least one half, so
    // its alpha bit is set.
    EXPECT_EQ(At(0, 0), c.drawn ? Texel(c.alpha >= 0x80, 0, 0, 31) : 0) << c.alpha;
  }
}

TEST_F(DisplayTest, BilinearSamplingWrapsOrClampsAtTheEdge) {
  // Columns: black, white, in both rows.
  TempDir dir;
  CDib picture;
  ASSERT_TRUE(picture.Create(2, 2, 32));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      unsigned char* p = picture.GetPixel(x, y);
      p[0] = p[1] = p[2] = x ? 255 : 0;
      p[3] = 255;
    }
  const std::string path = dir.file("two.tga");
  ASSERT_TRUE(picture.WriteTarga(path.c_str()));
  CachableTextureC texture;
  *texture.Slot() = new CDirect3DTexture8();
  ASSERT_EQ(texture->Load(11, path.c_str(), 1), S_OK);
  // The sampling position in texels is u * 2 - 0.5. For u = 0 that is -0.5, halfway between column
  // -1 and column 0: wrapping takes the white column 1 for -1 and gives 16, clamping repeats black
  // and gives 0.
  struct Case {
    unsigned long address;
    float u;
    unsigned channel5;
  } cases[] = {
      {1, 0.0f, 16},   // wrap: half of the last column
      {3, 0.0f, 0},    // clamp: the first column only
      {1, 0.5f, 16},   // between the two centres
      {3, 0.75f, 31},  // on the white centre
      {1, 1.0f, 16},   // wrap at the right edge: half of the first column
      {3, 1.0f, 31},
  };
  for (const Case& c : cases) {
    Begin(1);
    m_device->SetRenderState(d3drs::kLighting, FALSE);
    m_device->SetTextureStageState(0, d3dtss::kMagFilter, 2);
    m_device->SetTextureStageState(0, d3dtss::kAddressU, c.address);
    m_device->SetTextureStageState(0, d3dtss::kAddressV, c.address);
    m_device->SetTexture(&texture, 0);
    // White vertices leave the texel unchanged, and v = 0.25 is the centre of the first row.
    DrawFull(0.5f, 0xFFFFFFFFu, c.u, 0.25f);
    m_device->SetTexture(nullptr, 0);
    EXPECT_EQ(At(0, 0), Texel(1, c.channel5, c.channel5, c.channel5)) << c.address << " " << c.u;
  }
}

TEST_F(DisplayTest, ATriangleReachingBehindTheEyeIsClippedAtIt) {
  Begin(8);
  m_device->SetRenderState(d3drs::kLighting, FALSE);
  m_device->SetRenderState(d3drs::kCullMode, 1);
  m_device->SetWidth(8);
  m_device->SetHeight(8);
  m_device->SetViewer(D3DXVECTOR3{0, 0, 1}, D3DXVECTOR3{0, 0, 0}, 0.0f);
  // A quarter-turn field of view sees as far up and down as it looks ahead. The floor's far edge
  // at depth 10 is 1 below the eye, a tenth of the way down from the middle, so row 0 stays empty.
  m_device->SetProjection(0.1f, 100.0f, 1.5707964f);
  // A floor below the eye from far ahead to behind it, and a NaN vertex.
  Draw({{-1, -1, 10, 0xFFFFFFFFu, 0, 0, 0, 0}, {1, -1, 10, 0xFFFFFFFFu, 0, 0, 0, 0},
        {0, -1, -5, 0xFFFFFFFFu, 0, 0, 0, 0}});
  // Blue, so that whatever the NaN triangle paints cannot add to the white count.
  Draw({{-1, 1, 10, 0xFF0000FFu, 0, 0, 0, 0}, {1, 1, 10, 0xFF0000FFu, 0, 0, 0, 0},
        {std::nanf(""), 1, 5, 0xFF0000FFu, 0, 0, 0, 0}});
  int white = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) white += At(x, y) == Texel(1, 31, 31, 31);
  EXPECT_GT(white, 0);
  EXPECT_EQ(At(4, 0), 0);  // above the horizon nothing of the floor
}
