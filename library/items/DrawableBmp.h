// The serialisable base of every library item but the collision rectangle:
// the item's source file under three names, its part of the document file,
// the drawing interface of the item pages, the two operations through which
// the library writer puts it into the library file, and a change checksum.
#pragma once

#include <cstdint>

#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"
#include "platform/win/Types.h"
#include "shared/CourseData.h"

class CArchive;
class CDC;
class TFile;

// The directory record an item appends to the writer's index file for each
// payload it writes (the library file's record, shared/CourseData.h): three
// equal offsets relative to the data file, which the writer moves by the
// header size later, the size, then zeros.
using LibIndexRecord = tagDescriptor;

class CDrawableBmp : public CObject {
  DECLARE_DYNAMIC(CDrawableBmp)
public:
  CDrawableBmp();
  ~CDrawableBmp() override;

  // The three names in the order source path, given name, file name, both
  // ways; after loading, doubled backslashes in the source path become single.
  void Serialize(CArchive& ar) override;

  // Takes the item's source file: loads what the item needs; false when it cannot.
  virtual bool Load(const char* path) = 0;
  // Draws the item at its natural size with its top-left corner at the point.
  virtual void DrawAt(CDC* pDC, POINT point) = 0;
  // Draws the item stretched into the rectangle.
  virtual void DrawInRect(CDC* pDC, const RECT& rect) = 0;
  // Draws the item fitted and centred in the rectangle.
  virtual void DrawCentred(CDC* pDC, const RECT& rect) = 0;
  // Whether the item holds what it draws.
  virtual bool IsLoaded() = 0;
  // Writes the payload into the data file (WriteData) and appends its
  // LibIndexRecord to the index file; remembers the pass. Returns the payload
  // size in bytes.
  virtual int32_t WriteEntry(TFile& indexFile, TFile& dataFile, int pass);
  // Writes the item's payload at the data file's position.
  virtual void WriteData(TFile& dataFile) = 0;
  // A checksum of the item's serialised form, compared in memory only to see
  // whether a dialog changed the item.
  virtual DWORD GetCRC();
  // The resolved source path.
  virtual CString GetPath() { return m_strPath; }
  // Name and extension of the resolved path: the name the library knows the item by.
  virtual CString GetFileName() { return m_strFileName; }
  // Name and extension of the path as it was given to SetFileName.
  virtual CString GetOriginalName() { return m_strOriginalName; }
  // True when the name equals GetFileName or GetOriginalName, ignoring case.
  virtual bool MatchesName(const char* name);

  // Sets the three names: the given name from the path, the source path from
  // the file search (which may ask the user), the file name from the result.
  void SetFileName(const char* path);
  // Sets the three names from the path as it stands, without the file search
  // (for a file the program itself names, which need not exist yet).
  void SetFileNameAsGiven(const char* path);

  int GetPass() const { return m_nPass; }
  bool IsListed() const { return m_bListed != 0; }
  // The listed flag as stored (any byte; the pages list items whose flag is not 0).
  uint8_t GetListedFlag() const { return m_bListed; }
  void SetListedFlag(uint8_t flag) { m_bListed = flag; }

protected:
  CString m_strPath;          // full source path after the file search resolved it
  CString m_strFileName;      // name and extension of the resolved path
  CString m_strOriginalName;  // name and extension of the path as given
  int32_t m_nPass = 0;        // writer pass of the last WriteEntry
  uint8_t m_bListed = 1;      // the item pages show only listed items
};

// Asks the current document's file search where the file is (kind 19, which
// may ask the user); pathOut receives the answer. Without a document the path
// stays as given.
void ResolveFileName(const char* pathIn, CString& pathOut);
