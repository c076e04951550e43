// Checks a finished library file against its layout (shared/LibraryFile.h):
// the header fields, the order and offsets of the directory sections, the
// directory records and their payloads, the texture table with its lies and
// the out-of-bounds entry, the header-part size and the checksum.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Every problem found, one line each; empty when the file is sound. A file
// too damaged to walk (truncated, offsets outside it) gives one line.
std::vector<std::string> ValidateLibraryFile(std::span<const uint8_t> bytes);
