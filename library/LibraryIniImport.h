// The library ini: the keys that the import reads beside the textures and
// the panorama, and how a headless build names its output and its log from
// the ini's "misc" section.
#pragma once

#include "platform/mfc/CString.h"

namespace libini {

constexpr const char* kMiscSection = "misc";
constexpr const char* kGuidKey = "GUID";
constexpr const char* kNameKey = "Name";
constexpr const char* kTempKey = "Temp";
constexpr int kGuidTextSize = 260;  // at most 259 characters

constexpr const char* kPathsSection = "paths 16bit";
constexpr const char* kSoundsKey = "Sounds";
constexpr int kSoundFolderSize = 260;        // at most 259 characters
constexpr const char* kSoundSectionFormat = "Sound%d";
constexpr const char* kSoundNameKey = "Name";
constexpr const char* kSoundDescriptionKey = "Description";
constexpr int kSoundNameSize = 255;          // at most 254 characters
constexpr int kSoundDescriptionSize = 100;   // at most 99 characters

// Slots 0 to 254 of the textures and sounds are read; 255 never.
constexpr int kSlotCount = 255;

// The Open from Ini dialog.
constexpr const char* kDialogDefaultExt = "*.ini";

// The extensions of the headless build's output and log.
constexpr const char* kLibraryExtension = ".QZB";
constexpr const char* kLogExtension = ".log";

}  // namespace libini

// Why the library name and temporary folder of a library ini cannot name
// the headless build's files inside that folder ("" when they can): an
// empty name or folder, a name holding "/", "\\" or "..", which would put
// the files elsewhere, or a name too long to name a file with ".QZB".
CString HeadlessOutputProblem(const char* tempFolder, const char* libraryName);
// Why the library ini cannot be read ("" when it can): it is missing or
// cannot be opened (a folder, no permission).
CString LibraryIniProblem(const char* iniPath);
// "<folder>/<name><extension>", with one separator whether or not the
// folder ends in one.
CString HeadlessOutputPath(const char* tempFolder, const char* libraryName, const char* extension);
// The log file of the headless build of the library ini: "<Temp>/<Name>.log"
// from its "misc" section; "" when HeadlessOutputProblem refuses them.
CString HeadlessLogPath(const char* iniPath);
