// GUID texts in the braced registry form "{8-4-4-4-12}" and new random GUIDs.
#pragma once

#include <string>

#include "platform/win/Types.h"

class CGUIDUtils {
public:
  // Characters of the text form, without the terminator.
  static constexpr int kGuidTextLength = 38;

  // Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in either letter case:
  // 0 on success; E_FAIL (negative) for any other text (wrong length,
  // missing braces or dashes, a non-hex digit), leaving the GUID untouched.
  static HRESULT GUIDFromString(const char* text, GUID* guid);
  // Writes the braced upper-case form: 38 characters and a terminator, so the
  // buffer must hold at least 39 bytes.
  static void StringFromGUID(const GUID* guid, char* text);
  // The same form as a string.
  static std::string ToString(const GUID& guid);
  // True when both GUIDs hold the same 16 bytes.
  static bool IsEqualGuid(const GUID* a, const GUID* b);
};

// A new random (version 4) GUID from the system's random source; E_FAIL when
// no random bytes could be had.
HRESULT CoCreateGuid(GUID* guid);
