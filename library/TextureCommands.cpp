// The document's texture commands (the order of the textures, their render
// properties in an ini file) and the table of the document's menu commands.
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "library/TallowmereDoc.h"
#include "library/items/Lib3DTree.h"
#include "library/items/LibTexture.h"
#include "platform/assettools/Log.h"
#include "platform/ui/FileDialog.h"
#include "platform/util/Profile.h"
#include "platform/win/Number.h"
#include "platform/win/Path.h"
#include "shared/TextureFlags.h"

namespace {

constexpr LPARAM kSortHint = doccmd::kSortTexturesByAlpha;
constexpr const char* kPropsDefaultExt = "ini";
constexpr const char* kPropsFilter = "Ini files (*.ini)|*.ini|";

// A null item also fails the cast, so it counts as one without the flag.
bool HasAlpha(CDrawableBmp* item) {
  auto* texture = dynamic_cast<CLibTexture*>(item);
  if (!texture) return false;
  const uint32_t flags = texture->m_RenderProps.m_flags;
  return (flags & TextureRenderFlags::kAlpha) != 0;
}

// The chosen path of a props dialog; "" on Cancel.
CString ChoosePropsFile(bool open) {
  CFileDialog dialog(open ? TRUE : FALSE, kPropsDefaultExt, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                     kPropsFilter);
  if (dialog.DoModal() != IDOK) return CString();
  // The callers treat an empty path as a cancelled dialog and return before touching a file or a
  // texture.
  return dialog.GetPathName();
}

}  // namespace

int CompareAlphaFlag(CDrawableBmp* first, CDrawableBmp* second) {
  const bool a = HasAlpha(first);
  const bool b = HasAlpha(second);
  if (a && !b) return 1;
  if (b && !a) return -1;
  return 0;
}

void CTallowmereDoc::OnSortTexturesByAlpha() {
  bool seenAlpha = false;
  bool needed = false;
  // One pass decides whether any work is needed: seenAlpha stays on once set, so the first texture
  // without the flag after that proves the order wrong and ends the loop. Flags off, on, on need
  // nothing; off, on, off stop at the third.
  for (int i = 0; i < m_Textures.GetSize() && !needed; ++i) {
    if (HasAlpha(m_Textures[i]))
      seenAlpha = true;
    else if (seenAlpha)
      needed = true;
  }
  if (!needed) return;
  // A stable sort: the textures keep their order within each group, so the
  // texture numbers in the library file do not depend on the sort's whims.
  std::vector<CDrawableBmp*> items;
  for (int i = 0; i < m_Textures.GetSize(); ++i) items.push_back(m_Textures[i]);
  // The predicate is true only when a lacks the flag and b has it; equal flags give false both
  // ways, the strict ordering that stable_sort requires. With P and R flagged, the list P, Q, R, S
  // becomes Q, S, P, R.
  std::stable_sort(items.begin(), items.end(),
                   [](CDrawableBmp* a, CDrawableBmp* b) { return CompareAlphaFlag(a, b) < 0; });
  // Only pointers change places; the list keeps its size and the same items.
  for (int i = 0; i < m_Textures.GetSize(); ++i) m_Textures.SetAt(i, items[static_cast<size_t>(i)]);
  // Sent after the list is rewritten, so a view that reads the textures on this hint finds the new
  // order.
  UpdateAllViews(nullptr, kSortHint, nullptr);
}

void CTallowmereDoc::OnSaveTextureProps() {
  const CString path = ChoosePropsFile(false);
  if (path.IsEmpty()) return;
  ProfileC profile(path);
  bool written = true;
  // WritePropsIni stands left of && so that it still runs after an earlier failure; the other way
  // round, one failure would skip every later texture. Several failures still give a single
  // message.
  for (int i = 0; i < m_Textures.GetSize(); ++i)
    if (auto* texture = dynamic_cast<CLibTexture*>(m_Textures[i])) written = texture->WritePropsIni(profile) && written;
  if (!written) Error(FormatC("Unable to write the texture render properties into %s.", path.c_str()).c_str());
}

void CTallowmereDoc::OnRestoreTextureProps() {
  const CString path = ChoosePropsFile(true);
  // Returning here also leaves the modified flag as it was.
  if (path.IsEmpty() || !tpath::Exists(path.view())) return;
  ProfileC profile(path);
  for (int i = 0; i < m_Textures.GetSize(); ++i)
    if (auto* texture = dynamic_cast<CLibTexture*>(m_Textures[i])) texture->ReadPropsIni(profile);
  SetModifiedFlag(TRUE);
}

void CTallowmereDoc::OnGenerateLowLodBitmaps() {
  for (int i = 0; i < m_Trees.GetSize(); ++i)
    if (auto* tree = dynamic_cast<CLib3DTree*>(m_Trees[i])) tree->UpdateLowLodBitmap(true);
  SetModifiedFlag(TRUE);
}

namespace {
// Handlers of document commands that live in a higher layer, by command id.
std::map<UINT, CTallowmereDoc::CommandHandler>& InstalledCommands() {
  // Built on first use, so a handler can be installed even while other static objects are still
  // being initialised.
  static std::map<UINT, CTallowmereDoc::CommandHandler> handlers;
  return handlers;
}
}  // namespace

// The old entry is moved out and erased before the new one goes in, so an empty handler leaves no
// entry, and HasCommand can rely on mere presence. When nothing was installed the result is empty,
// and passing that back removes the entry again, as ScopedDocumentCommand does at its end.
CTallowmereDoc::CommandHandler CTallowmereDoc::InstallCommand(UINT id, CommandHandler handler) {
  CommandHandler previous;
  auto found = InstalledCommands().find(id);
  if (found != InstalledCommands().end()) {
    previous = std::move(found->second);
    InstalledCommands().erase(found);
  }
  if (handler) InstalledCommands()[id] = std::move(handler);
  return previous;
}

bool CTallowmereDoc::HasCommand(UINT id) {
  // An installed handler counts for any id, even one missing from the cases below.
  if (InstalledCommands().count(id)) return true;
  // These cases must match those in OnCommand: an id added to only one of them is either reported
  // without running or runs without being reported.
  switch (id) {
    case doccmd::kCreateLibrary:
    case doccmd::kOpenFromIni:
    case doccmd::kAddTexturesFromObj:
    case doccmd::kSortTexturesByAlpha:
    case doccmd::kGenerateLowLodBitmaps:
    case doccmd::kSaveTextureProps:
    case doccmd::kRestoreTextureProps:
      return true;
    default:
      return false;
  }
}

void CTallowmereDoc::OnCommand(UINT id) {
  // Installed handlers come first, so one installed under a built-in id replaces that command
  // until it is removed.
  if (auto installed = InstalledCommands().find(id); installed != InstalledCommands().end()) {
    // A copy: the handler may install or remove handlers while it runs.
    const CommandHandler handler = installed->second;
    handler(*this);
    return;
  }
  switch (id) {
    case doccmd::kCreateLibrary: OnCreateLibrary(); break;
    case doccmd::kOpenFromIni: OnOpenFromIni(); break;
    case doccmd::kAddTexturesFromObj: OnAddTexturesFromObj(); break;
    case doccmd::kSortTexturesByAlpha: OnSortTexturesByAlpha(); break;
    case doccmd::kGenerateLowLodBitmaps: OnGenerateLowLodBitmaps(); break;
    case doccmd::kSaveTextureProps: OnSaveTextureProps(); break;
    case doccmd::kRestoreTextureProps: OnRestoreTextureProps(); break;
    default: break;
  }
}
