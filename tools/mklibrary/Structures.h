// The structures of a generated library: small buildings written as OBJ
// meshes through the program's own OBJ writer.
#pragma once

#include <string>

#include "tools/mklibrary/LibraryPlan.h"

namespace mklibrary {

// Writes the building at the path. Its two polygroups are named by the
// texture paths given (what `usemtl` names is the texture file). False with
// a reason when the file cannot be written.
bool WriteStructure(const StructurePlan& spec, const std::string& path, const std::string& wallTexture,
                    const std::string& roofTexture, std::string* error);

}  // namespace mklibrary
