/*
 * Converts render flags and tree radius to and from the integers stored in the ini.
 */
#include "library/items/TexturePropsIni.h"

#include "library/items/IniBits.h"

namespace TexturePropsIni {

int32_t RenderFlagsValue(const TexRenderPropsC& props) { return FlagsToIniInt(props.m_flags); }

int32_t TreeRadiusValue(const TexRenderPropsC& props) { return FloatToIniBits(props.m_treeRadius); }

void ApplyRenderValues(TexRenderPropsC& props, int32_t renderFlags, int32_t treeRadiusBits) {
  // Each value is tested separately, so a missing radius does not stop the flags from being
  // replaced.
  if (renderFlags != kNoValue) props.m_flags = IniIntToFlags(renderFlags);
  if (treeRadiusBits != kNoValue) props.m_treeRadius = IniBitsToFloat(treeRadiusBits);
}

}  // namespace TexturePropsIni
