// The display and its reference device: a deterministic software rasteriser
// with the part of Direct3D 8 that the low-LOD bitmaps use. Textures render
// into A1R5G5B5 surfaces with a D16 depth buffer; indexed triangle lists of
// vertex format 0x242 (position, diffuse, two texture coordinate pairs) are
// transformed, lit (fixed function, no normals in that format), textured with
// point or bilinear sampling, alpha tested and blended.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d/D3DTypes.h"
#include "platform/d3d/DeviceObjects.h"

enum _D3DFORMAT : uint32_t { D3DFMT_A8R8G8B8 = 21, D3DFMT_A1R5G5B5 = 25, D3DFMT_D16 = 80 };

namespace d3drs {
constexpr unsigned kZEnable = 7, kZWriteEnable = 14, kAlphaTestEnable = 15, kSrcBlend = 19, kDestBlend = 20,
                   kCullMode = 22, kZFunc = 23, kAlphaRef = 24, kAlphaFunc = 25, kAlphaBlendEnable = 27,
                   kSpecularEnable = 29, kLighting = 137, kAmbient = 139, kColorVertex = 141,
                   kNormalizeNormals = 143, kDiffuseMaterialSource = 145, kAmbientMaterialSource = 147;
constexpr unsigned kCount = 256;
}  // namespace d3drs
namespace d3dtss {
constexpr unsigned kAddressU = 13, kAddressV = 14, kMagFilter = 16, kMinFilter = 17;
constexpr unsigned kCount = 32;
}  // namespace d3dtss
constexpr unsigned long D3DCLEAR_TARGET = 1, D3DCLEAR_ZBUFFER = 2;
constexpr unsigned D3DPT_TRIANGLELIST = 4;

#pragma pack(push, 1)
struct D3DCOLORVALUE {
  float r, g, b, a;
};
struct CD3DLight {
  uint32_t Type;
  D3DCOLORVALUE Diffuse, Specular, Ambient;
  D3DVECTOR Position, Direction;
  float Range, Falloff, Attenuation0, Attenuation1, Attenuation2, Theta, Phi;
};
struct CD3DMaterial {
  D3DCOLORVALUE Diffuse, Ambient, Specular, Emissive;
  float Power;
};
struct _D3DVIEWPORT8 {
  DWORD X, Y, Width, Height;
  float MinZ, MaxZ;
};
struct _D3DRECT {
  LONG x1, y1, x2, y2;
};
#pragma pack(pop)

// The texels of one surface: 16 bits for A1R5G5B5 and D16, 32 for A8R8G8B8.
struct SoftSurface {
  SoftSurface(int w, int h, uint32_t fmt);
  int width, height;
  uint32_t format;
  int pitch;  // bytes per row
  std::vector<uint8_t> bytes;
  uint16_t* Row16(int y) { return reinterpret_cast<uint16_t*>(bytes.data() + static_cast<size_t>(y) * pitch); }
  uint32_t* Row32(int y) { return reinterpret_cast<uint32_t*>(bytes.data() + static_cast<size_t>(y) * pitch); }
};

// A surface handle (render target or depth buffer); copies share the surface.
class CDirectDrawSurface8 : public CDXObject {
public:
  std::shared_ptr<SoftSurface> m_surface;
  operator int() const { return m_surface ? 1 : 0; }
};
using CDirectDrawSurface = CDirectDrawSurface8;

// A texture of one level.
class CDirect3DTexture8 : public CDXObject {
public:
  CDirect3DTexture8() = default;
  explicit CDirect3DTexture8(std::shared_ptr<SoftSurface> level) : m_level(std::move(level)) {}
  // Loads a BMP or TGA file as A8R8G8B8 (kind and style are the library's).
  HRESULT Load(int kind, const char* path, int style);
  // Level 0's texels and the bytes between rows; E_FAIL without a level.
  HRESULT Lock(unsigned level, uint8_t** bits, int* pitch);
  HRESULT Unlock() { return S_OK; }
  void GetSize(int& width, int& height) const;
  uint32_t GetFormat() const { return m_level ? m_level->format : 0; }
  SoftSurface* Level() const { return m_level.get(); }

private:
  std::shared_ptr<SoftSurface> m_level;
};
using CDirect3DTexture = CDirect3DTexture8;

// A texture with its cache slot; owns the texture.
class CachableTextureC {
public:
  CachableTextureC() = default;
  ~CachableTextureC() { Release(); }
  CachableTextureC(const CachableTextureC&) = delete;
  CachableTextureC& operator=(const CachableTextureC&) = delete;
  CDirect3DTexture8* operator->() const { return m_pTexture; }
  operator CDirect3DTexture8*() const { return m_pTexture; }
  // The slot that texture creation fills.
  CDirect3DTexture8** Slot() { return &m_pTexture; }
  int GetCacheSlot() const { return m_nSlot; }
  void SetCacheSlot(int slot) { m_nSlot = slot; }
  void Release() {
    delete m_pTexture;
    m_pTexture = nullptr;
  }

private:
  CDirect3DTexture8* m_pTexture = nullptr;
  int m_nSlot = -1;
};

class CDirect3DDevice8;

// Renders a scene into a texture's level 0.
class CRenderToTexture8 : public CDXObject {
public:
  CRenderToTexture8(CDirect3DDevice8* device, unsigned width, unsigned height, uint32_t format)
      : m_pDevice(device), m_width(width), m_height(height), m_format(format) {}
  // Makes the texture the device's target with the whole texture as the
  // viewport (or the given one); D3DERR_INVALIDCALL for a texture of another size or format.
  HRESULT BeginScene(CachableTextureC& texture, const _D3DVIEWPORT8* viewport);
  HRESULT EndScene();

private:
  CDirect3DDevice8* m_pDevice;
  unsigned m_width, m_height;
  uint32_t m_format;
};
using CRenderToTexture = CRenderToTexture8;

constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086Cu);

// The renderer: the state, matrices and viewer that the render code sets.
class Render3D : public CDXObject {
public:
  Render3D();
  void SetRenderState(unsigned state, unsigned long value);
  unsigned long GetRenderState(unsigned state) const;
  void SetTextureStageState(unsigned long stage, unsigned state, unsigned long value);
  unsigned long GetTextureStageState(unsigned long stage, unsigned state) const;
  // The default render and texture-stage states, no texture, lights off.
  void RestoreDefaultStates(int type);
  void SetSunPosition(float x, float y, float z, float, float) { m_sun = D3DXVECTOR3{x, y, z}; }
  D3DXVECTOR3 GetSunPosition() const { return m_sun; }
  // Perspective: near, far, vertical field of view in radians; aspect from the size.
  void SetProjection(float nearPlane, float farPlane, float fieldOfView);
  void SetProjectionMatrix(const D3DXMATRIX& m) { m_proj = m; }
  // The view matrix of an eye looking along the direction (y up).
  virtual void SetViewer(const D3DXVECTOR3& direction, const D3DXVECTOR3& eye, float roll);
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  void SetWidth(int w) { m_width = w; }
  void SetHeight(int h) { m_height = h; }
  float GetNearPlane() const { return m_near; }
  float GetFarPlane() const { return m_far; }
  float GetFieldOfView() const { return m_fov; }
  const D3DXMATRIX& GetViewMatrix() const { return m_view; }
  const D3DXMATRIX& GetProjectionMatrix() const { return m_proj; }
  const D3DXMATRIX& GetWorldMatrix() const { return m_world; }
  D3DXVECTOR3 GetPosition() const { return m_eye; }
  D3DXVECTOR3 GetDirection() const { return m_dir; }

protected:
  int m_width = 0, m_height = 0;
  D3DXVECTOR3 m_sun{0, 0, 0};
  D3DXVECTOR3 m_eye{0, 0, 0}, m_dir{0, 0, 1};
  float m_near = 0, m_far = 1, m_fov = 0;
  D3DXMATRIX m_view = kIdentityMatrix, m_proj = kIdentityMatrix, m_world = kIdentityMatrix;
  unsigned long m_rs[d3drs::kCount] = {};
  unsigned long m_tss[8][d3dtss::kCount] = {};
};

// The reference device.
class CDirect3DDevice8 : public Render3D {
public:
  HRESULT SetMaterial(const CD3DMaterial* material);
  HRESULT SetLight(unsigned long index, const CD3DLight* light);
  HRESULT GetLight(unsigned long index, CD3DLight* light) const;
  HRESULT LightEnable(unsigned long index, int on);
  bool IsLightEnabled(unsigned long index) const { return index < kLights && m_lightOn[index]; }
  HRESULT SetTexture(CachableTextureC* texture, unsigned long stage);
  // The texture of stage 0 and, when given, the material.
  void SetCurrentTexture(CachableTextureC* texture, CD3DMaterial* material);
  HRESULT SetViewport(const _D3DVIEWPORT8* viewport);
  HRESULT GetViewport(_D3DVIEWPORT8* viewport) const;
  // Clears the viewport (or the rectangles within it) of the target and depth buffer.
  HRESULT Clear(unsigned long count, const _D3DRECT* rects, unsigned long flags, unsigned long color, float z,
                unsigned long stencil);
  // Draws triangle lists of vertex format 0x242 with 16-bit indices.
  HRESULT DrawIndexedPrimitive(unsigned type, unsigned long fvf, const void* vertices, unsigned vertexCount,
                               const uint16_t* indices, unsigned indexCount, unsigned long flags);
  // A texture of one level (levels and pool are ignored); E_INVALIDARG for a
  // size of 0 or beyond 4096 or a format other than A1R5G5B5 and A8R8G8B8.
  HRESULT D3DXCreateTexture(unsigned width, unsigned height, unsigned levels, unsigned long usage, uint32_t format,
                            int pool, CDirect3DTexture8** texture);
  HRESULT CreateDepthStencilSurface(unsigned width, unsigned height, uint32_t format, int multisample,
                                    CDirectDrawSurface8& surface);
  HRESULT CreateRenderToSurface(unsigned width, unsigned height, uint32_t format, int depth, uint32_t depthFormat,
                                CRenderToTexture*& target);
  // Null keeps the current one.
  HRESULT SetRenderTarget(CDirectDrawSurface8* target, CDirectDrawSurface8* depth);
  void SetTargetSurface(std::shared_ptr<SoftSurface> target) { m_target = std::move(target); }
  operator int() const { return 1; }

private:
  static constexpr unsigned kLights = 10;
  struct Vertex;
  void DrawTriangle(const Vertex* v);
  void Shade(const Vertex& a, uint16_t* dst, uint16_t* depth, float z);

  CD3DMaterial m_material{{1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0};
  CD3DLight m_lights[kLights] = {};
  bool m_lightOn[kLights] = {};
  SoftSurface* m_texture = nullptr;
  std::shared_ptr<CDirect3DTexture8> m_textureHold;
  std::shared_ptr<SoftSurface> m_target, m_depth;
  _D3DVIEWPORT8 m_viewport{0, 0, 0, 0, 0, 1};
};

// The display: made by the application at start-up.
class CDisplay {
public:
  CDisplay();
  ~CDisplay();
  CDisplay(const CDisplay&) = delete;
  CDisplay& operator=(const CDisplay&) = delete;
  // Creates the reference (software) device; S_OK.
  HRESULT CreateREF();
  // The device, null before CreateREF.
  CDirect3DDevice8* Get3DDevice8() const { return m_device.get(); }
  CDirect3DDevice8* GetDXDevice8() const { return m_device.get(); }

private:
  std::unique_ptr<CDirect3DDevice8> m_device;
  CDisplay* m_pPrevious;  // the process's display again once this one goes
};

// The process's display (the one constructed last; the one before it again
// once that is destroyed), or null.
CDisplay* GetDisplay();
// Its device, or null.
Render3D* GetGlobalRenderer();

// Row-major helpers.
D3DXMATRIX D3DXMatrixOrthoLH(float width, float height, float zNear, float zFar);
D3DXMATRIX D3DXMatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar);
