// The course builder: one course build from the document's settings, through
// the terrain intermediate file, to the compiled course written by the
// course compiler.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/mfc/CString.h"
#include "platform/win/Types.h"
#include "shared/CourseData.h"

class CDrawableBmpArray;
class CTallowmereDoc;
class GameCompiler;
class IniFileSubstitute;
class LibraryC;
struct GallerySection;
struct TerrainDatChunk;

class CCourseBuilder {
public:
  static constexpr int kDefaultPatchWidth = 2000;
  // Characters of the course name handed to the compiler.
  static constexpr int kCourseNameLength = 39;
  // Gallery files g01.ini to g18.ini.
  static constexpr int kGalleryFiles = 18;

  // Binds the document, its settings and its texture list (list index =
  // texture index of the course); reads "Library Id" and "Course Id" of
  // [Misc] (created there when missing) and "patch width" (0 or less, or
  // absent: 2000); seeds the random numbers with 1.
  CCourseBuilder(CTallowmereDoc* doc, CDrawableBmpArray* textures);
  // Deletes the compiler.
  ~CCourseBuilder();
  CCourseBuilder(const CCourseBuilder&) = delete;
  CCourseBuilder& operator=(const CCourseBuilder&) = delete;

  // The whole build with the three data choices (0 none, 1 cached, 2
  // recalculate); every problem goes to the log. The course is compiled,
  // given its extra data and its colour passes in memory and written once
  // at the end, so the course file is either the previous one or the
  // finished new one. CourseWritten tells whether it was written.
  void Build(int reflections, int lighting, int coastline);
  bool CourseWritten() const { return m_bCourseWritten; }

  // [intermediate files] of the key made absolute; "" when absent or empty.
  CString GetIntermediateFile(const char* key) const;
  // [intermediate files] "Max Detail" made absolute; false, with the log
  // entry "Unable to find the final course name", when absent or empty.
  bool GetFinalCourseName(CString& name) const;

  // Converts the terrain OBJ ("DGN File") into the terrain file at datPath
  // unless the date check is on, the terrain file is newer than the OBJ and
  // it was made from the same OBJ with the same textures and vertex-colour
  // setting. False when a needed conversion failed.
  bool UpdateDatFromDgn(const char* datPath, bool dateCheck);
  // Writes the terrain file for the OBJ, whole or not at all, and beside it
  // what it was made from ("<datPath>.src"). False, with a log entry and any
  // existing file left as it was, when the OBJ gives no usable terrain, the
  // target is the OBJ itself or a file of another kind, or it cannot be
  // written.
  bool ConvertDgnToDat(const char* objPath, const char* datPath);
  // Reads and checks the whole terrain file (an invalid one is rebuilt from
  // the OBJ once), sets the document's course extents, creates the compiler
  // and feeds it every chunk. False, with a log entry and no compiler
  // operation on bad data, when there is no valid terrain file.
  bool LoadTerrainDat(const char* datPath);
  // Regenerates the coastline files of the course in the folder: deletes
  // the folder's "cl_p*.dat" files, then traces the coastline anew
  // (GenerateCoastlineVectors). An empty folder is skipped with a log entry,
  // so nothing is deleted anywhere else; a folder that does not exist is
  // created. Coastline files beside the course stay where they are.
  static void RefreshCoastlineFiles(std::string coursePath, std::string folder);
  // The same for the course held in memory, named `name` in the log.
  static void RefreshCoastlineFiles(std::span<uint8_t> course, std::string name, std::string folder);

  // Hands one checked chunk to the compiler in course space; its texture is
  // the library texture of the chunk's name (texture 0, with the log entry,
  // when there is none). False when the compiler refused it.
  bool ReadTerrainChunk(const TerrainDatChunk& chunk, GameCompiler* compiler);
  // The chunk's vertices as they reach the compiler: in course space
  // (CTallowmereDoc::ToCourseSpace) and opaque.
  std::vector<TerrainVertex> CourseVertices(const TerrainDatChunk& chunk) const;

  // Plants a tree at every tree locator (one entity group, in course space)
  // of the numbered locator files ("DXF Objects"): the library tree named by
  // the group's first polygroup (".x" appended, the tree-name prefixes
  // removed), turned by rn() times 2 pi. Trees come from the finished library
  // ("Bitmaps 16") only when its GUID is the document's library id and the
  // tree at that index has that name; any other locator is logged.
  void AddTreeLocators();
  // Every entity group of the numbered OBJ files from firstPath on, as
  // polygons of the compiler with 16-bit indices and normals off (both put
  // back afterwards), in course space, textured from the document's list.
  void AddStructureObjects(const CString& firstPath);
  // The gallery files g01.ini to g18.ini of "Gallery Dir" (none when that is
  // empty), gallery n - 1 for file n, with their sections: the four point
  // coordinates times 12, rows beyond the eighth cut (logged), a negative
  // count refused (logged).
  void AddGalleries();

  // Copy Tree Rotations: asks for the source course (an open dialog), then
  // copies every tree's rotation from it into the course of "Max Detail"
  // (the course rewritten whole, so a command stopped on the way changes
  // nothing) and says "Success". Every patch's tree count is compared
  // before anything changes: on a mismatch, a course that cannot be opened
  // or a cancelled dialog nothing changes and "Failed" is said (no dialog
  // and no box without a course name). The source is only ever read. True
  // when the rotations were copied.
  bool CopyTreeRotations();

  // Fields, in this order.
  GameCompiler* m_pCompiler = nullptr;
  GUID m_libraryId;
  GUID m_courseId;
  int m_patchWidth;
  IniFileSubstitute* m_pSettings;
  CTallowmereDoc* m_pDoc;
  CDrawableBmpArray* m_pTerrainTextures;

private:
  // The folder made ready for new coastline files (its old ones deleted);
  // false, with a log entry, when there is none.
  static bool ClearCoastlineFolder(const std::string& coursePath, const std::string& folder);
  // False for the one course id that gets no colour passes.
  bool WantsColorPasses() const;
  bool MadeThisBuild(const std::string& path) const;
  std::string CacheRecord(const char* objPath) const;
  // What the terrain file's record holds: what it was made from and its
  // size and checksum.
  std::string DatRecord(const char* objPath, std::span<const uint8_t> dat) const;
  // The bytes of the terrain file at the path as this build made or checked
  // them, kept for LoadTerrainDat (TakeDat: false when there are none).
  void KeepDat(const char* datPath, std::vector<uint8_t> bytes);
  bool TakeDat(const char* datPath, std::vector<uint8_t>& bytes);
  bool IsVertexColorOnly() const;
  void AddStructureFile(const CString& path);
  // library: null when trees cannot be planted from it.
  void AddLocatorFile(const CString& path, const LibraryC* library);
  void AddGalleryFile(const char* file, int gallery, GallerySection& record);

  bool m_bCourseWritten = false;
  // Files this build created or wrote, by resolved path.
  std::vector<std::string> m_made;
  // The terrain file that this build converted, by resolved path.
  std::string m_converted;
  // The temporary terrain file of this build (no "Dat File" set).
  std::string m_temporaryDat;
  std::string m_datBytesPath;
  std::vector<uint8_t> m_datBytes;
};

// [Misc] "scale" of the document's settings: absent, empty or 0 keeps the
// document's scale (a 0 or a text that is no number is logged), a finite
// value above 0 becomes it. False, with a log entry and the scale
// unchanged, for any other value.
bool TakeCourseScale(CTallowmereDoc& doc);

// Writes a whole course file through the framework's crash-safe file: the
// previous file stays as it was unless every byte was written, and a
// write-protected file is never replaced. False, with the reason in `why`,
// when it was not written.
bool WriteCourseFile(const CString& path, std::span<const uint8_t> bytes, std::string& why);

// A float of an ini file: the key's text (default "0.0") parsed with "%f";
// the default value when nothing was read or the text is no number.
float ReadIniFloat(std::string section, std::string key, float defaultValue, std::string file);
