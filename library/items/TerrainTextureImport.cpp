// A texture and its details from a library ini: its slot of the "Terrain
// Textures" section and its own section.
#include <string>

#include "library/LibraryIniImport.h"
#include "library/items/LibTexture.h"
#include "library/items/LieCoefsText.h"
#include "library/items/SoundTables.h"
#include "library/items/TextureTypeEntry.h"
#include "library/items/WaterTexture.h"
#include "platform/assettools/LibProfile.h"
#include "platform/util/Profile.h"
#include "platform/win/Number.h"
#include "platform/win/Path.h"
#include "shared/TextureFlags.h"

namespace {

constexpr const char* kTerrainTexturesSection = "Terrain Textures";
constexpr const char* kIndicatorFolderKey = "non course objects";
constexpr const char* kIndicatorExtension = "tga";
constexpr int kEntrySize = 256;
constexpr int kPathSize = 260;
constexpr int kDetailSize = 100;
// GetTextureType's number of water.
constexpr int kWaterType = 6;

// The built-in terrain sound of the id, named by the string table; a number
// the table does not know keeps the id with an empty name.
SoundRefC TerrainSound(int32_t id) {
  const std::vector<SoundRefC>& table = TerrainSoundTable();
  int index = FindSoundTableIndex(table, id);
  if (index >= 0) return table[static_cast<size_t>(index)];
  SoundRefC sound;
  sound.SetId(id);
  return sound;
}

// A decimal type word; words above 0x7FFFFFFF (Weedrough) are written unsigned.
uint32_t TypeWord(const char* text) { return static_cast<uint32_t>(StrtolC(text, nullptr, 10)); }

}  // namespace

CString GetPathFromIni(const char* iniPath, const char* key, const char* value, const char* extension) {
  char folder[kPathSize] = {};
  TProfile(iniPath, libini::kPathsSection).GetString(key, folder, sizeof folder, "");
  std::string drive, dir, title;
  // The setting names the whole folder, with or without a separator at its end.
  tpath::SplitPath(tpath::WithSeparator(folder), &drive, &dir, nullptr, nullptr);
  tpath::SplitPath(value ? value : "", nullptr, nullptr, &title, nullptr);
  return CString(tpath::MakePath(drive.c_str(), dir.c_str(), title.c_str(), extension));
}

void CLibTexture::ReadCourseIniDetails(const char* iniPath) {
  LibProfileC profile(iniPath);
  const CString section = GetFileName();
  char text[kDetailSize];
  // The type word read for lie 0 decides how many lies follow.
  for (int i = 0; i < kLieCount && i < GetLieCount(m_nType); ++i) {
    CLieIndicator& lie = m_Lies[i];
    if (profile.GetSubString(section, "Indicator", i, text, sizeof text, false))
      lie.LoadIndicatorBitmap(GetPathFromIni(iniPath, kIndicatorFolderKey, text, kIndicatorExtension));
    if (profile.GetSubString(section, "Lie Text", i, text, sizeof text, false)) lie.m_strLieText = text;
    char coefs[kLieCoefsTextSize];
    profile.GetSubString(section, "coefs", i, coefs, sizeof coefs, true);
    lie.m_Coefs = ReadLieCoefs(coefs);
    if (i == 0) {
      if (profile.GetSubString(section, "info", 0, text, sizeof text, false)) m_nType = TypeWord(text);
      if (profile.GetSubString(section, "Description", 0, text, sizeof text, false)) m_strDescription = text;
    }
    if (profile.GetSubString(section, "sound", i, text, sizeof text, false)) {
      SoundRefC sound = TerrainSound(AtoiC(text));
      lie.SetSoundRef(&sound);
    }
  }
  m_RenderProps.m_flags |= static_cast<uint32_t>(profile.GetInt(section, "RenderProps", 0));
}

CLibTexture* ImportTerrainTexture(const char* iniPath, int slot) {
  char value[kEntrySize] = {};
  if (!TProfile(iniPath, kTerrainTexturesSection).GetString(FormatC("%i", slot).c_str(), value, sizeof value, "") ||
      value[0] == '\0')
    return nullptr;
  TextureTypeEntry entry = ParseTextureTypeEntry(value);
  std::string drive, dir;
  tpath::SplitPath(iniPath ? iniPath : "", &drive, &dir, nullptr, nullptr);
  CString path(tpath::MakePath(drive.c_str(), dir.c_str(), entry.fileName.c_str(), nullptr));
  CLibTexture* texture = entry.type == kWaterType ? new CWaterTexture : new CLibTexture;
  texture->Load(path);
  texture->ReadCourseIniDetails(iniPath);
  return texture;
}
