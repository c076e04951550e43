/*
 * Draws indexed triangles in software. DrawIndexedPrimitive turns the vertices into lit clip-space
 * ones, DrawTriangle clips, projects and scans each triangle, and Shade settles one pixel against
 * the target and depth surfaces. All three work from state kept in the device (render states,
 * material, lights, texture, viewport, surfaces), so that state has to be set before the draw. A
 * pass into a texture starts with CRenderToTexture8::BeginScene, which sets target and viewport,
 * goes on with Clear and draws, and ends with EndScene, after which draws are refused until a
 * target is set again.
 */
#include "platform/d3d/Device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kMaxTextureSize = CDirect3DTexture8::kMaxSize;

// v within lo..hi as an int; NaN gives lo. Screen positions of vertices near
// the eye can be far outside the int range.
int ToRange(float v, int lo, int hi) {
  // The negated tests also catch NaN, so the cast sees only values strictly between lo and hi;
  // converting a float outside the int range is undefined.
  if (!(v > static_cast<float>(lo))) return lo;
  if (!(v < static_cast<float>(hi))) return hi;
  return static_cast<int>(v);
}

// NaN gives 0.
float Clamp01(float v) { return !(v > 0.0f) ? 0.0f : (v > 1.0f ? 1.0f : v); }

int To8(float v) { return static_cast<int>(Clamp01(v) * 255.0f + 0.5f); }

// Colours are rounded to 8 bits and then cut to their top 5: 0.5 becomes 128, then 16. Alpha keeps
// one bit, set from 0.5 upwards.
uint16_t PackA1R5G5B5(float r, float g, float b, float a) {
  return static_cast<uint16_t>((a >= 0.5f ? 0x8000 : 0) | ((To8(r) >> 3) << 10) | ((To8(g) >> 3) << 5) | (To8(b) >> 3));
}

// Repeats the top bits at the bottom so that the range ends map exactly: 31 gives 255 and thus
// 1.0, 16 gives 132.
float Expand5(unsigned c5) { return static_cast<float>((c5 << 3) | (c5 >> 2)) / 255.0f; }

// The numbers are Direct3D's comparison functions, from 1 (never) to 8 (always). A number outside
// 1 to 7 passes.
bool Compare(unsigned long func, int value, int reference) {
  switch (func) {
    case 1: return false;
    case 2: return value < reference;
    case 3: return value == reference;
    case 4: return value <= reference;
    case 5: return value > reference;
    case 6: return value != reference;
    case 7: return value >= reference;
    default: return true;
  }
}

// Only zero, source alpha and its inverse are told apart; other values, among them the default
// source blend 2, give 1.
float BlendFactor(unsigned long blend, float srcAlpha) {
  switch (blend) {
    case 1: return 0.0f;
    case 5: return srcAlpha;
    case 6: return 1.0f - srcAlpha;
    default: return 1.0f;
  }
}

int Address(int i, int size, unsigned long mode) {
  // Mode 3 clamps to the edge texel; other modes repeat the texture.
  if (mode == 3) return std::clamp(i, 0, size - 1);
  const int m = i % size;
  // The remainder takes the sign of i: for i = -1 and size 4 it is -1, which becomes texel 3.
  return m < 0 ? m + size : m;
}

// Reads 32-bit texels, so the surface must be A8R8G8B8, and x and y must already have gone through
// Address.
void Texel(SoftSurface& s, int x, int y, float out[4]) {
  const uint32_t t = s.Row32(y)[x];
  out[0] = static_cast<float>((t >> 16) & 0xFF) / 255.0f;
  out[1] = static_cast<float>((t >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>(t & 0xFF) / 255.0f;
  out[3] = static_cast<float>(t >> 24) / 255.0f;
}

// Point or bilinear sampling of an A8R8G8B8 surface, texel centres at half texels.
void Sample(SoftSurface& s, float u, float v, bool linear, unsigned long addressU, unsigned long addressV,
            float out[4]) {
  // Kept where texel indices fit an int; past that the repeat makes no difference.
  constexpr float kLimit = 1e5f;
  u = std::isfinite(u) ? std::clamp(u, -kLimit, kLimit) : 0.0f;
  v = std::isfinite(v) ? std::clamp(v, -kLimit, kLimit) : 0.0f;
  if (!linear) {
    // Floor, not a plain cast, which rounds towards zero: u = -0.1 on 4 texels is -0.4, so texel
    // -1, which repeats to 3 instead of 0.
    Texel(s, Address(static_cast<int>(std::floor(u * static_cast<float>(s.width))), s.width, addressU),
          Address(static_cast<int>(std::floor(v * static_cast<float>(s.height))), s.height, addressV), out);
    return;
  }
  // Taking off half a texel measures from texel centres. For width 4 and u = 0.5, fx is 1.5, so
  // texels 1 and 2 count half each.
  const float fx = u * static_cast<float>(s.width) - 0.5f, fy = v * static_cast<float>(s.height) - 0.5f;
  const float x0f = std::floor(fx), y0f = std::floor(fy);
  const float ax = fx - x0f, ay = fy - y0f;
  const int x0 = static_cast<int>(x0f), y0 = static_cast<int>(y0f);
  // Each neighbour is addressed on its own. At x0 = 3 of width 4 the right one is texel 0 when
  // repeating and 3 when clamping.
  const int xs[2] = {Address(x0, s.width, addressU), Address(x0 + 1, s.width, addressU)};
  const int ys[2] = {Address(y0, s.height, addressV), Address(y0 + 1, s.height, addressV)};
  float t[4][4];
  Texel(s, xs[0], ys[0], t[0]);
  Texel(s, xs[1], ys[0], t[1]);
  Texel(s, xs[0], ys[1], t[2]);
  Texel(s, xs[1], ys[1], t[3]);
  for (int c = 0; c < 4; ++c)
    out[c] = (t[0][c] * (1 - ax) + t[1][c] * ax) * (1 - ay) + (t[2][c] * (1 - ax) + t[3][c] * ax) * ay;
}

}  // namespace

// The checks come before any change, so a refused call leaves the device's target and viewport
// alone. The pointer handed over has no owner, so the texture must live until EndScene.
HRESULT CRenderToTexture8::BeginScene(CachableTextureC& texture, const _D3DVIEWPORT8* viewport) {
  SoftSurface* level = texture ? texture->Level() : nullptr;
  if (!m_pDevice || !level || static_cast<unsigned>(level->width) != m_width ||
      static_cast<unsigned>(level->height) != m_height || level->format != m_format)
    return D3DERR_INVALIDCALL;
  // The surface stays alive while the texture does; the device only borrows it.
  m_pDevice->SetTargetSurface(std::shared_ptr<SoftSurface>(std::shared_ptr<SoftSurface>(), level));
  const _D3DVIEWPORT8 whole{0, 0, m_width, m_height, 0.0f, 1.0f};
  return m_pDevice->SetViewport(viewport ? viewport : &whole);
}

// Drops the borrowed target so that the device holds no pointer to the texture after the pass.
// Viewport and depth buffer stay set.
HRESULT CRenderToTexture8::EndScene() {
  if (m_pDevice) m_pDevice->SetTargetSurface(nullptr);
  return S_OK;
}

HRESULT CDirect3DDevice8::SetMaterial(const CD3DMaterial* material) {
  if (!material) return D3DERR_INVALIDCALL;
  m_material = *material;
  return S_OK;
}

HRESULT CDirect3DDevice8::SetLight(unsigned long index, const CD3DLight* light) {
  if (index >= kLights || !light) return D3DERR_INVALIDCALL;
  m_lights[index] = *light;
  return S_OK;
}

HRESULT CDirect3DDevice8::GetLight(unsigned long index, CD3DLight* light) const {
  if (index >= kLights || !light) return D3DERR_INVALIDCALL;
  *light = m_lights[index];
  return S_OK;
}

// The switch is kept apart from the light's data, so a light set by SetLight adds nothing to a
// draw until it is enabled here.
HRESULT CDirect3DDevice8::LightEnable(unsigned long index, int on) {
  if (index >= kLights) return D3DERR_INVALIDCALL;
  m_lightOn[index] = on != 0;
  return S_OK;
}

HRESULT CDirect3DDevice8::SetTexture(CachableTextureC* texture, unsigned long stage) {
  // Only stage 0 is drawn; other stages are accepted and ignored.
  if (stage != 0) return S_OK;
  SoftSurface* level = texture && *texture ? (*texture)->Level() : nullptr;
  // Texel needs A8R8G8B8, so another format unbinds the texture just as null does, and Shade then
  // uses the vertex colour alone. The pointer is not owned: the texture must stay alive while
  // bound.
  m_texture = level && level->format == D3DFMT_A8R8G8B8 ? level : nullptr;
  return S_OK;
}

// A null texture unbinds the current one, while a null material keeps it.
void CDirect3DDevice8::SetCurrentTexture(CachableTextureC* texture, CD3DMaterial* material) {
  SetTexture(texture, 0);
  if (material) SetMaterial(material);
}

HRESULT CDirect3DDevice8::SetViewport(const _D3DVIEWPORT8* viewport) {
  if (!viewport) return D3DERR_INVALIDCALL;
  m_viewport = *viewport;
  return S_OK;
}

HRESULT CDirect3DDevice8::GetViewport(_D3DVIEWPORT8* viewport) const {
  if (!viewport) return D3DERR_INVALIDCALL;
  *viewport = m_viewport;
  return S_OK;
}

HRESULT CDirect3DDevice8::Clear(unsigned long count, const _D3DRECT* rects, unsigned long flags, unsigned long color,
                                float z, unsigned long /*stencil*/) {
  // Cuts each 8-bit channel to its top 5 bits as PackA1R5G5B5 does: 0xFF808080 becomes 0xC210.
  const uint16_t texel = static_cast<uint16_t>(((color >> 24) >= 0x80 ? 0x8000 : 0) | (((color >> 19) & 0x1F) << 10) |
                                               (((color >> 11) & 0x1F) << 5) | ((color >> 3) & 0x1F));
  // Uses the same scale and rounding as Shade, so a pixel at the cleared depth compares as equal.
  const uint16_t depth = static_cast<uint16_t>(Clamp01(z) * 65535.0f + 0.5f);
  const LONG vx0 = static_cast<LONG>(m_viewport.X), vy0 = static_cast<LONG>(m_viewport.Y);
  const LONG vx1 = vx0 + static_cast<LONG>(m_viewport.Width), vy1 = vy0 + static_cast<LONG>(m_viewport.Height);
  const _D3DRECT whole{vx0, vy0, vx1, vy1};
  const unsigned long n = rects && count ? count : 1;
  for (unsigned long i = 0; i < n; ++i) {
    const _D3DRECT& r = rects && count ? rects[i] : whole;
    auto fill = [&](SoftSurface* s, uint16_t value) {
      if (!s) return;
      // The area filled is the overlap of rectangle, viewport and surface, worked out per surface
      // because target and depth buffer can differ in size.
      const LONG x0 = std::max({r.x1, vx0, LONG(0)}), x1 = std::min({r.x2, vx1, LONG(s->width)});
      const LONG y0 = std::max({r.y1, vy0, LONG(0)}), y1 = std::min({r.y2, vy1, LONG(s->height)});
      // Without overlap x1 can lie below x0, and std::max makes that an empty fill: a rectangle
      // from 80 in a viewport ending at 64 fills 80 to 80.
      for (LONG y = y0; y < y1; ++y) std::fill(s->Row16(y) + x0, s->Row16(y) + std::max(x0, x1), value);
    };
    if (flags & D3DCLEAR_TARGET) fill(m_target.get(), texel);
    if (flags & D3DCLEAR_ZBUFFER) fill(m_depth.get(), depth);
  }
  return S_OK;
}

HRESULT CDirect3DDevice8::D3DXCreateTexture(unsigned width, unsigned height, unsigned /*levels*/,
                                            unsigned long /*usage*/, uint32_t format, int /*pool*/,
                                            CDirect3DTexture8** texture) {
  if (!texture) return D3DERR_INVALIDCALL;
  if (width == 0 || height == 0 || width > kMaxTextureSize || height > kMaxTextureSize ||
      (format != D3DFMT_A1R5G5B5 && format != D3DFMT_A8R8G8B8))
    return E_INVALIDARG;
  // The old texture is deleted, so the caller's pointer must be null or own a texture on entry.
  // Rejected arguments return earlier and leave it untouched.
  delete *texture;
  *texture = new CDirect3DTexture8(
      std::make_shared<SoftSurface>(static_cast<int>(width), static_cast<int>(height), format));
  return S_OK;
}

HRESULT CDirect3DDevice8::CreateDepthStencilSurface(unsigned width, unsigned height, uint32_t format,
                                                    int /*multisample*/, CDirectDrawSurface8& surface) {
  // Only D16 is taken, as Clear and Shade handle depth as 16-bit values.
  if (width == 0 || height == 0 || width > kMaxTextureSize || height > kMaxTextureSize || format != D3DFMT_D16)
    return E_INVALIDARG;
  surface.m_surface = std::make_shared<SoftSurface>(static_cast<int>(width), static_cast<int>(height), format);
  return S_OK;
}

HRESULT CDirect3DDevice8::CreateRenderToSurface(unsigned width, unsigned height, uint32_t format, int /*depth*/,
                                                uint32_t /*depthFormat*/, CRenderToTexture*& target) {
  if (width == 0 || height == 0 || width > kMaxTextureSize || height > kMaxTextureSize) return E_INVALIDARG;
  // The caller receives the new object, which keeps a pointer to this device and must not be used
  // after it.
  target = new CRenderToTexture8(this, width, height, format);
  return S_OK;
}

// The device shares ownership of the surfaces, so they outlive their handles while bound.
HRESULT CDirect3DDevice8::SetRenderTarget(CDirectDrawSurface8* target, CDirectDrawSurface8* depth) {
  if (target) m_target = target->m_surface;
  if (depth) m_depth = depth->m_surface;
  return S_OK;
}

// Also carries the interpolated colour and texture position of one pixel from DrawTriangle to
// Shade.
struct CDirect3DDevice8::Vertex {
  float x, y, z, w;  // clip space
  float c[4];        // r, g, b, a
  float u, v;
};

HRESULT CDirect3DDevice8::DrawIndexedPrimitive(unsigned type, unsigned long fvf, const void* vertices,
                                               unsigned vertexCount, const uint16_t* indices, unsigned indexCount,
                                               unsigned long /*flags*/) {
  if (type != D3DPT_TRIANGLELIST || fvf != 0x242 || !vertices || !indices) return D3DERR_INVALIDCALL;
  if (!m_target) return D3DERR_INVALIDCALL;
  struct In {
    float x, y, z;
    uint32_t color;
    float u, v, u2, v2;
  };
  // The caller's bytes are read through this layout: 12 for the position, 4 for the colour and 16
  // for the texture pairs.
  static_assert(sizeof(In) == 32);
  const auto* in = static_cast<const In*>(vertices);
  // Points are row vectors with the translation in row 3, hence the order world, view, projection.
  const D3DXMATRIX m = MatrixMultiply(MatrixMultiply(m_world, m_view), m_proj);
  const bool lighting = m_rs[d3drs::kLighting] != 0;
  // Format 0x242 has no normals: lit vertices get the emissive and ambient terms only.
  float lightAmbient[3] = {static_cast<float>((m_rs[d3drs::kAmbient] >> 16) & 0xFF) / 255.0f,
                           static_cast<float>((m_rs[d3drs::kAmbient] >> 8) & 0xFF) / 255.0f,
                           static_cast<float>(m_rs[d3drs::kAmbient] & 0xFF) / 255.0f};
  // Enabled lights add their ambient colour only, whatever their type or position. The sum may
  // pass 1 and is clamped per vertex.
  for (unsigned i = 0; i < kLights; ++i)
    if (m_lightOn[i]) {
      lightAmbient[0] += m_lights[i].Ambient.r;
      lightAmbient[1] += m_lights[i].Ambient.g;
      lightAmbient[2] += m_lights[i].Ambient.b;
    }
  std::vector<Vertex> out(vertexCount);
  for (unsigned i = 0; i < vertexCount; ++i) {
    const In& p = in[i];
    Vertex& o = out[i];
    o.x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
    o.y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
    o.z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
    // With the perspective matrix w is the depth in front of the eye, which DrawTriangle clips and
    // divides by.
    o.w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
    const float vc[4] = {static_cast<float>((p.color >> 16) & 0xFF) / 255.0f,
                         static_cast<float>((p.color >> 8) & 0xFF) / 255.0f,
                         static_cast<float>(p.color & 0xFF) / 255.0f, static_cast<float>(p.color >> 24) / 255.0f};
    if (lighting) {
      const bool colorVertex = m_rs[d3drs::kColorVertex] != 0;
      const D3DCOLORVALUE& md = m_material.Diffuse;
      const D3DCOLORVALUE& ma = m_material.Ambient;
      const float diffuse[4] = {md.r, md.g, md.b, md.a};
      // Source 1 takes the vertex colour, anything else the material. After RestoreDefaultStates
      // that means alpha from the vertex and ambient from the material.
      const float* diffuseSource = colorVertex && m_rs[d3drs::kDiffuseMaterialSource] == 1 ? vc : diffuse;
      const float ambient[3] = {ma.r, ma.g, ma.b};
      const float* ambientSource = colorVertex && m_rs[d3drs::kAmbientMaterialSource] == 1 ? vc : ambient;
      const float emissive[3] = {m_material.Emissive.r, m_material.Emissive.g, m_material.Emissive.b};
      // Emissive 0.2, ambient 0.5 and light 0.8 give 0.6; with light 2.0 the sum 1.2 is clamped to
      // 1.
      for (int c = 0; c < 3; ++c) o.c[c] = Clamp01(emissive[c] + ambientSource[c] * lightAmbient[c]);
      o.c[3] = Clamp01(diffuseSource[3]);
    } else {
      std::memcpy(o.c, vc, sizeof vc);
    }
    o.u = p.u;
    o.v = p.v;
  }
  // One or two leftover indices are ignored: 7 indices draw two triangles.
  for (unsigned i = 0; i + 2 < indexCount; i += 3) {
    // Indices are checked triangle by triangle, so those before a bad one are already drawn when
    // the call fails.
    if (indices[i] >= vertexCount || indices[i + 1] >= vertexCount || indices[i + 2] >= vertexCount)
      return D3DERR_INVALIDCALL;
    const Vertex tri[3] = {out[indices[i]], out[indices[i + 1]], out[indices[i + 2]]};
    DrawTriangle(tri);
  }
  return S_OK;
}

// Clips, projects to the screen and fills the result as a fan from its first corner. Needs a
// target, which DrawIndexedPrimitive has checked.
void CDirect3DDevice8::DrawTriangle(const Vertex* tri) {
  // Clips against the plane w = epsilon (in front of the eye).
  constexpr float kEps = 1e-5f;
  // Cutting a triangle by one plane leaves at most four corners.
  Vertex poly[4];
  int n = 0;
  for (int i = 0; i < 3; ++i) {
    const Vertex& a = tri[i];
    const Vertex& b = tri[(i + 1) % 3];
    if (a.w >= kEps) poly[n++] = a;
    // The ends lie on different sides, so the divisor below cannot be zero. For w of 1 and -1, t
    // is about 0.5.
    if ((a.w >= kEps) != (b.w >= kEps)) {
      const float t = (kEps - a.w) / (b.w - a.w);
      Vertex& o = poly[n++];
      o.x = a.x + (b.x - a.x) * t;
      o.y = a.y + (b.y - a.y) * t;
      o.z = a.z + (b.z - a.z) * t;
      // Set outright rather than interpolated, so rounding cannot bring w to zero before the
      // division.
      o.w = kEps;
      for (int c = 0; c < 4; ++c) o.c[c] = a.c[c] + (b.c[c] - a.c[c]) * t;
      o.u = a.u + (b.u - a.u) * t;
      o.v = a.v + (b.v - a.v) * t;
    }
  }
  if (n < 3) return;
  // Screen positions, 1/w and the attributes over w.
  struct S {
    // The array holds r, g, b, a, u, v in that order.
    float x, y, z, iw, a[6];
  } s[4];
  const float vx = static_cast<float>(m_viewport.X), vy = static_cast<float>(m_viewport.Y);
  const float vw = static_cast<float>(m_viewport.Width), vh = static_cast<float>(m_viewport.Height);
  for (int i = 0; i < n; ++i) {
    const float iw = 1.0f / poly[i].w;
    // Maps -1..1 to the viewport: with X 0 and Width 64, -1 gives 0, 0 gives 32 and 1 gives 64.
    // The y line is flipped because rows count downwards.
    s[i].x = vx + (poly[i].x * iw + 1.0f) * 0.5f * vw;
    s[i].y = vy + (1.0f - poly[i].y * iw) * 0.5f * vh;
    s[i].z = m_viewport.MinZ + poly[i].z * iw * (m_viewport.MaxZ - m_viewport.MinZ);
    s[i].iw = iw;
    for (int c = 0; c < 4; ++c) s[i].a[c] = poly[i].c[c] * iw;
    s[i].a[4] = poly[i].u * iw;
    s[i].a[5] = poly[i].v * iw;
  }
  SoftSurface* target = m_target.get();
  // The depth buffer is addressed with the target's x and y, so one smaller than the target is
  // left out, and drawing goes on without a depth test.
  const bool depthOn = m_rs[d3drs::kZEnable] != 0 && m_depth && m_depth->width >= target->width &&
                       m_depth->height >= target->height;
  const int x0 = std::max<int>(static_cast<int>(m_viewport.X), 0);
  const int y0 = std::max<int>(static_cast<int>(m_viewport.Y), 0);
  const int x1 = std::min<int>(static_cast<int>(m_viewport.X + m_viewport.Width), target->width);
  const int y1 = std::min<int>(static_cast<int>(m_viewport.Y + m_viewport.Height), target->height);
  // Four corners give the triangles 0, 1, 2 and 0, 2, 3.
  for (int f = 1; f + 1 < n; ++f) {
    S a = s[0], b = s[f], c = s[f + 1];
    // Positive: clockwise on the screen (y down), the front face.
    const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    // Such a triangle covers nothing, and its area is a divisor below.
    if (area == 0.0f) continue;
    const unsigned long cull = m_rs[d3drs::kCullMode];
    // Mode 3 drops counterclockwise triangles and mode 2 clockwise ones.
    if ((cull == 3 && area < 0.0f) || (cull == 2 && area > 0.0f)) continue;
    // Must follow the cull test, which needs the sign. Afterwards the edge values are positive
    // inside for either winding.
    if (area < 0.0f) std::swap(b, c);
    const float absArea = std::fabs(area);
    const int bx0 = ToRange(std::floor(std::min({a.x, b.x, c.x})), x0, x1);
    const int bx1 = ToRange(std::ceil(std::max({a.x, b.x, c.x})), x0, x1);
    const int by0 = ToRange(std::floor(std::min({a.y, b.y, c.y})), y0, y1);
    const int by1 = ToRange(std::ceil(std::max({a.y, b.y, c.y})), y0, y1);
    // Top-left rule: a pixel centre on an edge belongs to a top or left edge only.
    auto edge = [](const S& p, const S& q, float px, float py) {
      // Twice the signed area of p, q and the point, so zero on the edge itself.
      return (q.x - p.x) * (py - p.y) - (q.y - p.y) * (px - p.x);
    };
    // Neighbouring triangles of the same winding walk a shared edge in opposite directions, so
    // just one owns it. Pixels on it are thus not blended twice.
    auto owns = [](const S& p, const S& q) { return (p.y == q.y && q.x > p.x) || q.y < p.y; };
    const bool ownA = owns(b, c), ownB = owns(c, a), ownC = owns(a, b);
    for (int y = by0; y < by1; ++y)
      for (int x = bx0; x < bx1; ++x) {
        const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
        const float wa = edge(b, c, px, py), wb = edge(c, a, px, py), wc = edge(a, b, px, py);
        if (wa < 0 || wb < 0 || wc < 0) continue;
        if ((wa == 0 && !ownA) || (wb == 0 && !ownB) || (wc == 0 && !ownC)) continue;
        // Each weight comes from the edge opposite its corner: la is 1 at a and 0 on the edge from
        // b to c.
        const float la = wa / absArea, lb = wb / absArea, lc = wc / absArea;
        const float z = a.z * la + b.z * lb + c.z * lc;
        // Takes the place of near and far clipping, since only w was clipped; the margin allows
        // for rounding.
        if (z < -1e-6f || z > 1.0f + 1e-6f) continue;
        // Attributes over w and 1/w are linear on the screen, the attributes alone are not.
        // Halfway between w = 1, u = 0 and w = 3, u = 1, u is (1/6) / (2/3) = 0.25, not 0.5.
        const float iw = a.iw * la + b.iw * lb + c.iw * lc;
        Vertex p{};
        for (int k = 0; k < 4; ++k) p.c[k] = (a.a[k] * la + b.a[k] * lb + c.a[k] * lc) / iw;
        p.u = (a.a[4] * la + b.a[4] * lb + c.a[4] * lc) / iw;
        p.v = (a.a[5] * la + b.a[5] * lb + c.a[5] * lc) / iw;
        Shade(p, target->Row16(y) + x, depthOn ? m_depth->Row16(y) + x : nullptr, z);
      }
  }
}

// The tests return before anything is written, so a pixel rejected by its alpha leaves the depth
// buffer unchanged as well. A null depth skips both depth test and depth write.
void CDirect3DDevice8::Shade(const Vertex& p, uint16_t* dst, uint16_t* depth, float z) {
  const uint16_t z16 = static_cast<uint16_t>(Clamp01(z) * 65535.0f + 0.5f);
  if (depth && !Compare(m_rs[d3drs::kZFunc], z16, *depth)) return;
  float color[4] = {p.c[0], p.c[1], p.c[2], p.c[3]};
  if (m_texture) {
    // Stage 0: colour = texture x diffuse, alpha = texture alpha. The
    // magnification filter chooses point or bilinear sampling.
    float t[4];
    Sample(*m_texture, p.u, p.v, m_tss[0][d3dtss::kMagFilter] == 2, m_tss[0][d3dtss::kAddressU],
           m_tss[0][d3dtss::kAddressV], t);
    for (int c = 0; c < 3; ++c) color[c] *= t[c];
    color[3] = t[3];
  }
  // Compared as 8-bit numbers: alpha 0.5 becomes 128 and passes function 7 with reference 128.
  if (m_rs[d3drs::kAlphaTestEnable] &&
      !Compare(m_rs[d3drs::kAlphaFunc], To8(color[3]), static_cast<int>(m_rs[d3drs::kAlphaRef] & 0xFF)))
    return;
  if (m_rs[d3drs::kAlphaBlendEnable]) {
    const float d[4] = {Expand5((*dst >> 10) & 0x1F), Expand5((*dst >> 5) & 0x1F), Expand5(*dst & 0x1F),
                        (*dst & 0x8000) ? 1.0f : 0.0f};
    // Both factors use the source alpha, and the alpha channel is blended too. With factors 5 and
    // 6, alpha 0.25 over 1 gives 0.0625 + 0.75 = 0.8125, stored as a set bit.
    const float sf = BlendFactor(m_rs[d3drs::kSrcBlend], color[3]);
    const float df = BlendFactor(m_rs[d3drs::kDestBlend], color[3]);
    for (int c = 0; c < 4; ++c) color[c] = Clamp01(color[c] * sf + d[c] * df);
  }
  *dst = PackA1R5G5B5(color[0], color[1], color[2], color[3]);
  if (depth && m_rs[d3drs::kZWriteEnable]) *depth = z16;
}
