// The extra-data sections of a written course (reflection, lighting,
// coastline; docs/qzk-format.md): their frame, and putting one into a course
// file after the compiler wrote it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The section's bytes: the frame head for `numPatches` patches, the table,
// then each patch's data (an empty one has the entry 0, 0).
std::vector<uint8_t> MakeExtraDataSection(uint32_t tag, const std::vector<std::vector<uint8_t>>& perPatch);

// Puts `section` (qzk::kReflection, kLighting or kCoastline) with the bytes
// into the course at `path`, in place of what it held (no bytes: the section
// is removed); the other sections and the patches stay byte for byte; the
// sizes and the checksum are recomputed. Through a temporary file and a
// rename. False, with a log entry and the course untouched, when the course
// cannot be read or fails the reader's checks, the section number is not one
// of the three, the bytes do not make a sound section, or the file cannot be
// written.
bool PutCourseExtraData(const char* path, int section, std::span<const uint8_t> bytes);
// The same on a course held in memory, named `name` in the log; `course` is
// replaced only by a sound result.
bool PutCourseExtraData(std::vector<uint8_t>& course, const char* name, int section, std::span<const uint8_t> bytes);
