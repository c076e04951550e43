// The texture tool's work: a TGA or BMP picture becomes a DXT1 or DXT3 ".dds"
// file, optionally with its full mip chain.
//
//   dxtex SOURCE DXT1|DXT3 [-m] TARGET
//
// The format word matches ignoring case. The target is written whole through
// a temporary file beside it or not at all; on failure the tool prints one
// line to stderr and exits non-zero. The same input always gives the same
// bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/util/Dds.h"

namespace dxtex {

// Exit codes of the program.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // the source cannot be read or the target cannot be written
constexpr int kExitUsage = 2;   // wrong arguments

// A picture as the compressor takes it: RGBA bytes, top row first.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  bool alpha = false;  // the source carried an alpha channel (else every alpha is 255)
};

// The environment variable that caps the threads of one conversion: a
// program that runs several conversions at once shares the cores out
// among them. Without it the tool uses every core it may run on.
constexpr const char* kThreadsVariable = "DXTEX_THREADS";
// The threads one conversion may use: the value of the variable when it is a
// whole number from 1 up (at most `cores`), else `cores`.
int ThreadLimit(const char* value, int cores);

// Reads a BMP (told by its "BM" signature) or else a TGA file through the path
// layer. Palettised, 16-, 24- and 32-bit images; alpha comes from 32-bit and
// alpha-bit TGA files and from 32-bit BMP files whose header has an alpha
// mask. False with the reason in error when the file cannot be read or is not
// a picture this tool reads.
bool LoadSourceImage(const std::string& path, RgbaImage& image, std::string& error);

// The next smaller mip level of an RGBA picture: max(1, w/2) by max(1, h/2),
// each pixel the rounded mean of a 2x2 box whose far row and column are
// clamped to the picture. dst must hold that many pixels.
void Downsample(const uint8_t* src, int width, int height, uint8_t* dst);

// The bytes of the ".dds" file of the picture: the header, the top level and,
// with mipChain, every smaller level down to 1x1, compressed with cluster fit.
// DXT3 keeps alpha in 4 bits; DXT1 keeps its one bit (a pixel below half
// opacity becomes transparent black), so an opaque picture stays opaque.
std::vector<uint8_t> EncodeDds(const RgbaImage& image, DdsFormat format, bool mipChain);

// "DXT1" or "DXT3" in any case; false for any other word.
bool ParseFormatWord(std::string_view word, DdsFormat& format);

// Converts SOURCE into TARGET. False with a one-line reason in error; the
// target is then as it was and no temporary file is left.
bool ConvertTexture(const std::string& source, DdsFormat format, bool mipChain, const std::string& target,
                    std::string& error);

// The program: the arguments as main gets them; prints a failure as one line
// on err and answers the exit code.
int RunDxtex(int argc, const char* const* argv, std::FILE* err);

}  // namespace dxtex
