// What items need of the library writer's open output files (TFile): the
// position and appending bytes, with the runtime's unbuffered functions on
// the file's low-level handle.
#pragma once

#include <cstddef>
#include <cstdint>

class TFile;

namespace itemfile {

// The file's position; 0 when it cannot be asked.
uint32_t Tell(TFile& file);
// Writes all the bytes at the position; false when fewer were written.
bool Write(TFile& file, const void* data, size_t size);

}  // namespace itemfile
