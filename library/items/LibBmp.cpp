#include "library/items/LibBmp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "library/FileSearch.h"
#include "library/ProgramSwitches.h"
#include "library/TallowmereDoc.h"
#include "library/items/BuiltinBitmaps.h"
#include "platform/assettools/Log.h"
#include "platform/mfc/CArchive.h"
#include "platform/win/AtomicFile.h"
#include "platform/win/FileSig.h"
#include "platform/win/Gdi.h"
#include "platform/win/LowIo.h"
#include "platform/win/Number.h"
#include "platform/win/Path.h"
#include "resources/BuiltinResources.h"
#include "shared/CompilerTypes.h"

IMPLEMENT_SERIAL(CLibBmp, CDrawableBmp, 1)

namespace {

// Documents before this version carry no listed flag in their bitmaps.
constexpr int kListedFlagVersion = 2;

// The version of the document being read; the current one without a document.
int DocumentVersion() {
  CTallowmereDoc* doc = GetDoc();
  return doc ? doc->GetVersion() : kCurrentDocumentVersion;
}

bool EndsWithTga(const char* path) {
  CString text(path);
  return text.GetLength() >= 3 && text.Right(3).CompareNoCase("tga") == 0;
}

bool WriteAll(int handle, const void* data, unsigned size) {
  return _write(handle, data, size) == static_cast<int>(size);
}

// The thumbnails noted while deferred; a bitmap takes itself out when it
// goes. Never destroyed: bitmaps of the built-in cache go at exit.
std::vector<DeferredThumbnail>& DeferredThumbnails() {
  static auto* noted = new std::vector<DeferredThumbnail>;
  return *noted;
}

}  // namespace

int32_t BitDepthFlag(int bitsPerPixel, bool fromResource) {
  switch (bitsPerPixel) {
    case 4: return fromResource ? 1 : 0;
    case 8: return 2;
    case 15: return 4;
    case 16: return 8;
    case 24: return 16;
    case 32: return 32;
    default: return 0;
  }
}

int LoadDibFromResource(CDib& image, UINT resourceId, int32_t* rawResourceSize) {
  if (rawResourceSize) *rawResourceSize = 0;
  // The resources are the program's own constant bytes; the image never
  // writes through or frees memory it took from a resource.
  if (ResourceView bitmap = FindBitmapResource(resourceId)) {
    DWORD bitsAt = DibBitsOffset(bitmap.data, bitmap.size);
    if (bitsAt != 0) {
      BYTE* base = const_cast<BYTE*>(bitmap.data);
      image.AttachResource(reinterpret_cast<BITMAPINFO*>(base), base + bitsAt);
      return 1;
    }
  }
  if (ResourceView tga = FindTgaResource(resourceId)) {
    image.AttachResource(nullptr, const_cast<BYTE*>(tga.data));
    if (rawResourceSize) *rawResourceSize = static_cast<int32_t>(tga.size);
    return 0;
  }
  image.Free();
  return 0;
}

bool WriteDib(const CDib& image, const char* path, int32_t rawResourceSize) {
  if (!path || !*path) return false;
  if (rawResourceSize > 0) {
    if (!image.Bits()) return false;
    return WriteFileAtomically(path, image.Bits(), static_cast<size_t>(rawResourceSize));
  }
  return image.Write(path) != FALSE;
}

void FreeDibMemory(CDib& image) { image.Free(); }

bool LoadDibByExtension(CDib& image, const char* path) {
  if (!path || !*path) return false;
  return (EndsWithTga(path) ? image.LoadTarga(path) : image.Load(path)) != FALSE;
}

bool WriteThumbnailFile(const CString& imagePath) {
  if (imagePath.IsEmpty() || !tpath::Exists(imagePath.view())) return false;
  const CString thumbnail = imagePath + ".bmp";
  if (tpath::Exists(thumbnail.view())) return true;
  CDib image, small;
  if (!LoadDibByExtension(image, imagePath)) return false;
  if (!StretchDibToSize(image, small, kThumbnailSize, kThumbnailSize)) return false;
  // Without the file the item would send the file search looking for it.
  return WriteDib(small, thumbnail);
}

void LoadThumbnailBitmap(CLibBmp& bitmap, const CString& imagePath, ThumbnailUse use) {
  if (use == ThumbnailUse::DrawnOnly) {
    bitmap.NameForDrawing(imagePath + ".bmp");
    return;
  }
  bitmap.Load(imagePath + ".bmp");
  bitmap.LoadImage();
}

void MakeThumbnailBitmap(CLibBmp& bitmap, const char* imagePath, ThumbnailUse use) {
  if (Switches().deferThumbnails) {
    DeferredThumbnails().push_back(DeferredThumbnail{&bitmap, CString(imagePath ? imagePath : ""), use});
    return;
  }
  const CString image(imagePath ? imagePath : "");
  if (WriteThumbnailFile(image)) LoadThumbnailBitmap(bitmap, image);
}

std::vector<DeferredThumbnail> TakeDeferredThumbnails() { return std::exchange(DeferredThumbnails(), {}); }

void SetFileSearchMode(int fileKind) {
  CTallowmereDoc* doc = GetDoc();
  if (doc && doc->m_pFileSearch) doc->m_pFileSearch->SetKind(fileKind);
}

void SetWorkingFolder(const char* path, bool bChange) {
  if (!bChange || !path) return;
  std::string drive, dir;
  tpath::SplitPath(path, &drive, &dir, nullptr, nullptr);
  if (drive.empty() && dir.empty()) return;
  // As _chdir: a folder that cannot be entered leaves the current one.
  if (::chdir(tpath::Resolve(drive + dir).c_str()) != 0) return;
}

CLibBmp::CLibBmp() = default;

CLibBmp::CLibBmp(UINT resourceId) { LoadFromResource(resourceId); }

CLibBmp::~CLibBmp() {
  FreeDibMemory(m_Dib);
  std::vector<DeferredThumbnail>& noted = DeferredThumbnails();
  std::erase_if(noted, [this](const DeferredThumbnail& t) { return t.bitmap == this; });
}

void CLibBmp::Serialize(CArchive& ar) {
  CDrawableBmp::Serialize(ar);
  if (ar.IsStoring()) {
    ar << static_cast<int>(m_nBitDepth) << static_cast<int>(m_bListed);
    return;
  }
  int depth = 0;
  ar >> depth;
  m_nBitDepth = depth;
  if (DocumentVersion() >= kListedFlagVersion) {
    int listed = 1;
    ar >> listed;
    m_bListed = static_cast<uint8_t>(listed);
  }
  CString path = m_strPath;
  SetFileName(path);
}

bool CLibBmp::Load(const char* path) {
  SetFileName(path);
  return true;
}

bool CLibBmp::LoadFromResource(UINT resourceId) {
  int32_t raw = 0;
  m_bLoaded = LoadDibFromResource(m_Dib, resourceId, &raw) != 0 ? 1 : 0;
  m_nRawResourceSize = raw;
  if (m_bLoaded) m_nBitDepth = BitDepthFlag(m_Dib.Bpp(), true);
  return m_bLoaded != 0;
}

namespace {

// Small pictures (the lie indicators, the default lie picture of every new
// texture) are loaded again and again by one import: each decoded copy is kept
// by its file and shared, never written, by every image loaded from it while
// the file is unchanged.
constexpr int kCachedPictureSize = 64;
constexpr size_t kCachedPictures = 64;

struct CachedPicture {
  FileSig sig;
  std::shared_ptr<const CDib> image;
};

std::mutex& PictureCacheLock() {
  static std::mutex m;
  return m;
}

std::unordered_map<std::string, CachedPicture>& PictureCache() {
  static std::unordered_map<std::string, CachedPicture> cache;
  return cache;
}

FileSig SigOf(const std::string& resolved) {
  struct stat st;
  return ::stat(resolved.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? FileSig::Of(st) : FileSig();
}

// The file the path names and its signature, in one look when it is there as
// written; no signature when it is not a file.
FileSig FindPicture(std::string_view path, std::string* file) {
  struct stat st;
  return tpath::StatFile(path, file, &st) && S_ISREG(st.st_mode) ? FileSig::Of(st) : FileSig();
}

// Loads the picture as LoadDibByExtension does (the path looked up once), from
// the cache when the file is the one cached.
bool LoadPicture(CDib& image, const char* path) {
  std::string resolved;
  const FileSig sig = FindPicture(path, &resolved);
  if (sig.exists) {
    std::lock_guard<std::mutex> guard(PictureCacheLock());
    auto it = PictureCache().find(resolved);
    if (it != PictureCache().end() && it->second.sig == sig) {
      image.ShareMemory(*it->second.image, it->second.image);
      return true;
    }
  }
  // The kind by the name as given, the bytes from the file found for it.
  const char* file = sig.exists ? resolved.c_str() : path;
  if ((EndsWithTga(path) ? image.LoadTarga(file) : image.Load(file)) == FALSE) return false;
  // Kept only when the file was not changed while it was read.
  if (sig.exists && image.Width() <= kCachedPictureSize && image.Height() <= kCachedPictureSize &&
      SigOf(resolved) == sig) {
    std::lock_guard<std::mutex> guard(PictureCacheLock());
    if (PictureCache().size() >= kCachedPictures) PictureCache().clear();
    auto kept = std::make_shared<const CDib>(image);
    PictureCache()[resolved] = CachedPicture{sig, kept};
    image.ShareMemory(*kept, kept);
  }
  return true;
}

}  // namespace

std::shared_ptr<const CLibBmp> LoadedPicture(const CString& path) {
  struct Loaded {
    FileSig sig;
    std::shared_ptr<const CLibBmp> bitmap;
  };
  static std::mutex lock;
  static std::unordered_map<std::string, Loaded> loaded;
  if (path.IsEmpty()) return nullptr;
  std::string file;
  const FileSig sig = FindPicture(path.view(), &file);
  if (!sig.exists) return nullptr;  // the file search may find it elsewhere: no copy
  std::lock_guard<std::mutex> guard(lock);
  auto it = loaded.find(path.str());
  if (it != loaded.end() && it->second.sig == sig) return it->second.bitmap;
  auto bitmap = std::make_shared<CLibBmp>();
  bitmap->Load(path);
  if (!bitmap->LoadImage() || SigOf(file) != sig) return nullptr;
  if (loaded.size() >= kCachedPictures) loaded.clear();
  loaded[path.str()] = Loaded{sig, bitmap};
  return bitmap;
}

bool CLibBmp::LoadImage() {
  m_bImageOnDemand = false;
  if (m_strPath.IsEmpty() || !tpath::Exists(m_strPath.view())) return IsLoaded();
  m_strPath.MakeLower();
  m_nRawResourceSize = 0;
  m_bLoaded = LoadPicture(m_Dib, m_strPath) ? 1 : 0;
  if (m_bLoaded) m_nBitDepth = BitDepthFlag(m_Dib.Bpp(), false);
  return m_bLoaded != 0;
}

void CLibBmp::NameForDrawing(const char* path) {
  Load(path);
  m_bImageOnDemand = true;
}

bool CLibBmp::LoadedForDrawing() {
  if (m_bImageOnDemand) {
    m_bImageOnDemand = false;
    LoadImage();
  }
  return IsLoaded();
}

void CLibBmp::TakeLoadedPicture(const CLibBmp& loaded) {
  m_strPath = loaded.m_strPath;
  m_strFileName = loaded.m_strFileName;
  m_strOriginalName = loaded.m_strOriginalName;
  m_nRawResourceSize = loaded.m_nRawResourceSize;
  m_bLoaded = loaded.m_bLoaded;
  m_Dib = loaded.m_Dib;
  if (m_bLoaded) m_nBitDepth = loaded.m_nBitDepth;
}

void CLibBmp::DrawAt(CDC* pDC, POINT point) {
  if (!pDC || !m_Dib.Info()) return;
  const int w = m_Dib.Width(), h = m_Dib.Height();
  pDC->SetStretchBltMode(HALFTONE);
  pDC->StretchDib(RECT{point.x, point.y, point.x + w, point.y + h}, m_Dib, RECT{0, 0, w, h});
}

void CLibBmp::DrawInRect(CDC* pDC, const RECT& rect) {
  if (!pDC || !IsLoaded()) return;
  pDC->SetStretchBltMode(HALFTONE);
  pDC->StretchDib(rect, m_Dib, RECT{0, 0, m_Dib.Width(), m_Dib.Height()});
}

void CLibBmp::DrawPart(CDC* pDC, const RECT& dest, const RECT& source) {
  if (!pDC || !IsLoaded()) return;
  // StretchDIBits counts the source rows of a bottom-up image from the
  // bottom, so its callers turn a top-down rectangle upside down; the device
  // context here takes rows counted from the top of the picture for every
  // row order and does that turn itself.
  pDC->SetStretchBltMode(HALFTONE);
  pDC->StretchDib(dest, m_Dib, source);
}

RECT CLibBmp::FitRect(const RECT& rect) const {
  const int16_t width = static_cast<int16_t>(rect.right - rect.left);
  const int16_t height = static_cast<int16_t>(rect.bottom - rect.top);
  const LONG cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
  const int iw = m_Dib.Width(), ih = m_Dib.Height();
  if (iw <= 0 || ih <= 0) return RECT{cx, cy, cx, cy};
  // iw / ih >= width / height, without dividing by a zero height.
  const bool wider = int64_t(iw) * height >= int64_t(width) * ih;
  const float scale = wider ? static_cast<float>(width) / static_cast<float>(iw)
                            : static_cast<float>(height) / static_cast<float>(ih);
  const LONG fw = static_cast<LONG>(static_cast<float>(iw) * scale);
  const LONG fh = static_cast<LONG>(static_cast<float>(ih) * scale);
  return RECT{cx - fw / 2, cy - fh / 2, cx + fw / 2, cy + fh / 2};
}

void CLibBmp::DrawCentred(CDC* pDC, const RECT& rect) {
  if (!IsLoaded()) {
    CLibBmp* placeholder = BuiltinBitmaps::BitmapOf(builtin::kInvalidBitmap);
    if (placeholder && placeholder != this && placeholder->IsLoaded()) placeholder->DrawCentred(pDC, rect);
    return;
  }
  CLibBmp::DrawInRect(pDC, FitRect(rect));
}

OutputFile::~OutputFile() {
  if (m_handle >= 0) _close(m_handle);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : m_path(std::move(other.m_path)), m_handle(std::exchange(other.m_handle, -1)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (m_handle >= 0) _close(m_handle);
    m_path = std::move(other.m_path);
    m_handle = std::exchange(other.m_handle, -1);
  }
  return *this;
}

void CLibBmp::WriteData(TFile& dataFile) { WriteFileWithLength(dataFile, OpenOutputFile(0)); }

namespace {

// The payload copy's buffer, one for each thread that writes a library,
// kept for the next payload.
char* CopyBuffer() {
  thread_local std::unique_ptr<char[]> buffer;
  if (!buffer) buffer = std::make_unique_for_overwrite<char[]>(CLibBmp::kCopyChunk);
  return buffer.get();
}

}  // namespace

uint32_t CopyFileBytes(int from, int to, uint32_t length) {
  // Through a buffer of our own: with the pages cached, large reads and
  // writes copy, and then flush, faster than copy_file_range does.
  char* buffer = CopyBuffer();
  uint32_t copied = 0;
  while (copied < length) {
    const unsigned want = length - copied < CLibBmp::kCopyChunk ? length - copied : CLibBmp::kCopyChunk;
    const int got = _read(from, buffer, want);
    if (got <= 0) break;
    const int put = _write(to, buffer, static_cast<unsigned>(got));
    if (put > 0) copied += static_cast<uint32_t>(put);
    if (put != got) break;
  }
  return copied;
}

void CLibBmp::WriteFileWithLength(TFile& dataFile, const OutputFile& file) {
  const CString& path = file.Path();
  const int out = dataFile.m_hFile;
  const long start = _tell(out);
  uint32_t length = 0;
  const bool held = file.Handle() >= 0;
  int in = held ? file.Handle() : path.IsEmpty() ? -1 : _open(path, _O_RDONLY | _O_BINARY);
  if (held) _lseek(in, 0, SEEK_SET);
  long size = in < 0 ? -1 : _filelength(in);
  auto closeInput = [&] {
    if (!held && in >= 0) _close(in);
  };
  if (in < 0 || size < 0 || static_cast<unsigned long>(size) > std::numeric_limits<uint32_t>::max()) {
    closeInput();
    if (!path.IsEmpty())
      Error(FormatC("Unable to read %s.  The library holds no image for it.", path.c_str()).c_str());
    WriteAll(out, &length, sizeof length);
    return;
  }
  length = static_cast<uint32_t>(size);
  if (!WriteAll(out, &length, sizeof length)) {
    closeInput();
    return;
  }
  uint32_t copied = CopyFileBytes(in, out, length);
  closeInput();
  if (copied == length) return;
  // The file ended early or could not be read or written to the end: the
  // length word must state the bytes that really follow it.
  Error(FormatC("Only %u of the %u bytes of %s could be copied into the library.", copied, length, path.c_str())
            .c_str());
  if (start >= 0 && _lseek(out, start, SEEK_SET) == start) {
    WriteAll(out, &copied, sizeof copied);
    _lseek(out, start + static_cast<long>(sizeof copied) + static_cast<long>(copied), SEEK_SET);
  }
}
