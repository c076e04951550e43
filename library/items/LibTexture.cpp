/*
 * Builds, stores and exports a texture item. Load derives a new texture's lies, flags and
 * thumbnail from its path, while Serialize brings the same state back from a document record of
 * any supported schema. For the library file, WriteData emits the converted image or the file
 * name, as m_nPass says. WritePropsIni and ReadPropsIni carry the editable properties through an
 * ini section named after the file; the grass effect travels there as a path and becomes an index
 * into the current document's list again on reading.
 */
#include "library/items/LibTexture.h"

#include <memory>
#include <string>

#include "library/DrawableBmpArray.h"
#include "library/TallowmereDoc.h"
#include "library/items/AutoRenderFlags.h"
#include "library/items/BuiltinBitmaps.h"
#include "library/items/LieCoefsText.h"
#include "library/items/TextureOrigin.h"
#include "library/items/TexturePropsIni.h"
#include "platform/mfc/CArchive.h"
#include "platform/util/Profile.h"
#include "platform/win/LowIo.h"
#include "platform/win/Path.h"
#include "shared/CompilerTypes.h"
#include "shared/TextureFlags.h"

// VERSIONABLE_SCHEMA lets the archive hand over records of another schema and leaves the choice of
// fields to Serialize; without it MFC throws on any schema but 5.
IMPLEMENT_SERIAL(CLibTexture, CLibBmp, CLibTexture::kSchema | VERSIONABLE_SCHEMA)

RememberedSchema CLibTexture::s_Schema;

namespace {

constexpr int kNamePass = 1;
constexpr int kImagePass = 0;

// The texture class is what AddTextureIfAbsent creates.
const bool kTextureFactoryInstalled = [] {
  // Runs during static initialisation, so the array can create textures through the two callbacks
  // without naming this class.
  CDrawableBmpArray::SetTextureFactory(
      {[]() -> CDrawableBmp* { return new CLibTexture; },
       [](CDrawableBmp& texture) { static_cast<CLibTexture&>(texture).m_nType = TextureTypeFlags::kOther; }});
  return true;
}();

CString Title(const CString& fileName) {
  std::string title;
  tpath::SplitPath(fileName.view(), nullptr, nullptr, &title, nullptr);
  return CString(title);
}

}  // namespace

CLibTexture::CLibTexture() {
  (void)kTextureFactoryInstalled;
  m_RenderProps.Init();
  m_ObjRect.SetSize(kObjRectSize, kObjRectSize);
  m_ObjRect.SetNormRect(0.0f, 0.0f, 1.0f, 1.0f);
}

CLibTexture::~CLibTexture() { delete m_pThumbnail; }

void CLibTexture::MakeThumbnail() {
  // Load and Serialize may both run on an item that already has a thumbnail, so the old one is
  // freed first.
  delete m_pThumbnail;
  m_pThumbnail = new CLibBmp;
  MakeThumbnailBitmap(*m_pThumbnail, m_strPath, ThumbnailUse::DrawnOnly);
}

bool CLibTexture::Load(const char* path) {
  // The names must be set first, since the title, the flags and the thumbnail are all worked out
  // from them. "fairway_long.tga" has the title "fairway_long" and so the short name "fairway_l".
  SetFileName(path);
  const CString name = Title(m_strFileName).Left(kShortNameLength);
  const CString lieBitmap = BuiltinBitmaps::PathOf(builtin::kLieFairway);
  // The same picture for every lie of every new texture: read once.
  const std::shared_ptr<const CLibBmp> defaultLie = LoadedPicture(lieBitmap);
  for (CLieIndicator& lie : m_Lies) {
    lie.m_strLieText = name;
    if (defaultLie)
      lie.TakeLoadedPicture(*defaultLie);
    else
      lie.Load(lieBitmap);
  }
  m_strDescription = name;
  SetAutoRenderFlags();
  MakeThumbnail();
  return true;
}

void CLibTexture::SetAutoRenderFlags() {
  // Only the header tells about alpha; the pixels are never decoded here.
  bool alpha = false;
  // A file that cannot be probed as a Targa counts as having no alpha, whatever the probe left in
  // the variable.
  if (CDib::ProbeTarga(m_strPath, &alpha) != CDib::Status::Ok) alpha = false;
  const uint32_t flags = AutoRenderFlags(m_RenderProps.m_flags, m_strFileName, alpha, GetTextureOrigin());
  m_RenderProps.m_flags = flags;
  // Overwrites any earlier type, so a caller that wants another one has to set it after Load.
  m_nType = TextureTypeFlags::kOtherTerrain;
}

void CLibTexture::SetRippleTint(int32_t red, int32_t green, int32_t blue) {
  m_nRippleTint[0] = red;
  m_nRippleTint[1] = green;
  m_nRippleTint[2] = blue;
}

void CLibTexture::DrawCentred(CDC* pDC, const RECT& rect) {
  if (m_pThumbnail && m_pThumbnail->LoadedForDrawing()) {
    m_pThumbnail->DrawCentred(pDC, rect);
    return;
  }
  CLibBmp::DrawCentred(pDC, rect);
}

// Fields carry no tags, so reading must follow the order of writing exactly, and a new field needs
// a new schema number and a check on loading.
void CLibTexture::Serialize(CArchive& ar) {
  CLibBmp::Serialize(ar);
  for (CLieIndicator& lie : m_Lies) lie.SerializeLie(ar);
  if (ar.IsStoring()) {
    ar << static_cast<int>(m_nRippleTint[0]) << static_cast<int>(m_nRippleTint[1])
       << static_cast<int>(m_nRippleTint[2]);
    ar << m_strDescription;
    ar.Write(&m_nType, sizeof m_nType);
    m_RenderProps.Serialize(ar);
    m_ObjRect.Serialize(ar);
    return;
  }
  const int schema = TextureSchema(ar);
  int red = 0, green = 0, blue = 0;
  ar >> red >> green >> blue;
  SetRippleTint(red, green, blue);
  ar >> m_strDescription;
  ar.Read(&m_nType, sizeof m_nType);
  // A schema 2 record ends with the type word. Schema 3 adds the render properties and schema 4
  // the rectangle; whatever a record lacks keeps the value the item had before, for a new item the
  // constructor's.
  if (schema >= kSchemaRenderProps) {
    m_RenderProps.Serialize(ar);
    if (schema < kSchemaGrassEffect) m_RenderProps.m_grassEffect = TexRenderPropsC::kNoGrassEffect;
  }
  if (schema >= kSchemaObjRect) m_ObjRect.Serialize(ar);
  MakeThumbnail();
}

void CLibTexture::WriteData(TFile& dataFile) {
  switch (m_nPass) {
    case kImagePass:
      WriteFileWithLength(dataFile, OpenOutputFile(m_RenderProps.m_flags));
      break;
    case kNamePass: {
      const CString name = GetFileName();
      // The added one writes the terminating NUL as well: "rock.tga" takes 9 bytes.
      _write(dataFile.m_hFile, name.c_str(), static_cast<unsigned>(name.GetLength()) + 1);
      break;
    }
    default:
      break;
  }
}

bool CLibTexture::WritePropsIni(ProfileC& profile) {
  using namespace TexturePropsIni;
  const CString section = GetFileName();
  bool ok = profile.WriteInt(section, kRenderFlags, RenderFlagsValue(m_RenderProps));
  // The write stands before "&& ok" so that it still runs after an earlier failure; the other way
  // round, the first failure would skip the remaining keys.
  ok = profile.WriteInt(section, kTreeRadius, TreeRadiusValue(m_RenderProps)) && ok;
  ok = m_ObjRect.WriteIni(profile, section) && ok;
  ok = profile.WriteInt(section, kType, static_cast<int>(m_nType)) && ok;
  ok = profile.WriteString(section, kDescription, m_strDescription) && ok;
  for (int i = 0; i < kLieCount; ++i) {
    CLieIndicator& lie = m_Lies[i];
    ok = profile.WriteSubString(section, kLieCoefs, i, FormatLieCoefs(lie.m_Coefs)) && ok;
    ok = profile.WriteSubString(section, kLieBitmap, i, lie.GetPath()) && ok;
    ok = profile.WriteSubString(section, kLieText, i, lie.m_strLieText) && ok;
    ok = profile.WriteSubInt(section, kLieSoundId, i, lie.m_Sound.GetId()) && ok;
    ok = profile.WriteSubString(section, kLieSoundName, i, lie.m_Sound.GetName()) && ok;
    ok = profile.WriteSubString(section, kLieSoundPath, i, lie.m_Sound.GetPath()) && ok;
    // Collects the lie texts as keys of one section shared by all textures; lies with the same
    // text share one key.
    ok = profile.WriteInt(kLieTextsSection, lie.m_strLieText, 1) && ok;
  }
  CTallowmereDoc* doc = GetDoc();
  const int grass = m_RenderProps.m_grassEffect;
  // The index only has meaning within this document's list, so the path is stored instead. Without
  // a document, or with an index outside the list, the key is not written.
  if (doc && grass >= 0 && grass < doc->m_GrassTextures.GetSize() && doc->m_GrassTextures[grass])
    ok = profile.WriteString(section, kGrassEffect, doc->m_GrassTextures[grass]->GetPath()) && ok;
  ok = profile.WriteString(section, kEnd, kEndValue) && ok;
  return ok;
}

void CLibTexture::ReadPropsIni(const ProfileC& profile) {
  using namespace TexturePropsIni;
  const CString section = GetFileName();
  ApplyRenderValues(m_RenderProps, profile.GetInt(section, kRenderFlags, kNoValue),
                    profile.GetInt(section, kTreeRadius, kNoValue));
  m_ObjRect.ReadIni(profile, section);
  // Unlike the description, a missing type does not keep the old value: the word becomes 0. A
  // missing sound id likewise becomes kNoSoundId.
  m_nType = static_cast<uint32_t>(profile.GetInt(section, kType, 0));
  CString value;
  if (profile.GetString(section, kDescription, value)) m_strDescription = value;
  for (int i = 0; i < kLieCount; ++i) {
    CLieIndicator& lie = m_Lies[i];
    if (profile.GetSubString(section, kLieCoefs, i, value)) ApplyLieCoefsText(lie.m_Coefs, value);
    // A picture that cannot be read or is too large is refused, and the lie keeps the one it has.
    if (profile.GetSubString(section, kLieBitmap, i, value)) lie.LoadIndicatorBitmap(value);
    if (profile.GetSubString(section, kLieText, i, value)) lie.m_strLieText = value;
    lie.m_Sound.SetId(profile.GetSubInt(section, kLieSoundId, i, SoundRefC::kNoSoundId));
    if (profile.GetSubString(section, kLieSoundName, i, value)) lie.m_Sound.SetName(value);
    if (profile.GetSubString(section, kLieSoundPath, i, value)) lie.m_Sound.SetPath(value);
  }
  CTallowmereDoc* doc = GetDoc();
  // Turns the path back into an index, which may add a texture to the document's list. Without a
  // document or the key, the present index stays.
  if (doc && profile.GetString(section, kGrassEffect, value))
    m_RenderProps.m_grassEffect = static_cast<int16_t>(doc->AddEffectTexture(value));
}
