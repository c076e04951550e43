// The structures of a generated library: small buildings written as OBJ
// meshes through the program's own OBJ writer.
#pragma once

#include <string>

#include "tools/mklibrary/LibraryPlan.h"

namespace mklibrary {

// Writes the building at the path: its walls and its roof, each an object of
// its own named by its texture's file title, with a polygroup named by the
// texture path given (what `usemtl` names is the texture file). False with a
// reason when the file cannot be written.
bool WriteStructure(const StructurePlan& spec, const std::string& path, const std::string& wallTexture,
                    const std::string& roofTexture, std::string* error);

}  // namespace mklibrary
