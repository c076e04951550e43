// The 25 named ball-behaviour presets. Entries 0 to 23 are fixed; entry 24,
// "(user defined)", is one writable set for the whole process that starts as
// a copy of entry 0 and is never saved.
#pragma once

#include "library/items/LieCoefs.h"
#include "platform/win/Types.h"

namespace BallPresetTable {
constexpr int kCount = 25;
constexpr int kFairway = 0;       // every new lie starts from it
constexpr int kUserDefined = 24;  // the writable entry
constexpr UINT kFirstNameId = 61290;  // entry i is named by string 61290 + i

// The entry at an index 0 to 24 (asserted).
const LieCoefsC& Entry(int index);
// The string id of the entry's name.
constexpr UINT NameId(int index) { return kFirstNameId + static_cast<UINT>(index); }
// Replaces the user-defined entry.
void SetUserDefined(const LieCoefsC& coefs);
// The first entry, from 0 up to 24, equal to the coefficients; -1 when none is.
int Find(const LieCoefsC& coefs);
}  // namespace BallPresetTable

// Copies the ten coefficients of entry `index` (0 to 24, asserted) into dest.
void GetBallPreset(LieCoefsC& dest, int index);
