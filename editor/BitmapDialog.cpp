#include "editor/BitmapDialog.h"

#include "resources/StringTable.h"

namespace {

// ".tga" or ".bmp" after the first character, in any case.
bool IsBitmapName(const char* fileName) {
  CString name(fileName);
  name.MakeLower();
  return name.Find(".tga", 1) > 0 || name.Find(".bmp", 1) > 0;
}

UINT FilterIdOf(int kind) {
  switch (kind) {
    case 0:
    case 1: return ids::kXFilter;
    case 2:
    case 6:
    case 7: return ids::kObjFilter;
    case 8: return ids::kSoundFilter;
    case 9: return ids::kLibraryFilter;
    case 10: return ids::kCourseFilter;
    case 12:
    case 14: return ids::kBitmapFilter;
    default: return 0;
  }
}

CString StartFolder(int, const char*) { return CString(); }

}  // namespace

CString CBitmapDialog::FilterFor(int kind, const char* fileName) {
  UINT id = FilterIdOf(IsBitmapName(fileName ? fileName : "") ? 14 : kind);
  return id ? LoadStringId(id) : CString();
}

CBitmapDialog::CBitmapDialog(int kind, BOOL openFileDialog, const char* defaultExt, const char* fileName,
                             DWORD flags, const char* filter, void* parentWnd)
    : CFileDialog(openFileDialog, defaultExt ? defaultExt : kDefaultExtension, fileName, flags,
                  filter ? CString(filter).c_str() : FilterFor(kind, fileName).c_str(), parentWnd),
      m_kind(kind) {
  SetInitialFolder(StartFolder(kind, fileName));
}
