// A lie: what the game shows and how the ball behaves when it comes to rest
// on a terrain texture. The bitmap part holds the indicator picture; the lie
// adds its sound, its ten ball coefficients and its text. Every texture holds
// four; the lie is stored as part of its texture.
#pragma once

#include "library/items/LibBmp.h"
#include "library/items/LieCoefs.h"
#include "library/items/SoundRef.h"

class CLieIndicator : public CLibBmp {
public:
  // Indicator pictures may not be larger than this in either direction.
  static constexpr int kMaxIndicatorSize = 64;

  // No sound, the coefficients of preset 0 ("Fairway"), no text, no bitmap.
  CLieIndicator();
  ~CLieIndicator() override;

  // Sets the names from the path and loads the picture (BMP or TGA by
  // extension); answers whether it is loaded.
  bool Load(const char* path) override;
  // Gives the lie a new indicator picture unless the file cannot be read
  // (nothing changes) or is larger than 64 by 64 (the user is told with
  // message 61348 and the lie keeps its picture). True when it was taken.
  bool LoadIndicatorBitmap(const char* path);
  // The payload of the indicator picture: as CLibBmp::WriteData.
  void WriteData(TFile& dataFile) override;

  // The lie's part of its texture's document record: the bitmap part (its
  // file looked for as a lie-indicator bitmap), the sound (read only from
  // texture schemas 2 to 5; other schemas skip four bytes in its place), the
  // text and the 40 bytes of the coefficients. Loading also loads the
  // picture. Archive errors are thrown.
  void SerializeLie(CArchive& ar);

  const SoundRefC& GetSoundRef() const { return m_Sound; }
  // Copies the reference; null resets to no sound (id -1, empty name and path).
  void SetSoundRef(const SoundRefC* ref);

  SoundRefC m_Sound;
  LieCoefsC m_Coefs;
  CString m_strLieText;  // "Game Lie Text"
};
