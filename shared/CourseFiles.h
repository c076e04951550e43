// File helpers of the course build, also used by the library commands that
// read the designer's numbered intermediate files.
#pragma once

#include <functional>

#include "platform/mfc/CString.h"

// Counts up the first run of digits in the file name of the path (after its
// last "\\" or "/"): "s01a.obj" becomes "s2a.obj", "a9.obj" "a10.obj".
// False, the path unchanged, when the path has no separator, the file name
// has no digit, or the number would not fit an int.
bool IncrementPathNumber(CString& path);

// The numbered-file walk of a series named by its first path: that path and
// up to 99 successors (IncrementPathNumber), each file that exists handed to
// `read` in order. A missing number is skipped; a name without a number ends
// the walk after its one file.
constexpr int kNumberedFileTries = 100;
void WalkNumberedFiles(CString path, const std::function<void(const CString&)>& read);

// True only when both files have a modification time and the first one's is
// later than the second one's.
bool IsFileNewer(const char* first, const char* second);

// A stored path without a drive letter ("X:") gets the drive of the program's
// own file in front (none on this system, whose program paths have no
// drive), and one separator at its end is removed; a path with a drive letter
// is left as it is.
void MakeAbsolutePath(CString& path);
