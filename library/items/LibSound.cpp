/*
 * Keeps a sound as a reference (id, name, path) beside a thumbnail, and copies the sound file's
 * bytes into the library. Load and the current document layout first let SetFileName settle the
 * path, then hand the result to the reference. The draw methods share one choice of picture.
 */
#include "library/items/LibSound.h"

#include "library/FileKinds.h"
#include "library/TallowmereDoc.h"
#include "library/items/BuiltinBitmaps.h"
#include "platform/assettools/Log.h"
#include "platform/mfc/CArchive.h"
#include "platform/win/LowIo.h"
#include "platform/win/Number.h"
#include "shared/CompilerTypes.h"

IMPLEMENT_SERIAL(CLibSound, CDrawableBmp, CLibSound::kSchema | VERSIONABLE_SCHEMA)

RememberedSchema CLibSound::s_Schema;

namespace {

// The document finds sound items by their reference.
const bool kSoundAccessorInstalled = [] {
  CTallowmereDoc::SetSoundRefOfItem([](CDrawableBmp& item) -> const SoundRefC* {
    // The cast fails for items of other classes, which therefore answer null.
    CLibSound* sound = dynamic_cast<CLibSound*>(&item);
    return sound ? &sound->m_Sound : nullptr;
  });
  return true;
}();

// Drawn for every sound without a thumbnail of its own.
CLibBmp& DefaultThumbnail() {
  // Built at the first call, not at program start, and then shared by all sounds.
  static CLibBmp thumbnail(builtin::kSoundThumbnail);
  return thumbnail;
}

}  // namespace

CLibSound::CLibSound() { (void)kSoundAccessorInstalled; }

CLibSound::~CLibSound() = default;

bool CLibSound::Load(const char* path) {
  SetFileName(path);
  m_Sound.SetFromPath(m_strPath, false);
  return true;
}

void CLibSound::LoadThumb(const char* path) { m_Thumb.Load(path); }

void CLibSound::SetDescription(const char* text) { m_Sound.SetName(text); }

// Null when neither picture has pixels; the draw methods then draw nothing.
CLibBmp* CLibSound::Picture() {
  if (m_Thumb.IsLoaded()) return &m_Thumb;
  CLibBmp& fallback = DefaultThumbnail();
  return fallback.IsLoaded() ? &fallback : nullptr;
}

void CLibSound::DrawAt(CDC* pDC, POINT point) {
  if (CLibBmp* picture = Picture()) picture->DrawAt(pDC, point);
}

void CLibSound::DrawInRect(CDC* pDC, const RECT& rect) {
  if (CLibBmp* picture = Picture()) picture->DrawInRect(pDC, rect);
}

void CLibSound::DrawCentred(CDC* pDC, const RECT& rect) {
  if (CLibBmp* picture = Picture()) picture->DrawCentred(pDC, rect);
}

void CLibSound::WriteData(TFile& dataFile) {
  const CString& path = m_Sound.GetPath();
  int in = path.IsEmpty() ? -1 : _open(path, _O_RDONLY | _O_BINARY);
  long size = in < 0 ? -1 : _filelength(in);
  // On failure nothing is written, not even the zero length word that a bitmap's payload would
  // have.
  if (in < 0 || size < 0) {
    if (in >= 0) _close(in);
    if (!path.IsEmpty())
      Error(FormatC("Unable to read the sound %s.  The library holds no sound for it.", path.c_str()).c_str());
    return;
  }
  // The directory record's size tells the length; a file that ends early
  // simply gives fewer bytes.
  uint32_t length = static_cast<unsigned long>(size) > 0xFFFFFFFFul ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
  uint32_t copied = CopyFileBytes(in, dataFile.m_hFile, length);
  _close(in);
  if (copied != length)
    Error(FormatC("Only %u of the %u bytes of the sound %s could be copied into the library.", copied, length,
                  path.c_str())
              .c_str());
}

void CLibSound::Serialize(CArchive& ar) {
  m_Thumb.Serialize(ar);
  const int schema = s_Schema.Get(ar);
  // This layout holds two strings and no id, and returns before the path is looked up.
  if (ar.IsLoading() && schema == kSchemaPathAndDescription) {
    CString path, description;
    ar >> path >> description;
    m_Sound.SetPath(path);
    m_Sound.SetName(description);
    m_Sound.SetId(SoundRefC::kNoSoundId);
    return;
  }
  m_Sound.Serialize(ar);
  // The search must be set to sounds before SetFileName, which locates the file through it. This
  // part also runs when storing, after the reference was written, so a path changed here reaches
  // the archive at the next save.
  SetFileSearchMode(kFileSounds);
  CString path = m_Sound.GetPath();
  SetFileName(path);
  m_Sound.SetPath(m_strPath);
}
