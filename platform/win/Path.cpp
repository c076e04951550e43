/*
 * Turns stored Windows-style paths into paths of this file system and does the program's file work
 * on the results. Resolve is the centre: it swaps separators, maps a drive, and walks the
 * components, asking MatchInFolder for the real spelling of each one missing as written.
 * MatchInFolder answers from folder listings shared by all threads under one mutex, and reuses a
 * listing only while the folder's identity and times still match. StatFile, Exists and OpenFd
 * without O_CREAT first try the path as written and resolve it only when that fails. The splitting
 * and joining functions work on text alone, except FolderOfSetting, which looks at the disk.
 */
#include "platform/win/Path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win/Ascii.h"
#include "platform/win/AtomicFile.h"

namespace tpath {
namespace {

// The name is in its folder (a dangling link counts: it is an entry).
bool LExists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

// The mapping of a drive letter from TALLOWMERE_DRIVES, or false when unmapped.
bool MapDrive(char letter, std::string* out) {
  const char* env = std::getenv("TALLOWMERE_DRIVES");
  if (!env) return false;
  std::string_view all(env);
  while (!all.empty()) {
    size_t end = all.find(';');
    std::string_view entry = all.substr(0, end);
    all = end == std::string_view::npos ? std::string_view() : all.substr(end + 1);
    size_t eq = entry.find('=');
    // The key must be exactly one character, so an entry without "=" or with a longer key is
    // passed over. With "C=/home/me/c;D=/data", letter 'd' skips the first entry and gets "/data";
    // the first entry for a letter wins.
    if (eq == 1 && ascii::ToLower(entry[0]) == ascii::ToLower(letter)) {
      *out = std::string(entry.substr(2));
      return true;
    }
  }
  return false;
}

// A folder's entries by their lower-case names, each giving the entry it
// matches: the first in byte order, so the answer does not depend on the
// directory. Kept while the folder has the device, inode, modification and
// change times it had when it was listed. A folder changed less than two
// ticks of the clock that stamps file times (the coarse real-time clock)
// before its listing is listed again on every lookup: a second change within
// the tick of the first would leave those times as they were.
struct FolderListing {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{}, ctime{};
  std::unordered_map<std::string, std::string> byLower;

  // Device and inode are compared as well as times because the same path can come to name another
  // folder, for instance after a rename or, for a relative path, a change of current folder.
  bool Matches(const struct stat& st) const {
    return dev == st.st_dev && ino == st.st_ino && mtime.tv_sec == st.st_mtim.tv_sec &&
           mtime.tv_nsec == st.st_mtim.tv_nsec && ctime.tv_sec == st.st_ctim.tv_sec &&
           ctime.tv_nsec == st.st_ctim.tv_nsec;
  }
};

constexpr size_t kListingsKept = 256;

// Two ticks of the file times' clock, at least 1 ms.
long long SettledNanoseconds() {
  static const long long settled = [] {
    timespec tick{};
    // When the clock's tick cannot be read, 100 ms is taken. Otherwise a tick of 4,000,000 ns
    // gives 8,000,000 ns, and a very fine tick is raised to 1,000,000 ns.
    if (::clock_getres(CLOCK_REALTIME_COARSE, &tick) != 0) return 100000000ll;
    return std::max(1000000ll, 2 * (static_cast<long long>(tick.tv_sec) * 1000000000 + tick.tv_nsec));
  }();
  return settled;
}

// A static inside a function is built on first use, so lookups made while other globals are still
// being constructed find it ready.
std::mutex& ListingLock() {
  static std::mutex m;
  return m;
}

// Keyed by the folder path as Resolve has built it so far, "" standing for the current folder.
// Touch it only with ListingLock held.
std::unordered_map<std::string, FolderListing>& Listings() {
  static std::unordered_map<std::string, FolderListing> listings;
  return listings;
}

long long Nanoseconds(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000 + t.tv_nsec; }

bool ListFolder(const char* path, const struct stat& st, FolderListing* listing) {
  DIR* dir = ::opendir(path);
  if (!dir) return false;
  // These come from the stat made before the folder is read. If the folder changes in between, the
  // listing carries the older times and fails Matches at the next lookup.
  listing->dev = st.st_dev;
  listing->ino = st.st_ino;
  listing->mtime = st.st_mtim;
  listing->ctime = st.st_ctim;
  while (dirent* e = ::readdir(dir)) {
    std::string entry(e->d_name);
    auto [it, added] = listing->byLower.try_emplace(ascii::Lower(entry), entry);
    // For "a.tga" and "A.tga" the key is the same, "a.tga"; 'A' sorts before 'a', so "A.tga" is
    // kept whichever the directory gives first.
    if (!added && entry < it->second) it->second = std::move(entry);
  }
  ::closedir(dir);
  return true;
}

// The entry of folder matching name ignoring case (callers have found no
// entry spelt exactly so).
bool MatchInFolder(const std::string& folder, std::string_view name, std::string* found) {
  const char* path = folder.empty() ? "." : folder.c_str();
  struct stat st;
  if (::stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  const std::string lower = ascii::Lower(name);
  // Copies the spelling out, so the caller holds nothing that belongs to the listing. For a cached
  // listing it must run under the lock, since another thread may clear the map.
  auto answer = [&](const FolderListing& listing) {
    auto it = listing.byLower.find(lower);
    if (it == listing.byLower.end()) return false;
    *found = it->second;
    return true;
  };
  {
    std::lock_guard<std::mutex> guard(ListingLock());
    auto it = Listings().find(folder);
    if (it != Listings().end() && it->second.Matches(st)) return answer(it->second);
  }
  // The lock is not held while the folder is read, so a slow disk does not stop other lookups. Two
  // threads may then list the same folder, and the later one simply replaces the entry.
  FolderListing listing;
  if (!ListFolder(path, st, &listing)) return false;
  // The answer is taken before the listing is moved into the map below.
  const bool ok = answer(listing);
  if (Settled(st)) {
    std::lock_guard<std::mutex> guard(ListingLock());
    // Dropping everything at the limit keeps the map at 256 entries or fewer without tracking use;
    // dropped folders are just listed again when next needed.
    if (Listings().size() >= kListingsKept) Listings().clear();
    Listings()[folder] = std::move(listing);
  }
  return ok;
}

// Whether the name matches the pattern ("*", "?"), ignoring case.
bool MatchesPattern(std::string_view name, std::string_view pattern) {
  // p and n walk the pattern and the name; starP and starN remember the latest "*" and where in
  // the name its run ends, so a mismatch can return there.
  size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || ascii::ToLower(pattern[p]) == ascii::ToLower(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      // The latest star takes one more character and matching resumes behind it. For "ab.tga"
      // against "*.tga", the star takes "a", then "ab", and ".tga" fits the rest.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up, so what is left of the pattern may only be stars: "a" does not match
  // "a?".
  return p == pattern.size();
}

}  // namespace

std::string ToSlashes(std::string_view path) {
  std::string s(path);
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::string Resolve(std::string_view path) {
  std::string p = ToSlashes(path);
  if (HasDrive(p)) {
    std::string root;
    if (!MapDrive(p[0], &root)) return p;  // unmapped: stays unresolved
    std::string rest = p.substr(2);
    // Exactly one slash is wanted between root and rest: "/data/" with "/x" loses one, and "/data"
    // with "x" (from "D:x") gains one. Both give "/data/x".
    if (!root.empty() && root.back() == '/' && !rest.empty() && rest.front() == '/') root.pop_back();
    if (!root.empty() && root.back() != '/' && !rest.empty() && rest.front() != '/') root += '/';
    p = root + rest;
  }
  // A path that exists as spelt costs one lstat and skips the walk, so an exact spelling wins over
  // one differing in case.
  if (p.empty() || LExists(p)) return p;

  // Walk the components, matching each ignoring case where the exact one is missing.
  std::string out;
  // With "/data/maps" on disk and no such file in it, "/data/Maps/NEW.TXT" grows as "/data",
  // "/data/maps", "/data/maps/NEW.TXT": the folder takes its real spelling and the new name stays
  // as written.
  size_t i = 0;
  if (p[0] == '/') {
    out = "/";
    while (i < p.size() && p[i] == '/') ++i;
  }
  // Turns false at the first component with no match; nothing below it can exist, so no more
  // folders are examined.
  bool matching = true;
  while (i < p.size()) {
    size_t end = p.find('/', i);
    std::string_view comp = std::string_view(p).substr(i, end == std::string::npos ? std::string::npos : end - i);
    i = end == std::string::npos ? p.size() : end + 1;
    if (comp.empty()) continue;
    std::string next = out;
    if (!next.empty() && next.back() != '/') next += '/';
    std::string chosen(comp);
    // "." and ".." are steps rather than names to match, so they pass through unchanged.
    if (matching && comp != "." && comp != "..") {
      std::string candidate = next + chosen;
      if (!LExists(candidate)) {
        std::string found;
        if (MatchInFolder(out, comp, &found))
          chosen = found;
        else
          matching = false;  // the rest does not exist; keep it as written
      }
    }
    out = next + chosen;
  }
  // The walk drops separators, so one at the end is put back; callers can still tell that a folder
  // was meant.
  if (!p.empty() && p.back() == '/' && (out.empty() || out.back() != '/')) out += '/';
  return out;
}

namespace {
// The path as written when it needs no drive mapped, else "". A look at a
// file that is there as written needs no matching of letter case, so it is
// tried first and the path resolved only when that finds nothing.
std::string AsWritten(std::string_view path) { return HasDrive(path) ? std::string() : ToSlashes(path); }

// Only these errors are worth a second try with another spelling. In StatFile and OpenFd any other
// error, such as a refused permission, is the final answer.
bool NotThere(int error) { return error == ENOENT || error == ENOTDIR; }

}  // namespace

bool StatFile(std::string_view path, std::string* file, struct stat* st) {
  std::string written = AsWritten(path);
  if (!written.empty()) {
    if (::stat(written.c_str(), st) == 0) {
      if (file) *file = std::move(written);
      return true;
    }
    if (!NotThere(errno)) return false;
  }
  std::string r = Resolve(path);
  // When resolving gives back the path that has just failed, asking again would bring nothing new.
  if (r.empty() || r == written || ::stat(r.c_str(), st) != 0) return false;
  if (file) *file = std::move(r);
  return true;
}

bool Exists(std::string_view path) {
  const std::string written = AsWritten(path);
  // access follows links, so a dangling link does not exist here, although Resolve accepts it as
  // an entry of its folder.
  if (!written.empty() && ::access(written.c_str(), F_OK) == 0) return true;
  std::string r = Resolve(path);
  return !r.empty() && r != written && ::access(r.c_str(), F_OK) == 0;
}

bool IsDirectory(std::string_view path) {
  struct stat st;
  return StatFile(path, nullptr, &st) && S_ISDIR(st.st_mode);
}

long long FileSize(std::string_view path) {
  struct stat st;
  if (!StatFile(path, nullptr, &st)) return -1;
  return static_cast<long long>(st.st_size);
}

bool SameFile(std::string_view first, std::string_view second) {
  std::string a = Resolve(first), b = Resolve(second);
  if (a.empty() || b.empty()) return false;
  struct stat sa, sb;
  // Device and inode together identify a file, so hard links and symbolic links to it count as the
  // same. If either stat fails, the resolved texts are compared.
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return a == b;
}

std::vector<std::string> FindFiles(std::string_view folder, std::string_view pattern) {
  std::vector<std::string> names;
  const std::string dirPath = Resolve(folder);
  DIR* dir = ::opendir(dirPath.empty() ? "." : dirPath.c_str());
  if (!dir) return names;
  while (dirent* e = ::readdir(dir)) {
    const std::string_view name(e->d_name);
    if (!MatchesPattern(name, pattern)) continue;
    struct stat st;
    const std::string full = (dirPath.empty() ? std::string(".") : dirPath) + "/" + std::string(name);
    // stat follows links, so a link to a regular file is listed, while folders, "." and ".." among
    // them, and dangling links are left out.
    if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.emplace_back(name);
  }
  ::closedir(dir);
  // readdir promises no order; sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

FILE* Open(std::string_view path, const char* mode) {
  // Resolving also matters for writing: opening "NEW.TXT" for output where "new.txt" exists reuses
  // that file instead of making a second one beside it.
  std::string r = Resolve(path);
  if (r.empty()) return nullptr;
  return std::fopen(r.c_str(), mode);
}

int OpenFd(std::string_view path, int flags, int mode) {
  // A file that may be made is always looked for first, ignoring case.
  const std::string written = (flags & O_CREAT) ? std::string() : AsWritten(path);
  // Holds the errno to report when no second open is made: ENOENT if nothing was tried as written,
  // else the first open's error. Resolve makes system calls of its own that can overwrite errno.
  int error = ENOENT;
  if (!written.empty()) {
    const int fd = ::open(written.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0 || !NotThere(errno)) return fd;
    error = errno;
  }
  std::string r = Resolve(path);
  if (r.empty() || r == written) {
    errno = error;
    return -1;
  }
  return ::open(r.c_str(), flags | O_CLOEXEC, mode);
}

namespace {
// Reads up to `count` bytes of the regular file at the path (all of it for
// kNoSizeLimit) into the buffer; the file's size goes to *size.
template <class Buffer>
ReadStatus ReadInto(std::string_view path, Buffer& out, long long maxBytes, long long count, long long* size) {
  // The buffer's contents count only when the result is Ok; after a ReadError it keeps its full
  // size with the unread part still zero.
  out.clear();
  const int fd = OpenFd(path, O_RDONLY);
  if (fd < 0) return ReadStatus::CannotOpen;
  // Closes the descriptor on every return below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0) return ReadStatus::CannotOpen;
  if (!S_ISREG(st.st_mode)) {
    // The open and fstat both succeeded, since a folder can be opened for reading, so errno is set
    // by hand for callers that report it.
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return ReadStatus::CannotOpen;
  }
  if (st.st_size > maxBytes) return ReadStatus::TooLarge;
  // This is the whole file's size even when fewer bytes are wanted: for a 5000-byte file and a
  // count of 128, the buffer gets 128 bytes and *size 5000.
  if (size) *size = st.st_size;
  try {
    out.resize(static_cast<size_t>(std::min<long long>(st.st_size, count)));
  } catch (const std::bad_alloc&) {
    return ReadStatus::TooLarge;
  }
  size_t have = 0;
  while (have < out.size()) {
    const ssize_t n = ::read(fd, out.data() + have, out.size() - have);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file has become shorter since fstat; that is reported as an error rather than
    // returned as a short buffer.
    if (n <= 0) return ReadStatus::ReadError;
    have += static_cast<size_t>(n);
  }
  return ReadStatus::Ok;
}
}  // namespace

ReadStatus ReadWholeFile(std::string_view path, std::vector<uint8_t>& bytes, long long maxBytes) {
  return ReadInto(path, bytes, maxBytes, kNoSizeLimit, nullptr);
}

ReadStatus ReadWholeFile(std::string_view path, std::string& text, long long maxBytes) {
  return ReadInto(path, text, maxBytes, kNoSizeLimit, nullptr);
}

ReadStatus ReadFileStart(std::string_view path, std::vector<uint8_t>& bytes, size_t count, long long* size,
                         long long maxBytes) {
  // The count is capped before it becomes signed; a count above LLONG_MAX would otherwise turn
  // negative.
  return ReadInto(path, bytes, maxBytes, static_cast<long long>(std::min<size_t>(count, kNoSizeLimit)), size);
}

bool Remove(std::string_view path) {
  // remove also deletes an empty folder, and for a symbolic link it deletes the link, not its
  // target.
  std::string r = Resolve(path);
  return !r.empty() && std::remove(r.c_str()) == 0;
}

bool Rename(std::string_view from, std::string_view to) {
  // The target is resolved too, so an existing file whose name differs only in case is the one
  // replaced.
  std::string a = Resolve(from), b = Resolve(to);
  return !a.empty() && !b.empty() && std::rename(a.c_str(), b.c_str()) == 0;
}

bool MakeDir(std::string_view path) {
  std::string r = Resolve(path);
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  // Fails when the folder already exists, also under another letter case, because Resolve then
  // names the existing one. MakeDirs accepts that case.
  return !r.empty() && ::mkdir(r.c_str(), 0777) == 0;
}

bool MakeDirs(std::string_view path) {
  std::string r = Resolve(path);
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  if (r.empty()) return false;
  // Starts at 1 so that a leading slash is not taken as an empty part. For "/a/b" the parts are
  // "/a" at pos 2 and "/a/b" at pos 4, the end of the string.
  for (size_t pos = 1; pos <= r.size(); ++pos) {
    if (pos != r.size() && r[pos] != '/') continue;
    std::string part = r.substr(0, pos);
    struct stat st;
    if (::stat(part.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return false;
      continue;
    }
    // EEXIST is accepted because another process may make the folder between the stat and the
    // mkdir.
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool Copy(std::string_view from, std::string_view to, bool failIfExists) {
  if (failIfExists && Exists(to)) return false;
  FILE* in = Open(from, "rb");
  if (!in) return false;
  AtomicFile out;
  bool ok = out.Open(to);
  char buf[65536];
  while (ok) {
    size_t n = std::fread(buf, 1, sizeof buf, in);
    // fread returns 0 both at the end and on an error; ferror tells them apart, so a failed read
    // is not taken for a complete copy.
    if (n == 0) { ok = !std::ferror(in); break; }
    ok = out.Write(buf, n);
  }
  std::fclose(in);
  // Commit is reached only when every read and write succeeded.
  return ok && out.Commit();
}

std::string Absolute(std::string_view path) {
  if (path.empty() || HasDrive(path) || IsSeparator(path.front())) return std::string(path);
  std::vector<char> folder(PATH_MAX);
  if (!::getcwd(folder.data(), folder.size())) return std::string(path);
  return Join(folder.data(), path);
}

std::string FolderOf(std::string_view path) {
  size_t pos = path.find_last_of("/\\");
  // "C:a.txt" has the folder "C:" and, in NameOf, the name "a.txt". FolderOf and NameOf cut at the
  // same place, so the two parts put together give the path back.
  if (pos == std::string_view::npos) return HasDrive(path) ? std::string(path.substr(0, 2)) : std::string();
  return std::string(path.substr(0, pos + 1));
}

std::string NameOf(std::string_view path) {
  size_t pos = path.find_last_of("/\\");
  if (pos == std::string_view::npos) return std::string(HasDrive(path) ? path.substr(2) : path);
  return std::string(path.substr(pos + 1));
}

std::string Join(std::string_view folder, std::string_view name) { return WithSeparator(folder) + std::string(name); }

std::string WithSeparator(std::string_view folder) {
  std::string s(folder);
  // A bare "C:" gets no slash, so Join("C:", "a") gives "C:a" and keeps the drive-relative form.
  if (!s.empty() && !IsSeparator(s.back()) && !(s.size() == 2 && HasDrive(s))) s += '/';
  return s;
}

std::string FolderOfSetting(std::string_view value) {
  // The disk is asked last, only when the text does not settle it. "maps" gives "maps/" if that
  // folder exists, else "".
  if (value.empty() || IsSeparator(value.back()) || IsDirectory(value)) return WithSeparator(value);
  return FolderOf(value);
}

void SplitPath(std::string_view path, std::string* drive, std::string* dir, std::string* fname,
               std::string* ext) {
  std::string_view rest = path;
  // The outputs are written while the path is still being read, so they must not be the string
  // that the path points into.
  if (drive) drive->clear();
  if (HasDrive(rest)) {
    if (drive) *drive = std::string(rest.substr(0, 2));
    rest.remove_prefix(2);
  }
  size_t slash = rest.find_last_of("/\\");
  std::string_view d = slash == std::string_view::npos ? std::string_view() : rest.substr(0, slash + 1);
  std::string_view name = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
  // The dot is looked for in the name only, so "a.b/c" has no extension. The last dot counts:
  // "a.tar.gz" splits into "a.tar" and ".gz", and ".cfg" into "" and ".cfg".
  size_t dot = name.rfind('.');
  std::string_view base = dot == std::string_view::npos ? name : name.substr(0, dot);
  std::string_view e = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
  if (dir) *dir = std::string(d);
  if (fname) *fname = std::string(base);
  if (ext) *ext = std::string(e);
}

std::string MakePath(const char* drive, const char* dir, const char* fname, const char* ext) {
  std::string s;
  if (drive && *drive) {
    // Only the first character is used, so "C" and "C:" do the same. Drive "C:", dir "\Maps", name
    // "a" and extension "tga" give "C:\Maps/a.tga".
    s += drive[0];
    s += ':';
  }
  if (dir && *dir) {
    s += dir;
    if (!IsSeparator(s.back())) s += '/';
  }
  if (fname && *fname) s += fname;
  if (ext && *ext) {
    if (*ext != '.') s += '.';
    s += ext;
  }
  return s;
}

std::string TempFolder() {
  const char* t = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset, so the string is never empty when back() is called.
  std::string s = (t && *t) ? t : "/tmp";
  if (s.back() != '/') s += '/';
  return s;
}

std::string ProgramFolder() {
  const std::string s = ProgramFile();
  if (s.empty()) return "./";
  return s.substr(0, s.rfind('/') + 1);
}

std::string ProgramFile() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  // readlink writes no terminator, so the length has to come from its result.
  return std::string(buf, static_cast<size_t>(n));
}

bool CopyModificationTime(std::string_view from, std::string_view to) {
  struct stat st {};
  if (::stat(Resolve(from).c_str(), &st) != 0) return false;
  // The first entry is the access time, which UTIME_OMIT leaves alone; the second is the
  // modification time, kept to the nanosecond.
  const timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
  return ::utimensat(AT_FDCWD, Resolve(to).c_str(), times, 0) == 0;
}

bool Settled(const struct stat& st) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  // The later of the two times counts because a modification time can be set back, as
  // CopyModificationTime may do, while doing so updates the change time.
  const long long changed = std::max(Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim));
  // With 8 ms required, a change 5 ms ago is not settled. A time in the future gives a negative
  // difference and is not settled either.
  return Nanoseconds(now) - changed >= SettledNanoseconds();
}

}  // namespace tpath

namespace {
void CopyBounded(char* out, size_t size, const std::string& s) {
  if (!out || size == 0) return;
  // One place is kept for the terminator: a size of 256 holds at most 255 characters and longer
  // text is cut. _MAX_DRIVE, 3, just fits "C:".
  size_t n = s.size() < size - 1 ? s.size() : size - 1;
  std::memcpy(out, s.data(), n);
  out[n] = '\0';
}
}  // namespace

void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext) {
  std::string d, p, n, e;
  tpath::SplitPath(path ? path : "", &d, &p, &n, &e);
  CopyBounded(drive, _MAX_DRIVE, d);
  CopyBounded(dir, _MAX_DIR, p);
  CopyBounded(fname, _MAX_FNAME, n);
  CopyBounded(ext, _MAX_EXT, e);
}

void _makepath(char* path, const char* drive, const char* dir, const char* fname, const char* ext) {
  // The buffer must have room for MAX_PATH characters. The whole path is built before anything is
  // copied, so the buffer may also be one of the inputs.
  CopyBounded(path, MAX_PATH, tpath::MakePath(drive, dir, fname, ext));
}
