// The sounds of a generated library: small mono 16-bit PCM WAV files of a
// gliding tone, computed with integer arithmetic only.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/mklibrary/LibraryPlan.h"

namespace mklibrary {

// The bytes of the WAV file: a 44-byte RIFF header ("fmt " chunk of 16 bytes,
// format 1, one channel, 16 bits) and the samples.
std::vector<uint8_t> WavBytes(const SoundPlan& spec);

}  // namespace mklibrary
