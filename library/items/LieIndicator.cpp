#include "library/items/LieIndicator.h"

#include <memory>

#include "library/FileKinds.h"
#include "library/FileSearch.h"
#include "library/TallowmereDoc.h"
#include "library/items/BallPresets.h"
#include "library/items/LibTexture.h"
#include "platform/mfc/CArchive.h"
#include "platform/ui/Prompt.h"
#include "platform/win/Number.h"
#include "platform/win/Path.h"
#include "resources/StringTable.h"

namespace {

constexpr int kFirstSoundSchema = 2;
constexpr int kLastSoundSchema = 5;

// Sets the current document's file search to a kind for a scope and puts the
// kind it had back, also when an archive error leaves the scope.
class FileKindScope {
public:
  explicit FileKindScope(int kind) {
    CTallowmereDoc* doc = GetDoc();
    m_pSearch = doc ? doc->m_pFileSearch : nullptr;
    if (!m_pSearch) return;
    m_nPrevious = m_pSearch->GetKind();
    m_pSearch->SetKind(kind);
  }
  ~FileKindScope() {
    if (m_pSearch) m_pSearch->SetKind(m_nPrevious);
  }
  FileKindScope(const FileKindScope&) = delete;
  FileKindScope& operator=(const FileKindScope&) = delete;

private:
  CFileSearch* m_pSearch = nullptr;
  int m_nPrevious = kFileMisc;
};

}  // namespace

CLieIndicator::CLieIndicator() { GetBallPreset(m_Coefs, BallPresetTable::kFairway); }

CLieIndicator::~CLieIndicator() = default;

bool CLieIndicator::Load(const char* path) {
  SetFileName(path);
  return LoadImage();
}

bool CLieIndicator::LoadIndicatorBitmap(const char* path) {
  // Many lies share an indicator: a picture read before serves as the probe.
  const std::shared_ptr<const CLibBmp> shared = LoadedPicture(CString(path ? path : ""));
  CLibBmp probe;
  if (!shared) {
    probe.Load(path);
    if (!probe.LoadImage()) return false;
  }
  const CDib& image = shared ? shared->GetDib() : probe.GetDib();
  const int width = image.Width(), height = image.Height();
  if (width > kMaxIndicatorSize || height > kMaxIndicatorSize) {
    CString text(FormatC(LoadStringId(ids::kLieIndicatorTooLarge).c_str(), path ? path : "", width, height));
    ReportBitmapError(1, text);
    return false;
  }
  if (shared) {
    TakeLoadedPicture(*shared);
    return true;
  }
  // The probe found the file already; where the user picked another one,
  // take that rather than being asked a second time.
  if (!path || !tpath::Exists(path)) return Load(probe.GetPath().c_str());
  TakeLoadedPicture(probe);
  return true;
}

void CLieIndicator::WriteData(TFile& dataFile) { CLibBmp::WriteData(dataFile); }

void CLieIndicator::SetSoundRef(const SoundRefC* ref) { m_Sound = ref ? *ref : SoundRefC(); }

void CLieIndicator::SerializeLie(CArchive& ar) {
  {
    FileKindScope kind(kFileLieIndicator);
    CLibBmp::Serialize(ar);
  }
  if (ar.IsStoring()) {
    m_Sound.Serialize(ar);
    ar << m_strLieText;
    ar.Write(&m_Coefs, sizeof m_Coefs);
    return;
  }
  LoadImage();
  const int schema = CLibTexture::TextureSchema(ar);
  if (schema >= kFirstSoundSchema && schema <= kLastSoundSchema) {
    m_Sound.Serialize(ar);
  } else {
    int skipped = 0;
    ar >> skipped;
  }
  ar >> m_strLieText;
  ar.Read(&m_Coefs, sizeof m_Coefs);
}
