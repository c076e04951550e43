// Conversion of texture images into the DXT-compressed ".dds" files that the
// game loads, by the texture tool "dxtex" run as a child process from the
// program's folder, and the two program-wide switches that steer it.
// CLibBmp::GetOutputFile (in TextureConversion.cpp) is the one caller.
//
// A ".dds" in the Dat folder is reused only when it is up to date: it
// exists, its source is not newer than it, and the record beside it
// ("<name>.dds.src") names the same source file, the same DXT format and
// this very file (its inode, size and time). The record is written after
// every successful conversion, once the ".dds" it describes is in place, so
// two sources with one file name, or a texture whose Alpha flag changed,
// never share a stale ".dds".
//
// Builds that share a Dat folder check and convert one ".dds" in turn (a lock
// per name, in the folder's ".tallowmere.lock"). Nothing is ever removed
// first: the tool's rename replaces the ".dds". Each build copies the bytes it
// made or checked through its open handle, so a later conversion of another
// picture of that name never reaches it.
#pragma once

#include "platform/mfc/CString.h"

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

// The ".dds" of an image: "%s%s.dds" of the Dat folder (which ends in a
// separator) and the image's file name with its extension.
CString DdsPathFor(const CString& datFolder, const CString& fileName);

// The ".dds" opened when it is up to date: it exists, the source is not
// newer than it (a file without a time counts as not newer), and its record
// names this source, this format and this file. The handle, else -1.
int OpenUpToDateDds(const CString& source, const CString& dds, const char* format);

// Runs the tool: "SOURCE FORMAT -m DDS"; the record follows. The handle on
// the new ".dds" when the tool ran, ended with exit code 0 and left it; else
// -1 with the failure logged (the launch failure by the process runner) and
// the record of before left as it was. A missing tool is told to the user and
// throws the framework's user exception; it is looked for again at the next
// conversion. The caller holds the ".dds"'s lock.
int ConvertToDds(const CString& source, const CString& dds, const char* format);

// Where the tool is looked for: the program's folder (null, as at start) or
// another folder (tests). Either way the tool is located again at the next
// conversion.
void SetTextureToolFolder(const char* folder);
