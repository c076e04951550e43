// Small ".x" files for the tests: a hand-written text mesh, the same mesh in
// the binary form, and the MSZIP compression of a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// A frame "Root" (moved by 10 on x) holding a frame "Trunk" (moved by 2 on y)
// with the mesh "Bole": a quad (material 1) and a triangle (material 0).
// Material 0 is the top-level "Leaves" ("leaves.tga"), referenced; material 1
// the inline "Bark" ("C:\\art\\bark.tga"). Skin weights and an animation set
// are present and ignored.
extern const char kTextTreeX[];

// The binary form of a frame "Root" with the same mesh (both materials inline).
std::vector<uint8_t> BinaryTreeX();

// The MSZIP-compressed form ("tzip" for text, "bzip" for binary) of a whole
// .x file, in blocks of blockSize bytes.
std::vector<uint8_t> CompressX(const std::vector<uint8_t>& file, size_t blockSize);

}  // namespace testing_support
