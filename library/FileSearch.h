// Finds the source files of library items again: at the path as stored, then
// in the folder that the document's settings hold for the file's kind, and
// finally by asking the user, remembering the folder picked.
#pragma once

#include "library/FileKinds.h"
#include "platform/mfc/CString.h"

class CTallowmereDoc;

class CFileSearch {
public:
  // A search bound to the document that owns it; the current kind is 19.
  explicit CFileSearch(CTallowmereDoc* pDoc);
  virtual ~CFileSearch();

  // The kind's settings key, followed by " Texture" when bTexture is set (the
  // folder of the bitmaps that belong to files of that kind). The kind must be 0 to 19.
  static CString PathKey(int kind, bool bTexture);
  // Lower-cases the text in place; true when ".tga" or ".bmp" occurs in it
  // after its first character.
  static bool IsBitmapName(CString& path);

  // The kind that Locate uses when it is asked with kind 19.
  void SetKind(int kind) { m_nKind = kind; }
  int GetKind() const { return m_nKind; }
  CTallowmereDoc* GetDocument() const { return m_pDoc; }

  // Lower-cases the text (a text holding "invalidbitmap" switches to kind 12
  // without the texture flag), then replaces it by the kind's folder setting
  // of the current document. True when that setting is not empty. When it is
  // empty and the texture flag was set (kind other than 14), the text gets the
  // plain key's setting instead and the answer is still false.
  bool FindFolder(int kind, bool bTexture, CString& text);

  // Where a file of the kind would be: the lower-cased name in the kind's
  // folder when the kind has one; else for kind 12 the name in the default
  // "Bitmaps" output folder; else whatever FindFolder left (the plain key's
  // setting or ""), without the name.
  CString GetPath(int kind, const char* fileName);

  // The path of an existing file for the stored path, or the unresolved path
  // when it cannot be found and the user picks none. The caller's path gets
  // "\\" for every "/" and, when the file is not at its stored place, lower
  // case. Kind 19 means the current kind. May ask the user (Yes: pick the file,
  // No: give up on this one, Cancel: give up and ask no more).
  CString Locate(CString& path, int kind);

private:
  int m_nKind = kFileMisc;
  CTallowmereDoc* m_pDoc;
};

// The program-wide missing-file question switch: on at start; Cancel in the
// question turns it off; Add Textures From .obj turns it on again.
bool IsMissingFileQuestionOn();
void SetMissingFileQuestion(bool on);

// The folder for output files of a kind: "<parent of InstallDir>/Tarnholt
// Tallowmere/<sub-folder>", both levels created when missing, with "/<name>"
// appended when a file name is given. Without a usable "InstallDir" (missing,
// not a folder, or with no parent folder) the user is told once per run
// (message 61341) and the folder is "$XDG_DATA_HOME/tallowmere/<sub-folder>"
// (default ~/.local/share/...), created when missing. "" only when no home
// folder is known.
CString GetDefaultOutputFolder(const char* subFolder, const char* fileName);
// Lets the next lookup without "InstallDir" tell the user again (a new run
// inside one process: tests).
void ResetInstallDirMessage();
