// What the fuzz targets share: a scratch folder of their own, quiet prompts
// and log, and the input written to a file for the readers that take a path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz_support {

// Once per process: makes the scratch folder, points the registry, the data
// folder and the log into it and answers every prompt without a word.
void Init();
// The scratch folder, without a trailing separator.
const std::string& Dir();
// Dir() + "/" + name
std::string File(const std::string& name);
// Writes the bytes to the file, replacing it.
void WriteFile(const std::string& path, const uint8_t* data, size_t size);

}  // namespace fuzz_support
