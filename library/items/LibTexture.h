// The texture item: a terrain texture, a texture of an object or a
// grass-effect texture. Besides the image it carries its surface type and
// play properties, four lies, its render properties, a collision rectangle, a
// ripple tint, a description for the course designer and a 134 by 134
// thumbnail for display.
#pragma once

#include <cstdint>

#include "library/items/LibBmp.h"
#include "library/items/LibObjRect.h"
#include "library/items/LieIndicator.h"
#include "library/items/RememberedSchema.h"
#include "shared/TexRenderProps.h"

class ProfileC;

class CLibTexture : public CLibBmp {
  DECLARE_SERIAL(CLibTexture)
public:
  static constexpr int kLieCount = 4;
  // The stored schema and what each one added.
  static constexpr int kSchema = 5;
  static constexpr int kSchemaLieSounds = 2;
  static constexpr int kSchemaRenderProps = 3;
  static constexpr int kSchemaObjRect = 4;
  static constexpr int kSchemaGrassEffect = 5;
  // Lie texts and descriptions of a new texture: its name cut to this length.
  static constexpr int kShortNameLength = 9;
  static constexpr int32_t kDefaultRippleTint[3] = {48, 60, 110};
  static constexpr int32_t kObjRectSize = 32;

  // Type word 0, render properties Wrap and no grass effect, a 32 by 32
  // collision rectangle over the whole image, ripple tint 48, 60, 110, no
  // thumbnail.
  CLibTexture();
  // Deletes the thumbnail.
  ~CLibTexture() override;
  CLibTexture(const CLibTexture&) = delete;
  CLibTexture& operator=(const CLibTexture&) = delete;

  // Takes the texture's file: its names, lie texts and description from its
  // name (cut to nine characters), the built-in "Lie Fairway.tga" as every
  // lie's picture, the automatic render flags and a new thumbnail beside the
  // image. The image itself is not loaded. True.
  bool Load(const char* path) override;
  // From the file name (leaf-like names are clamped), the image's alpha
  // channel and where the texture comes from; the type word becomes Other
  // Terrain Texture.
  void SetAutoRenderFlags();
  void SetRippleTint(int32_t red, int32_t green, int32_t blue);
  // The thumbnail when it is loaded, else as a bitmap.
  void DrawCentred(CDC* pDC, const RECT& rect) override;

  // The document record: the bitmap part, the four lies, the tint, the
  // description, the type word, the render properties (from schema 3; read
  // from a schema below 5 without its grass-effect index) and the collision
  // rectangle (from schema 4). Loading takes the schema from the first
  // texture of the document and makes a new thumbnail. Archive errors are
  // thrown.
  void Serialize(CArchive& ar) override;

  // Pass 0: the length and bytes of the output file (converted with the
  // render flags); pass 1: the file name and its terminating NUL; other
  // passes nothing.
  void WriteData(TFile& dataFile) override;

  // The texture's section of the render-properties ini (section = file name).
  // False when the file could not be written.
  bool WritePropsIni(ProfileC& profile);
  // Reads the same section back; keys that are missing leave their fields
  // (as each key's rule says). A grass-effect texture named there is added to
  // the current document's grass-effect list when absent.
  void ReadPropsIni(const ProfileC& profile);

  // The texture's details from its section of a library ini: per used lie its
  // indicator, text, coefficients and sound; the type word and description
  // from lie 0; "RenderProps" ORed into the render flags.
  void ReadCourseIniDetails(const char* iniPath);

  // The schema of the textures of the document being read (taken from the
  // first texture's record, remembered until the next document).
  static int TextureSchema(CArchive& ar) { return s_Schema.Get(ar); }

  CLieIndicator m_Lies[kLieCount];
  uint32_t m_nType = 0;  // TextureTypeFlags
  CString m_strDescription;
  TexRenderPropsC m_RenderProps;
  CLibObjRect m_ObjRect;
  int32_t m_nRippleTint[3] = {kDefaultRippleTint[0], kDefaultRippleTint[1], kDefaultRippleTint[2]};
  CLibBmp* m_pThumbnail = nullptr;  // owned

private:
  void MakeThumbnail();

  static RememberedSchema s_Schema;
};

// The texture of slot `slot` of the library ini's "Terrain Textures" section
// ("rock.tga,sand"): a water texture for type 6, any other a plain one,
// loaded from the ini's folder and given the ini's details. Null when the
// slot has no value. Type errors are logged and the texture made all the same.
CLibTexture* ImportTerrainTexture(const char* iniPath, int slot);

// The path of a picture named in a library ini: the folder of `key` in the
// ini's "paths 16bit" section, the value's file title and the extension.
CString GetPathFromIni(const char* iniPath, const char* key, const char* value, const char* extension);
