// Writes a described library into a folder: its pictures, sounds and
// structures, the library ini and a manifest of every file.
#pragma once

#include <string>

#include "tools/mklibrary/LibraryPlan.h"

namespace mklibrary {

// A folder path made absolute against the current folder, without a
// trailing separator ("/" stays "/").
std::string AbsoluteFolder(const std::string& folder);

// Writes the library into outDir (created when missing) with "misc"/"Temp"
// set to tempDir (created too). Paths inside the ini, the OBJ files and the
// manifest are absolute (made so against the current folder), since the ini's
// folder settings are read as they stand. Every file is written whole or not
// at all. False with a reason on the first failure.
bool WriteLibrary(const LibraryPlan& spec, const std::string& outDir, const std::string& tempDir, std::string* error);

// The library ini's text for a library in outDir with its output in tempDir
// (both absolute).
std::string LibraryIniText(const LibraryPlan& spec, const std::string& outDir, const std::string& tempDir);

// The manifest's text: one line per file, "KIND FORMAT PATH" (FORMAT "-" for
// files that are not converted; PATH the rest of the line):
//   ini, temp, name, guid        the library ini, its Temp folder, Name, GUID
//   texture DXT1|DXT3            a terrain texture (DXT3 when it has alpha)
//   indicator DXT1               an indicator bitmap that some lie uses
//   panorama DXT1                a panorama sector, bowl or dummy texture
//   sound -                      a sound file
//   grass-effect DXT3            a grass-effect texture (not in the ini)
//   structure-texture DXT1|DXT3  a texture of a structure (not in the ini)
//   structure -                  a structure OBJ (not in the ini)
std::string ManifestText(const LibraryPlan& spec, const std::string& outDir, const std::string& tempDir);

}  // namespace mklibrary
