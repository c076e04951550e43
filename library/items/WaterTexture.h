// A water texture: a texture as any other, made by the library ini import
// for entries of type water. It answers the texture's run-time class, so a
// saved document reloads it as a plain texture.
#pragma once

#include "library/items/LibTexture.h"

class CWaterTexture : public CLibTexture {
public:
  CWaterTexture() = default;
};
