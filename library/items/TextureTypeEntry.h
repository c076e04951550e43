// An entry of a library ini's "Terrain Textures" section: a texture's file
// name, a comma and its type ("pond.tga,water").
#pragma once

#include "platform/mfc/CString.h"

struct TextureTypeEntry {
  CString fileName;
  int type = -1;  // GetTextureType's number, -1 when the entry gives none
};

// Cuts the value at its first comma. A type text that reads as the number -1
// gives -1 silently; any other text is converted with GetTextureType, and
// one it does not know is logged ("%s is an invalid texture type for texture
// %s") and gives -1. A value without a comma is logged ("Texture %s doesn't
// have a type associated with it.  Unable to continue"), stays the file name
// and gives -1.
TextureTypeEntry ParseTextureTypeEntry(const char* value);
