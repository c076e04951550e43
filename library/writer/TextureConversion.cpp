#include "library/writer/TextureConversion.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "library/ProgramSwitches.h"
#include "library/TallowmereDoc.h"
#include "library/items/BuiltinBitmaps.h"
#include "library/items/LibBmp.h"
#include "library/writer/ConversionPass.h"
#include "platform/assettools/Log.h"
#include "platform/mfc/CException.h"
#include "platform/ui/Prompt.h"
#include "platform/win/AtomicFile.h"
#include "platform/win/FileUse.h"
#include "platform/win/LowIo.h"
#include "platform/win/Number.h"
#include "platform/win/Path.h"
#include "platform/win/Process.h"
#include "platform/win/Time.h"
#include "resources/StringTable.h"
#include "shared/TextureFlags.h"

namespace {

// The tool's path once located, and the folder it was located in.
bool g_toolToLocate = true;
std::string g_toolFolder;
std::string g_toolPath;

constexpr const char* kMipOption = "-m";
// A record is a format word, a path and a file identity; anything longer is no record of ours.
constexpr long kMaxRecordBytes = 64 * 1024;

// The source is newer than the ".dds": both have a time and the source's is later.
bool SourceIsNewer(const CString& source, int dds) {
  FILETIME sourceTime{}, ddsTime{};
  return GetFileTime(source, sourceTime) && GetFileTime(dds, ddsTime) && CompareFileTime(&sourceTime, &ddsTime) == 1;
}

// The record of a conversion: the format, the source as the file system
// names it (so two spellings of one file agree and two folders never do), and
// the ".dds" it describes, so that a ".dds" another build put in its place
// since is never taken for it.
std::string RecordTextOf(const std::string& resolvedSource, const char* format, const struct stat& dds) {
  return FormatC("%s\n%s\n%llu %lld %lld.%09ld\n", format, resolvedSource.c_str(),
                 static_cast<unsigned long long>(dds.st_ino), static_cast<long long>(dds.st_size),
                 static_cast<long long>(dds.st_mtim.tv_sec), dds.st_mtim.tv_nsec);
}

std::string RecordText(const CString& source, const char* format, const struct stat& dds) {
  return RecordTextOf(tpath::Resolve(source.view()), format, dds);
}

// The same file, unchanged: inode, size and time.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The same file as examined before, not changed since: SameFile and the same
// change time (which no program can set back).
bool Unchanged(const struct stat& before, const struct stat& now) {
  return SameFile(before, now) && before.st_ctim.tv_sec == now.st_ctim.tv_sec &&
         before.st_ctim.tv_nsec == now.st_ctim.tv_nsec;
}

bool UnchangedAt(const std::string& path, const struct stat& before) {
  struct stat now {};
  return ::stat(path.c_str(), &now) == 0 && Unchanged(before, now);
}

std::string RecordPath(const CString& dds) { return dds.str() + kDdsRecordExtension; }

// A check made earlier in this build found the ".dds" up to date, and neither
// it, its record nor its source has changed since.
bool NotedUpToDate(const CString& source, const CString& dds, const char* format, const struct stat& ddsNow) {
  const UpToDateNote* note = FindUpToDateNote(dds);
  return note && note->source == source.str() && note->format == format && Unchanged(note->dds, ddsNow) &&
         UnchangedAt(RecordPath(dds), note->record) && UnchangedAt(note->resolved, note->sourceFile);
}

bool ReadSmallFile(const std::string& path, std::string& text) {
  return tpath::ReadWholeFile(path, text, kMaxRecordBytes) == tpath::ReadStatus::Ok;
}

bool HasDdsExtension(const CString& fileName) {
  std::string ext;
  tpath::SplitPath(fileName.view(), nullptr, nullptr, nullptr, &ext);
  return CString(ext).CompareNoCase(".dds") == 0;
}

std::string ToolFolder() {
  const ProgramSwitches& s = Switches();
  return s.textureToolFolderGiven ? s.textureToolFolder : tpath::ProgramFolder();
}

bool ToolIsThere(const std::string& path) { return tpath::Exists(path) && !tpath::IsDirectory(path); }

// The tool's path, located at the first conversion of a run. A missing tool
// is told and abandons the command; it is looked for again next time.
const std::string& LocateTool() {
  std::string folder = ToolFolder();
  if (g_toolToLocate || folder != g_toolFolder) {
    g_toolFolder = folder;
    g_toolPath = tpath::Join(folder, kTextureToolName);
    if (!ToolIsThere(g_toolPath)) {
      AppMessageBox(kTextureToolMissing, ids::kAppTitle, MB_OK | MB_ICONEXCLAMATION);
      AfxThrowUserException();
    }
    g_toolToLocate = false;
  }
  return g_toolPath;
}

// A 64-bit FNV-1a hash, for names that tell sources apart.
uint64_t NameHash(std::string_view text) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  return h;
}

// Longest file name the system takes; the ".dds" name leaves room for its record's extension.
constexpr size_t kNameMax = 255;

}  // namespace

bool SetConvertToDDS(bool convert) {
  bool previous = Switches().convertToDds;
  Switches().convertToDds = convert;
  return previous;
}

bool GetConvertToDDS() { return Switches().convertToDds; }

bool SetGrassEffectSwitch(bool on) {
  bool previous = Switches().grassEffect;
  Switches().grassEffect = on;
  return previous;
}

bool GetGrassEffectSwitch() { return Switches().grassEffect; }

void SetTextureToolFolder(const char* folder) {
  Switches().textureToolFolderGiven = folder != nullptr;
  Switches().textureToolFolder = folder ? folder : "";
  g_toolToLocate = true;
}

CString DdsPathFor(const CString& datFolder, const CString& fileName, const CString& source, const char* format) {
  const std::string key = std::string(format ? format : "") + "\n" + tpath::Resolve(source.view());
  const std::string tail = FormatC(".%016llx.dds", static_cast<unsigned long long>(NameHash(key)));
  const size_t room = kNameMax - std::string_view(kDdsRecordExtension).size() - tail.size();
  std::string name = fileName.str();
  if (name.size() > room) name.resize(room);
  return CString(datFolder.str() + name + tail);
}

ConversionPlan PlanConversion(CLibBmp& item, uint32_t renderFlags) {
  ConversionPlan plan;
  plan.source = item.GetPath();
  if (plan.source.IsEmpty()) return plan;
  const CString fileName = item.GetFileName();
  if (!GetConvertToDDS() || HasDdsExtension(fileName)) return plan;
  const bool dxt3 = (renderFlags & TextureRenderFlags::kAlpha) != 0 || GetGrassEffectSwitch();
  plan.format = dxt3 ? kDxt3 : kDxt1;
  CTallowmereDoc* doc = GetDoc();
  plan.dds = DdsPathFor(doc ? doc->GetDatFolder() : CString(), fileName, plan.source, plan.format);
  return plan;
}

int OpenUpToDateDds(const CString& source, const CString& dds, const char* format) {
  int handle = _open(dds, _O_RDONLY | _O_BINARY);
  if (handle < 0) return -1;
  struct stat st {};
  if (::fstat(handle, &st) != 0) {
    _close(handle);
    return -1;
  }
  if (NotedUpToDate(source, dds, format, st)) return handle;
  // The record and the source are examined before they are read, so that a
  // change made to them during the check is seen by the next one.
  const std::string recordPath = RecordPath(dds);
  UpToDateNote note{source.str(), {}, format, st, {}, {}};
  const bool sourceThere = tpath::StatFile(source.view(), &note.resolved, &note.sourceFile);
  if (!sourceThere) note.resolved = tpath::Resolve(source.view());
  const std::string& resolved = note.resolved;
  // Only a source found as it is written: while that file is there, the
  // source resolves to it again.
  const bool notable = sourceThere && resolved == tpath::ToSlashes(source.view()) &&
                       ::stat(recordPath.c_str(), &note.record) == 0;
  const FILETIME sourceTime = FileTimeOf(note.sourceFile), ddsTime = FileTimeOf(st);
  const bool sourceNewer = sourceThere && CompareFileTime(&sourceTime, &ddsTime) == 1;
  std::string record;
  if (sourceNewer || !ReadSmallFile(recordPath, record) || record != RecordTextOf(resolved, format, st)) {
    _close(handle);
    return -1;
  }
  if (notable && tpath::Settled(st) && tpath::Settled(note.record) && tpath::Settled(note.sourceFile))
    NoteUpToDate(dds, std::move(note));
  return handle;
}

bool DdsUpToDateAsOf(CLibBmp& item, const std::string& timeOf) {
  const ConversionPlan plan = PlanConversion(item, 0);
  if (plan.dds.IsEmpty()) return false;
  fileuse::NameLock lock(tpath::FolderOf(plan.dds.view()), tpath::NameOf(plan.dds.view()));
  const int handle = OpenUpToDateDds(plan.source, plan.dds, plan.format);
  if (handle < 0) return false;
  const bool upToDate = !SourceIsNewer(CString(timeOf), handle);
  _close(handle);
  return upToDate;
}

std::string FindTextureTool() {
  const std::string path = tpath::Join(ToolFolder(), kTextureToolName);
  return ToolIsThere(path) ? path : std::string();
}

std::vector<std::string> ConversionArguments(const CString& source, const CString& dds, const char* format) {
  // Each path is one argument of its own, so no character of a path can
  // change what the tool is asked to do.
  return {source.str(), format, kMipOption, dds.str()};
}

DdsBefore ExamineDds(const CString& dds) {
  DdsBefore before;
  before.existed = ::stat(tpath::Resolve(dds.view()).c_str(), &before.st) == 0;
  return before;
}

int FinishConversion(const std::string& tool, const CString& source, const CString& dds, const char* format,
                     const DdsBefore& before, bool launched, int exitCode, std::vector<std::string>& log) {
  if (!launched) {
    log.push_back(LaunchFailureText(tool.c_str()));
    return -1;
  }
  int handle = exitCode == 0 ? _open(dds, _O_RDONLY | _O_BINARY) : -1;
  struct stat st {};
  if (handle < 0 || ::fstat(handle, &st) != 0 || (before.existed && SameFile(before.st, st))) {
    if (handle >= 0) _close(handle);
    log.push_back(FormatC("%s could not convert %s into %s (exit code %d).  The library holds no image for it.",
                          tool.c_str(), source.c_str(), dds.c_str(), exitCode));
    return -1;
  }
  // The record follows the ".dds" it describes and names that very file.
  std::string text = RecordText(source, format, st);
  if (!WriteFileAtomically(RecordPath(dds), text.data(), text.size()))
    log.push_back(
        FormatC("Unable to write %s; %s will be converted again next time.", RecordPath(dds).c_str(), dds.c_str()));
  return handle;
}

int ConvertToDds(const CString& source, const CString& dds, const char* format) {
  const std::string& tool = LocateTool();
  // The tool's rename replaces the ".dds" of before in one step; nothing is
  // removed first.
  const DdsBefore before = ExamineDds(dds);
  int exitCode = -1;
  if (!RunAndWait(tool.c_str(), ConversionArguments(source, dds, format), &exitCode)) return -1;  // logged
  std::vector<std::string> log;
  const int handle = FinishConversion(tool, source, dds, format, before, true, exitCode, log);
  for (const std::string& line : log) Error(line.c_str());
  return handle;
}

OutputFile CLibBmp::OpenOutputFile(uint32_t renderFlags) {
  const ConversionPlan plan = PlanConversion(*this, renderFlags);
  if (plan.source.IsEmpty()) return OutputFile();
  if (plan.dds.IsEmpty()) return OutputFile(plan.source);
  // Checked by the conversions ahead and held open since: the bytes checked
  // are the bytes copied, whatever another build puts in its place now.
  if (const int checked = TakeCheckedDds(plan.dds); checked >= 0) return OutputFile(plan.dds, checked);
  // A built-in picture left unwritten is written before a conversion of it
  // can run, and before the lock is taken: a thread that holds one lock never
  // waits for another.
  if (BuiltinBitmaps::IsDeferred(plan.source)) {
    const int fresh = OpenUpToDateDds(plan.source, plan.dds, plan.format);
    if (fresh >= 0)
      _close(fresh);
    else
      BuiltinBitmaps::WriteDeferred(plan.source);
  }
  // Builds that share the Dat folder check and make one ".dds" in turn; each
  // copies from its handle, so a ".dds" made again later never reaches it.
  fileuse::NameLock lock(tpath::FolderOf(plan.dds.view()), tpath::NameOf(plan.dds.view()));
  int handle = OpenUpToDateDds(plan.source, plan.dds, plan.format);
  if (handle < 0) {
    if (const ConversionOutcome* ahead = FindConversionOutcome(plan.dds)) {
      // Converted ahead of the writer: what it logged belongs here, where the
      // picture is written.
      for (const std::string& line : ahead->log) Error(line.c_str());
      if (!ahead->failed) handle = _open(plan.dds, _O_RDONLY | _O_BINARY);  // made, but its record is missing
    } else {
      handle = ConvertToDds(plan.source, plan.dds, plan.format);
    }
  }
  // A failed conversion is not embedded: neither the source nor a stale ".dds".
  if (handle < 0) return OutputFile();
  return OutputFile(plan.dds, handle);
}

CString CLibBmp::GetOutputFile(uint32_t renderFlags) { return OpenOutputFile(renderFlags).Path(); }
