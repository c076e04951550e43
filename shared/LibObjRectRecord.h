// The collision rectangle's block of a texture record in the finished
// library file (19 bytes).
#pragma once

#include <cstdint>

#include "platform/win/Types.h"

#pragma pack(push, 1)
struct LibObjRectRecord {
  BYTE reserved[8];  // zero
  uint8_t kind;
  float restitution;
  float slip;
  int16_t sound;  // the sound reference's id
};
#pragma pack(pop)
static_assert(sizeof(LibObjRectRecord) == 19);
