#include "platform/coursedata/TextureType.h"

#include <iterator>
#include <strings.h>

namespace {
// Indexed by type number.
constexpr const char* kTypeNames[] = {"fairway", "rough", "green",         "sand",   "fringe",
                                      "unplayable", "water", "out of bounds", "hazard", "dropable"};
constexpr int kTypeCount = static_cast<int>(std::size(kTypeNames));

// The value of a text made only of decimal digits, -1 otherwise or when above
// the last type.
int DecimalType(const char* text) {
  if (*text == '\0') return -1;
  int value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return -1;
    value = value * 10 + (*p - '0');
    if (value >= kTypeCount) return -1;
  }
  return value;
}
}  // namespace

int GetTextureType(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < kTypeCount; ++i)
    if (strcasecmp(name, kTypeNames[i]) == 0) return i;
  return DecimalType(name);
}
