#include "library/writer/TextureConversion.h"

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
// A record is a format word and a path; anything longer is no record of ours.
constexpr long kMaxRecordBytes = 64 * 1024;

// The source is newer than the ".dds": both have a time and the source's is later.
bool SourceIsNewer(const CString& source, const CString& dds) {
  FILETIME sourceTime{}, ddsTime{};
  return GetFileTime(source, sourceTime) && GetFileTime(dds, ddsTime) && CompareFileTime(&sourceTime, &ddsTime) == 1;
}

// The record of a conversion: the format, then the source as the file system
// names it, so two spellings of one file agree and two folders never do.
std::string RecordText(const CString& source, const char* format) {
  return FormatC("%s\n%s\n", format, tpath::Resolve(source.view()).c_str());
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

bool IsDdsUpToDate(const CString& source, const CString& dds, const char* format) {
  if (!tpath::Exists(dds.view()) || SourceIsNewer(source, dds)) return false;
  std::string record;
  return ReadSmallFile(RecordPath(dds), record) && record == RecordText(source, format);
}

bool ConvertToDds(const CString& source, const CString& dds, const char* format) {
  const std::string& tool = LocateTool();
  // The ".dds" there is stale (or of another source or format) and is never
  // used again; without it a run that made none is told from one that did,
  // whatever the clock's resolution.
  const std::string record = RecordPath(dds);
  if (tpath::Exists(record)) tpath::Remove(record);
  if (tpath::Exists(dds.view()) && !tpath::Remove(dds.view())) {
    Error(FormatC("Unable to replace %s.  The library holds no image for %s.", dds.c_str(), source.c_str()).c_str());
    return false;
  }

  // Each path is one argument of its own, so no character of a path can
  // change what the tool is asked to do.
  std::vector<std::string> arguments = {source.str(), format, kMipOption, dds.str()};
  int exitCode = -1;
  if (!RunAndWait(tool.c_str(), arguments, &exitCode)) return false;  // logged by RunAndWait

  if (exitCode != 0 || !tpath::Exists(dds.view())) {
    Error(FormatC("%s could not convert %s into %s (exit code %d).  The library holds no image for it.", tool.c_str(),
                  source.c_str(), dds.c_str(), exitCode)
              .c_str());
    return false;
  }
  std::string text = RecordText(source, format);
  if (!WriteFileAtomically(record, text.data(), text.size()))
    Error(FormatC("Unable to write %s; %s will be converted again next time.", record.c_str(), dds.c_str()).c_str());
  return true;
}

CString CLibBmp::GetOutputFile(uint32_t renderFlags) {
  const CString source = GetPath();
  if (source.IsEmpty()) return CString();
  const CString fileName = GetFileName();
  if (!GetConvertToDDS() || HasDdsExtension(fileName)) return source;

  CTallowmereDoc* doc = GetDoc();
  const CString dds = DdsPathFor(doc ? doc->GetDatFolder() : CString(), fileName);
  const bool dxt3 = (renderFlags & TextureRenderFlags::kAlpha) != 0 || GetGrassEffectSwitch();
  const char* format = dxt3 ? kDxt3 : kDxt1;
  if (IsDdsUpToDate(source, dds, format)) return dds;
  // A failed conversion is not embedded: neither the source nor a stale ".dds".
  if (!ConvertToDds(source, dds, format)) return CString();
  return dds;
}
