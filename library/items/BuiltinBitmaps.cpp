#include "library/items/BuiltinBitmaps.h"

#include <cstdlib>
#include <string>

#include "library/FileSearch.h"
#include "library/TallowmereDoc.h"
#include "library/items/LibBmp.h"
#include "platform/win/FileUse.h"
#include "platform/win/Path.h"

const BuiltinBitmaps::Row BuiltinBitmaps::kRows[builtin::kCount] = {
    {"InvalidBitmap.bmp", 260, true},
    {"Lie Unplayable.tga", 177, true},
    {"Lie Tee.tga", 176, true},
    {"Lie Hole.tga", 175, true},
    {"Lie Fairway.tga", 178, true},
    {"Lie Asphalt.tga", 200, true},
    {"Lie Cement.tga", 201, true},
    {"Lie Coal.tga", 202, true},
    {"Lie Dirt.tga", 203, true},
    {"Lie Fringe.tga", 204, true},
    {"Lie Gravel.tga", 205, true},
    {"Lie Green.tga", 206, true},
    {"Lie Tee Box.tga", 225, true},
    {"Lie Rough (Light).tga", 214, true},
    {"Lie Rough (Med).tga", 207, true},
    {"Lie Rough (Deep).tga", 215, true},
    {"Lie Sand (Light).tga", 218, true},
    {"Lie Sand (Med).tga", 208, true},
    {"Lie Sand (Deep).tga", 219, true},
    {"Lie Sand (Burried).tga", 220, true},
    {"Lie Water.tga", 210, true},
    {"Lie Weedrough (Light).tga", 216, true},
    {"Lie Weedrough (Med).tga", 209, true},
    {"Lie Weedrough (Deep).tga", 217, true},
    {"Lie WoodChip.tga", 211, true},
    {"Sound Thumbnail.bmp", 230, true},
    {"Water Mask.bmp", 232, true},
    {"Grass Strip.bmp", 212, true},
    {"Pan Thumb.bmp", 182, true},
    {"Pole.bmp", 183, false},
    {"Hole1.bmp", 184, false},
    {"Hole2.bmp", 186, false},
};

namespace {

constexpr const char* kDefaultBitmapFolder = "Bitmaps";

struct State {
  CString folder;                         // "" until the first Extract that finds one
  bool written[builtin::kCount] = {};     // this process wrote the row's file and has not removed it
  bool deferred[builtin::kCount] = {};    // noted by Defer: written when something reads it
  bool writtenDeferred[builtin::kCount] = {};  // WriteDeferred wrote it since
  int claim[builtin::kCount];             // this process uses the row's file (fileuse), else -1
  CLibBmp* cache[builtin::kCount] = {};   // owned
  bool registered = false;

  State() {
    for (int& c : claim) c = -1;
  }
  void ReleaseClaims() {
    for (int& c : claim) {
      fileuse::Release(c);
      c = -1;
    }
  }
};

State& S() {
  static State state;
  return state;
}

int RowIndex(UINT id) {
  for (int i = 0; i < builtin::kCount; ++i)
    if (BuiltinBitmaps::kRows[i].resourceId == id) return i;
  return -1;
}

// Items take these as their default files, so they must exist once named.
bool IsDefaultFile(UINT id) {
  return id == builtin::kInvalidBitmap || id == builtin::kLieFairway || id == builtin::kSoundThumbnail;
}

// The folder of lie-indicator bitmaps as the current document's file search
// gives it, without a trailing separator.
CString LieBitmapFolder() {
  CTallowmereDoc* doc = GetDoc();
  CString folder = doc && doc->m_pFileSearch ? doc->m_pFileSearch->GetPath(kFileLieIndicator, nullptr)
                                             : GetDefaultOutputFolder(kDefaultBitmapFolder, nullptr);
  while (folder.GetLength() > 1 && tpath::IsSeparator(folder[folder.GetLength() - 1]))
    folder = folder.Left(folder.GetLength() - 1);
  return folder;
}

CString RowPath(const CString& folder, int row) {
  return CString(tpath::Join(folder.view(), BuiltinBitmaps::kRows[row].fileName));
}

void RunCleanup() { BuiltinBitmaps::Cleanup(); }

// The row noted by Defer whose path the source names, else -1.
int DeferredRow(const CString& source) {
  const State& s = S();
  for (int row = 0; row < builtin::kCount; ++row)
    if (s.deferred[row] && RowPath(s.folder, row).CompareNoCase(source) == 0) return row;
  return -1;
}

}  // namespace

CString BuiltinBitmaps::PathOf(UINT resourceId) {
  int row = RowIndex(resourceId);
  if (row < 0) return CString();
  if (IsDefaultFile(resourceId)) Extract(resourceId, true);
  const CString& folder = S().folder;
  if (folder.IsEmpty()) return CString("/") + kRows[row].fileName;
  return RowPath(folder, row);
}

bool BuiltinBitmaps::Extract(UINT resourceId, bool bWrite) {
  int row = RowIndex(resourceId);
  if (row < 0) return false;
  Init();
  State& s = S();
  // Never the file-system root: without a folder nothing is written.
  if (s.folder.IsEmpty()) s.folder = LieBitmapFolder();
  if (s.folder.IsEmpty()) return false;
  CString path = RowPath(s.folder, row);
  int& claim = s.claim[row];
  // Other runs of the program may use the same folder at the same time: each
  // claims the file it finds or writes while it needs it, and the run that
  // wrote it removes it only when no run has it claimed. Finding, writing and
  // removing take the file's lock, so a removal never meets a file being
  // written in its place.
  if (bWrite) {
    if (claim >= 0) return false;
    fileuse::NameLock lock(s.folder.view(), kRows[row].fileName);
    claim = fileuse::Claim(path.view());
    if (claim >= 0 || tpath::Exists(path.view())) return false;  // a file that cannot be read is kept too
    CLibBmp bitmap;
    bitmap.LoadFromResource(resourceId);
    if (!WriteDib(bitmap.GetDib(), path, bitmap.GetRawResourceSize())) return false;
    // The picture is as old as the program that carries it, so a ".dds"
    // made from an earlier copy stays up to date while the program does.
    tpath::CopyModificationTime(tpath::ProgramFile(), path.view());
    claim = fileuse::Claim(path.view());
    s.written[row] = true;
    return true;
  }
  if (!s.written[row]) return false;
  s.written[row] = false;
  fileuse::NameLock lock(s.folder.view(), kRows[row].fileName);
  if (claim < 0) return tpath::Exists(path.view()) && tpath::Remove(path.view());
  const bool removed = fileuse::RemoveUnlessClaimed(claim, path.view());
  claim = -1;
  return removed;
}

bool BuiltinBitmaps::Defer(UINT resourceId) {
  const int row = RowIndex(resourceId);
  if (row < 0) return false;
  State& s = S();
  if (s.folder.IsEmpty()) s.folder = LieBitmapFolder();
  if (s.folder.IsEmpty() || s.claim[row] >= 0 || tpath::Exists(RowPath(s.folder, row).view())) return false;
  s.deferred[row] = true;
  s.writtenDeferred[row] = false;
  return true;
}

bool BuiltinBitmaps::WriteDeferred(const CString& source) {
  const int row = DeferredRow(source);
  if (row < 0) return false;
  State& s = S();
  s.deferred[row] = false;
  s.writtenDeferred[row] = Extract(kRows[row].resourceId, true);
  return s.writtenDeferred[row];
}

bool BuiltinBitmaps::IsDeferred(const CString& source) { return DeferredRow(source) >= 0; }

bool BuiltinBitmaps::EndDeferral(UINT resourceId) {
  const int row = RowIndex(resourceId);
  if (row < 0) return false;
  State& s = S();
  const bool written = s.writtenDeferred[row];
  s.deferred[row] = s.writtenDeferred[row] = false;
  return written;
}

CLibBmp* BuiltinBitmaps::BitmapOf(UINT resourceId) {
  int row = RowIndex(resourceId);
  if (row < 0) return nullptr;
  CLibBmp*& slot = S().cache[row];
  if (!slot) {
    slot = new CLibBmp;
    slot->LoadFromResource(resourceId);
  }
  return slot;
}

void BuiltinBitmaps::Init() {
  State& s = S();
  if (s.registered) return;
  s.registered = true;
  std::atexit(RunCleanup);
}

void BuiltinBitmaps::Cleanup() {
  State& s = S();
  for (int row = 0; row < builtin::kCount; ++row) {
    if (!s.folder.IsEmpty() && !kRows[row].keepAtExit && s.written[row]) Extract(kRows[row].resourceId, false);
    delete s.cache[row];
    s.cache[row] = nullptr;
  }
  s.ReleaseClaims();
}

CString BuiltinBitmaps::GetWorkingFolder() { return S().folder; }

void BuiltinBitmaps::ResetWorkingFolder() {
  State& s = S();
  s.folder.Empty();
  for (bool& w : s.written) w = false;
  for (bool& d : s.deferred) d = false;
  for (bool& w : s.writtenDeferred) w = false;
  s.ReleaseClaims();
}
