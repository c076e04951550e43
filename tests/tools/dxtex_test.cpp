// The texture tool, run as the program runs it: a child process with an
// argument vector, its .dds read back with our reader.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/util/Dds.h"
#include "platform/win/Process.h"
#include "tests/support/TestSupport.h"

extern char** environ;

using namespace testing_support;

namespace {

// ---- pictures and the files that hold them ---------------------------------

// RGBA bytes, top row first: the picture as a person sees it.
struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  uint8_t* At(int x, int y) { return rgba.data() + (size_t(y) * size_t(w) + size_t(x)) * 4; }
  const uint8_t* At(int x, int y) const { return rgba.data() + (size_t(y) * size_t(w) + size_t(x)) * 4; }
};

Picture Make(int w, int h, void (*fill)(int x, int y, int w, int h, uint8_t* px)) {
  Picture p{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) fill(x, y, w, h, p.At(x, y));
  return p;
}

Picture Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  Picture p{w, h, {}};
  for (int i = 0; i < w * h; ++i) p.rgba.insert(p.rgba.end(), {r, g, b, a});
  return p;
}

// A smooth picture: red grows to the right, green downwards, blue along the diagonal.
void GradientFill(int x, int y, int w, int h, uint8_t* px) {
  px[0] = uint8_t(x * 255 / std::max(1, w - 1));
  px[1] = uint8_t(y * 255 / std::max(1, h - 1));
  px[2] = uint8_t((x + y) * 255 / std::max(1, w + h - 2));
  px[3] = 255;
}

// The gradient with alpha falling from the top left to the bottom right.
void AlphaGradientFill(int x, int y, int w, int h, uint8_t* px) {
  GradientFill(x, y, w, h, px);
  px[3] = uint8_t(255 - (x + y) * 255 / std::max(1, w + h - 2));
}

uint8_t Expand5(int v) { return uint8_t((v << 3) | (v >> 2)); }

// Colours that 5-bit channels hold exactly, so every source depth gives the
// same RGBA; at most 256 of them, so a palette holds them too.
void FiveBitFill(int x, int y, int, int, uint8_t* px) {
  px[0] = Expand5((x * 2) & 31);
  px[1] = Expand5((y * 2) & 31);
  px[2] = Expand5(31 - ((x + y) & 31));
  px[3] = 255;
}

void NoiseFill(int x, int y, int w, int, uint8_t* px) {
  uint32_t s = uint32_t(y * w + x) * 2654435761u + 12345u;
  for (int c = 0; c < 4; ++c) {
    s ^= s >> 13;
    s *= 0x5bd1e995u;
    s ^= s >> 15;
    px[c] = uint8_t(s);
  }
}

void Put16(std::vector<uint8_t>& v, uint32_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)}); }
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)});
}

// An uncompressed TGA of 16 (with or without the alpha bit), 24 or 32 bits,
// its first stored row at the bottom or at the top.
std::vector<uint8_t> Tga(const Picture& p, int bpp, bool topOrigin, bool alphaBit = false) {
  std::vector<uint8_t> v = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put16(v, uint32_t(p.w));
  Put16(v, uint32_t(p.h));
  uint8_t desc = bpp == 32 ? 8 : (bpp == 16 && alphaBit) ? 1 : 0;
  if (topOrigin) desc |= 0x20;
  v.insert(v.end(), {uint8_t(bpp), desc});
  for (int k = 0; k < p.h; ++k) {
    const int y = topOrigin ? k : p.h - 1 - k;
    for (int x = 0; x < p.w; ++x) {
      const uint8_t* c = p.At(x, y);
      if (bpp == 16) {
        uint32_t px = (uint32_t(c[0] >> 3) << 10) | (uint32_t(c[1] >> 3) << 5) | uint32_t(c[2] >> 3);
        if (alphaBit && c[3] >= 128) px |= 0x8000;
        Put16(v, px);
      } else {
        v.insert(v.end(), {c[2], c[1], c[0]});
        if (bpp == 32) v.push_back(c[3]);
      }
    }
  }
  return v;
}

enum class BmpKind { Pal8, Rgb16, Rgb24, Rgb32NoAlpha, Bitfields32Alpha };

// A BMP, bottom-up or top-down: 8 bits with a palette of the picture's
// colours, 16 bits (5-5-5), 24 bits, 32 bits with a plain 40-byte header (the fourth byte
// holds 0, not alpha), or 32 bits with a 56-byte header declaring an alpha mask.
std::vector<uint8_t> Bmp(const Picture& p, BmpKind kind, bool topDown) {
  const int bpp = kind == BmpKind::Pal8 ? 8 : kind == BmpKind::Rgb16 ? 16 : kind == BmpKind::Rgb24 ? 24 : 32;
  const uint32_t headerSize = kind == BmpKind::Bitfields32Alpha ? 56 : 40;
  std::vector<uint32_t> palette;
  std::map<uint32_t, uint8_t> index;
  if (kind == BmpKind::Pal8) {
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x) {
        const uint8_t* c = p.At(x, y);
        uint32_t bgr = uint32_t(c[2]) | (uint32_t(c[1]) << 8) | (uint32_t(c[0]) << 16);
        if (!index.count(bgr)) {
          index[bgr] = uint8_t(palette.size());
          palette.push_back(bgr);
        }
      }
    EXPECT_LE(palette.size(), 256u);
  }
  const uint32_t stride = uint32_t((p.w * bpp + 31) / 32 * 4);
  const uint32_t offBits = 14 + headerSize + uint32_t(palette.size()) * 4;
  std::vector<uint8_t> v = {'B', 'M'};
  Put32(v, offBits + stride * uint32_t(p.h));
  Put32(v, 0);
  Put32(v, offBits);
  Put32(v, headerSize);
  Put32(v, uint32_t(p.w));
  Put32(v, topDown ? uint32_t(-p.h) : uint32_t(p.h));
  Put16(v, 1);
  Put16(v, uint32_t(bpp));
  Put32(v, kind == BmpKind::Bitfields32Alpha ? 3 : 0);
  Put32(v, stride * uint32_t(p.h));
  Put32(v, 2835);
  Put32(v, 2835);
  Put32(v, uint32_t(palette.size()));
  Put32(v, 0);
  if (kind == BmpKind::Bitfields32Alpha) {
    Put32(v, 0x00FF0000);
    Put32(v, 0x0000FF00);
    Put32(v, 0x000000FF);
    Put32(v, 0xFF000000);
  }
  for (uint32_t c : palette) Put32(v, c);
  for (int k = 0; k < p.h; ++k) {
    const int y = topDown ? k : p.h - 1 - k;
    size_t start = v.size();
    for (int x = 0; x < p.w; ++x) {
      const uint8_t* c = p.At(x, y);
      if (kind == BmpKind::Pal8) {
        v.push_back(index[uint32_t(c[2]) | (uint32_t(c[1]) << 8) | (uint32_t(c[0]) << 16)]);
      } else if (kind == BmpKind::Rgb16) {
        Put16(v, (uint32_t(c[0] >> 3) << 10) | (uint32_t(c[1] >> 3) << 5) | uint32_t(c[2] >> 3));
      } else {
        v.insert(v.end(), {c[2], c[1], c[0]});
        if (kind == BmpKind::Rgb32NoAlpha) v.push_back(0);
        if (kind == BmpKind::Bitfields32Alpha) v.push_back(c[3]);
      }
    }
    v.resize(start + stride, 0);
  }
  return v;
}

// ---- running the tool ------------------------------------------------------

std::string Tool() { return BinDir() + "/dxtex"; }

struct ToolRun {
  int exitCode = -1;
  std::string err;
};

// Starts the tool with the arguments (no shell) and collects its exit code
// and what it printed on stderr.
ToolRun RunTool(const std::vector<std::string>& args) {
  TempDir scratch;
  const std::string errFile = scratch.file("stderr.txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> all = {Tool()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  ToolRun run;
  const int rc = posix_spawn(&pid, Tool().c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << Tool() << ": " << std::strerror(rc);
    return run;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.err = ReadText(errFile);
  return run;
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

DdsFile Read(const std::string& path) {
  DdsFile dds;
  DdsFile::Status st = dds.Load(path);
  EXPECT_EQ(st, DdsFile::Status::Ok) << path << ": " << DdsFile::StatusText(st);
  return dds;
}

// The largest difference of one channel (0 red ... 3 alpha) between the
// decoded level and the picture.
int MaxError(const std::vector<uint8_t>& decoded, const Picture& p, int channel) {
  int worst = 0;
  for (size_t i = static_cast<size_t>(channel); i < p.rgba.size(); i += 4) worst = std::max(worst, std::abs(decoded[i] - p.rgba[i]));
  return worst;
}

double MeanError(const std::vector<uint8_t>& decoded, const Picture& p) {
  double sum = 0;
  for (size_t i = 0; i < p.rgba.size(); ++i)
    if (i % 4 != 3) sum += std::abs(decoded[i] - p.rgba[i]);
  return sum / (double(p.rgba.size()) * 3 / 4);
}

// The 2x2 box filter written out plainly, to check the tool's levels by.
Picture Halve(const Picture& p) {
  Picture q{std::max(1, p.w / 2), std::max(1, p.h / 2), {}};
  q.rgba.resize(size_t(q.w) * size_t(q.h) * 4);
  for (int y = 0; y < q.h; ++y)
    for (int x = 0; x < q.w; ++x) {
      const int x0 = 2 * x, x1 = std::min(2 * x + 1, p.w - 1);
      const int y0 = 2 * y, y1 = std::min(2 * y + 1, p.h - 1);
      for (int c = 0; c < 4; ++c)
        q.At(x, y)[c] =
            uint8_t((p.At(x0, y0)[c] + p.At(x1, y0)[c] + p.At(x0, y1)[c] + p.At(x1, y1)[c] + 2) / 4);
    }
  return q;
}

class DxtexTest : public ::testing::Test {
protected:
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = m_dir.file(name);
    WriteBytes(path, bytes);
    return path;
  }
  // Converts and expects success; answers the .dds bytes.
  std::vector<uint8_t> Convert(const std::string& src, const char* format, bool mips, const std::string& dst) {
    std::vector<std::string> args = {src, format};
    if (mips) args.push_back("-m");
    args.push_back(dst);
    ToolRun run = RunTool(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return ReadBytes(dst);
  }
  TempDir m_dir;
};

// ---- the file's layout -----------------------------------------------------

TEST_F(DxtexTest, HeaderAndSizesFollowTheFormatAndTheChain) {
  struct Case {
    int w, h;
    const char* format;
    bool mips;
    uint32_t fourCC;
    int levels;
    size_t fileBytes;  // worked out by hand: 128 + blocks x block bytes
    uint32_t linearSize;
  } cases[] = {
      // 64x64: 256 + 64 + 16 + 4 + 1 + 1 + 1 blocks
      {64, 64, "DXT1", true, dds::kFourCCDxt1, 7, 128 + 343 * 8, 256 * 8},
      {64, 64, "DXT3", true, dds::kFourCCDxt3, 7, 128 + 343 * 16, 256 * 16},
      {64, 64, "DXT3", false, dds::kFourCCDxt3, 1, 128 + 256 * 16, 256 * 16},
      {64, 64, "dxt1", false, dds::kFourCCDxt1, 1, 128 + 256 * 8, 256 * 8},
      // 30x18, 15x9, 7x4, 3x2, 1x1: 40 + 12 + 2 + 1 + 1 blocks
      {30, 18, "Dxt1", true, dds::kFourCCDxt1, 5, 128 + 56 * 8, 40 * 8},
      {30, 18, "dXT3", true, dds::kFourCCDxt3, 5, 128 + 56 * 16, 40 * 16},
      // 256x8 down to 1x1: 128 + 32 + 16 + 8 + 4 + 2 + 1 + 1 + 1 blocks
      {256, 8, "DXT3", true, dds::kFourCCDxt3, 9, 128 + 193 * 16, 128 * 16},
      // 5x3, 2x1, 1x1
      {5, 3, "DXT1", true, dds::kFourCCDxt1, 3, 128 + 4 * 8, 2 * 8},
      {1, 1, "DXT1", true, dds::kFourCCDxt1, 1, 128 + 8, 8},
      {1, 1, "DXT3", false, dds::kFourCCDxt3, 1, 128 + 16, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " " + c.format + (c.mips ? " -m" : ""));
    const std::string src = Write("in.tga", Tga(Make(c.w, c.h, GradientFill), 24, false));
    const std::string dst = m_dir.file("out.dds");
    std::vector<uint8_t> bytes = Convert(src, c.format, c.mips, dst);
    ASSERT_EQ(bytes.size(), c.fileBytes);
    ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "DDS ");
    DdsHeader h;
    std::memcpy(&h, bytes.data() + 4, sizeof h);
    EXPECT_EQ(h.dwSize, 124u);
    const uint32_t flags = 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000 | (c.mips ? 0x20000 : 0);
    EXPECT_EQ(h.dwFlags, flags);
    EXPECT_EQ(h.dwWidth, uint32_t(c.w));
    EXPECT_EQ(h.dwHeight, uint32_t(c.h));
    EXPECT_EQ(h.dwPitchOrLinearSize, c.linearSize);
    EXPECT_EQ(h.dwDepth, 0u);
    EXPECT_EQ(h.dwMipMapCount, c.mips ? uint32_t(c.levels) : 0u);
    EXPECT_EQ(h.ddspf.dwSize, 32u);
    EXPECT_EQ(h.ddspf.dwFlags, 0x4u);
    EXPECT_EQ(h.ddspf.dwFourCC, c.fourCC);
    EXPECT_EQ(h.ddspf.dwRGBBitCount, 0u);
    EXPECT_EQ(h.dwCaps, c.mips ? 0x401008u : 0x1000u);
    EXPECT_EQ(h.dwCaps2, 0u);
    for (uint32_t r : h.dwReserved1) EXPECT_EQ(r, 0u);
    DdsFile dds = Read(dst);
    EXPECT_EQ(dds.LevelCount(), c.levels);
    EXPECT_EQ(dds.UsedBytes(), c.fileBytes);
    EXPECT_EQ(Entries(m_dir.path()), (std::vector<std::string>{"in.tga", "out.dds"}));
  }
}

// The whole file of a 4x4 pure red picture, header and block.
TEST_F(DxtexTest, SolidRedBlockGivesKnownFile) {
  const std::string src = Write("red.tga", Tga(Solid(4, 4, 255, 0, 0), 24, false));
  std::vector<uint8_t> bytes = Convert(src, "DXT1", false, m_dir.file("red.dds"));
  std::vector<uint8_t> expected = FromHex(
      "44 44 53 20 7C 00 00 00 07 10 08 00 04 00 00 00 04 00 00 00 08 00 00 00 00 00 00 00 00 00 00 00"
      "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
      "00 00 00 00 00 00 00 00 00 00 00 00 20 00 00 00 04 00 00 00 44 58 54 31 00 00 00 00 00 00 00 00"
      "00 00 00 00 00 00 00 00 00 00 00 00 00 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
      // both end points red (565: F800); every pixel picks it
      "00 00 00 F8 55 55 55 55");
  EXPECT_EQ(Hex(bytes), Hex(expected));
}

// A solid colour that 565 holds exactly is stored as that colour and decodes
// to it exactly, in every block and every level.
TEST_F(DxtexTest, SolidColoursGiveExactBlocks) {
  struct Case {
    uint8_t r, g, b;
    const char* block;  // DXT1
  } cases[] = {
      {0, 0, 0, "00 00 00 00 00 00 00 00"},
      {255, 255, 255, "00 00 FF FF 55 55 55 55"},
      {255, 0, 0, "00 00 00 F8 55 55 55 55"},
      {0, 255, 0, "00 00 E0 07 55 55 55 55"},
      {0, 0, 255, "00 00 1F 00 55 55 55 55"},
      {0x84, 0x82, 0x84, "00 00 10 84 55 55 55 55"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    const std::string src = Write("solid.tga", Tga(Solid(8, 8, c.r, c.g, c.b), 24, false));
    const std::string dst = m_dir.file("solid.dds");
    std::vector<uint8_t> bytes = Convert(src, "DXT1", true, dst);
    ASSERT_EQ(bytes.size(), 128u + 4 * 8 + 8 + 8 + 8);
    for (int block = 0; block < 4; ++block)
      EXPECT_EQ(Hex(std::vector<uint8_t>(bytes.begin() + 128 + block * 8, bytes.begin() + 136 + block * 8)),
                c.block);
    DdsFile dds = Read(dst);
    ASSERT_EQ(dds.LevelCount(), 4);
    for (int level = 0; level < 4; ++level) {
      std::vector<uint8_t> rgba;
      ASSERT_TRUE(dds.DecodeLevel(level, rgba));
      EXPECT_EQ(MaxError(rgba, Solid(dds.LevelWidth(level), dds.LevelHeight(level), c.r, c.g, c.b), 0) +
                    MaxError(rgba, Solid(dds.LevelWidth(level), dds.LevelHeight(level), c.r, c.g, c.b), 1) +
                    MaxError(rgba, Solid(dds.LevelWidth(level), dds.LevelHeight(level), c.r, c.g, c.b), 2),
                0)
          << "level " << level;
    }
  }
}

// DXT3 keeps 4 bits of alpha: an alpha of 0x88 (8 x 17) is stored exactly.
TEST_F(DxtexTest, SolidDxt3BlockStoresAlphaNibbles) {
  const std::string src = Write("a.tga", Tga(Solid(4, 4, 255, 0, 0, 0x88), 32, false));
  std::vector<uint8_t> bytes = Convert(src, "DXT3", false, m_dir.file("a.dds"));
  ASSERT_EQ(bytes.size(), 128u + 16);
  EXPECT_EQ(Hex(std::vector<uint8_t>(bytes.begin() + 128, bytes.end())),
            "88 88 88 88 88 88 88 88 00 F8 00 00 00 00 00 00");
}

// Two blocks of a gradient, as cluster fit stores them (a range fit gives
// other bytes): DXT3 has the same colour blocks behind opaque alpha.
TEST_F(DxtexTest, GradientBlocksAreClusterFit) {
  const std::string src = Write("g.tga", Tga(Make(8, 4, GradientFill), 24, false));
  struct Case {
    const char* format;
    const char* blocks;
  } cases[] = {
      {"DXT1", "EE 3F 05 38 55 FF AA 00 FA C7 11 C0 55 FF AA 00"},
      {"DXT3", "FF FF FF FF FF FF FF FF EE 3F 05 38 55 FF AA 00 FF FF FF FF FF FF FF FF FA C7 11 C0 55 FF AA 00"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = Convert(src, c.format, false, m_dir.file("g.dds"));
    ASSERT_GT(bytes.size(), 128u);
    EXPECT_EQ(Hex(std::vector<uint8_t>(bytes.begin() + 128, bytes.end())), c.blocks) << c.format;
  }
}

// ---- what the levels hold --------------------------------------------------

// Compares every level of the texture with the picture box-filtered to
// that size. DXT keeps each block's colours on a line between two 565
// colours, so on the gradient pictures (a step of 4 << level between
// neighbouring pixels at level n) a pixel stays within three steps and the
// pixels within one step on average; the level's mean colour (what the box
// filter decides) stays within 3.
void ExpectLevelsFollowThePicture(const DdsFile& dds, Picture expected) {
  for (int level = 0; level < dds.LevelCount(); ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(dds.DecodeLevel(level, rgba));
    ASSERT_EQ(rgba.size(), expected.rgba.size());
    const int step = 4 << level;
    for (int c = 0; c < 3; ++c) {
      EXPECT_LE(MaxError(rgba, expected, c), 3 * step) << "channel " << c;
      double diff = 0;
      for (size_t i = size_t(c); i < rgba.size(); i += 4) diff += rgba[i] - expected.rgba[i];
      EXPECT_LE(std::abs(diff / double(rgba.size() / 4)), 3.0) << "channel " << c;
    }
    EXPECT_LE(MeanError(rgba, expected), step);
    expected = Halve(expected);
  }
}

TEST_F(DxtexTest, Dxt1GradientDecodesCloseToThePicture) {
  const Picture pic = Make(64, 64, GradientFill);
  const std::string dst = m_dir.file("g.dds");
  Convert(Write("g.tga", Tga(pic, 24, false)), "DXT1", true, dst);
  DdsFile dds = Read(dst);
  ASSERT_EQ(dds.LevelCount(), 7);
  ExpectLevelsFollowThePicture(dds, pic);
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(dds.DecodeLevel(0, rgba));
  EXPECT_EQ(MaxError(rgba, pic, 3), 0);  // opaque
}

TEST_F(DxtexTest, Dxt3KeepsAlphaWithinItsFourBits) {
  const Picture pic = Make(64, 32, AlphaGradientFill);
  const std::string dst = m_dir.file("a.dds");
  Convert(Write("a.tga", Tga(pic, 32, false)), "DXT3", true, dst);
  DdsFile dds = Read(dst);
  ASSERT_EQ(dds.LevelCount(), 7);
  ExpectLevelsFollowThePicture(dds, pic);
  Picture expected = pic;
  for (int level = 0; level < dds.LevelCount(); ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(dds.DecodeLevel(level, rgba));
    // Alpha is the nearest of the 16 steps of 17.
    for (size_t i = 3; i < rgba.size(); i += 4) {
      ASSERT_EQ(rgba[i] % 17, 0) << i;
      ASSERT_LE(std::abs(rgba[i] - expected.rgba[i]), 8) << i;
    }
    expected = Halve(expected);
  }
}

// The picture's top row is the first row of the texture, whatever order the
// source file stores its rows in.
TEST_F(DxtexTest, TopOfThePictureComesFirst) {
  Picture pic = Solid(8, 8, 0, 0, 255);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) std::memcpy(pic.At(x, y), "\xFF\x00\x00\xFF", 4);  // red top half
  const std::vector<uint8_t> sources[] = {Tga(pic, 24, false), Tga(pic, 24, true), Bmp(pic, BmpKind::Rgb24, false),
                                          Bmp(pic, BmpKind::Rgb24, true)};
  for (const auto& bytes : sources) {
    const std::string dst = m_dir.file("o.dds");
    Convert(Write("o.img", bytes), "DXT1", false, dst);
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(Read(dst).DecodeLevel(0, rgba));
    EXPECT_EQ(MaxError(rgba, pic, 0) + MaxError(rgba, pic, 1) + MaxError(rgba, pic, 2), 0);
  }
}

// Every kind of source that holds the same picture gives the same texture.
TEST_F(DxtexTest, EverySourceDepthGivesTheSameTexture) {
  const Picture pic = Make(16, 16, FiveBitFill);
  const std::string reference = m_dir.file("ref.dds");
  const std::vector<uint8_t> expected = Convert(Write("ref.tga", Tga(pic, 24, false)), "DXT1", true, reference);
  std::vector<uint8_t> referenceRgba;
  ASSERT_TRUE(Read(reference).DecodeLevel(0, referenceRgba));
  EXPECT_LE(MeanError(referenceRgba, pic), 12.0);  // neighbours differ by 16 in red and green
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"tga24-top.tga", Tga(pic, 24, true)},
      {"tga16.tga", Tga(pic, 16, false)},
      {"tga16-top.tga", Tga(pic, 16, true)},
      {"tga32-opaque.tga", Tga(pic, 32, false)},
      {"bmp8.bmp", Bmp(pic, BmpKind::Pal8, false)},
      {"bmp8-topdown.bmp", Bmp(pic, BmpKind::Pal8, true)},
      {"bmp24.bmp", Bmp(pic, BmpKind::Rgb24, false)},
      {"bmp24-topdown.bmp", Bmp(pic, BmpKind::Rgb24, true)},
      {"bmp32.bmp", Bmp(pic, BmpKind::Rgb32NoAlpha, false)},
      {"bmp32-alpha.bmp", Bmp(pic, BmpKind::Bitfields32Alpha, false)},
      // a TGA named like a BMP and a BMP named like a TGA: the content decides
      {"really-a-tga.bmp", Tga(pic, 24, false)},
      {"really-a-bmp.tga", Bmp(pic, BmpKind::Rgb24, false)},
  };
  for (const Case& c : cases) {
    const std::string dst = m_dir.file(std::string(c.name) + ".dds");
    EXPECT_EQ(Hex(Convert(Write(c.name, c.bytes), "DXT1", true, dst)), Hex(expected)) << c.name;
  }
  // A 16-bit BMP widens 5-bit channels by scaling, not by repeating bits, so
  // a few of its channels differ by one: its texture stays close.
  const std::string dst = m_dir.file("bmp16.dds");
  Convert(Write("bmp16.bmp", Bmp(pic, BmpKind::Rgb16, false)), "DXT1", false, dst);
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(Read(dst).DecodeLevel(0, rgba));
  ASSERT_EQ(rgba.size(), referenceRgba.size());
  for (size_t i = 0; i < rgba.size(); ++i) EXPECT_LE(std::abs(rgba[i] - referenceRgba[i]), 16) << i;
}

// Alpha comes from 32-bit TGA files, alpha-bit TGA files and 32-bit BMP files
// that declare an alpha mask; a 32-bit BMP without one stays opaque.
TEST_F(DxtexTest, AlphaComesOnlyFromSourcesThatHaveIt) {
  Picture pic = Make(16, 8, AlphaGradientFill);
  for (int y = 0; y < pic.h; ++y)
    for (int x = 0; x < pic.w; ++x) pic.At(x, y)[3] = uint8_t(x < 8 ? 0 : 255);  // survives the alpha bit
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool alpha;
  } cases[] = {
      {"t32.tga", Tga(pic, 32, false), true},
      {"t32-top.tga", Tga(pic, 32, true), true},
      {"t16a.tga", Tga(pic, 16, false, true), true},
      {"b32a.bmp", Bmp(pic, BmpKind::Bitfields32Alpha, false), true},
      {"b32a-top.bmp", Bmp(pic, BmpKind::Bitfields32Alpha, true), true},
      {"t24.tga", Tga(pic, 24, false), false},
      {"t16.tga", Tga(pic, 16, false, false), false},
      {"b32.bmp", Bmp(pic, BmpKind::Rgb32NoAlpha, false), false},
      {"b8.bmp", Bmp(Make(16, 8, FiveBitFill), BmpKind::Pal8, false), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dst = m_dir.file("alpha.dds");
    Convert(Write(c.name, c.bytes), "DXT3", false, dst);
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(Read(dst).DecodeLevel(0, rgba));
    for (int y = 0; y < pic.h; ++y)
      for (int x = 0; x < pic.w; ++x)
        ASSERT_EQ(rgba[(size_t(y) * size_t(pic.w) + size_t(x)) * 4 + 3], c.alpha ? pic.At(x, y)[3] : 255) << x << "," << y;
  }
}

// DXT1 has one bit of alpha: pixels below half opacity become transparent
// black, the others opaque.
TEST_F(DxtexTest, Dxt1KeepsOneBitOfAlpha) {
  Picture pic = Make(16, 8, GradientFill);
  for (int y = 0; y < pic.h; ++y)
    for (int x = 0; x < pic.w; ++x) pic.At(x, y)[3] = uint8_t(x * 17);
  const std::string dst = m_dir.file("cut.dds");
  Convert(Write("cut.tga", Tga(pic, 32, false)), "DXT1", false, dst);
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(Read(dst).DecodeLevel(0, rgba));
  for (int y = 0; y < pic.h; ++y)
    for (int x = 0; x < pic.w; ++x) {
      const uint8_t* px = &rgba[(size_t(y) * size_t(pic.w) + size_t(x)) * 4];
      if (x * 17 < 128)
        EXPECT_EQ(px[0] + px[1] + px[2] + px[3], 0) << x << "," << y;
      else
        EXPECT_EQ(px[3], 255) << x << "," << y;
    }
}

// Each level is the rounded mean of 2x2 pixels of the one before; a side of
// one is clamped, and an odd last column or row is dropped.
TEST_F(DxtexTest, MipLevelsAreRoundedBoxMeans) {
  struct Case {
    const char* name;
    Picture pic;
  } cases[] = {
      // means 526/4 and 518/4 round up to 132 and 130, which 565 holds exactly
      {"2x2", Picture{2, 2, {131, 129, 131, 255, 131, 129, 131, 255, 132, 130, 132, 255, 132, 130, 132, 255}}},
      // (120 + 144 + 1) / 2 and so on; the third pixel is dropped
      {"3x1", Picture{3, 1, {120, 126, 124, 255, 144, 134, 140, 255, 0, 255, 0, 255}}},
      {"1x3", Picture{1, 3, {120, 126, 124, 255, 144, 134, 140, 255, 0, 255, 0, 255}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dst = m_dir.file("m.dds");
    Convert(Write("m.tga", Tga(c.pic, 24, false)), "DXT1", true, dst);
    DdsFile dds = Read(dst);
    ASSERT_EQ(dds.LevelCount(), 2);
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(dds.DecodeLevel(1, rgba));
    EXPECT_EQ(rgba, (std::vector<uint8_t>{132, 130, 132, 255}));
  }
}

TEST_F(DxtexTest, SameInputGivesSameBytes) {
  const std::string src = Write("n.tga", Tga(Make(130, 97, NoiseFill), 32, false));
  for (const char* format : {"DXT1", "DXT3"}) {
    std::vector<uint8_t> first = Convert(src, format, true, m_dir.file("one.dds"));
    std::vector<uint8_t> second = Convert(src, format, true, m_dir.file("two.dds"));
    ASSERT_GT(first.size(), 128u);
    EXPECT_EQ(first, second) << format;
  }
}

TEST_F(DxtexTest, AThreadLimitChangesNoByte) {
  // Large enough for many block rows a worker; the limit only spreads them
  // over fewer threads.
  const std::string src = Write("big.tga", Tga(Make(256, 192, NoiseFill), 32, false));
  for (const char* format : {"DXT1", "DXT3"}) {
    const std::vector<uint8_t> free = Convert(src, format, true, m_dir.file("free.dds"));
    for (const char* limit : {"1", "2", "0", "many"}) {
      ScopedEnv threads("DXTEX_THREADS", limit);
      EXPECT_EQ(Convert(src, format, true, m_dir.file("limited.dds")), free) << format << " " << limit;
    }
  }
}

// The program passes Windows paths; they go through the path layer.
TEST_F(DxtexTest, WindowsPathsAndTheProgramsCommandLineWork) {
  ScopedEnv drives("TALLOWMERE_DRIVES", ("T=" + m_dir.path()).c_str());
  Write("Textures/Grass.tga", Tga(Make(8, 8, GradientFill), 24, false));
  std::filesystem::create_directory(m_dir.file("dat"));
  ASSERT_TRUE(RunAndWait(Tool().c_str(), "\"T:\\TEXTURES\\grass.tga\" DXT1 -m \"T:\\Dat\\grass.tga.dds\""));
  DdsFile dds = Read(m_dir.file("dat/grass.tga.dds"));
  EXPECT_EQ(dds.Width(), 8);
  EXPECT_EQ(dds.LevelCount(), 4);
  EXPECT_EQ(Entries(m_dir.file("dat")), std::vector<std::string>{"grass.tga.dds"});
}

// ---- failures --------------------------------------------------------------

TEST_F(DxtexTest, FailuresExitNonZeroAndLeaveNoFile) {
  const std::string good = Write("good.tga", Tga(Make(8, 8, GradientFill), 24, false));
  std::vector<uint8_t> truncated = Tga(Make(8, 8, GradientFill), 24, false);
  truncated.resize(truncated.size() - 5);
  std::vector<uint8_t> garbage(300);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 37 + 11);
  Write("truncated.tga", truncated);
  Write("garbage.tga", garbage);
  Write("empty.tga", {});
  Write("bm-only.bmp", {'B', 'M', 0, 0});
  Write("notes.txt", {'h', 'e', 'l', 'l', 'o'});
  std::filesystem::create_directory(m_dir.file("out"));
  std::filesystem::create_directory(m_dir.file("out/taken.dds"));  // a folder where the file should go
  const std::string out = m_dir.file("out/t.dds");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
  } cases[] = {
      {"missing source", {m_dir.file("missing.tga"), "DXT1", "-m", out}, 1},
      {"source is a folder", {m_dir.path(), "DXT1", "-m", out}, 1},
      {"garbage source", {m_dir.file("garbage.tga"), "DXT1", "-m", out}, 1},
      {"truncated source", {m_dir.file("truncated.tga"), "DXT3", "-m", out}, 1},
      {"empty source", {m_dir.file("empty.tga"), "DXT1", out}, 1},
      {"signature only", {m_dir.file("bm-only.bmp"), "DXT1", out}, 1},
      {"text source", {m_dir.file("notes.txt"), "DXT1", out}, 1},
      {"bad format word", {good, "DXT5", "-m", out}, 2},
      {"empty format word", {good, "", "-m", out}, 2},
      {"format word with blank", {good, "DXT1 ", "-m", out}, 2},
      {"no arguments", {}, 2},
      {"too few", {good, "DXT1"}, 2},
      {"too many", {good, "DXT1", "-m", out, "extra"}, 2},
      {"unknown option", {good, "DXT1", "-x", out}, 2},
      {"option but no target", {good, "DXT1", "-m"}, 2},
      {"target folder missing", {good, "DXT1", "-m", m_dir.file("out/none/t.dds")}, 1},
      {"target folder is a file", {good, "DXT1", "-m", m_dir.file("good.tga/t.dds")}, 1},
      {"target is a folder", {good, "DXT1", "-m", m_dir.file("out/taken.dds")}, 1},
      {"empty target", {good, "DXT1", "-m", ""}, 1},
  };
  const std::vector<std::string> before = Entries(m_dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolRun run = RunTool(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    // One line that names the tool or shows its usage.
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_TRUE(run.err.rfind("dxtex: ", 0) == 0 || run.err.rfind("usage: dxtex ", 0) == 0) << run.err;
    EXPECT_EQ(Entries(m_dir.file("out")), std::vector<std::string>{"taken.dds"});
    EXPECT_EQ(Entries(m_dir.path()), before);
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.file("out/taken.dds")));
  }
}

TEST_F(DxtexTest, MessagesSayWhatFailed) {
  const std::string good = Write("good.tga", Tga(Make(8, 8, GradientFill), 24, false));
  std::vector<uint8_t> truncated = Tga(Make(8, 8, GradientFill), 24, false);
  truncated.resize(40);
  const std::string cut = Write("cut.tga", truncated);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{m_dir.file("none.tga"), "DXT1", "-m", m_dir.file("o.dds")},
       "dxtex: cannot read \"" + m_dir.file("none.tga") +
           "\": the file cannot be opened or read (No such file or directory)\n"},
      {{cut, "DXT1", "-m", m_dir.file("o.dds")}, "dxtex: cannot read \"" + cut + "\": the file is truncated\n"},
      {{m_dir.path(), "DXT1", "-m", m_dir.file("o.dds")},
       "dxtex: cannot read \"" + m_dir.path() + "\": the file cannot be opened or read (Is a directory)\n"},
      {{good, "BC1", "-m", m_dir.file("o.dds")},
       "dxtex: unknown format \"BC1\" (DXT1 or DXT3); usage: dxtex SOURCE DXT1|DXT3 [-m] TARGET\n"},
      {{good}, "usage: dxtex SOURCE DXT1|DXT3 [-m] TARGET\n"},
      {{good, "DXT1", "-m", m_dir.file("no/o.dds")},
       "dxtex: cannot write \"" + m_dir.file("no/o.dds") + "\": No such file or directory\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(RunTool(c.args).err, c.err);
}

TEST_F(DxtexTest, UnwritableFolderLeavesNothing) {
  const std::string good = Write("good.tga", Tga(Make(8, 8, GradientFill), 24, false));
  const std::string locked = m_dir.file("locked");
  std::filesystem::create_directory(locked);
  ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
  if (::access(locked.c_str(), W_OK) == 0) {
    ::chmod(locked.c_str(), 0755);
    GTEST_SKIP() << "permissions do not stop this user";
  }
  ToolRun run = RunTool({good, "DXT1", "-m", locked + "/t.dds"});
  ::chmod(locked.c_str(), 0755);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "dxtex: cannot write \"" + locked + "/t.dds\": Permission denied\n");
  EXPECT_TRUE(std::filesystem::is_empty(locked));
}

TEST_F(DxtexTest, ExistingTargetIsReplacedOnlyOnSuccess) {
  const std::string dst = m_dir.file("keep.dds");
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  WriteBytes(dst, old);
  Write("garbage.tga", std::vector<uint8_t>(64, 0xEE));
  const std::string good = Write("good.tga", Tga(Make(8, 8, GradientFill), 24, false));
  const std::vector<std::vector<std::string>> failing = {
      {m_dir.file("garbage.tga"), "DXT1", "-m", dst},
      {m_dir.file("missing.tga"), "DXT1", "-m", dst},
      {good, "DXT2", "-m", dst},
  };
  for (const auto& args : failing) {
    EXPECT_NE(RunTool(args).exitCode, 0);
    EXPECT_EQ(ReadBytes(dst), old);
  }
  EXPECT_EQ(Entries(m_dir.path()), (std::vector<std::string>{"garbage.tga", "good.tga", "keep.dds"}));
  std::vector<uint8_t> fresh = Convert(good, "DXT1", true, dst);
  EXPECT_EQ(fresh.size(), 128u + 4 * 8 + 8 + 8 + 8);
  EXPECT_EQ(Read(dst).Width(), 8);
  EXPECT_EQ(Entries(m_dir.path()), (std::vector<std::string>{"garbage.tga", "good.tga", "keep.dds"}));
}

}  // namespace
