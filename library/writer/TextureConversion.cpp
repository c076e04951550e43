#include "library/writer/TextureConversion.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "library/ProgramSwitches.h"
#include "library/TallowmereDoc.h"
#include "library/items/LibBmp.h"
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
std::string RecordText(const CString& source, const char* format, const struct stat& dds) {
  return FormatC("%s\n%s\n%llu %lld %lld.%09ld\n", format, tpath::Resolve(source.view()).c_str(),
                 static_cast<unsigned long long>(dds.st_ino), static_cast<long long>(dds.st_size),
                 static_cast<long long>(dds.st_mtim.tv_sec), dds.st_mtim.tv_nsec);
}

// The same file, unchanged: inode, size and time.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

std::string RecordPath(const CString& dds) { return dds.str() + kDdsRecordExtension; }

bool ReadSmallFile(const std::string& path, std::string& text) {
  return tpath::ReadWholeFile(path, text, kMaxRecordBytes) == tpath::ReadStatus::Ok;
}

bool HasDdsExtension(const CString& fileName) {
  std::string ext;
  tpath::SplitPath(fileName.view(), nullptr, nullptr, nullptr, &ext);
  return CString(ext).CompareNoCase(".dds") == 0;
}

// The tool's path, located at the first conversion of a run. A missing tool
// is told and abandons the command; it is looked for again next time.
const std::string& LocateTool() {
  const ProgramSwitches& s = Switches();
  std::string folder = s.textureToolFolderGiven ? s.textureToolFolder : tpath::ProgramFolder();
  if (g_toolToLocate || folder != g_toolFolder) {
    g_toolFolder = folder;
    g_toolPath = tpath::Join(folder, kTextureToolName);
    if (!tpath::Exists(g_toolPath) || tpath::IsDirectory(g_toolPath)) {
      AppMessageBox(kTextureToolMissing, ids::kAppTitle, MB_OK | MB_ICONEXCLAMATION);
      AfxThrowUserException();
    }
    g_toolToLocate = false;
  }
  return g_toolPath;
}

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

CString DdsPathFor(const CString& datFolder, const CString& fileName) {
  return CString(FormatC("%s%s.dds", datFolder.c_str(), fileName.c_str()));
}

int OpenUpToDateDds(const CString& source, const CString& dds, const char* format) {
  int handle = _open(dds, _O_RDONLY | _O_BINARY);
  if (handle < 0) return -1;
  struct stat st {};
  std::string record;
  if (::fstat(handle, &st) != 0 || SourceIsNewer(source, handle) || !ReadSmallFile(RecordPath(dds), record) ||
      record != RecordText(source, format, st)) {
    _close(handle);
    return -1;
  }
  return handle;
}

int ConvertToDds(const CString& source, const CString& dds, const char* format) {
  const std::string& tool = LocateTool();
  // Each path is one argument of its own, so no character of a path can
  // change what the tool is asked to do. The tool's rename replaces the
  // ".dds" of before in one step; nothing is removed first.
  std::vector<std::string> arguments = {source.str(), format, kMipOption, dds.str()};
  // The ".dds" of before, so that a tool that ends well but writes nothing is
  // told from one that made a new file.
  struct stat before {};
  const bool existed = ::stat(tpath::Resolve(dds.view()).c_str(), &before) == 0;
  int exitCode = -1;
  if (!RunAndWait(tool.c_str(), arguments, &exitCode)) return -1;  // logged by RunAndWait

  int handle = exitCode == 0 ? _open(dds, _O_RDONLY | _O_BINARY) : -1;
  struct stat st {};
  if (handle < 0 || ::fstat(handle, &st) != 0 || (existed && SameFile(before, st))) {
    if (handle >= 0) _close(handle);
    Error(FormatC("%s could not convert %s into %s (exit code %d).  The library holds no image for it.", tool.c_str(),
                  source.c_str(), dds.c_str(), exitCode)
              .c_str());
    return -1;
  }
  // The record follows the ".dds" it describes and names that very file.
  std::string text = RecordText(source, format, st);
  if (!WriteFileAtomically(RecordPath(dds), text.data(), text.size()))
    Error(FormatC("Unable to write %s; %s will be converted again next time.", RecordPath(dds).c_str(), dds.c_str())
              .c_str());
  return handle;
}

OutputFile CLibBmp::OpenOutputFile(uint32_t renderFlags) {
  const CString source = GetPath();
  if (source.IsEmpty()) return OutputFile();
  const CString fileName = GetFileName();
  if (!GetConvertToDDS() || HasDdsExtension(fileName)) return OutputFile(source);

  CTallowmereDoc* doc = GetDoc();
  const CString dds = DdsPathFor(doc ? doc->GetDatFolder() : CString(), fileName);
  const bool dxt3 = (renderFlags & TextureRenderFlags::kAlpha) != 0 || GetGrassEffectSwitch();
  const char* format = dxt3 ? kDxt3 : kDxt1;
  // Builds that share the Dat folder check and make one ".dds" in turn; each
  // copies from its handle, so a ".dds" made later for another source (two
  // pictures of one name) never reaches it.
  fileuse::NameLock lock(tpath::FolderOf(dds.view()), tpath::NameOf(dds.view()));
  int handle = OpenUpToDateDds(source, dds, format);
  if (handle < 0) handle = ConvertToDds(source, dds, format);
  // A failed conversion is not embedded: neither the source nor a stale ".dds".
  if (handle < 0) return OutputFile();
  return OutputFile(dds, handle);
}

CString CLibBmp::GetOutputFile(uint32_t renderFlags) { return OpenOutputFile(renderFlags).Path(); }
