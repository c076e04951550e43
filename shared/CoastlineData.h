// The coastline data of one patch, as its coastline file "cl_p%08i.dat" and
// the course's coastline section hold it (docs/qzk-format.md): uint32 vector
// count, then per vector its 44-byte header and its segments of 40 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// The bytes that the coastline data at the start of `bytes` takes. 0, with
// `problem` (when given) saying why, when the vector count is above 16, a
// vector's segment count is above 128 or the bytes end before the counts
// say. A count of 0 vectors takes 4 bytes.
size_t CoastlineDataSize(std::span<const uint8_t> bytes, std::string* problem = nullptr);
