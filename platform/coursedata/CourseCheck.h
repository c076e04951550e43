// Checks a compiled course file against its layout (docs/qzk-format.md).
//
// Two strengths: the reader's (everything it walks: every offset, count and
// index that an access relies on, so that a course that passes can be
// walked without another check) and the full one of qzkcheck, which adds
// what the compiler guarantees beyond that (sums, extents, the cell lists
// and the patch of every vertex, unnamed bytes, order and padding, the
// checksum).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct CourseCheckOptions {
  bool full = false;         // qzkcheck's checks besides the reader's
  bool checksum = false;     // the checksum at 0x012 (always with full)
  bool stopAtFirst = false;  // the reader needs only the first problem
};

// Every problem found, one line each; empty when the file is sound. A part
// too damaged to walk further gives one line for the part.
std::vector<std::string> ValidateCourseFile(std::span<const uint8_t> bytes, const CourseCheckOptions& options);
