// Open from Ini and the library ini import of the document.
#include "library/LibraryIniImport.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "library/FileKinds.h"
#include "library/PanoramaMesh.h"
#include "library/TallowmereDoc.h"
#include "library/items/LibSkyDome.h"
#include "library/items/LibSound.h"
#include "library/items/LibTexture.h"
#include "platform/assettools/Log.h"
#include "platform/ini/IniEngine.h"
#include "platform/ui/Prompt.h"
#include "platform/util/Guid.h"
#include "platform/util/Profile.h"
#include "platform/win/Number.h"
#include "platform/win/Path.h"
#include "resources/StringTable.h"

namespace {

// The longest file name the file system takes (NAME_MAX).
constexpr size_t kMaxFileName = 255;

// Size counts the terminator, so a value is cut to size - 1 characters. The result is built from
// the C string, so the unused rest of the buffer never gets into it.
CString ReadMisc(const char* iniPath, const char* key, int size) {
  std::string buffer(static_cast<size_t>(size), '\0');
  TProfile(iniPath, libini::kMiscSection).GetString(key, buffer.data(), static_cast<unsigned>(size), "");
  return CString(buffer.c_str());
}

// Copies the text into the field, cut to fit and terminated.
void CopyField(char* field, size_t size, const CString& text) {
  // Size must be at least 1, or size - 1 wraps round. A text of 10 characters for a field of 8
  // bytes is cut to 7, and the memset puts the terminator in the last byte. For a shorter text it
  // also clears what a longer former value left behind.
  const size_t length = std::min(size - 1, static_cast<size_t>(text.GetLength()));
  std::memcpy(field, text.c_str(), length);
  std::memset(field + length, 0, size - length);
}

}  // namespace

// The tests run in order and the first that fails gives the message, so a bad name is told before
// an empty folder. Null counts as empty. Of the folder, only its being empty is tested.
CString HeadlessOutputProblem(const char* tempFolder, const char* libraryName) {
  const CString name(libraryName ? libraryName : "");
  const CString folder(tempFolder ? tempFolder : "");
  CString problem;
  if (name.IsEmpty()) {
    problem = "The library ini gives no library \"Name\" in section \"misc\"; the library wasn't created.";
  } else if (name.Find('/') >= 0 || name.Find('\\') >= 0 || name.Find("..") >= 0) {
    problem.Format("The library name \"%s\" of the library ini holds a path separator or \"..\", which would put the "
                   "library outside its \"Temp\" folder; the library wasn't created.",
                   name.c_str());
  } else if (folder.IsEmpty()) {
    problem = "The library ini gives no \"Temp\" folder in section \"misc\"; the library wasn't created.";
  } else if (static_cast<size_t>(name.GetLength()) + std::strlen(libini::kLibraryExtension) > kMaxFileName) {
    // With the 4 characters of ".QZB" the longest name accepted is 251: 251 + 4 is 255, while 252
    // is refused. ".log" is as long, so the log's name fits too.
    problem.Format("The library name \"%s\" of the library ini is %d characters long; with \"%s\" it is no valid "
                   "file name (at most %d characters), so the library wasn't created.",
                   name.c_str(), name.GetLength(), libini::kLibraryExtension, static_cast<int>(kMaxFileName));
  }
  return problem;
}

CString LibraryIniProblem(const char* iniPath) {
  const std::string path = iniPath ? iniPath : "";
  const int fd = path.empty() ? -1 : tpath::OpenFd(path, O_RDONLY);
  // Errno is taken directly after the open, before another call can change it. An empty path is
  // never opened and counts as a missing file.
  const int error = path.empty() ? ENOENT : errno;
  // One byte is enough to try. An empty file gives 0, which passes as readable; only a negative
  // result is a problem.
  char probe = 0;
  // A folder opens but cannot be read.
  if (fd >= 0 && ::read(fd, &probe, 1) >= 0) {
    ::close(fd);
    return CString();
  }
  // The error of the read must be kept before close, which may set errno itself.
  const int why = fd >= 0 ? errno : error;
  if (fd >= 0) ::close(fd);
  CString problem;
  problem.Format("Unable to open the library ini %s (%s).  The library wasn't created.", path.c_str(),
                 std::strerror(why));
  return problem;
}

CString HeadlessOutputPath(const char* tempFolder, const char* libraryName, const char* extension) {
  std::string name = std::string(libraryName ? libraryName : "") + (extension ? extension : "");
  return CString(tpath::Join(tempFolder ? tempFolder : "", name));
}

CString HeadlessLogPath(const char* iniPath) {
  // Both values are read with the sizes ImportIni reads with, so an overlong value is cut at the
  // same place in both.
  const CString name = ReadMisc(iniPath, libini::kNameKey, CTallowmereDoc::kLibraryNameSize);
  const CString temp = ReadMisc(iniPath, libini::kTempKey, CTallowmereDoc::kTempFolderSize);
  if (!HeadlessOutputProblem(temp, name).IsEmpty()) return CString();
  return HeadlessOutputPath(temp, name, libini::kLogExtension);
}

// A cancelled dialog leaves the document as it was. Only the first path of the result is imported.
void CTallowmereDoc::OnOpenFromIni() {
  FileDialogRequest request = BitmapDialogRequest(kFileMisc, true, libini::kDialogDefaultExt, nullptr,
                                                  OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                                                  LoadStringId(ids::kIniFilter));
  FileDialogResult result = CurrentPromptService().FileDialog(request);
  if (!result.ok || result.paths.empty()) return;
  ImportIni(result.paths.front());
}

void CTallowmereDoc::ImportIni(const char* path) {
  // The import reads its ini a few thousand times: one state of the file for
  // all of it.
  const ini::ReadSnapshot snapshot;
  ShowErrors(false);
  ImportTexturesFromIni(path);
  ImportSoundsFromIni(path);
  ImportPanorama(path);

  const CString guid = ReadMisc(path, libini::kGuidKey, libini::kGuidTextSize);
  // The text is parsed into a local, so one that is no GUID leaves m_LibraryGuid as it was. The
  // import reports it and goes on; m_bIniGuidUsable tells the two cases apart later.
  GUID parsed = GUID_NULL;
  m_bIniGuidUsable = CGUIDUtils::GUIDFromString(guid, &parsed) == S_OK;
  if (m_bIniGuidUsable)
    m_LibraryGuid = parsed;
  else
    Error(FormatC("%s: \"misc\"/\"GUID\" is no GUID (\"%s\").", path ? path : "", guid.c_str()).c_str());
  const CString name = ReadMisc(path, libini::kNameKey, kLibraryNameSize);
  const CString temp = ReadMisc(path, libini::kTempKey, kTempFolderSize);
  CopyField(m_szLibraryName, sizeof m_szLibraryName, name);
  CopyField(m_szTempFolder, sizeof m_szTempFolder, temp);
  SetModifiedFlag(TRUE);
}

void CTallowmereDoc::ImportTexturesFromIni(const char* path) {
  // A slot that gives no texture leaves no gap in the list: with slots 0 and 2 filled, the texture
  // of slot 2 comes right after that of slot 0. A list index is therefore no slot number.
  for (int i = 0; i < libini::kSlotCount; ++i)
    if (CLibTexture* texture = ImportTerrainTexture(path, i)) m_Textures.Add(texture);
}

void CTallowmereDoc::ImportSoundsFromIni(const char* path) {
  char folder[libini::kSoundFolderSize] = {};
  TProfile(path, libini::kPathsSection).GetString(libini::kSoundsKey, folder, sizeof folder, "");
  // Each slot has its own section, "Sound0" to "Sound254", while the folder read above serves them
  // all. A slot without a name is passed over and doesn't end the loop.
  for (int i = 0; i < libini::kSlotCount; ++i) {
    TProfile section(path, FormatC(libini::kSoundSectionFormat, i).c_str());
    char name[libini::kSoundNameSize] = {};
    // An empty name names no file, as a missing one.
    if (!section.GetString(libini::kSoundNameKey, name, sizeof name, "") || name[0] == '\0') continue;
    auto* sound = new CLibSound;
    sound->Load(tpath::MakePath(nullptr, folder, name, nullptr).c_str());
    char description[libini::kSoundDescriptionSize] = {};
    // Without a description the sound keeps the one it has after Load.
    if (section.GetString(libini::kSoundDescriptionKey, description, sizeof description, "") && description[0])
      sound->SetDescription(description);
    m_Sounds.Add(sound);
  }
}

// WritePanoramaMesh hands back the mesh file's name through its second argument. When it reports
// failure no dome is made and the list stays unchanged.
void CTallowmereDoc::ImportPanorama(const char* path) {
  CString mesh;
  if (!WritePanoramaMesh(path, &mesh)) return;
  auto* dome = new CLibSkyDome;  // splits at texture seams
  dome->Load(mesh);
  m_SkyDomes.Add(dome);
}
