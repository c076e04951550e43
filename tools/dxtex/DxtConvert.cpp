#include "tools/dxtex/DxtConvert.h"

#include <pthread.h>
#include <signal.h>
#include <squish.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "platform/util/ByteReader.h"
#include "platform/util/Dib.h"
#include "platform/win/AtomicFile.h"
#include "platform/win/Path.h"
#include "platform/win/Process.h"

namespace dxtex {
namespace {

// What the tool needs from a BMP header before CDib reads the picture: the
// alpha mask, which only the version 3 and later info headers carry.
namespace bmp {
constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoSizeOffset = kFileHeaderSize;
constexpr size_t kBitCountOffset = kFileHeaderSize + 14;
constexpr size_t kAlphaMaskOffset = kFileHeaderSize + 52;
constexpr uint32_t kMinHeaderWithAlphaMask = 56;
constexpr size_t kPeekBytes = kAlphaMaskOffset + 4;
}  // namespace bmp


struct SourceKind {
  bool bmp = false;
  uint32_t bmpAlphaMask = 0;  // non-zero for a 32-bit BMP that declares alpha
};

// Reads the first bytes of the file: a "BM" signature means BMP, anything
// else is read as TGA (which has no signature). False, errno set, when the
// path is no readable file.
bool PeekSource(const std::string& path, SourceKind& kind) {
  FILE* f = tpath::Open(path, "rb");
  if (!f) return false;
  std::unique_ptr<FILE, int (*)(FILE*)> closer(f, std::fclose);
  struct stat st;
  if (::fstat(::fileno(f), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  uint8_t head[bmp::kPeekBytes] = {};
  const size_t n = std::fread(head, 1, sizeof head, f);
  kind.bmp = n >= 2 && head[0] == 'B' && head[1] == 'M';
  if (kind.bmp && n >= bmp::kPeekBytes && head[bmp::kBitCountOffset] == 32 &&
      bytes::LoadU32(head + bmp::kInfoSizeOffset) >= bmp::kMinHeaderWithAlphaMask)
    kind.bmpAlphaMask = bytes::LoadU32(head + bmp::kAlphaMaskOffset);
  return true;
}

uint8_t ExtractMasked(uint32_t pixel, uint32_t mask) {
  const int shift = std::countr_zero(mask);
  const uint32_t max = mask >> shift;
  const uint32_t value = (pixel & mask) >> shift;
  return static_cast<uint8_t>((uint64_t(value) * 255 + max / 2) / max);
}

// Fills one output row (top-down) from stored row `stored` of the picture.
void ConvertRow(const CDib& dib, int stored, uint32_t alphaMask, uint8_t* out) {
  const int w = dib.Width();
  const int bpp = dib.Bpp();
  const uint8_t* p = dib.GetPixel(0, stored);
  if (bpp == 24 && p) {
    for (int x = 0; x < w; ++x, p += 3, out += 4) {
      out[0] = p[2];
      out[1] = p[1];
      out[2] = p[0];
      out[3] = 255;
    }
    return;
  }
  if (bpp == 32 && p && !alphaMask) {
    const bool alpha = dib.HasAlpha();
    for (int x = 0; x < w; ++x, p += 4, out += 4) {
      out[0] = p[2];
      out[1] = p[1];
      out[2] = p[0];
      out[3] = alpha ? p[3] : 255;
    }
    return;
  }
  // Palettised, 16-bit and masked pixels: the picture class knows them all.
  const uint8_t* raw = dib.Bits() + int64_t(stored) * dib.Stride();
  for (int x = 0; x < w; ++x, out += 4) {
    dib.GetPixelRGBA(x, stored, out);
    if (alphaMask) out[3] = ExtractMasked(bytes::LoadU32(raw + int64_t(x) * 4), alphaMask);
  }
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

int SquishFlags(DdsFormat format) {
  return (format == DdsFormat::Dxt1 ? squish::kDxt1 : squish::kDxt3) | squish::kColourClusterFit;
}

// Compresses the 4x4 blocks of one block row, pixels outside the picture
// masked off (so partial blocks at the right and bottom edges work).
void CompressBlockRow(const uint8_t* rgba, int width, int height, int blockRow, uint8_t* out, size_t blockBytes,
                      int flags) {
  const int y0 = blockRow * 4;
  uint8_t pixels[16 * 4];
  for (int x0 = 0; x0 < width; x0 += 4, out += blockBytes) {
    std::memset(pixels, 0, sizeof pixels);
    int mask = 0;
    for (int py = 0; py < 4 && y0 + py < height; ++py) {
      const int count = std::min(4, width - x0);
      std::memcpy(pixels + py * 16, rgba + (size_t(y0 + py) * size_t(width) + size_t(x0)) * 4, size_t(count) * 4);
      mask |= ((1 << count) - 1) << (py * 4);
    }
    squish::CompressMasked(pixels, mask, out, flags);
  }
}

// Blocks one worker should at least get: cluster fit takes tens of
// microseconds a block, about what starting a thread costs.
constexpr int kBlocksPerWorker = 32;

int WorkerCount(int blocks, int blockRows) {
  static const int limit = ThreadLimit(std::getenv(kThreadsVariable), UsableCores());
  return std::max(1, std::min({limit, blockRows, blocks / kBlocksPerWorker}));
}

// Compresses one level. Blocks do not depend on each other, so block rows are
// shared out among threads and the bytes are the same however many run.
// (The library's own whole-image call does the same through OpenMP, whose
// idle threads spin long enough to cost a short run tens of milliseconds.)
void CompressLevel(const uint8_t* rgba, int width, int height, uint8_t* out, DdsFormat format) {
  const int flags = SquishFlags(format);
  const size_t blockBytes = DdsBlockBytes(format);
  const int blocksX = (width + 3) / 4, blockRows = (height + 3) / 4;
  const size_t rowBytes = size_t(blocksX) * blockBytes;
  std::atomic<int> next{0};
  auto work = [&] {
    for (int row = next++; row < blockRows; row = next++)
      CompressBlockRow(rgba, width, height, row, out + size_t(row) * rowBytes, blockBytes, flags);
  };
  std::vector<std::thread> workers;
  const int count = WorkerCount(blocksX * blockRows, blockRows);
  for (int i = 1; i < count; ++i) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads: this one does the rest
    }
  }
  work();
  for (std::thread& t : workers) t.join();
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

int ThreadLimit(const char* value, int cores) {
  if (value && *value) {
    char* end = nullptr;
    const long n = std::strtol(value, &end, 10);
    if (*end == '\0' && n >= 1) return static_cast<int>(std::min<long>(n, cores));
  }
  return cores;
}

bool LoadSourceImage(const std::string& path, RgbaImage& image, std::string& error) {
  image = RgbaImage{};
  SourceKind kind;
  CDib dib;
  if (!PeekSource(path, kind)) {
    const int e = errno;
    error = "cannot read " + Quoted(path) + ": " + CDib::StatusText(CDib::Status::CannotOpen) + " (" +
            std::strerror(e ? e : EIO) + ")";
    return false;
  }
  const BOOL loaded = kind.bmp ? dib.Load(path.c_str()) : dib.LoadTarga(path.c_str());
  if (!loaded) {
    error = "cannot read " + Quoted(path) + ": " + CDib::StatusText(dib.LastStatus());
    return false;
  }
  const uint32_t alphaMask = dib.Bpp() == 32 ? kind.bmpAlphaMask : 0;
  const int w = dib.Width(), h = dib.Height();
  image.width = w;
  image.height = h;
  image.alpha = dib.HasAlpha() || alphaMask != 0;
  image.rgba.resize(size_t(w) * size_t(h) * 4);
  const size_t rowBytes = size_t(w) * 4;
  for (int r = 0; r < h; ++r) {
    // Bottom-up images store the picture's bottom row first.
    const int stored = dib.TopDown() ? r : h - 1 - r;
    ConvertRow(dib, stored, alphaMask, image.rgba.data() + size_t(r) * rowBytes);
  }
  return true;
}

void Downsample(const uint8_t* src, int width, int height, uint8_t* dst) {
  const int dw = std::max(1, width / 2), dh = std::max(1, height / 2);
  const size_t srcRow = size_t(width) * 4;
  for (int y = 0; y < dh; ++y) {
    const uint8_t* r0 = src + size_t(2 * y) * srcRow;
    const uint8_t* r1 = src + size_t(std::min(2 * y + 1, height - 1)) * srcRow;
    for (int x = 0; x < dw; ++x, dst += 4) {
      const size_t c0 = size_t(2 * x) * 4;
      const size_t c1 = size_t(std::min(2 * x + 1, width - 1)) * 4;
      for (size_t ch = 0; ch < 4; ++ch)
        dst[ch] = static_cast<uint8_t>((r0[c0 + ch] + r0[c1 + ch] + r1[c0 + ch] + r1[c1 + ch] + 2) >> 2);
    }
  }
}

std::vector<uint8_t> EncodeDds(const RgbaImage& image, DdsFormat format, bool mipChain) {
  const int w = image.width, h = image.height;
  const int levels = mipChain ? DdsFullMipCount(w, h) : 1;
  size_t total = dds::kDataOffset;
  for (int i = 0; i < levels; ++i) total += DdsLevelBytes(format, DdsLevelSide(w, i), DdsLevelSide(h, i));

  std::vector<uint8_t> out(total);
  const DdsHeader header = MakeDdsHeader(format, w, h, mipChain);
  std::memcpy(out.data(), &dds::kMagic, 4);
  std::memcpy(out.data() + 4, &header, sizeof header);

  size_t offset = dds::kDataOffset;
  CompressLevel(image.rgba.data(), w, h, out.data() + offset, format);
  offset += DdsLevelBytes(format, w, h);
  if (levels == 1) return out;

  // Two scratch levels taken in turn: each level is made from the one before.
  std::vector<uint8_t> scratch[2];
  scratch[0].resize(size_t(DdsLevelSide(w, 1)) * size_t(DdsLevelSide(h, 1)) * 4);
  scratch[1].resize(size_t(DdsLevelSide(w, 2)) * size_t(DdsLevelSide(h, 2)) * 4);
  const uint8_t* prev = image.rgba.data();
  for (int i = 1; i < levels; ++i) {
    uint8_t* cur = scratch[(i - 1) % 2].data();
    Downsample(prev, DdsLevelSide(w, i - 1), DdsLevelSide(h, i - 1), cur);
    const int lw = DdsLevelSide(w, i), lh = DdsLevelSide(h, i);
    CompressLevel(cur, lw, lh, out.data() + offset, format);
    offset += DdsLevelBytes(format, lw, lh);
    prev = cur;
  }
  return out;
}

bool ParseFormatWord(std::string_view word, DdsFormat& format) {
  if (EqualsNoCase(word, "DXT1")) {
    format = DdsFormat::Dxt1;
    return true;
  }
  if (EqualsNoCase(word, "DXT3")) {
    format = DdsFormat::Dxt3;
    return true;
  }
  return false;
}

// Commits the file with the signals that end the tool held off: replacing
// a file takes a name in between and a rename, and an end between the two
// would leave that name behind. A signal that came meanwhile ends the tool
// once the file is in place.
static bool CommitWhole(AtomicFile& file) {
  sigset_t ending, before;
  sigemptyset(&ending);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&ending, sig);
  ::pthread_sigmask(SIG_BLOCK, &ending, &before);
  const bool ok = file.Commit();
  const int e = errno;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = e;
  return ok;
}

bool ConvertTexture(const std::string& source, DdsFormat format, bool mipChain, const std::string& target,
                    std::string& error) {
  RgbaImage image;
  if (!LoadSourceImage(source, image, error)) return false;
  const std::vector<uint8_t> bytes = EncodeDds(image, format, mipChain);
  AtomicFile file;
  if (!file.Open(target) || !file.Write(bytes.data(), bytes.size()) || !CommitWhole(file)) {
    const int e = errno;
    error = "cannot write " + Quoted(target) + ": " + std::strerror(e ? e : EIO);
    return false;
  }
  return true;
}

int RunDxtex(int argc, const char* const* argv, std::FILE* err) {
  constexpr const char* kUsage = "usage: dxtex SOURCE DXT1|DXT3 [-m] TARGET";
  bool mipChain = false;
  const char* target = nullptr;
  if (argc == 5 && std::strcmp(argv[3], "-m") == 0) {
    mipChain = true;
    target = argv[4];
  } else if (argc == 4 && std::strcmp(argv[3], "-m") != 0) {
    target = argv[3];
  } else {
    std::fprintf(err, "%s\n", kUsage);
    return kExitUsage;
  }
  DdsFormat format;
  if (!ParseFormatWord(argv[2], format)) {
    std::fprintf(err, "dxtex: unknown format \"%s\" (DXT1 or DXT3); %s\n", argv[2], kUsage);
    return kExitUsage;
  }
  std::string error;
  try {
    if (ConvertTexture(argv[1], format, mipChain, target, error)) return kExitOk;
  } catch (const std::bad_alloc&) {
    error = "not enough memory to convert \"" + std::string(argv[1]) + "\"";
  }
  std::fprintf(err, "dxtex: %s\n", error.c_str());
  return kExitFailed;
}

}  // namespace dxtex
