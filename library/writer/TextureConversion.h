// Conversion of texture images into the DXT-compressed ".dds" files that the
// game loads, by the texture tool "dxtex" run as a child process from the
// program's folder, and the two program-wide switches that steer it.
// CLibBmp::GetOutputFile (in TextureConversion.cpp) is the one caller; the
// library writer has the stale ones converted ahead, several at once
// (ConversionPass.h).
//
// A ".dds" in the Dat folder is named after its source and its format and is
// reused only when it is up to date: it exists, its source is not newer than
// it, and the record beside it ("<dds>.src") names the same source file, the
// same DXT format and this very file (its inode, size and time). The record
// is written after every successful conversion, once the ".dds" it describes
// is in place.
//
// Builds that share a Dat folder check and convert one ".dds" in turn (a lock
// per name, in the folder's ".tallowmere.lock"). Nothing is ever removed
// first: the tool's rename replaces the ".dds". Each build copies the bytes it
// made or checked through its open handle, so a ".dds" made again later
// never reaches it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/mfc/CString.h"

class CLibBmp;

// Whether images are converted when they are written (on at start); returns
// the previous value.
bool SetConvertToDDS(bool convert);
bool GetConvertToDDS();

// Whether grass-effect textures are being written (off at start): every
// converted texture then uses DXT3. Returns the previous value.
bool SetGrassEffectSwitch(bool on);
bool GetGrassEffectSwitch();

// The DXT format names of the tool's command line.
constexpr const char* kDxt1 = "DXT1";
constexpr const char* kDxt3 = "DXT3";
// The tool's file name in the program's folder.
constexpr const char* kTextureToolName = "dxtex";
// What the user is told when the tool is missing (named as it is installed here).
constexpr const char* kTextureToolMissing =
    "Unable to locate dxtex.  It should be in the same folder as this program.  Please copy it and try again.";
// The extension of the record beside a ".dds".
constexpr const char* kDdsRecordExtension = ".src";

// The ".dds" of an image in the Dat folder (which ends in a separator): the
// image's file name, a number drawn from the resolved source path and the
// format, and ".dds" ("grass.tga.0123456789abcdef.dds"), so that two
// pictures of one file name, or one picture in both formats, never share a
// ".dds". A file name too long for that is cut; the number still tells the
// pictures apart.
CString DdsPathFor(const CString& datFolder, const CString& fileName, const CString& source, const char* format);

// What writing an image with the render flags takes: the source, and when it
// is converted (conversion on, no ".dds" source) the ".dds" and the format
// as the switches say now.
struct ConversionPlan {
  CString source;
  CString dds;  // empty: the source itself is embedded, or nothing without one
  const char* format = nullptr;
};
ConversionPlan PlanConversion(CLibBmp& item, uint32_t renderFlags);

// The ".dds" opened when it is up to date: it exists, the source is not
// newer than it (a file without a time counts as not newer), and its record
// names this source, this format and this file. The handle, else -1.
int OpenUpToDateDds(const CString& source, const CString& dds, const char* format);

// Whether the item's ".dds" (written with render flags 0) is up to date for
// a source that is not there, with the time of the file `timeOf` in its place.
bool DdsUpToDateAsOf(CLibBmp& item, const std::string& timeOf);

// Runs the tool: "SOURCE FORMAT -m DDS"; the record follows. The handle on
// the new ".dds" when the tool ran, ended with exit code 0 and left it; else
// -1 with the failure logged (the launch failure by the process runner) and
// the record of before left as it was. A missing tool is told to the user and
// throws the framework's user exception; it is looked for again at the next
// conversion. The caller holds the ".dds"'s lock.
int ConvertToDds(const CString& source, const CString& dds, const char* format);

// ConvertToDds in its halves, for a caller that runs several tools at once.
// The tool's path when it is where it is looked for, else "" (nothing is
// told: the conversion that needs it tells the user).
std::string FindTextureTool();
// The tool's arguments for one conversion.
std::vector<std::string> ConversionArguments(const CString& source, const CString& dds, const char* format);
// The ".dds" as it is before the tool runs, so that a tool that ends well but
// writes nothing is told from one that made a new file.
struct DdsBefore {
  bool existed = false;
  struct stat st {};
};
DdsBefore ExamineDds(const CString& dds);
// After the tool has ended (or could not be started: launched false): the
// handle on the new ".dds" with its record written, or -1. The lines that
// ConvertToDds logs go to `log`, in order.
int FinishConversion(const std::string& tool, const CString& source, const CString& dds, const char* format,
                     const DdsBefore& before, bool launched, int exitCode, std::vector<std::string>& log);

// Where the tool is looked for: the program's folder (null, as at start) or
// another folder (tests). Either way the tool is located again at the next
// conversion.
void SetTextureToolFolder(const char* folder);
