// Clocks, file times and temporary file names in the Windows forms the
// program calls them by.
#pragma once

#include <sys/stat.h>

#include "platform/win/Types.h"

// Milliseconds since the system started (suspended time included), wrapping
// after 49.7 days like the Windows tick count.
DWORD GetTickCount();

// The same milliseconds read from the precise clock; callers use it as a
// changing number (a unique part of a temporary name).
DWORD GetAccurateTickCount();

// The file's last-write time as a Windows file time (100 ns units since
// 1601-01-01 UTC). False, leaving time as it was, when the path cannot be
// examined (a missing file).
bool GetFileTime(const char* path, FILETIME& time);
// The same for an open file.
bool GetFileTime(int handle, FILETIME& time);
// The last-write time of a file already examined.
FILETIME FileTimeOf(const struct stat& st);

// -1 when first is earlier than second, 0 when equal, 1 when later.
LONG CompareFileTime(const FILETIME* first, const FILETIME* second);

// Names a temporary file "<folder><prefix><hex>.tmp": the first three
// characters of the prefix and the low 16 bits of the unique number in
// upper-case hexadecimal; a separator is put after a folder that lacks one.
// With a unique number other than 0 the name is only formed (no file is
// created, none is checked) and that number is returned. With 0 a number is
// drawn from the clock and increased until a new file can be created; the
// empty file is created and its number returned. The name goes to buffer
// (MAX_PATH characters). Returns 0, writing nothing, when the name does not
// fit or no file could be created.
UINT GetTempFileNameA(const char* pathName, const char* prefix, UINT unique, char* tempFileName);
