// Numbers of the texture render-properties ini written as decimal integers:
// flag words as their signed 32-bit value and floats as their IEEE-754 bit
// pattern, so a value read back is the same bit for bit.
#pragma once

#include <bit>
#include <cstdint>

// The float's 32-bit pattern taken as a signed integer (0.1f is 1036831949).
constexpr int32_t FloatToIniBits(float value) { return std::bit_cast<int32_t>(value); }
// The float whose bit pattern the integer holds.
constexpr float IniBitsToFloat(int32_t bits) { return std::bit_cast<float>(bits); }
// A flag word as the signed integer the ini holds, and back.
constexpr int32_t FlagsToIniInt(uint32_t flags) { return static_cast<int32_t>(flags); }
constexpr uint32_t IniIntToFlags(int32_t value) { return static_cast<uint32_t>(value); }
