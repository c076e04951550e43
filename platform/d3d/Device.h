// The reference device: a deterministic software rasteriser
// with the part of Direct3D 8 that the low-LOD bitmaps use. Textures render
// into A1R5G5B5 surfaces with a D16 depth buffer; indexed triangle lists of
// vertex format 0x242 (position, diffuse, two texture coordinate pairs) are
// transformed, lit (fixed function, no normals in that format), textured with
// point or bilinear sampling, alpha tested and blended.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/d3d/Renderer.h"
#include "platform/d3d/Textures.h"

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
