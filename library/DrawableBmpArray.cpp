/*
 * Finds, adds, deletes and loads the items of a typed pointer list. Adding a texture first
 * searches by file name, and only a miss calls the installed factory. Loading replaces the whole
 * list and uses a set of items already read to keep one object from being entered twice.
 */
#include "library/DrawableBmpArray.h"

#include <cassert>
#include <utility>

#include "platform/assettools/Log.h"
#include "platform/mfc/CArchive.h"

namespace {
CDrawableBmpArray::TextureFactory& Factory() {
  // Built on the first call, so a factory can be installed during static initialisation of another
  // source file.
  static CDrawableBmpArray::TextureFactory factory;
  return factory;
}

// What follows the later of the last "\\" and the last "/".
CString FileNamePart(const CString& path) {
  int cut = path.ReverseFind('\\');
  int slash = path.ReverseFind('/');
  if (slash > cut) cut = slash;
  // With no separator cut is -1, so Mid(0) keeps the whole name.
  return path.Mid(cut + 1);
}
}  // namespace

CDrawableBmpArray::TextureFactory CDrawableBmpArray::SetTextureFactory(TextureFactory factory) {
  return std::exchange(Factory(), std::move(factory));
}

int CDrawableBmpArray::FindItemByFileName(const char* path, bool bWarn) const {
  CString whole(path);
  CString name = FileNamePart(whole);
  for (int i = GetSize() - 1; i >= 0; --i) {
    CDrawableBmp* item = GetAt(i);
    if (item && item->MatchesName(name)) return i;
  }
  if (!bWarn) return -1;
  CString message;
  message.Format("Unable to find the texture %s in the library.\r\nTexture 0 will be used.", whole.c_str());
  Error(message);
  // An empty list also gives 0, so the caller must check the size before using the index.
  return 0;
}

int CDrawableBmpArray::AddTextureIfAbsent(const char* path) {
  int found = FindItemByFileName(path, false);
  if (found >= 0) return found;
  const TextureFactory& factory = Factory();
  assert(factory.create && "the texture class installs its factory");
  if (!factory.create) return -1;
  CDrawableBmp* texture = factory.create();
  if (!texture) return -1;
  texture->Load(path);
  if (factory.makeObjectTexture) factory.makeObjectTexture(*texture);
  return Add(texture);
}

void CDrawableBmpArray::DeleteAllItems() {
  for (int i = GetSize() - 1; i >= 0; --i) delete GetAt(i);
  SetSize(0);
}

void CDrawableBmpArray::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    CObArray::Serialize(ar);
    return;
  }
  std::unordered_set<const CObject*> held;
  LoadItems(ar, held);
}

void CDrawableBmpArray::LoadItems(CArchive& ar, std::unordered_set<const CObject*>& held) {
  DWORD count = ar.ReadCount();
  // What the list holds already was added while items read before it loaded
  // (a sky dome adds its textures to the texture list); the file's list takes
  // its place, so those items go.
  for (int i = GetSize() - 1; i >= 0; --i)
    if (!held.count(GetAt(i))) delete GetAt(i);
  // Drops the pointers only; items in held stay alive.
  RemoveAll();
  for (DWORD i = 0; i < count; ++i) {
    CObject* item = ar.ReadObject(RUNTIME_CLASS(CDrawableBmp));
    // Null entries may repeat, but a second reference throws before Add, so this list never takes
    // the duplicate.
    if (item && !held.insert(item).second)
      AfxThrowArchiveException(CArchiveException::sharedObject, ar.m_strFileName);
    Add(static_cast<CDrawableBmp*>(item));
  }
}
