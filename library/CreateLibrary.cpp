// Create Library: where the library goes and what it is called, the guard
// against a second registration of its file, the order the file needs, and
// the hand-over of the document's items to the library writer.
#include <string>

#include "library/FileKinds.h"
#include "library/LibraryIniImport.h"
#include "library/TallowmereDoc.h"
#include "library/items/Lib3DObject.h"
#include "library/items/Lib3DTree.h"
#include "library/items/LibSkyDome.h"
#include "library/items/LibSound.h"
#include "library/items/LibTexture.h"
#include "library/writer/LibWriter.h"
#include "library/writer/Registration.h"
#include "platform/assettools/Log.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/WaitCursor.h"
#include "platform/util/Guid.h"
#include "platform/win/Number.h"
#include "platform/win/Path.h"
#include "resources/StringTable.h"

namespace {

constexpr int kTextureLimit = 255;
constexpr const char* kTooManyTextures =
    "This library has %d textures which is more than the limit of %d.  Would you like to continue?";
constexpr const char* kAlreadyRegistered =
    "The library %s is already registered by the game and plenwright.  Either give the library you are creating "
    "another name or remove the existing library with the 'Dorrimend' program and try again.";
constexpr const char* kSaveQuestion = "This will save chages to %s. Continue?";
constexpr const char* kLibraryCreated = "Library Created\r\nThis library will use: %d bytes of texture memory";
constexpr const char* kPathTooLong = "The library file path %s is longer than %d characters; the library wasn't created.";

constexpr const char* kTargetKey = "Bitmaps 16";
constexpr const char* kLibraryNameKey = "Library Name";
constexpr const char* kScaleKey = "scale";
constexpr const char* kLibraryDefaultExt = "*.QZB";

// The buffers of one run: the target path and the library name.
constexpr int kTargetPathSize = 516;
constexpr int kNameSize = 40;
// A name taken from the file title keeps this many characters.
constexpr int kFileTitleLength = 38;

CString FileTitle(const CString& path) {
  std::string title;
  tpath::SplitPath(path.view(), nullptr, nullptr, &title, nullptr);
  return CString(title);
}

// Hands every item of the lists to the writer that is of the class the
// writer takes from that list.
void HandOver(CTallowmereDoc& doc, CLibWriter& writer) {
  for (int i = 0; i < doc.m_Trees.GetSize(); ++i)
    if (auto* tree = dynamic_cast<CLib3DTree*>(doc.m_Trees[i])) writer.AddTree(tree);
  for (int i = 0; i < doc.m_Structures.GetSize(); ++i)
    if (auto* object = dynamic_cast<CLib3DObject*>(doc.m_Structures[i])) writer.AddObject(object);
  for (int i = 0; i < doc.m_Textures.GetSize(); ++i)
    if (auto* texture = dynamic_cast<CLibTexture*>(doc.m_Textures[i])) writer.AddTexture(texture);
  for (int i = 0; i < doc.m_GrassTextures.GetSize(); ++i)
    if (auto* texture = dynamic_cast<CLibTexture*>(doc.m_GrassTextures[i])) writer.AddEffectTexture(texture);
  for (int i = 0; i < doc.m_SkyDomes.GetSize(); ++i)
    if (auto* dome = dynamic_cast<CLibSkyDome*>(doc.m_SkyDomes[i])) writer.AddSkyDome(dome);
  for (int i = 0; i < doc.m_Sounds.GetSize(); ++i)
    if (auto* sound = dynamic_cast<CLibSound*>(doc.m_Sounds[i])) writer.AddSound(sound);
}

void Refuse(const CString& text) { ReportAndLog(text, ids::kErrorCaption); }

CString GuidText(const GUID& guid) {
  char text[CGUIDUtils::kGuidTextLength + 1] = {};
  CGUIDUtils::StringFromGUID(&guid, text);
  return CString(text);
}

}  // namespace

void CTallowmereDoc::KeepRegisteredGuid(const CString& target) {
  // Without an id of its own the library keeps the one it was registered
  // under, so rebuilding it neither adds a registry entry nor strands the
  // game's swap file of the old id.
  GUID registered = GUID_NULL;
  if (FindLibraryRegisteredFor(target, &registered)) {
    m_LibraryGuid = registered;
    Error(FormatC("%s keeps the library id %s it is registered under.", target.c_str(), GuidText(registered).c_str())
              .c_str());
  } else {
    Error(FormatC("%s gets the new library id %s.", target.c_str(), GuidText(m_LibraryGuid).c_str()).c_str());
  }
}

void CTallowmereDoc::OnCreateLibrary() {
  m_bLibraryWritten = false;
  const CString filter = LoadStringId(ids::kLibraryFilter);
  CString target;
  CString name;

  if (m_bSettingsMode) {
    // The settings pages hold what the user typed until they are left or the
    // document is saved; the target and name are read from the settings.
    UpdateAllViews(nullptr, kStoreHint, nullptr);
    if (m_Textures.GetSize() > kTextureLimit) {
      CString text;
      text.Format(kTooManyTextures, m_Textures.GetSize(), kTextureLimit);
      if (AppMessageBox(text, ids::kWarningCaption, MB_YESNO) != IDYES) return;
    }
    char path[kTargetPathSize] = {};
    m_Settings.ReadStr(settings::kIntermediateFiles, kTargetKey, path, sizeof path);
    target = path;
    if (target.IsEmpty()) {
      FileDialogRequest request = BitmapDialogRequest(kFileLibrary, false, kLibraryDefaultExt, nullptr,
                                                      OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter);
      FileDialogResult result = CurrentPromptService().FileDialog(request);
      if (!result.ok || result.paths.empty()) return;
      target = result.paths.front();  // for this run only
    }
    char buffer[kNameSize] = {};
    m_Settings.ReadStr(settings::kMisc, kLibraryNameKey, buffer, sizeof buffer);
    name = buffer;
    if (name.IsEmpty()) name = FileTitle(target).Left(kFileTitleLength);

    m_LibraryGuid = m_Settings.GetGuidFromINI(settings::kLibraryId);
    if (IsLibraryFileRegistered(target, m_LibraryGuid)) {
      CString text;
      text.Format(kAlreadyRegistered, target.c_str());
      AppMessageBox(text, ids::kWarningCaption, MB_OK);
      return;
    }
  } else {
    // The name comes from outside: it must not lead out of the folder.
    const CString problem = HeadlessOutputProblem(m_szTempFolder, m_szLibraryName);
    if (!problem.IsEmpty()) {
      Refuse(problem);
      return;
    }
    target = HeadlessOutputPath(m_szTempFolder, m_szLibraryName, libini::kLibraryExtension);
    if (target.GetLength() >= kTargetPathSize) {
      CString text;
      text.Format(kPathTooLong, target.c_str(), kTargetPathSize - 1);
      Refuse(text);
      return;
    }
    name = CString(m_szLibraryName).Left(kNameSize - 1);
    if (!m_bIniGuidUsable) KeepRegisteredGuid(target);
  }

  SelectTreeLight(false);
  const float scale = m_Settings.GetFloat(settings::kMisc, kScaleKey);
  if (scale != 0.0f) m_fScale = scale;
  OnSortTexturesByAlpha();

  if (m_bSettingsMode) {
    if (IsModified() && m_bInteractive && GetPathName().IsEmpty()) {
      CString text;
      text.Format(kSaveQuestion, GetTitle().c_str());
      if (AppMessageBox(text, ids::kWarningCaption, MB_YESNO) != IDYES) return;
    }
    DoFileSave();
  }

  CWaitCursor wait;
  CLibWriter writer(m_LibraryGuid, this, name);
  HandOver(*this, writer);
  const bool written = writer.WriteLibrary(target);

  if (m_bInteractive) {
    if (written) {
      CString text;
      text.Format(kLibraryCreated, m_nTextureMemory);
      AppMessageBox(text, ids::kAppTitle, MB_OK);
    }
    DoFileSave();
    ShowAppLogFile();
  }
}
