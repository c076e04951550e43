/*
 * Turns a library plan into files on disk. WriteLibrary makes both folders absolute, checks the
 * plan, writes pictures, sounds and structures, and ends with the ini and the manifest. Those two
 * texts are built from the same plan and the same absolute folders as the files, so a change to
 * where a file goes must be made in the writing loop and in the text that names it. The first
 * failure ends the run and leaves the files already written in place.
 */
#include "tools/mklibrary/Write.h"

#include <unistd.h>

#include <climits>
#include <set>

#include "platform/win/AtomicFile.h"
#include "platform/win/Path.h"
#include "tools/mklibrary/Pictures.h"
#include "tools/mklibrary/Sounds.h"
#include "tools/mklibrary/Structures.h"

namespace mklibrary {
namespace {

constexpr const char* kEol = "\r\n";

std::string Join(const std::string& folder, const std::string& name) { return tpath::Join(folder, name); }

// Goes by the file format, not by the pixels: a Tga32 picture is DXT3 even when it is opaque
// throughout.
const char* DxtFormat(const PicturePlan& picture) { return picture.format == ImageFile::Tga32 ? "DXT3" : "DXT1"; }

// The ini writes indexed keys as "K[n]"; a texture may use the plain "K"
// form for entry 0 as well.
class IniText {
public:
  void Comment(const std::string& line) { m_text += "; " + line + kEol; }
  void Section(const std::string& name) {
    if (!m_text.empty()) m_text += kEol;
    m_text += "[" + name + "]" + kEol;
  }
  void Key(const std::string& key, const std::string& value) { m_text += key + "=" + value + kEol; }
  // An empty value leaves the key out instead of writing "K=". With plainFirst, "coefs" gives
  // "coefs=" for index 0 but still "coefs[1]=" for index 1.
  void Indexed(const std::string& key, int index, const std::string& value, bool plainFirst) {
    if (value.empty()) return;
    Key(plainFirst && index == 0 ? key : key + "[" + std::to_string(index) + "]", value);
  }
  const std::string& Text() const { return m_text; }

private:
  std::string m_text;
};

void TextureSection(IniText& ini, const TexturePlan& t) {
  ini.Section(tpath::NameOf(t.picture.file));
  const bool plain = t.plainFirstKeys;
  ini.Indexed("info", 0, std::to_string(t.typeWord), plain);
  ini.Indexed("Description", 0, t.description, plain);
  if (t.renderProps) ini.Key("RenderProps", std::to_string(t.renderProps));
  for (size_t i = 0; i < t.lies.size(); ++i) {
    const LiePlan& lie = t.lies[i];
    // The index is the lie's place in the list, so a value left out makes a gap and does not shift
    // later ones: if only the second lie has a sound, the section holds "sound[1]" alone.
    const int n = static_cast<int>(i);
    ini.Indexed("Indicator", n, lie.indicator, plain);
    ini.Indexed("Lie Text", n, lie.text, plain);
    ini.Indexed("coefs", n, lie.coefs, plain);
    // Negative means no sound; 0 is a real number here, as the sound sections count from "Sound0".
    if (lie.sound >= 0) ini.Indexed("sound", n, std::to_string(lie.sound), plain);
  }
}

std::set<std::string> UsedIndicators(const LibraryPlan& spec) {
  std::set<std::string> used;
  for (const TexturePlan& t : spec.textures)
    for (const LiePlan& lie : t.lies)
      if (!lie.indicator.empty()) used.insert(lie.indicator);
  return used;
}

// Names are compared exactly, case included. The set is sorted, so the name reported is the first
// in that order, not the first in the plan. Indicators that no lie uses pass.
bool CheckIndicators(const LibraryPlan& spec, std::string* error) {
  std::set<std::string> known;
  for (const PicturePlan& p : spec.indicators) known.insert(p.file);
  for (const std::string& name : UsedIndicators(spec))
    if (!known.count(name)) {
      *error = "a lie names the indicator " + name + ", which the library does not have";
      return false;
    }
  return true;
}

// A path without a folder part needs nothing made and succeeds.
bool MakeFolderFor(const std::string& path, std::string* error) {
  const std::string folder = tpath::FolderOf(path);
  if (folder.empty() || tpath::MakeDirs(folder)) return true;
  *error = folder + ": the folder cannot be made";
  return false;
}

bool Picture(const PicturePlan& picture, const std::string& path, std::string* error) {
  return MakeFolderFor(path, error) && WritePicture(picture, path, error);
}

// Writes by length, so the text may hold zero bytes; WriteLibrary passes WAV data through here
// too.
bool File(const std::string& path, const std::string& text, std::string* error) {
  if (!MakeFolderFor(path, error)) return false;
  if (WriteFileAtomically(path, text.data(), text.size())) return true;
  *error = path + ": cannot be written";
  return false;
}

}  // namespace

// With /home/work as the current folder, "out/" becomes "/home/work/out" and an empty path becomes
// "/home/work".
std::string AbsoluteFolder(const std::string& folder) {
  std::string path = folder;
  if (path.empty() || path[0] != '/') {
    char cwd[PATH_MAX];
    // When the current folder is unknown the path comes back as given, possibly still relative.
    if (!::getcwd(cwd, sizeof cwd)) return folder;
    path = path.empty() ? std::string(cwd) : tpath::Join(cwd, path);
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Positions in the plan become names in the ini: texture i is key i of "Terrain Textures" and
// sound i is section "Sound" + i, both from 0. Reordering either list renumbers its entries.
std::string LibraryIniText(const LibraryPlan& spec, const std::string& outDir, const std::string& tempDir) {
  IniText ini;
  for (const std::string& line : spec.comment) ini.Comment(line);
  ini.Section("misc");
  ini.Key("GUID", spec.guid);
  ini.Key("Name", spec.name);
  ini.Key("Temp", tempDir);
  ini.Section("paths 16bit");
  // The two folder settings end in a slash, while Temp goes in as given. "Sounds" is left out when
  // there are none; the indicator folder is named even for a library without indicators.
  if (!spec.sounds.empty()) ini.Key("Sounds", Join(outDir, kSoundFolder) + "/");
  ini.Key("non course objects", Join(outDir, kIndicatorFolder) + "/");
  ini.Section("Terrain Textures");
  for (size_t i = 0; i < spec.textures.size(); ++i)
    ini.Key(std::to_string(i), spec.textures[i].picture.file + "," + spec.textures[i].typeName);
  for (const TexturePlan& t : spec.textures) TextureSection(ini, t);
  for (size_t i = 0; i < spec.sounds.size(); ++i) {
    ini.Section("Sound" + std::to_string(i));
    ini.Key("Name", spec.sounds[i].file);
    if (!spec.sounds[i].description.empty()) ini.Key("Description", spec.sounds[i].description);
  }
  if (spec.panorama) {
    const PanoramaPlan& p = *spec.panorama;
    ini.Section("panorama");
    // Counts the sectors only, not the bowl or the dummy: eight sectors give NumTextures=8 and the
    // keys 0 to 7.
    ini.Key("NumTextures", std::to_string(p.sectors.size()));
    for (size_t i = 0; i < p.sectors.size(); ++i) ini.Key(std::to_string(i), p.sectors[i].file);
    ini.Key("AspectRatio", p.aspectRatio);
    ini.Key("Bearing", p.bearing);
    ini.Key("Height", p.height);
    ini.Key("YShift", p.yShift);
    ini.Key("BowlTexture", p.bowl.file);
    if (p.dummy) ini.Key("DummyTexture", p.dummy->file);
  }
  return ini.Text();
}

std::string ManifestText(const LibraryPlan& spec, const std::string& outDir, const std::string& tempDir) {
  std::string text = "# mklibrary manifest: KIND FORMAT PATH, one file a line\n";
  auto line = [&](const char* kind, const char* format, const std::string& value) {
    // The value comes last so that a path with spaces can still be read as the rest of the line.
    // Lines end in a bare "\n" here, unlike the ini's.
    text += std::string(kind) + " " + format + " " + value + "\n";
  };
  line("ini", "-", Join(outDir, kIniName));
  line("temp", "-", tempDir);
  line("name", "-", spec.name);
  line("guid", "-", spec.guid);
  for (const TexturePlan& t : spec.textures) line("texture", DxtFormat(t.picture), Join(outDir, t.picture.file));
  // WriteLibrary writes every indicator to disk, but only those some lie names are listed. An
  // indicator that several lies share is listed once.
  const std::set<std::string> used = UsedIndicators(spec);
  for (const PicturePlan& p : spec.indicators)
    if (used.count(p.file)) line("indicator", "DXT1", Join(Join(outDir, kIndicatorFolder), p.file));
  if (spec.panorama) {
    for (const PicturePlan& p : spec.panorama->sectors) line("panorama", DxtFormat(p), Join(outDir, p.file));
    line("panorama", DxtFormat(spec.panorama->bowl), Join(outDir, spec.panorama->bowl.file));
    if (spec.panorama->dummy) line("panorama", DxtFormat(*spec.panorama->dummy), Join(outDir, spec.panorama->dummy->file));
  }
  for (const SoundPlan& s : spec.sounds) line("sound", "-", Join(Join(outDir, kSoundFolder), s.file));
  // The format is fixed for grass effects, whatever the picture's file format, where the other
  // textures ask DxtFormat.
  for (const PicturePlan& p : spec.grassEffects) line("grass-effect", "DXT3", Join(outDir, p.file));
  for (const PicturePlan& p : spec.extras) line("structure-texture", DxtFormat(p), Join(outDir, p.file));
  for (const StructurePlan& s : spec.structures) line("structure", "-", Join(outDir, s.file));
  return text;
}

bool WriteLibrary(const LibraryPlan& spec, const std::string& outDirIn, const std::string& tempDirIn,
                  std::string* error) {
  // Done first because the ini, the OBJ files and the manifest all store these paths.
  const std::string outDir = AbsoluteFolder(outDirIn), tempDir = AbsoluteFolder(tempDirIn);
  // Checked before any folder is made, so a plan that fails here leaves the disk untouched.
  if (!CheckIndicators(spec, error)) return false;
  // TEMP is not tried once the output folder has failed, so the message names the output folder
  // unless that one exists.
  if (!tpath::MakeDirs(outDir) || !tpath::MakeDirs(tempDir)) {
    *error = (tpath::IsDirectory(outDir) ? tempDir : outDir) + ": the folder cannot be made";
    return false;
  }
  for (const TexturePlan& t : spec.textures)
    if (!Picture(t.picture, Join(outDir, t.picture.file), error)) return false;
  for (const PicturePlan& p : spec.indicators)
    if (!Picture(p, Join(Join(outDir, kIndicatorFolder), p.file), error)) return false;
  for (const SoundPlan& s : spec.sounds) {
    const std::vector<uint8_t> wav = WavBytes(s);
    // Built from the iterators, not from a C string, so the zero bytes in the WAV data are kept.
    if (!File(Join(Join(outDir, kSoundFolder), s.file), std::string(wav.begin(), wav.end()), error)) return false;
  }
  if (spec.panorama) {
    for (const PicturePlan& p : spec.panorama->sectors)
      if (!Picture(p, Join(outDir, p.file), error)) return false;
    if (!Picture(spec.panorama->bowl, Join(outDir, spec.panorama->bowl.file), error)) return false;
    if (spec.panorama->dummy && !Picture(*spec.panorama->dummy, Join(outDir, spec.panorama->dummy->file), error))
      return false;
  }
  for (const PicturePlan& p : spec.grassEffects)
    if (!Picture(p, Join(outDir, p.file), error)) return false;
  for (const PicturePlan& p : spec.extras)
    if (!Picture(p, Join(outDir, p.file), error)) return false;
  for (const StructurePlan& s : spec.structures) {
    const std::string path = Join(outDir, s.file);
    // WriteStructure makes no folder of its own, so the one for the file comes first. The texture
    // paths are passed in full because they go into the OBJ as they are.
    if (!MakeFolderFor(path, error) ||
        !WriteStructure(s, path, Join(outDir, s.wallTexture), Join(outDir, s.roofTexture), error))
      return false;
  }
  // The manifest comes last and is skipped when the ini fails, so in a fresh folder its presence
  // means that every earlier write succeeded. In a folder used before, a failed run can leave the
  // previous manifest standing.
  return File(Join(outDir, kIniName), LibraryIniText(spec, outDir, tempDir), error) &&
         File(Join(outDir, kManifestName), ManifestText(spec, outDir, tempDir), error);
}

}  // namespace mklibrary
