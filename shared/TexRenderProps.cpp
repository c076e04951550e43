#include "shared/TexRenderProps.h"

#include <type_traits>

#include "platform/mfc/CArchive.h"
#include "shared/TextureFlags.h"

static_assert(std::is_trivially_copyable_v<TexRenderPropsC>);

void TexRenderPropsC::Init() {
  m_reserved1 = 0;
  m_reserved2 = 0;
  m_grassEffect = kNoGrassEffect;
  m_flags = TextureRenderFlags::kWrap;
  m_treeRadius = 0.0f;
}

void TexRenderPropsC::Serialize(CArchive& ar) {
  if (ar.IsStoring())
    ar.Write(this, sizeof *this);
  else
    ar.Read(this, sizeof *this);
}
