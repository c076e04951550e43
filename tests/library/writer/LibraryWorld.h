// What the tests of the library writer and of Create Library share: a
// document in a scratch folder that also stands in for the registry, the data
// folder, the lie-indicator folder ("<dir>/Bitmaps") and the intermediate
// folder ("<dir>/dat/"); items made from small files written on the spot; the
// finished library read back and checked by the validator.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "library/FileSearch.h"
#include "library/TallowmereDoc.h"
#include "library/items/LibSound.h"
#include "library/items/LibTexture.h"
#include "library/writer/LibraryCheck.h"
#include "library/writer/TextureConversion.h"
#include "platform/coursedata/LibraryC.h"
#include "platform/util/Guid.h"
#include "platform/util/Registry.h"
#include "platform/win/Path.h"
#include "tests/library/items/ItemTestSupport.h"
#include "tests/library/items/ObjectFixture.h"
#include "tests/support/PromptScript.h"
#include "tests/library/SwitchesWatch.h"
#include "tests/support/TestSupport.h"

namespace testing_support {

constexpr const char* kWorldGuid = "{0AB41C5E-7F22-4D10-9C3B-5E6F7A8B9C0D}";
constexpr const char* kOtherGuid = "{1F2E3D4C-5B6A-4978-8695-A4B3C2D1E0F9}";

// A copy of a value: fields of packed records are compared through copies,
// since a test macro binds a reference, which a packed field cannot take.
template <class T>
constexpr T Val(T value) {
  return value;
}

inline GUID GuidOf(const char* text) {
  GUID guid{};
  EXPECT_EQ(CGUIDUtils::GUIDFromString(text, &guid), S_OK) << text;
  return guid;
}

// A value of the registry entry of a library ("(missing)" when absent).
inline std::string LibraryEntry(const char* guid, const char* value) {
  RegEntry entry(HKEY_LOCAL_MACHINE, (std::string("Software\\Velkaro\\Tarnholt\\Libraries\\") + guid).c_str());
  char buffer[600];
  return entry.GetValue(value, buffer, sizeof buffer) > 0 ? std::string(buffer) : std::string("(missing)");
}

// The names of the registered libraries.
inline std::vector<std::string> RegisteredLibraries() {
  RegEntry entry(HKEY_LOCAL_MACHINE, "Software\\Velkaro\\Tarnholt\\Libraries");
  std::vector<std::string> names;
  char name[260];
  while (entry.NextValue(name, sizeof name)) names.push_back(name);
  return names;
}

// A finished library read back: its bytes and a reader over them.
struct LibraryFile {
  std::vector<uint8_t> bytes;
  LibraryC lib;
  bool open = false;

  explicit LibraryFile(const std::string& path) : bytes(ReadBytes(path)) { open = lib.Attach(bytes); }
  LibraryFile(const LibraryFile&) = delete;
  LibraryFile& operator=(const LibraryFile&) = delete;

  const LibraryHeader& Header() const { return lib.Header(); }
  int Count(libfile::Section s) const { return lib.RecordCount(s); }
  uint32_t Offset(libfile::Section s) const { return lib.SectionOffset(s); }
  std::vector<uint8_t> Payload(libfile::Section s, int i) const {
    auto span = lib.Payload(s, i);
    return std::vector<uint8_t>(span.begin(), span.end());
  }
  // A payload as "uint32 length, then the bytes"; the bytes.
  std::vector<uint8_t> LengthPayload(libfile::Section s, int i) const {
    std::vector<uint8_t> p = Payload(s, i);
    if (p.size() < 4) return {};
    uint32_t length = 0;
    std::memcpy(&length, p.data(), 4);
    EXPECT_EQ(length, p.size() - 4);
    return std::vector<uint8_t>(p.begin() + 4, p.end());
  }
  LibTextureRecord Texture(int e) const { return lib.TextureRecord(e); }
  LibLieRecord Lie(int e, int k) const { return lib.LieRecord(e, k); }
  std::string LieText(int e, int k) const {
    LibLieRecord lie = Lie(e, k);
    return std::string(lie.m_text, strnlen(lie.m_text, sizeof lie.m_text));
  }
};

// The four-character code of a DDS file's pixel format ("DXT1", "DXT3").
inline std::string DdsFourCC(const std::vector<uint8_t>& dds) {
  if (dds.size() < 88 || std::memcmp(dds.data(), "DDS ", 4) != 0) return "(no dds)";
  return std::string(reinterpret_cast<const char*>(dds.data()) + 84, 4);
}

class LibraryWorld : public ::testing::Test {
protected:
  LibraryWorld() {
    SetMissingFileQuestion(false);
    SetConvertToDDS(false);
    m_bitmaps = m_dir.file("Bitmaps");
    m_dat = m_dir.file("dat");
    m_out = m_dir.file("out");
    for (const std::string& folder : {m_bitmaps, m_dat, m_out}) tpath::MakeDir(folder);
    m_doc.WritePath("indicator", (m_bitmaps + "/").c_str());
    m_doc.WritePath("Dat File", (m_dat + "/library.dat").c_str());
    m_doc.m_LibraryGuid = GuidOf(kWorldGuid);
  }

  std::string File(const std::string& name) const { return m_dir.file(name); }
  std::string Out(const std::string& name) const { return m_out + "/" + name; }

  // A picture of 8 by 8 pixels in the scratch folder (TGA by its extension,
  // 32 bits with an alpha channel when asked), its path.
  std::string Picture(const std::string& name, int bpp = 24, int size = 8) {
    std::string path = File(name);
    if (name.size() > 4 && name.substr(name.size() - 4) == ".bmp")
      WriteBmp(path, size, size, 24);
    else
      WriteTga(path, size, size, bpp);
    return path;
  }

  // A texture of the document, loaded from a new picture, with the type word.
  CLibTexture* AddTexture(const std::string& name, uint32_t type, int bpp = 24) {
    auto* texture = new CLibTexture;
    texture->Load(Picture(name, bpp).c_str());
    texture->m_nType = type;
    m_doc.m_Textures.Add(texture);
    return texture;
  }
  CLibTexture* AddGrassTexture(const std::string& name) {
    auto* texture = new CLibTexture;
    texture->Load(Picture(name).c_str());
    m_doc.m_GrassTextures.Add(texture);
    return texture;
  }
  // A sound of the document whose file holds the bytes.
  CLibSound* AddSound(const std::string& name, const std::string& bytes) {
    WriteText(File(name), bytes);
    auto* sound = new CLibSound;
    sound->Load(File(name).c_str());
    m_doc.m_Sounds.Add(sound);
    return sound;
  }

  // The validator's verdict on a written library: no problem at all.
  static void ExpectValid(const std::string& path) {
    std::vector<std::string> problems = ValidateLibraryFile(ReadBytes(path));
    std::string all;
    for (const std::string& p : problems) all += p + "\n";
    EXPECT_TRUE(problems.empty()) << path << ":\n" << all;
  }

  static std::vector<std::string> FilesIn(const std::string& folder) { return testing_support::FilesIn(folder); }

  ScopedCurrentFolder m_folder;  // tree loading enters the trees' folders
  TempDir m_dir;
  ScopedEnv m_registry{"TALLOWMERE_REGISTRY", m_dir.file("registry").c_str()};
  ScopedEnv m_data{"XDG_DATA_HOME", m_dir.file("data").c_str()};
  ItemSwitchesScope m_switches;
  LogCapture m_log;
  PromptScript m_prompts;
  CTallowmereDoc m_doc;
  std::string m_bitmaps, m_dat, m_out;
};

}  // namespace testing_support
