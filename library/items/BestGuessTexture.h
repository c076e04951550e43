// A texture that Add Textures From .obj made from a material name of an
// intermediate OBJ file. It answers the texture's run-time class, so a saved
// document reloads it as a plain texture.
#pragma once

#include "library/items/LibTexture.h"

class CBestGuessTexture : public CLibTexture {
public:
  CBestGuessTexture() = default;
  ~CBestGuessTexture() override = default;
};
