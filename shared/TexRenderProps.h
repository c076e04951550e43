// A texture's render properties: the 18-byte record stored as it is in
// documents and compiled courses.
#pragma once

#include <cstdint>

#include "platform/win/Types.h"

class CArchive;

#pragma pack(push, 1)
struct TexRenderPropsC {
  static constexpr int16_t kNoGrassEffect = -1;

  int32_t m_reserved1;
  int32_t m_reserved2;
  int16_t m_grassEffect;  // index into the document's grass-effect list, -1 for none
  uint32_t m_flags;       // TextureRenderFlags
  float m_treeRadius;

  TexRenderPropsC() { Init(); }

  // Reserved words 0, no grass effect, Wrap only, tree radius 0.
  void Init();
  // Clears every render flag.
  void ClearFlags() { m_flags = 0; }
  // ORs the bits into the render flags.
  void SetFlag(uint32_t bits) { m_flags |= bits; }
  // The record as its 18 raw bytes, in both directions; a short read throws
  // the archive's exception.
  void Serialize(CArchive& ar);
};
#pragma pack(pop)

static_assert(sizeof(TexRenderPropsC) == 18);
