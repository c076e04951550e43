// The one path layer: every file-system call of the program resolves its path
// here. Stored paths are Windows paths ("C:\\Data\\GRASS.TGA"); on this system
// both separators are accepted, a drive letter maps through TALLOWMERE_DRIVES
// ("C=/home/me/c;D=/data"), and a component that does not exist as written is
// matched ignoring case.
#pragma once

#include <sys/stat.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/Types.h"

namespace tpath {

inline bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The path with every backslash turned into a slash.
std::string ToSlashes(std::string_view path);

// True when the path starts with a drive ("C:").
bool HasDrive(std::string_view path);

// The file-system path for a stored path. An unmapped drive gives a path that
// does not exist. Components that exist are matched ignoring case; the rest
// are kept as written, so the result also names files about to be created.
std::string Resolve(std::string_view path);

// A path that names its file from the root: one with a drive or a leading
// separator stays as it is; any other gets the current folder in front.
std::string Absolute(std::string_view path);

// Existence tests on the resolved path (_access mode 0, a folder).
bool Exists(std::string_view path);
bool IsDirectory(std::string_view path);
// Size in bytes, -1 when the file cannot be examined.
long long FileSize(std::string_view path);
// The file the path names, as Resolve finds it, and its stat (following a
// link), in one look when it is there as written; false when there is none.
bool StatFile(std::string_view path, std::string* file, struct stat* st);

// Whether two paths name one file: the same file (links and case included)
// when both exist, else the same resolved path.
bool SameFile(std::string_view first, std::string_view second);

// fopen / open on the resolved path.
FILE* Open(std::string_view path, const char* mode);
int OpenFd(std::string_view path, int flags, int mode = 0644);

// What ReadWholeFile found.
enum class ReadStatus {
  Ok,
  CannotOpen,  // missing, unreadable or not a regular file; errno says why
  TooLarge,    // larger than the limit: nothing was read
  ReadError,
};
constexpr long long kNoSizeLimit = LLONG_MAX;
// Reads the whole regular file at the path into the bytes or text (emptied
// first); a file larger than maxBytes is refused before reading.
ReadStatus ReadWholeFile(std::string_view path, std::vector<uint8_t>& bytes, long long maxBytes = kNoSizeLimit);
ReadStatus ReadWholeFile(std::string_view path, std::string& text, long long maxBytes = kNoSizeLimit);
// Reads the first `count` bytes of the regular file (fewer when it is
// shorter) and tells its size; refused as ReadWholeFile refuses.
ReadStatus ReadFileStart(std::string_view path, std::vector<uint8_t>& bytes, size_t count, long long* size,
                         long long maxBytes = kNoSizeLimit);

// The names of the regular files of the folder that match the pattern ("*"
// any run of characters, "?" any one), ignoring case as CFileFind does, in
// byte order. Empty when the folder cannot be read.
std::vector<std::string> FindFiles(std::string_view folder, std::string_view pattern);

// remove, rename, mkdir (one level), mkdir -p; true on success.
bool Remove(std::string_view path);
bool Rename(std::string_view from, std::string_view to);
bool MakeDir(std::string_view path);
bool MakeDirs(std::string_view path);
// CopyFileA: copies bytes through a temporary file beside the target.
bool Copy(std::string_view from, std::string_view to, bool failIfExists);

// The folder part (up to and including the last separator), "" for a bare name.
std::string FolderOf(std::string_view path);
// The name after the last separator.
std::string NameOf(std::string_view path);
// Joins a folder and a name with "/" unless the folder already ends in a separator.
std::string Join(std::string_view folder, std::string_view name);
// The folder with a separator at its end ("" stays ""): a folder setting
// names the whole folder whether or not it ends in a separator.
std::string WithSeparator(std::string_view folder);
// The folder that a path setting names, ending in a separator: the whole
// value when it ends in a separator or names an existing folder, else the
// folder part of the file it names ("" when it has none).
std::string FolderOfSetting(std::string_view value);

// The runtime's _splitpath and _makepath. The parts keep their separators:
// drive "C:", dir ending in a separator, ext starting with ".". Null outputs
// are skipped; null or empty inputs are left out.
void SplitPath(std::string_view path, std::string* drive, std::string* dir, std::string* fname,
               std::string* ext);
std::string MakePath(const char* drive, const char* dir, const char* fname, const char* ext);

// The folder for temporary files, ending in a separator (GetTempPathA).
std::string TempFolder();

// The folder of the running program, ending in a separator (GetModuleFileNameA).
std::string ProgramFolder();
// The running program's own file ("" when it cannot be told).
std::string ProgramFile();

// Gives the file `to` the last-write time of the file `from`, as a file
// unpacked from an archive keeps its time; false when either cannot be
// examined or changed.
bool CopyModificationTime(std::string_view from, std::string_view to);

// Whether the file (as stat found it) was last modified and last changed at
// least two ticks of the clock that stamps file times before now: any change
// made to it since gives it other times. A change within the tick of the one
// before can leave its times as they were.
bool Settled(const struct stat& st);

}  // namespace tpath

extern "C++" {
// The runtime's forms, over the path layer, for code written in their style.
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext);
void _makepath(char* path, const char* drive, const char* dir, const char* fname, const char* ext);
constexpr int _MAX_DRIVE = 3;
constexpr int _MAX_DIR = 256;
constexpr int _MAX_FNAME = 256;
constexpr int _MAX_EXT = 256;
}
