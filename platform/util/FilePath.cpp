/*
 * Splits a path into its parts through tpath, and splits again after each change so that the full
 * path and the parts agree.
 */
#include "platform/util/FilePath.h"

#include <unistd.h>

#include <climits>
#include <string>

#include "platform/win/Path.h"

CFilePath::CFilePath(const CString& path) { Split(path); }

void CFilePath::Split(const CString& path) {
  std::string drive, dir, name, ext;
  tpath::SplitPath(path.view(), &drive, &dir, &name, &ext);
  m_fullPath = path;
  m_drive = drive;
  m_path = dir;
  m_name = name;
  m_ext = ext;
}

CString CFilePath::Make(const char* drive, const char* dir, const char* name, const char* ext) {
  return CString(tpath::MakePath(drive, dir, name, ext));
}

bool CFilePath::DoesFileExist() const { return tpath::Exists(m_fullPath.view()); }

void CFilePath::CopyPath(const CString& source) {
  CFilePath from(source);
  // With source "C:\a\b.txt" and this path "x.bmp", the result is "C:\a\x.bmp".
  Split(Make(from.m_drive, from.m_path, m_name, m_ext));
}

void CFilePath::MakeFullPath() {
  // The empty test comes first, so m_fullPath[0] is read only when a character exists.
  if (m_fullPath.IsEmpty() || !m_drive.IsEmpty() || tpath::IsSeparator(m_fullPath[0])) return;
  char cwd[PATH_MAX];
  if (!::getcwd(cwd, sizeof cwd)) return;
  Split(CString(tpath::Join(cwd, m_fullPath.view())));
}
