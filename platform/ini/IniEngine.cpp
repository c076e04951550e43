/*
 * Reads and edits ini files and offers the Win32 private-profile calls on top. An IniEngine holds
 * a file name or an in-memory document. Its operations take CacheLock, get the shared IniDocument
 * for the path, let EnsureCurrent parse the file again if it changed, and then search or edit it.
 * An edit changes the line list, brings the index in step and ends in Commit, which writes the
 * whole file. Engines with the same path share one document, so document methods have to run under
 * the lock. While a ReadSnapshot lives, a file already looked at is not checked again.
 */
#include "platform/ini/IniEngine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/assettools/Log.h"
#include "platform/win/Ascii.h"
#include "platform/win/AtomicFile.h"
#include "platform/win/FileSig.h"
#include "platform/win/Number.h"
#include "platform/win/Path.h"

namespace ini {
namespace {

constexpr std::string_view kNewLine = "\r\n";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// Parsed files kept alive after their last user, for the function forms that
// have no object to hold them.
constexpr size_t kRecentFiles = 8;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

using ascii::Lower;

// A line without its line break.
std::string_view Content(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

bool EndsWithNewLine(const std::string& line) { return !line.empty() && line.back() == '\n'; }

// True when the text holds no line break before its end.
bool IsOneLine(std::string_view text) {
  size_t nl = text.find('\n');
  return nl == std::string_view::npos || nl + 1 == text.size();
}

enum class LineKind { Other, Section, Key };

struct ParsedLine {
  LineKind kind = LineKind::Other;
  std::string_view name;   // section name or key, trimmed
  std::string_view value;  // trimmed, quotes removed, cut at a NUL byte
};

// The returned views point into line, so they are valid only while that text lives unchanged. A
// semicolon starts a comment only at the front of a line: in "a=1 ; x" the value is "1 ; x".
ParsedLine ParseLine(std::string_view line) {
  ParsedLine p;
  std::string_view t = Trim(line);
  if (t.empty() || t.front() == ';') return p;
  if (t.front() == '[') {
    // The last bracket closes the name, so "[a]b] x" gives the section "a]b", and the text behind
    // the bracket is ignored.
    size_t close = t.rfind(']');
    if (close != std::string_view::npos) {
      p.kind = LineKind::Section;
      p.name = Trim(t.substr(1, close - 1));
      return p;
    }
    // "[name" without "]" opens no section; it may still hold a key.
  }
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return p;
  p.kind = LineKind::Key;
  p.name = Trim(t.substr(0, eq));
  std::string_view v = t.substr(eq + 1);
  size_t nul = v.find('\0');
  if (nul != std::string_view::npos) v = v.substr(0, nul);
  v = Trim(v);
  // One pair of quotes is removed, and only after trimming, so blanks inside the quotes survive
  // while those outside are gone.
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  p.value = v;
  return p;
}

struct KeyEntry {
  std::string value;
  size_t line;
};

struct Section {
  std::string lowerName;
  size_t header;  // line of "[name]"
  size_t end;     // one past the section's last line
  std::vector<KeyEntry> keys;
  std::unordered_map<std::string, size_t> firstKey;

  // Must be called in line order, because Set takes keys.back() as the section's last key line.
  // Duplicates are all kept in keys, but emplace leaves an existing entry alone, so the first of
  // several equal keys is the one found.
  void AddKey(std::string lower, std::string value, size_t line) {
    keys.push_back({std::move(value), line});
    firstKey.emplace(std::move(lower), keys.size() - 1);
  }
};

// Guards the cache, the snapshot counters and the contents of the documents. The mutex is not
// recursive, so code that holds it must not call a method that locks, such as Find or Write.
std::mutex& CacheLock() {
  static std::mutex m;
  return m;
}

// Guarded by CacheLock(): the snapshots alive, and the number of the current
// one (0 while none is), which a document notes when it was looked at in it.
int g_snapshots = 0;
unsigned long long g_snapshot = 0;
// Not reset when a snapshot ends, so a number that a document noted in an earlier snapshot cannot
// match a later one.
unsigned long long g_lastSnapshot = 0;

}  // namespace

// One file's lines (each with its own line break, so unchanged lines are
// written back byte for byte) and the index of its sections and keys.
struct IniDocument {
  std::string path;
  bool inMemory = false;  // made from a text: never read from or written to a file
  bool loaded = false;
  bool readable = true;
  bool statFailed = false;
  unsigned long long snapshot = 0;  // the snapshot in which the file was last looked at
  FileSig sig;
  std::vector<std::string> lines;
  std::vector<Section> sections;
  std::unordered_map<std::string, size_t> firstSection;

  void SetText(std::string_view text);
  void Index();
  bool EnsureCurrent();
  Section* FindSection(std::string_view section);
  KeyEntry* FindKey(std::string_view section, std::string_view key, Section** owner = nullptr);
  std::string Serialize() const;
  bool Commit();
  bool Set(std::string_view section, std::string_view key, std::string_view value);
  bool EraseKey(std::string_view section, std::string_view key);
  bool EraseSection(std::string_view section);

private:
  bool Load(long long size, const char** why);
  std::string_view KeyText(size_t index) const;
  void ReparseAll();
  void ShiftAfter(size_t sectionIndex, size_t count);
};

// Each line keeps its break and no empty line is added at the end, so joining the lines gives back
// the text exactly: "a\r\nb" becomes "a\r\n" and "b", and an empty text gives no lines.
void IniDocument::SetText(std::string_view text) {
  lines.clear();
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    lines.emplace_back(text.substr(start, end - start));
    start = end;
  }
  Index();
}

// Rebuilds the index from the lines alone. A section runs to the next header, the last one to the
// end of the file. Keys before the first header are not indexed, though their lines stay. A
// repeated section name gets its own Section, but firstSection keeps pointing at the first.
void IniDocument::Index() {
  sections.clear();
  firstSection.clear();
  for (size_t i = 0; i < lines.size(); ++i) {
    ParsedLine p = ParseLine(KeyText(i));
    if (p.kind == LineKind::Section) {
      if (!sections.empty()) sections.back().end = i;
      Section s;
      s.lowerName = Lower(p.name);
      s.header = i;
      s.end = lines.size();
      firstSection.emplace(s.lowerName, sections.size());
      sections.push_back(std::move(s));
    } else if (p.kind == LineKind::Key && !sections.empty()) {
      sections.back().AddKey(Lower(p.name), std::string(p.value), i);
    }
  }
}

// Parses the file again when it is not the one parsed last; false when it
// exists but cannot be read (reported once per state of the file).
bool IniDocument::EnsureCurrent() {
  if (inMemory) return true;
  // The test for 0 is needed because outside a snapshot both numbers can be 0, which would pass
  // for a match. Clearing loaded overrides the shortcut and forces a read, even within a snapshot.
  if (loaded && g_snapshot != 0 && snapshot == g_snapshot) return readable;
  snapshot = g_snapshot;
  struct stat st;
  FileSig now;
  bool failed = false;
  int statError = 0;
  if (::stat(path.c_str(), &st) == 0) {
    now = FileSig::Of(st);
  } else {
    statError = errno;
    // A missing file or folder is no failure: the document then counts as readable and empty, so
    // lookups find nothing and a write can go ahead.
    failed = statError != ENOENT && statError != ENOTDIR;
  }
  // The signature alone is not enough, because a failed stat and a missing file both leave now at
  // its default; statFailed tells them apart.
  if (loaded && now == sig && failed == statFailed) return readable;

  // The state is recorded before loading, so an unreadable file is not tried again on each access
  // but only once its state changes. The old lines and index are cleared as well, so a failed read
  // does not leave outdated values behind.
  loaded = true;
  sig = now;
  statFailed = failed;
  lines.clear();
  Index();
  const char* why = failed ? std::strerror(statError) : "";
  readable = !failed && (!now.exists || Load(static_cast<long long>(now.size), &why));
  if (!readable) Error(FormatC("%s: the ini file cannot be read: %s", path.c_str(), why).c_str());
  return readable;
}

bool IniDocument::Load(long long size, const char** why) {
  *why = "larger than 64 MiB";
  // Tested on the size from stat, and the same limit is passed to the read because the file can
  // grow in between. The reason set above serves both cases.
  if (size > kMaxIniFileSize) return false;
  std::string text;
  switch (tpath::ReadWholeFile(path, text, kMaxIniFileSize)) {
    case tpath::ReadStatus::Ok:
      SetText(text);
      return true;
    case tpath::ReadStatus::CannotOpen:
      *why = std::strerror(errno);
      return false;
    case tpath::ReadStatus::TooLarge:
      return false;
    case tpath::ReadStatus::ReadError:
      break;
  }
  *why = "read error";
  return false;
}

Section* IniDocument::FindSection(std::string_view section) {
  auto it = firstSection.find(Lower(Trim(section)));
  return it == firstSection.end() ? nullptr : &sections[it->second];
}

// The pointers returned here and through owner lead into sections and their keys. Index
// invalidates them, and so does adding to those vectors, so they must not be kept across an edit.
KeyEntry* IniDocument::FindKey(std::string_view section, std::string_view key, Section** owner) {
  Section* s = FindSection(section);
  if (owner) *owner = s;
  if (!s) return nullptr;
  auto it = s->firstKey.find(Lower(Trim(key)));
  return it == s->firstKey.end() ? nullptr : &s->keys[it->second];
}

std::string IniDocument::Serialize() const {
  size_t total = 0;
  for (const std::string& l : lines) total += l.size();
  std::string out;
  out.reserve(total);
  for (const std::string& l : lines) out += l;
  return out;
}

// Writes the lines to the file; on failure the parsed form is dropped so that
// the next access reads the file as it really is.
bool IniDocument::Commit() {
  if (inMemory) return true;
  std::string text = Serialize();
  AtomicFile out;
  bool ok = out.Open(path) && out.Write(text.data(), text.size());
  struct stat st;
  // Taken from the open descriptor before the new file is put in place, so sig describes the bytes
  // written here and not what another program may put at the path afterwards.
  if (ok) ok = ::fstat(out.Descriptor(), &st) == 0;
  if (ok) ok = out.Commit();
  if (ok) {
    sig = FileSig::Of(st);
  } else {
    out.Abandon();
    loaded = false;
  }
  return ok;
}

// The lines were changed in a way the incremental index cannot follow (a value
// holding a line break, a key holding "="): index them as a fresh read would.
void IniDocument::ReparseAll() { SetText(Serialize()); }

// Keeps the stored line numbers of the later sections true after an insertion: with one line
// inserted at 13, a header at 14 moves to 15. The caller adjusts the section that received the
// line.
void IniDocument::ShiftAfter(size_t sectionIndex, size_t count) {
  for (size_t j = sectionIndex + 1; j < sections.size(); ++j) {
    sections[j].header += count;
    sections[j].end += count;
    for (KeyEntry& k : sections[j].keys) k.line += count;
  }
}

// A line's text as the parser sees it: without its line break, and for the
// first line without a byte-order mark.
std::string_view IniDocument::KeyText(size_t index) const {
  std::string_view content = Content(lines[index]);
  if (index == 0 && content.substr(0, kUtf8Bom.size()) == kUtf8Bom) content.remove_prefix(kUtf8Bom.size());
  return content;
}

// Changes the lines and, where it can, the index with them, so that most simple edits need no full
// parse. Names are compared trimmed and in lower case, but a new key or section is written as it
// was passed.
bool IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  std::string lowerKey = Lower(Trim(key));
  Section* s = nullptr;
  if (KeyEntry* k = FindKey(section, key, &s)) {
    std::string& line = lines[k->line];
    std::string_view text = KeyText(k->line);
    // This is 3 when a byte-order mark stands before the text on the first line, and 0 otherwise.
    // The mark and the line's own break, held in eol, are both carried over.
    size_t textStart = static_cast<size_t>(text.data() - line.data());
    std::string eol = line.substr(textStart + text.size());
    // Keeps the file's spelling of the key and rebuilds the rest: "  Width = 640 ; x" set to 800
    // becomes "Width=800", without the indentation, the blanks around the equals sign and the old
    // trailing text.
    std::string replaced =
        line.substr(0, textStart) + std::string(ParseLine(text).name) + "=" + std::string(value) + eol;
    if (replaced == line) return true;  // nothing to write
    line = std::move(replaced);
    // The index has to hold what a fresh read would give, so the value is taken from the parsed
    // line and not from the argument: a value passed in quotes is stored without them.
    ParsedLine now = ParseLine(KeyText(k->line));
    if (now.kind == LineKind::Key && Lower(now.name) == lowerKey && IsOneLine(line))
      k->value = std::string(now.value);
    else
      ReparseAll();
    return Commit();
  }

  std::string newLine = std::string(key) + "=" + std::string(value) + std::string(kNewLine);
  ParsedLine parsed = ParseLine(Content(newLine));
  // True when the new line reads back as exactly this key. Key "a=b" with value "c" gives "a=b=c",
  // which parses as key "a", so the index is rebuilt instead.
  bool simple = parsed.kind == LineKind::Key && !lowerKey.empty() && Lower(parsed.name) == lowerKey &&
                IsOneLine(newLine);
  if (s) {
    // The new key goes behind the last key, so comments and blank lines that close the section
    // stay below it. With the header at 10, keys at 11 and 12 and a blank line at 13, it is
    // inserted at 13 and the section's end moves from 14 to 15.
    size_t at = s->keys.empty() ? s->header + 1 : s->keys.back().line + 1;
    // The last line of a file may lack a break, and the new key would then be joined to it.
    if (!EndsWithNewLine(lines[at - 1])) lines[at - 1] += kNewLine;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), newLine);
    if (simple) {
      size_t index = static_cast<size_t>(s - sections.data());
      s->end += 1;
      s->AddKey(lowerKey, std::string(parsed.value), at);
      ShiftAfter(index, 1);
    } else {
      ReparseAll();
    }
    return Commit();
  }

  std::string header = "[" + std::string(section) + "]" + std::string(kNewLine);
  ParsedLine parsedHeader = ParseLine(Content(header));
  // The header has to read back as well. A section name with a line break in it fails here, and
  // both new lines are then indexed by a full parse.
  simple = simple && parsedHeader.kind == LineKind::Section &&
           Lower(parsedHeader.name) == Lower(Trim(section)) && IsOneLine(header);
  if (!lines.empty() && !EndsWithNewLine(lines.back())) lines.back() += kNewLine;
  size_t at = lines.size();
  lines.push_back(header);
  lines.push_back(newLine);
  if (simple) {
    if (!sections.empty()) sections.back().end = at;
    Section fresh;
    fresh.lowerName = Lower(parsedHeader.name);
    fresh.header = at;
    fresh.end = lines.size();
    fresh.AddKey(lowerKey, std::string(parsed.value), at + 1);
    firstSection.emplace(fresh.lowerName, sections.size());
    sections.push_back(std::move(fresh));
  } else {
    ReparseAll();
  }
  return Commit();
}

bool IniDocument::EraseKey(std::string_view section, std::string_view key) {
  KeyEntry* k = FindKey(section, key);
  if (!k) return true;
  // Only the first key of that name goes, and a duplicate further down is found from then on. All
  // later line numbers change, so the index is rebuilt, after which k must not be used.
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(k->line));
  Index();
  return Commit();
}

bool IniDocument::EraseSection(std::string_view section) {
  Section* s = FindSection(section);
  if (!s) return true;
  // Takes everything from the header up to the next one, comments and blank lines included. A
  // section that does not exist counts as success and leaves the file untouched.
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(s->header),
              lines.begin() + static_cast<std::ptrdiff_t>(s->end));
  Index();
  return Commit();
}

namespace {

// The weak pointers in documents only find a document that is still alive; recent owns it. An
// engine for a file keeps just the name, so recent is what lets a parsed file survive between
// calls.
struct Cache {
  std::unordered_map<std::string, std::weak_ptr<IniDocument>> documents;
  std::deque<std::shared_ptr<IniDocument>> recent;
};

Cache& TheCache() {
  static Cache c;
  return c;
}

// The absolute file-system path of an ini file name; "" for no name.
std::string AbsolutePath(std::string_view fileName) {
  if (fileName.empty()) return "";
  std::string p = tpath::Resolve(fileName);
  if (p.empty() || p.front() == '/') return p;
  char cwd[4096];
  if (!::getcwd(cwd, sizeof cwd)) return p;
  // The current folder goes into the path, and so into the cache key: the same relative name used
  // from another folder gets a document of its own.
  return std::string(cwd) + "/" + p;
}

// The file-system paths of the names read in the current snapshot. Only
// names from the root are kept: a relative one follows the current folder.
std::unordered_map<std::string, std::string>& SnapshotPaths() {
  static std::unordered_map<std::string, std::string> paths;
  return paths;
}

// AbsolutePath, looked up once per snapshot. Callers hold CacheLock().
std::string SnapshotPath(const std::string& fileName) {
  const bool fromRoot = !fileName.empty() && (tpath::IsSeparator(fileName.front()) || tpath::HasDrive(fileName));
  if (g_snapshot == 0 || !fromRoot) return AbsolutePath(fileName);
  auto it = SnapshotPaths().find(fileName);
  if (it != SnapshotPaths().end()) return it->second;
  std::string path = AbsolutePath(fileName);
  // The limit bounds the map during a long snapshot; names beyond it are resolved on each call.
  if (SnapshotPaths().size() < 256) SnapshotPaths().emplace(fileName, path);
  return path;
}

// Callers hold CacheLock().
std::shared_ptr<IniDocument> Acquire(const std::string& path) {
  Cache& c = TheCache();
  std::shared_ptr<IniDocument> doc;
  auto it = c.documents.find(path);
  if (it != c.documents.end()) doc = it->second.lock();
  if (!doc) {
    // Entries of documents that are gone stay in the map until this sweep, which runs only when a
    // new document is needed and more than 256 entries exist.
    if (c.documents.size() > 256) std::erase_if(c.documents, [](const auto& e) { return e.second.expired(); });
    doc = std::make_shared<IniDocument>();
    doc->path = path;
    c.documents[path] = doc;
  }
  // Moves the document to the front, so the one dropped at the back is the least recently used.
  // Repeated access to the same file skips the search.
  if (c.recent.empty() || c.recent.front() != doc) {
    std::erase(c.recent, doc);
    c.recent.push_front(doc);
    if (c.recent.size() > kRecentFiles) c.recent.pop_back();
  }
  return doc;
}

}  // namespace

// Cuts the text to fit and always leaves room for the NUL, which the result does not count:
// "hello" with size 4 stores "hel" and returns 3.
size_t CopyToBuffer(std::string_view text, char* buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  size_t n = std::min(text.size(), size - 1);
  if (n > 0) std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return n;
}

std::string IndexedKeyName(std::string_view key, int index) {
  return std::string(key) + "[" + std::to_string(index) + "]";
}

// Only blank text gives the default. Text without leading digits gives 0, and reading stops at the
// first other character, so "12px" is 12.
int ParseProfileInt(std::string_view value, int defaultValue) {
  size_t i = 0;
  while (i < value.size() && IsBlank(value[i])) ++i;
  if (i == value.size()) return defaultValue;
  bool negative = false;
  if (value[i] == '+' || value[i] == '-') negative = value[i++] == '-';
  // Unsigned, so a long number wraps where a signed overflow would be undefined: "4294967295"
  // comes out as -1. "-5" is computed as 0 - 5 and becomes -5 in the cast.
  uint32_t n = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) n = n * 10u + static_cast<uint32_t>(value[i] - '0');
  if (negative) n = 0u - n;
  return static_cast<int>(n);
}

// Snapshots may overlap: the first draws a new number and the last to end clears it. The lock is
// held only for the counting, so lookups can take it while the snapshot lives.
ReadSnapshot::ReadSnapshot() {
  std::lock_guard<std::mutex> guard(CacheLock());
  if (g_snapshots++ == 0) g_snapshot = ++g_lastSnapshot;
}

ReadSnapshot::~ReadSnapshot() {
  std::lock_guard<std::mutex> guard(CacheLock());
  if (--g_snapshots == 0) {
    g_snapshot = 0;
    SnapshotPaths().clear();
  }
}

IniEngine::IniEngine(std::string_view fileName) : m_fileName(fileName) {}

IniEngine IniEngine::FromText(std::string_view text) {
  IniEngine engine("");
  engine.m_memory = std::make_shared<IniDocument>();
  // This flag makes EnsureCurrent and Commit return early, so edits change only the memory and
  // report success.
  engine.m_memory->inMemory = true;
  engine.m_memory->loaded = true;
  engine.m_memory->SetText(text);
  return engine;
}

std::string IniEngine::Text() const {
  std::lock_guard<std::mutex> guard(CacheLock());
  std::shared_ptr<IniDocument> doc = Document();
  if (!doc || !doc->EnsureCurrent()) return std::string();
  return doc->Serialize();
}

// Does not lock, so callers must hold CacheLock. The result is null when there is no path, which
// readers treat as nothing found and writers as failure.
std::shared_ptr<IniDocument> IniEngine::Document() const {
  if (m_memory) return m_memory;
  std::string path = SnapshotPath(m_fileName);
  if (path.empty()) return nullptr;
  return Acquire(path);
}

std::optional<std::string> IniEngine::Find(std::string_view section, std::string_view key) const {
  std::lock_guard<std::mutex> guard(CacheLock());
  std::shared_ptr<IniDocument> doc = Document();
  if (!doc || !doc->EnsureCurrent()) return std::nullopt;
  const KeyEntry* k = doc->FindKey(section, key);
  if (!k) return std::nullopt;
  // Copied out while the lock is held, since another thread may change the document as soon as it
  // is released.
  return k->value;
}

std::string IniEngine::GetString(std::string_view section, std::string_view key, std::string_view defaultValue) const {
  std::optional<std::string> v = Find(section, key);
  return v ? *v : std::string(defaultValue);
}

int IniEngine::GetInt(std::string_view section, std::string_view key, int defaultValue) const {
  std::optional<std::string> v = Find(section, key);
  return v ? ParseProfileInt(*v, defaultValue) : defaultValue;
}

std::optional<std::string> IniEngine::FindIndexed(std::string_view section, std::string_view key, int index) const {
  std::optional<std::string> v = Find(section, IndexedKeyName(key, index));
  // The plain key stands in for index 0 only: for "Path", "Path[0]" is tried first and then
  // "Path", while "Path[1]" has no second choice.
  if (!v && index == 0) v = Find(section, key);
  return v;
}

bool IniEngine::Write(std::string_view section, std::string_view key, std::string_view value) {
  std::lock_guard<std::mutex> guard(CacheLock());
  std::shared_ptr<IniDocument> doc = Document();
  if (!doc || !doc->EnsureCurrent()) return false;
  return doc->Set(section, key, value);
}

bool IniEngine::WriteIndexed(std::string_view section, std::string_view key, int index, std::string_view value) {
  return Write(section, IndexedKeyName(key, index), value);
}

bool IniEngine::DeleteKey(std::string_view section, std::string_view key) {
  std::lock_guard<std::mutex> guard(CacheLock());
  std::shared_ptr<IniDocument> doc = Document();
  if (!doc || !doc->EnsureCurrent()) return false;
  return doc->EraseKey(section, key);
}

bool IniEngine::DeleteSection(std::string_view section) {
  std::lock_guard<std::mutex> guard(CacheLock());
  std::shared_ptr<IniDocument> doc = Document();
  if (!doc || !doc->EnsureCurrent()) return false;
  return doc->EraseSection(section);
}

// For a file this only clears loaded, so the reading is left to the next access. A document in
// memory has no other source, so its own lines are indexed again.
void IniEngine::Reload() {
  std::lock_guard<std::mutex> guard(CacheLock());
  if (m_memory)
    m_memory->SetText(m_memory->Serialize());
  else if (std::shared_ptr<IniDocument> doc = Document())
    doc->loaded = false;
}

}  // namespace ini

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName) {
  if (!buffer || size == 0) return 0;
  buffer[0] = '\0';
  if (!section || !key) {
    if (size > 1) buffer[1] = '\0';
    return 0;
  }
  // The engine is temporary, but the parsed file stays in the recent list, so a series of calls
  // need not parse it each time.
  std::optional<std::string> found = ini::IniEngine(fileName ? fileName : "").Find(section, key);
  std::string text;
  if (found) {
    text = std::move(*found);
  } else {
    // Only the default loses trailing blanks here. A found value was already trimmed by ParseLine
    // and may keep blanks that stood inside quotes.
    text = defaultValue ? defaultValue : "";
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  }
  return static_cast<DWORD>(ini::CopyToBuffer(text, buffer, size));
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR fileName) {
  if (!section || !key) return static_cast<UINT>(defaultValue);
  // A negative number keeps its bits: -1 comes back as 4294967295, and a cast to int restores it.
  return static_cast<UINT>(ini::IniEngine(fileName ? fileName : "").GetInt(section, key, defaultValue));
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
  if (!section) return !key && !value ? TRUE : FALSE;  // all null: nothing is held back to flush
  if (!fileName || !*fileName) return FALSE;
  ini::IniEngine engine(fileName);
  // The key is tested before the value: a null key deletes the section whatever the value is, and
  // a null value deletes just that key. An empty value is not null and is written as "key=".
  if (!key) return engine.DeleteSection(section) ? TRUE : FALSE;
  if (!value) return engine.DeleteKey(section, key) ? TRUE : FALSE;
  return engine.Write(section, key, value) ? TRUE : FALSE;
}
