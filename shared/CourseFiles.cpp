/*
 * Steps through numbered file names, compares file times and completes paths that lack a drive.
 * The walk tests its own copy of the path, then counts it up until the tries run out or the name
 * cannot be counted further.
 */
#include "shared/CourseFiles.h"

#include <climits>
#include <string>

#include "platform/win/Path.h"
#include "platform/win/Time.h"

bool IncrementPathNumber(CString& path) {
  const std::string text = path.str();
  size_t separator = std::string::npos;
  // Keeps the last separator, so digits in folder names are never counted up.
  for (size_t i = 0; i < text.size(); ++i)
    if (tpath::IsSeparator(text[i])) separator = i;
  if (separator == std::string::npos) return false;

  size_t first = separator + 1;
  while (first < text.size() && !(text[first] >= '0' && text[first] <= '9')) ++first;
  if (first == text.size()) return false;
  size_t end = first;
  long long number = 0;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
    number = number * 10 + (text[end] - '0');
    // A run too long for an int cannot be counted up.
    if (number >= INT_MAX) return false;
    ++end;
  }
  // Leading zeros are lost, and the text after the digits stays: "\s09b.obj" becomes "\s10b.obj",
  // but "\s01b.obj" becomes "\s2b.obj".
  path = CString(text.substr(0, first) + std::to_string(number + 1) + text.substr(end));
  return true;
}

void WalkNumberedFiles(CString path, const std::function<void(const CString&)>& read) {
  for (int i = 0; i < kNumberedFileTries; ++i) {
    if (!path.IsEmpty() && tpath::Exists(path.view()) && !tpath::IsDirectory(path.view())) read(path);
    if (!IncrementPathNumber(path)) break;
  }
}

bool IsFileNewer(const char* first, const char* second) {
  FILETIME a, b;
  if (!GetFileTime(first, a) || !GetFileTime(second, b)) return false;
  // Equal times give 0 from CompareFileTime and so count as not newer.
  return CompareFileTime(&a, &b) == 1;
}

void MakeAbsolutePath(CString& path) {
  if (path.GetLength() >= 2 && path[1] == ':') return;
  std::string drive;
  tpath::SplitPath(tpath::ProgramFolder(), &drive, nullptr, nullptr, nullptr);
  std::string made = tpath::MakePath(drive.c_str(), path.c_str(), nullptr, nullptr);
  if (!made.empty() && tpath::IsSeparator(made.back())) made.pop_back();
  path = CString(made);
}
