// The device's textures and surfaces: A1R5G5B5 and A8R8G8B8 texels and the
// D16 depth buffer, each texture of one level.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d/D3DTypes.h"
#include "platform/d3d/DeviceObjects.h"

enum _D3DFORMAT : uint32_t { D3DFMT_A8R8G8B8 = 21, D3DFMT_A1R5G5B5 = 25, D3DFMT_D16 = 80 };

constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086Cu);

// The texels of one surface: 16 bits for A1R5G5B5 and D16, 32 for A8R8G8B8.
struct SoftSurface {
  SoftSurface(int w, int h, uint32_t fmt);
  int width, height;
  uint32_t format;
  int pitch;  // bytes per row
  std::vector<uint8_t> bytes;
  uint16_t* Row16(int y) { return reinterpret_cast<uint16_t*>(bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(pitch)); }
  uint32_t* Row32(int y) { return reinterpret_cast<uint32_t*>(bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(pitch)); }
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
  // The largest side the device makes or loads.
  static constexpr int kMaxSize = 4096;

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
