// The sound item: one ".wav" file of the library, shown on the sound page and
// written whole into the sound section of the library file. Its reference
// names the file; an optional thumbnail pictures it.
#pragma once

#include "library/items/DrawableBmp.h"
#include "library/items/LibBmp.h"
#include "library/items/RememberedSchema.h"
#include "library/items/SoundRef.h"

class CLibSound : public CDrawableBmp {
  DECLARE_SERIAL(CLibSound)
public:
  static constexpr int kSchema = 2;
  // A schema-1 sound is a path and a description.
  static constexpr int kSchemaPathAndDescription = 1;

  // No sound (id -1, empty name and path), no thumbnail.
  CLibSound();
  ~CLibSound() override;
  CLibSound(const CLibSound&) = delete;
  CLibSound& operator=(const CLibSound&) = delete;

  // Sets the names from the path and the reference to the resolved file
  // (named by its file title). True.
  bool Load(const char* path) override;
  // Gives the thumbnail its names (no pixels).
  void LoadThumb(const char* path);
  // The reference's name.
  void SetDescription(const char* text);

  // The thumbnail when it is loaded, else the default sound thumbnail (the
  // built-in 230) when that one is loaded, else nothing.
  void DrawAt(CDC* pDC, POINT point) override;
  void DrawInRect(CDC* pDC, const RECT& rect) override;
  void DrawCentred(CDC* pDC, const RECT& rect) override;
  bool IsLoaded() override { return true; }
  // The reference's path.
  CString GetFileName() override { return m_Sound.GetPath(); }
  // Every byte of the sound file, with no length before them. A file that
  // cannot be opened gives an empty payload (and a log entry).
  void WriteData(TFile& dataFile) override;

  // The thumbnail's bitmap part, then the reference. Schema 1 (remembered
  // from the document's first sound) is a path and a description; otherwise
  // the reference is followed by locating the file as a sound (the document's
  // file search is left at that kind) and taking the resolved path. Archive
  // errors are thrown.
  void Serialize(CArchive& ar) override;

  const SoundRefC& GetSoundRef() const { return m_Sound; }

  SoundRefC m_Sound;
  CLibBmp m_Thumb;

private:
  CLibBmp* Picture();

  static RememberedSchema s_Schema;
};
