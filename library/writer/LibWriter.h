// The library writer: turns the items of a library document into the
// finished library file (shared/LibraryFile.h has the layout). Create Library
// makes one per run, hands it the items list by list and calls WriteLibrary.
//
// The directory's size follows from the counts of the lists, so the payloads
// are written straight to their final place behind it (the data area) while
// their directory records go in front: every payload is read and written
// once, and the data area is never copied. The records then hold file
// offsets already; one pass over them checks them and sums their sizes.
//
// Before that, every picture whose ".dds" is stale is converted, several at
// once (ConversionPass.h).
//
// The library file is written beside the target under a temporary name and
// renamed over the target only when everything succeeded, so a failed or
// abandoned run leaves the previous library whole; the library is registered
// only after that rename.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "library/DrawableBmpArray.h"
#include "platform/mfc/CString.h"
#include "platform/win/AtomicFile.h"
#include "platform/win/Types.h"
#include "shared/CompilerTypes.h"
#include "shared/LibraryFile.h"

class CLib3DObject;
class CLib3DTree;
class CLibSkyDome;
class CLibSound;
class CLibTexture;
class ConversionPass;
class CTallowmereDoc;

// The messages the writer logs.
namespace libwriter {
constexpr const char* kTempFileError = "Unable to create temporary file";
constexpr const char* kHeaderFileError = "Unable to create header file";
constexpr const char* kReadError = "File read error";
constexpr const char* kCorruptRecord = "Corupt file";
// What the user is told when the finished file could not be written in full.
constexpr const char* kWriteFailed =
    "Unable to write the library file %s.  The library wasn't created; an earlier file of that name was left as it was.";
}  // namespace libwriter

class CLibWriter {
public:
  // Copies the GUID and the name (the header keeps its first 38 characters),
  // empties the lists and zero-fills the header.
  CLibWriter(const GUID& libraryId, CTallowmereDoc* document, const char* libraryName);
  // Deletes the thumbnails the writer made; the document's items stay.
  ~CLibWriter();
  CLibWriter(const CLibWriter&) = delete;
  CLibWriter& operator=(const CLibWriter&) = delete;

  // A tree and its thumbnail (one without a thumbnail gets an empty one).
  void AddTree(CLib3DTree* tree);
  // A structure and its thumbnail (one without a thumbnail gets an empty one).
  void AddObject(CLib3DObject* object);
  // A terrain texture, a thumbnail that carries its description, and the
  // indicator bitmaps of its used lies that no listed bitmap of the same file
  // name stands for yet.
  void AddTexture(CLibTexture* texture);
  void AddEffectTexture(CLibTexture* texture);
  void AddSkyDome(CLibSkyDome* skyDome);
  void AddSound(CLibSound* sound);

  // Writes the library file at the path, registers it and removes the game's
  // swap files for it. False, with the user told, when an existing file at
  // the path cannot be opened for writing (message 61350) or when the file
  // could not be written in full; then nothing is registered and the file at
  // the path is left as it was. Sets the document's texture memory and, on
  // success, its library-written flag. The user exception of a missing
  // texture tool passes through, leaving the target as it was.
  bool WriteLibrary(const char* path);

  // What the writer holds, in the order it writes it.
  const CDrawableBmpArray& Textures() const { return m_Textures; }
  const CDrawableBmpArray& LieBitmaps() const { return m_LieBitmaps; }
  const CDrawableBmpArray& EffectTextures() const { return m_EffectTextures; }
  const CDrawableBmpArray& Structures() const { return m_Structures; }
  const CDrawableBmpArray& StructureThumbs() const { return m_StructureThumbs; }
  const CDrawableBmpArray& TextureThumbs() const { return m_TextureThumbs; }
  const CDrawableBmpArray& SkyDomes() const { return m_SkyDomes; }
  const CDrawableBmpArray& Sounds() const { return m_Sounds; }

private:
  // The object to the objects and its thumbnail to the thumbs.
  void AddWithThumbnail(CLib3DObject* object, CDrawableBmpArray& objects, CDrawableBmpArray& thumbs);
  class BuiltinLies;

  // Every stale ".dds" of the pictures the sections convert, made ahead.
  void ConvertAhead(ConversionPass& pass);
  // The directory records the sections write, and the header part they and
  // the texture table take: where the data area begins.
  long DirectoryRecordCount() const;
  uint32_t HeaderPartSize() const;

  bool OpenFiles(const char* path);
  // Sets the disk writing the payloads written since it last did, once they
  // are kFlushBehind bytes, while the build goes on.
  void FlushBehind();
  static constexpr long kFlushBehind = 1L << 20;
  int32_t WriteSection(size_t countField, size_t offsetField, CDrawableBmpArray& list, int pass);
  bool WriteAllSections(const char* path);
  void BuildTextureRecord(CLibTexture* texture, LibTextureRecord& record, LibLieRecord* lies);
  bool WriteTextureTable(size_t countField, size_t offsetField);
  bool Finalise();
  // Closes both files and removes the data file; with `commit` renames the
  // library file over the target, otherwise drops it. True when committed.
  bool CloseFiles(bool commit);

  // Marks the run as failed; false.
  bool WriteFailed();
  bool WriteLibraryBytes(const void* data, size_t size);
  bool WriteLibraryBytesAt(uint64_t offset, const void* data, size_t size);
  long LibraryPosition() const;

  template <class T>
  void PutHeaderField(size_t offset, T value);
  template <class T>
  T HeaderField(size_t offset) const;

  GUID m_LibraryId;
  CTallowmereDoc* m_pDocument;  // not owned
  CDrawableBmpArray m_Textures;
  CDrawableBmpArray m_Trees;
  CDrawableBmpArray m_Sounds;
  CDrawableBmpArray m_LieBitmaps;
  CDrawableBmpArray m_TreeThumbs;
  CDrawableBmpArray m_EffectTextures;
  CDrawableBmpArray m_SkyDomes;
  CDrawableBmpArray m_Structures;
  CDrawableBmpArray m_StructureThumbs;
  CDrawableBmpArray m_TextureThumbs;  // owned
  std::unique_ptr<TFile> m_pLibraryFile;
  // The data area: the library's own temporary file, opened a second time
  // and placed behind the header part, so no other build can reach it.
  std::unique_ptr<TFile> m_pDataFile;
  CString m_strLibraryName;
  LibraryHeader m_Header;

  CDrawableBmpArray m_OwnedThumbs;  // empty thumbnails of structures that had none
  AtomicFile m_Target;              // the library file under its temporary name
  long m_nFlushedFrom = 0;          // the data area's bytes from here on are not yet being flushed
  bool m_bWriteFailed = false;      // a write or read of the writer's own failed
};

// Moves one directory record by `base`; logs "Corupt file" when its three
// offsets differ (it is moved all the same). Returns its size.
uint32_t RelocateDirectoryRecord(LibIndexRecord& record, uint32_t base);
// Moves a run of directory records by `base`; the sum of their sizes.
uint32_t RelocateDirectory(std::span<LibIndexRecord> records, uint32_t base);
