// Conversion of texture images into the DXT-compressed ".dds" files that the
// game loads, by the texture tool "dxtex" run as a child process from the
// program's folder, and the two program-wide switches that steer it.
// CLibBmp::GetOutputFile (in TextureConversion.cpp) is the one caller.
//
// A ".dds" in the Dat folder is reused only when it is up to date: it
// exists, its source is not newer than it, and the record beside it
// ("<name>.dds.src") names the same source file and the same DXT format. The
// record is written after every successful conversion, so two sources with
// one file name, or a texture whose Alpha flag changed, never share a stale
// ".dds".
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
// What the user is told when the tool is missing.
constexpr const char* kTextureToolMissing =
    "Unable to locate dxtex.exe.  It should be in the same folder as this program.  Please copy it and try again.";
// The extension of the record beside a ".dds".
constexpr const char* kDdsRecordExtension = ".src";

// The ".dds" of an image: "%s%s.dds" of the Dat folder (which ends in a
// separator) and the image's file name with its extension.
CString DdsPathFor(const CString& datFolder, const CString& fileName);

// True when the ".dds" exists, the source is not newer than it (a file
// without a time counts as not newer), and its record names this source and
// this format.
bool IsDdsUpToDate(const CString& source, const CString& dds, const char* format);

// Runs the tool: "SOURCE FORMAT -m DDS", after removing the stale ".dds" and
// its record. True when it ran, ended with exit code 0 and left the ".dds";
// then the record is written beside it. A failure is logged (the launch
// failure by the process runner) and answers false. A missing tool is told
// to the user and throws the framework's user exception (nothing removed);
// it is looked for again at the next conversion.
bool ConvertToDds(const CString& source, const CString& dds, const char* format);

// Where the tool is looked for: the program's folder (null, as at start) or
// another folder (tests). Either way the tool is located again at the next
// conversion.
void SetTextureToolFolder(const char* folder);
