// A path split into its parts: the full path, drive ("C:"), folder (ending in
// a separator), name without extension and extension (starting with ".").
// Splitting and joining follow the runtime's _splitpath and _makepath, so the
// parts of a path joined again give the path.
#pragma once

#include "platform/mfc/CString.h"

class CFilePath {
public:
  // Splits the path into its parts.
  explicit CFilePath(const CString& path);

  CString FullPath() const { return m_fullPath; }
  CString Drive() const { return m_drive; }
  CString Path() const { return m_path; }
  CString Name() const { return m_name; }
  CString Ext() const { return m_ext; }

  // The name without extension.
  CString GetFileNameNoExt() const { return m_name; }
  // The name with its extension, no drive or folder.
  CString GetFileName() const { return Make(nullptr, nullptr, m_name, m_ext); }
  // The drive and folder, ending in a separator when there is a folder.
  CString GetPathName() const { return Make(m_drive, m_path, nullptr, nullptr); }
  // The path with another extension (with or without its dot), name or both.
  CString ReplaceExt(const CString& ext) const { return Make(m_drive, m_path, m_name, ext); }
  CString ReplaceName(const CString& name) const { return Make(m_drive, m_path, name, m_ext); }
  CString ReplaceNameExt(const char* name, const char* ext) const { return Make(m_drive, m_path, name, ext); }

  // True when the full path exists (through the path layer).
  bool DoesFileExist() const;
  // True when the full path holds a backslash or a slash.
  bool IsFullPath() const { return m_fullPath.FindOneOf("\\/") >= 0; }

  // Puts this path's name and extension into the drive and folder of source
  // (its folder must end in a separator to count as one); every part follows.
  void CopyPath(const CString& source);
  // A relative path (no drive, no leading separator) is placed in the current
  // folder; every part follows. Other paths, and a current folder that cannot
  // be read, leave the path as it is.
  void MakeFullPath();

protected:
  // Joins the given parts, leaving out null and empty ones.
  static CString Make(const char* drive, const char* dir, const char* name, const char* ext);

private:
  void Split(const CString& path);

  CString m_fullPath;
  CString m_drive;
  CString m_path;
  CString m_name;
  CString m_ext;
};
