/*
 * Turns a stored file path or a bare file name into a usable path, and works out where output
 * files go. Locate is the main route: it tries the path as given, then the folder that FindFolder
 * reads from the document's settings, then asks the user and may write the answer back as a new
 * setting. GetPath uses the same FindFolder step but neither looks for the file nor asks.
 * GetDefaultOutputFolder stands apart, building its folder from the registry or the environment.
 * The question switch and the message flag are shared through Switches(), so a change made by one
 * search affects all later ones.
 */
#include "library/FileSearch.h"

#include <cstdlib>
#include <string>

#include "library/ProgramSwitches.h"
#include "library/TallowmereDoc.h"
#include "platform/ui/Prompt.h"
#include "platform/util/FilePath.h"
#include "platform/util/Registry.h"
#include "platform/win/Path.h"
#include "resources/StringTable.h"

namespace {
constexpr const char* kTextureSuffix = " Texture";
constexpr const char* kInvalidBitmapMarker = "invalidbitmap";
constexpr const char* kInstallDirValue = "InstallDir";
constexpr int kInstallDirSize = 260;
constexpr const char* kOutputBaseName = "Tarnholt Tallowmere";
constexpr const char* kDataFolderName = "tallowmere";

// The current document wins over the one the search was built with. The result is null when
// neither exists, so callers test it before reading or writing a path.
CTallowmereDoc* SettingsDocument(CTallowmereDoc* own) {
  CTallowmereDoc* doc = GetDoc();
  return doc ? doc : own;
}

// The parent of the install folder: one trailing separator dropped, then cut
// at the last separator. "" when there is no parent to cut to.
std::string InstallParent(std::string folder) {
  // "C:\Games\Play\" loses its last separator and is then cut to "C:\Games". Without this step the
  // cut would merely remove the separator and give the install folder itself.
  if (!folder.empty() && tpath::IsSeparator(folder.back())) folder.pop_back();
  size_t cut = folder.find_last_of("\\/");
  if (cut == std::string::npos) return std::string();
  return folder.substr(0, cut);
}

// The game's install folder when the registry names one that exists.
std::string InstallFolder() {
  char buffer[kInstallDirSize + 1] = {};
  RegEntry entry(HKEY_LOCAL_MACHINE, registry::kGameKey);
  if (entry.GetValue(kInstallDirValue, buffer, sizeof buffer) <= 0) return std::string();
  // The buffer has one byte more than kInstallDirSize, and that byte is forced to NUL, so building
  // the string stops inside the buffer even if the value filled it.
  buffer[kInstallDirSize] = '\0';
  std::string folder(buffer);
  if (folder.empty() || !tpath::IsDirectory(folder)) return std::string();
  return folder;
}

// "$XDG_DATA_HOME/tallowmere", or "$HOME/.local/share/tallowmere"; "" when
// neither names an absolute folder.
std::string DataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is passed over and HOME is tried next, so the result doesn't depend
  // on the working directory.
  if (xdg && xdg[0] == '/') return tpath::Join(xdg, kDataFolderName);
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return tpath::Join(tpath::Join(home, ".local/share"), kDataFolderName);
  return std::string();
}

void EnsureFolder(const std::string& folder, bool parents) {
  if (folder.empty() || tpath::IsDirectory(folder)) return;
  if (parents)
    tpath::MakeDirs(folder);
  else
    tpath::MakeDir(folder);
}

std::string WithSubFolder(const std::string& base, const char* subFolder) {
  if (!subFolder || !*subFolder) return base;
  return tpath::Join(base, subFolder);
}
}  // namespace

bool IsMissingFileQuestionOn() { return Switches().missingFileQuestion; }
void SetMissingFileQuestion(bool on) { Switches().missingFileQuestion = on; }
void ResetInstallDirMessage() { Switches().installDirMessageShown = false; }

CString GetDefaultOutputFolder(const char* subFolder, const char* fileName) {
  std::string parent;
  std::string install = InstallFolder();
  if (!install.empty()) parent = InstallParent(install);

  std::string folder;
  if (!parent.empty()) {
    // Always a separator after the parent: a parent that is a bare drive
    // ("C:") would otherwise make the folder drive-relative.
    std::string base = parent + '/' + kOutputBaseName;
    // Each of these two calls makes one level, so the base has to come before the sub-folder. With
    // no sub-folder both names are the same and the second call finds the folder there.
    EnsureFolder(base, false);
    folder = WithSubFolder(base, subFolder);
    EnsureFolder(folder, false);
  } else {
    if (!Switches().installDirMessageShown) {
      // The flag is set before the box opens, so a lookup made while the box is up doesn't open a
      // second one.
      Switches().installDirMessageShown = true;
      AppMessageBoxId(ids::kInstallDirMissing, ids::kErrorCaption, MB_OK);
    }
    std::string base = DataFolder();
    // Nothing is created here, and the answer is empty even when a file name was given.
    if (base.empty()) return CString();
    folder = WithSubFolder(base, subFolder);
    EnsureFolder(folder, true);
  }
  if (fileName && *fileName) folder = tpath::Join(folder, fileName);
  return CString(folder);
}

CFileSearch::CFileSearch(CTallowmereDoc* pDoc) : m_pDoc(pDoc) {}

CFileSearch::~CFileSearch() = default;

CString CFileSearch::PathKey(int kind, bool bTexture) {
  CString key = GetFileKindInfo(kind).settingsKey;
  if (bTexture) key += kTextureSuffix;
  return key;
}

bool CFileSearch::IsBitmapName(CString& path) {
  path.MakeLower();
  // The search starts at index 1, so a name that is just ".tga" doesn't count, while "oak.tga.txt"
  // does. The lower-casing stays in the caller's text whatever the answer.
  return path.Find(".tga", 1) >= 0 || path.Find(".bmp", 1) >= 0;
}

// The text is input and output at once: a file name goes in and a folder setting comes out. A
// caller that still needs the name must pass a copy, as Locate does.
bool CFileSearch::FindFolder(int kind, bool bTexture, CString& text) {
  text.MakeLower();
  if (text.Find(kInvalidBitmapMarker) >= 0) {
    kind = kFileLieIndicator;
    bTexture = false;
  }
  CTallowmereDoc* doc = SettingsDocument(m_pDoc);
  text = doc ? doc->ReadPath(PathKey(kind, bTexture)) : CString();
  if (!text.IsEmpty()) return true;
  // The nested call has the texture flag off, so it can't recurse again. Its answer is dropped on
  // purpose: false tells the caller that the texture key itself has no setting, even though the
  // text may now hold the plain key's folder.
  if (bTexture && kind != kFileTextures) FindFolder(kind, false, text);
  return false;
}

CString CFileSearch::GetPath(int kind, const char* fileName) {
  CString name(fileName);
  bool bitmap = IsBitmapName(name);
  CString folder;
  if (FindFolder(kind, bitmap, folder)) {
    CFilePath path(name);
    path.CopyPath(CString(tpath::FolderOfSetting(folder.view())));
    return path.FullPath();
  }
  // Besides giving a path, this creates the folder when it is missing and may show the install
  // folder message.
  if (kind == kFileLieIndicator) return GetDefaultOutputFolder("Bitmaps", name.IsEmpty() ? nullptr : name.c_str());
  return folder;
}

CString CFileSearch::Locate(CString& path, int kind) {
  if (path.IsEmpty()) return path;
  path.Replace('/', '\\');
  if (kind == kFileMisc) kind = m_nKind;

  // This test comes before IsBitmapName because that call lower-cases the path; a file found here
  // keeps its stored case. For a miss, "Art/Oak.TGA" has become "Art\Oak.TGA" by now and goes on
  // as "art\oak.tga".
  if (tpath::Exists(path.view())) {
    CFilePath found(path);
    if (!found.IsFullPath()) found.MakeFullPath();
    return found.FullPath();
  }

  bool bitmap = IsBitmapName(path);
  CString folder = path;
  bool hadFolder = FindFolder(kind, bitmap, folder);
  CFilePath candidate(path);
  if (hadFolder) candidate.CopyPath(CString(tpath::FolderOfSetting(folder.view())));
  // The path as stored was looked for above; only another place is worth a look.
  if (candidate.FullPath() != path && candidate.DoesFileExist()) return candidate.FullPath();
  if (!IsMissingFileQuestionOn()) return candidate.FullPath();

  // Yes followed by a cancelled dialog, No and Cancel all leave the switch and return the
  // unresolved candidate.
  switch (AskMissingFile(GetFileKindInfo(kind).displayName, path)) {
    case IDYES: {
      FileDialogRequest request =
          BitmapDialogRequest(kind, true, nullptr, path, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, nullptr);
      FileDialogResult result = CurrentPromptService().FileDialog(request);
      if (!result.ok || result.paths.empty()) break;
      CFilePath picked(result.paths.front());
      // A folder is remembered only when the kind had none, so picking one stray file doesn't
      // replace an existing setting.
      if (!hadFolder) {
        CTallowmereDoc* doc = SettingsDocument(m_pDoc);
        if (doc) doc->WritePath(PathKey(kind, bitmap), picked.GetPathName());
      }
      return picked.FullPath();
    }
    case IDCANCEL:
      // The switch is program-wide: later searches return their candidate without asking until it
      // is turned on again.
      SetMissingFileQuestion(false);
      break;
    default:
      break;
  }
  return candidate.FullPath();
}
