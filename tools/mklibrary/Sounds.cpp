/*
 * Renders one gliding tone as a complete WAV file in memory. WavBytes writes the header through
 * Put and PutTag, then makes each sample from a running phase, which SineQ15 turns into a sine,
 * scaled by amplitude and envelope. The header's sizes are computed before any sample exists, so
 * the loop must append exactly count samples.
 */
#include "tools/mklibrary/Sounds.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace mklibrary {
namespace {

constexpr int kBitsPerSample = 16;
constexpr int kChannels = 1;
constexpr uint16_t kFormatPcm = 1;
constexpr uint32_t kFmtChunkSize = 16;

// Low byte first, as RIFF wants: 0x1234 in two bytes becomes 34 12.
void Put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutTag(std::vector<uint8_t>& out, std::string_view tag) { out.insert(out.end(), tag.begin(), tag.end()); }

// A sine of the phase (a full turn is 2^32) in Q15: a parabola corrected
// towards the sine, within about 0.1% of it.
int SineQ15(uint32_t phase) {
  const int t = static_cast<int>(phase >> 16) - 32768;  // -32768 .. 32767
  int y = static_cast<int>((int64_t(4) * t * (32768 - std::abs(t))) >> 15);
  const int y2 = static_cast<int>((int64_t(y) * std::abs(y)) >> 15);
  y += (225 * (y2 - y)) / 1000;
  return -y;  // the parabola is upside down: t runs from -half a turn
}

}  // namespace

std::vector<uint8_t> WavBytes(const SoundPlan& spec) {
  const int rate = std::max(1, spec.sampleRate);
  const int64_t count = int64_t(rate) * std::max(1, spec.milliseconds) / 1000;
  const int64_t attack = std::max<int64_t>(1, int64_t(rate) * std::max(0, spec.attackMs) / 1000);
  const uint32_t dataBytes = static_cast<uint32_t>(count * kChannels * (kBitsPerSample / 8));

  std::vector<uint8_t> out;
  out.reserve(44 + dataBytes);
  PutTag(out, "RIFF");
  // The RIFF size leaves out the tag and this field itself: 44 - 8 = 36.
  Put(out, 36 + dataBytes, 4);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put(out, kFmtChunkSize, 4);
  Put(out, kFormatPcm, 2);
  Put(out, kChannels, 2);
  Put(out, static_cast<uint32_t>(rate), 4);
  Put(out, static_cast<uint32_t>(rate * kChannels * kBitsPerSample / 8), 4);
  Put(out, kChannels * kBitsPerSample / 8, 2);
  Put(out, kBitsPerSample, 2);
  PutTag(out, "data");
  Put(out, dataBytes, 4);

  uint32_t phase = 0;
  const int64_t decay = std::max<int64_t>(1, count - attack);
  for (int64_t i = 0; i < count; ++i) {
    const int64_t hz = spec.startHz + (int64_t(spec.endHz) - spec.startHz) * i / count;
    // Unsigned wrap-around is the full turn. 1000 Hz at 8000 samples a second adds 2^29, so eight
    // samples make a cycle.
    phase += static_cast<uint32_t>((static_cast<uint64_t>(std::max<int64_t>(0, hz)) << 32) / static_cast<uint64_t>(rate));
    int64_t envelope;  // Q15
    if (i < attack) {
      envelope = 32768 * i / attack;
    } else {
      // Falls with the square of the time left: halfway through the decay a quarter, 8192,
      // remains.
      const int64_t left = count - i;
      envelope = 32768 * left * left / (decay * decay);
    }
    const int64_t sample = int64_t(SineQ15(phase)) * spec.amplitude / 32768 * envelope / 32768;
    // An amplitude above 32767 can leave the int16_t range; the clamp keeps such a peak from
    // wrapping to the other sign.
    Put(out, static_cast<uint32_t>(static_cast<int16_t>(std::clamp<int64_t>(sample, -32768, 32767))), 2);
  }
  return out;
}

}  // namespace mklibrary
