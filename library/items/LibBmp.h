// Transitional bitmap item: the few operations the 3D objects use until the
// full bitmap item lands (names, document form, payload, thumbnail helper).
#pragma once

#include <cstdint>

#include "library/items/DrawableBmp.h"
#include "platform/util/Dib.h"

class CLibBmp : public CDrawableBmp {
  DECLARE_SERIAL(CLibBmp)
public:
  CLibBmp() = default;
  bool Load(const char* path) override {
    SetFileName(path);
    return true;
  }
  void DrawAt(CDC*, POINT) override {}
  void DrawInRect(CDC*, const RECT&) override {}
  void DrawCentred(CDC*, const RECT&) override {}
  bool IsLoaded() override { return m_bLoaded != 0; }
  void Serialize(CArchive& ar) override;
  void WriteData(TFile& dataFile) override;
  bool LoadImage() { return m_bLoaded != 0; }

protected:
  friend void MakeThumbnailBitmap(CLibBmp& bitmap, const char* imagePath);
  uint8_t m_bLoaded = 0;
  CDib m_Dib;
  int32_t m_nBitDepth = 0;
};

void FreeDibMemory(CDib& image);
void MakeThumbnailBitmap(CLibBmp& bitmap, const char* imagePath);

class BuiltinBitmaps {
public:
  static CString PathOf(UINT id);
};
