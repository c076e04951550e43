// The bitmap item: a device-independent bitmap loaded from a BMP or TGA file
// or from the program's resources, drawn in four ways, stored in the document
// with its bit depth, and copied whole into the library file. Textures, lie
// indicators and the thumbnails of 3D objects derive from it. Beside it stand
// the bitmap helpers that these classes share.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "library/items/DrawableBmp.h"
#include "platform/util/Dib.h"

// The file whose bytes an image item writes into the library: its path and,
// for a converted ".dds", a handle on the very bytes that were checked or
// made, whatever another build puts at the path afterwards. Closes the
// handle when it goes.
class OutputFile {
public:
  OutputFile() = default;
  explicit OutputFile(CString path, int handle = -1) : m_path(std::move(path)), m_handle(handle) {}
  ~OutputFile();
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const CString& Path() const { return m_path; }
  // The open file, -1 when it is to be opened by its path.
  int Handle() const { return m_handle; }

private:
  CString m_path;
  int m_handle = -1;
};

class CLibBmp : public CDrawableBmp {
  DECLARE_SERIAL(CLibBmp)
public:
  // Buffer of the payload copy: the file is copied in chunks of this size.
  static constexpr unsigned kCopyChunk = 1u << 20;

  // An empty, unloaded bitmap: no names, no image, bit-depth flag 0.
  CLibBmp();
  // The bitmap of the program's resource (LoadFromResource).
  explicit CLibBmp(UINT resourceId);
  CLibBmp(const CLibBmp& other) = default;
  CLibBmp& operator=(const CLibBmp& other) = default;
  // Releases the image (memory of a resource is never freed).
  ~CLibBmp() override;

  // The base part, the bit-depth flag and the listed flag as int32s. Loading
  // reads the listed flag only from documents of version 2 on (GetDoc's
  // version) and then sets the names again from the loaded source path, which
  // locates the file through the file search. No pixels are loaded.
  void Serialize(CArchive& ar) override;

  // Sets the names only (SetFileName) and answers true; no pixels are loaded.
  bool Load(const char* path) override;
  // The whole image at its natural size with its top-left corner at the point.
  void DrawAt(CDC* pDC, POINT point) override;
  // Only when loaded: the whole image stretched to the rectangle.
  void DrawInRect(CDC* pDC, const RECT& rect) override;
  // Fitted and centred in the rectangle (FitRect); an unloaded bitmap draws
  // the built-in placeholder 260 instead.
  void DrawCentred(CDC* pDC, const RECT& rect) override;
  bool IsLoaded() override { return m_bLoaded != 0; }
  // The payload: the length of the output file (GetOutputFile(0)) as uint32,
  // then its bytes; see WriteFileWithLength for a file that cannot be read.
  void WriteData(TFile& dataFile) override;
  CString GetFileName() override { return CDrawableBmp::GetFileName(); }

  // Only when loaded: the part `source` (in rows counted from the top of the
  // picture) stretched to the rectangle `dest`.
  void DrawPart(CDC* pDC, const RECT& dest, const RECT& source);

  // Loads the resource's bitmap; the loaded flag: true for a drawable bitmap
  // resource, false for a TGA resource (its bytes are only written out) or an
  // id the program does not have.
  bool LoadFromResource(UINT resourceId);
  // Loads the pixels of the file at the source path (TGA when the path ends in
  // "tga", else BMP) after turning the stored path into lower case. A missing
  // or empty path changes nothing. Answers the loaded flag.
  bool LoadImage();
  // Takes the names and the picture that Load and LoadImage gave `loaded`, as
  // loading its path here would give them, without reading the file again.
  void TakeLoadedPicture(const CLibBmp& loaded);
  // Names the picture at the path (Load) and leaves its pixels to be read
  // when it is first drawn (LoadedForDrawing).
  void NameForDrawing(const char* path);
  // The loaded flag, after reading the pixels of a picture named for drawing
  // the first time it is asked (once, found or not).
  bool LoadedForDrawing();
  // The rectangle into which DrawCentred draws: the image scaled to fit, kept
  // in proportion, centred on the rectangle's centre. An empty rectangle at the
  // centre when there is no image.
  RECT FitRect(const RECT& rect) const;

  // The file whose bytes go into the library for this bitmap: "" without a
  // source path; the source itself when conversion is off or it already is a
  // ".dds"; otherwise the ".dds" made from it in the document's Dat folder
  // (DXT3 when the render flags have Alpha or grass-effect textures are being
  // written, else DXT1). "" when that conversion failed (logged). Throws the
  // user exception, after telling the user, when the texture tool is missing.
  CString GetOutputFile(uint32_t renderFlags);
  // The same, with a converted ".dds" held open (what the payload copies).
  OutputFile OpenOutputFile(uint32_t renderFlags);

  CDib& GetDib() { return m_Dib; }
  const CDib& GetDib() const { return m_Dib; }
  int32_t GetBitDepthFlag() const { return m_nBitDepth; }
  int32_t GetRawResourceSize() const { return m_nRawResourceSize; }

protected:
  // Writes the file's length as uint32 and then its bytes (CopyFileBytes),
  // stopping at the first short read or write; the length word always states
  // the bytes that follow it. An empty path, or a file that cannot be opened
  // or read, gives a payload of a zero length word alone; a file that should
  // be there is named in the log. An open output file is copied from its
  // handle, any other from its path.
  static void WriteFileWithLength(TFile& dataFile, const OutputFile& file);

  uint8_t m_bLoaded = 0;           // the image holds drawable pixels
  CDib m_Dib;                      // the bitmap
  int32_t m_nRawResourceSize = 0;  // bytes of a raw TGA resource held in the bits, else 0
  int32_t m_nBitDepth = 0;         // one bit per colour depth (BitDepthFlag)
  bool m_bImageOnDemand = false;   // named for drawing, pixels not read yet
};

// The bit-depth flag of an image of that many bits per pixel: 4 bits give 1
// from a resource and 0 from a file; 8, 15, 16, 24, 32 give 2, 4, 8, 16, 32;
// any other depth 0.
int32_t BitDepthFlag(int bitsPerPixel, bool fromResource);

// Loads the program's resource into the image: a bitmap resource becomes a
// drawable image over the resource's memory (answer 1); a "TGA_BITMAP"
// resource leaves the raw file bytes in the image's bits, their size in
// *rawResourceSize, and answers 0 (its bytes are for writing out, not for
// drawing). 0 with the image empty for an id the program has none of. The
// program has one set of resources, so there is no module to choose.
int LoadDibFromResource(CDib& image, UINT resourceId, int32_t* rawResourceSize = nullptr);

// Writes the image to the file: with a raw resource size, exactly those raw
// bytes (a built-in TGA comes out byte for byte); otherwise as a BMP file.
// The file is written whole or not at all. False when it could not be written.
bool WriteDib(const CDib& image, const char* path, int32_t rawResourceSize = 0);

// Frees the image's header and bits unless they belong to a resource, and
// empties it.
void FreeDibMemory(CDib& image);

// The bitmap that Load and LoadImage give for the path, loaded once and kept
// while the file is unchanged, for pictures that many items share (the lie
// pictures). Null when the file is not there as named or cannot be loaded:
// the caller then loads it itself, with the file search and its reports.
std::shared_ptr<const CLibBmp> LoadedPicture(const CString& path);

// Copies up to `length` bytes from one open handle to the other, in chunks
// of kCopyChunk through one buffer for each thread, from and to their positions,
// stopping at the end of the input or the first failed read or write; the
// number copied.
uint32_t CopyFileBytes(int fromHandle, int toHandle, uint32_t length);

// Loads the picture file by its extension: TGA for "tga", else BMP (which
// also reads a TGA without the BMP signature). False when it cannot be read.
bool LoadDibByExtension(CDib& image, const char* path);

// Resamples the whole source into a new destination image of width by height
// pixels, 24 bits, bottom-up: each destination pixel is the average of the
// source area it covers, each source pixel weighted by the share of it that
// lies in that area (what halftone stretching does). Deterministic. False,
// with the destination untouched, when the source has no pixels or the size
// is not positive.
bool StretchDibToSize(const CDib& source, CDib& dest, int width, int height);

// Makes the 134 by 134 thumbnail of an image: "<image path>.bmp" beside the
// image, written only when it does not exist yet (an existing thumbnail is
// never rewritten), then loaded into the bitmap item (Load, LoadImage). A
// missing image leaves the item untouched; an image that cannot be read or
// stretched writes no thumbnail and loads nothing new. While thumbnails are
// deferred (the program switch) the bitmap and the image are only noted, for
// TakeDeferredThumbnails.
// A thumbnail that is only drawn (a texture's: the library gets no pixels of
// it) and is made deferred, where nothing is drawn, is only named: its pixels
// are read if it is ever drawn.
enum class ThumbnailUse { Written, DrawnOnly };
void MakeThumbnailBitmap(CLibBmp& bitmap, const char* imagePath, ThumbnailUse use = ThumbnailUse::Written);
constexpr int kThumbnailSize = 134;

// The two halves of MakeThumbnailBitmap. The file half writes the thumbnail
// file when it is missing and touches nothing but files, so several may run
// at once on other threads; true when the thumbnail file is there to load
// (false for a missing image or one that cannot be read or stretched).
bool WriteThumbnailFile(const CString& imagePath);
// The item half, on the program's thread: loads "<image path>.bmp" into the
// bitmap item; a thumbnail that is only drawn is named for drawing.
void LoadThumbnailBitmap(CLibBmp& bitmap, const CString& imagePath, ThumbnailUse use = ThumbnailUse::Written);

// A thumbnail asked for while thumbnails were deferred.
struct DeferredThumbnail {
  CLibBmp* bitmap;
  CString imagePath;
  ThumbnailUse use = ThumbnailUse::Written;
};
// The thumbnails asked for while deferred, in the order they were asked for
// (a bitmap destroyed since is left out); the list is empty afterwards.
std::vector<DeferredThumbnail> TakeDeferredThumbnails();

// Sets the current file kind of the current document's file search.
void SetFileSearchMode(int fileKind);

// With bChange set, makes the drive and folder of the path the process's
// current folder; nothing otherwise or when the path has no folder.
void SetWorkingFolder(const char* path, bool bChange);
