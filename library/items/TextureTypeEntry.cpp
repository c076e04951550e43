/*
 * Splits a texture entry into file name and type number, logging entries whose type is missing or
 * unknown.
 */
#include "library/items/TextureTypeEntry.h"

#include "platform/assettools/Log.h"
#include "platform/coursedata/TextureType.h"
#include "platform/win/Number.h"

TextureTypeEntry ParseTextureTypeEntry(const char* value) {
  TextureTypeEntry entry;
  CString text(value);
  int comma = text.Find(',');
  if (comma < 0) {
    entry.fileName = text;
    Error(FormatC("Texture %s doesn't have a type associated with it.  Unable to continue", text.c_str()).c_str());
    return entry;
  }
  entry.fileName = text.Left(comma);
  // For "pond.tga,water" the comma is at 8, leaving "pond.tga" and "water"; further commas stay in
  // the type text.
  CString typeText = text.Mid(comma + 1);
  if (AtoiC(typeText) == -1) return entry;
  entry.type = GetTextureType(typeText);
  if (entry.type == -1)
    Error(FormatC("%s is an invalid texture type for texture %s", typeText.c_str(), entry.fileName.c_str()).c_str());
  return entry;
}
