/*
 * Decodes picture files into 32-bit texel surfaces and hands out their memory; Load must succeed,
 * or a level be passed in, before Lock does.
 */
#include "platform/d3d/Textures.h"

#include "platform/util/Dib.h"

// Rows are packed without padding: 10 texels of A8R8G8B8 give a pitch of 40.
SoftSurface::SoftSurface(int w, int h, uint32_t fmt)
    : width(w), height(h), format(fmt), pitch(w * (fmt == D3DFMT_A8R8G8B8 ? 4 : 2)),
      bytes(static_cast<size_t>(pitch) * static_cast<size_t>(h)) {}

HRESULT CDirect3DTexture8::Load(int /*kind*/, const char* path, int /*style*/) {
  CDib dib;
  if (!path || !dib.Load(path) || dib.Width() <= 0 || dib.Height() <= 0 || dib.Width() > kMaxSize ||
      dib.Height() > kMaxSize)
    return E_FAIL;
  auto level = std::make_shared<SoftSurface>(dib.Width(), dib.Height(), D3DFMT_A8R8G8B8);
  for (int y = 0; y < level->height; ++y) {
    // Texture row 0 is the picture's top row.
    const int stored = dib.TopDown() ? y : level->height - 1 - y;
    for (int x = 0; x < level->width; ++x) {
      uint8_t rgba[4] = {0, 0, 0, 255};
      dib.GetPixelRGBA(x, stored, rgba);
      level->Row32(y)[x] = (uint32_t(rgba[3]) << 24) | (uint32_t(rgba[0]) << 16) | (uint32_t(rgba[1]) << 8) | rgba[2];
    }
  }
  // Replaced only when complete, so a failed load keeps the previous level.
  m_level = std::move(level);
  return S_OK;
}

HRESULT CDirect3DTexture8::Lock(unsigned level, uint8_t** bits, int* pitch) {
  if (!m_level || level != 0 || !bits || !pitch) return E_FAIL;
  *bits = m_level->bytes.data();
  *pitch = m_level->pitch;
  return S_OK;
}

void CDirect3DTexture8::GetSize(int& width, int& height) const {
  width = m_level ? m_level->width : 0;
  height = m_level ? m_level->height : 0;
}
