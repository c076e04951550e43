/*
 * Converts a lie's coefficients to and from comma-separated text. Both readers share SplitValues
 * and differ only in how they treat a short text: one falls back to a whole preset, the other
 * changes just the leading positions.
 */
#include "library/items/LieCoefsText.h"

#include <string>
#include <vector>

#include "library/items/BallPresets.h"
#include "platform/win/Number.h"

namespace {
// Up to `limit` values of a comma-separated text. Empty fields are skipped,
// so a trailing comma (as the writer leaves) adds no value.
std::vector<float> SplitValues(const char* text, int limit) {
  std::vector<float> values;
  if (!text) return values;
  std::string field;
  for (const char* p = text;; ++p) {
    if (*p == ',' || *p == '\0') {
      // Values beyond the limit are dropped, not reported.
      if (!field.empty() && static_cast<int>(values.size()) < limit)
        values.push_back(static_cast<float>(AtofC(field.c_str())));
      field.clear();
      if (*p == '\0') break;
    } else {
      field += *p;
    }
  }
  return values;
}
}  // namespace

LieCoefsC ReadLieCoefs(const char* text) {
  std::vector<float> values = SplitValues(text, LieCoefsC::kCount);
  LieCoefsC coefs;
  if (static_cast<int>(values.size()) < LieCoefsC::kCount) {
    GetBallPreset(coefs, BallPresetTable::kFairway);
    return coefs;
  }
  for (int i = 0; i < LieCoefsC::kCount; ++i) coefs[i] = values[static_cast<size_t>(i)];
  return coefs;
}

int ApplyLieCoefsText(LieCoefsC& coefs, const char* text) {
  std::vector<float> values = SplitValues(text, LieCoefsC::kCount);
  // Positions count the values found, not the commas: "0.5,,0.7" sets coefficients 0 and 1.
  for (size_t i = 0; i < values.size(); ++i) coefs[static_cast<int>(i)] = values[i];
  return static_cast<int>(values.size());
}

CString FormatLieCoefs(const LieCoefsC& coefs) {
  std::string text;
  // "%f" keeps six decimals, so 0.5 becomes "0.500000," and finer digits are lost.
  for (int i = 0; i < LieCoefsC::kCount; ++i) text += FormatC("%f,", static_cast<double>(coefs[i]));
  return CString(std::move(text));
}
