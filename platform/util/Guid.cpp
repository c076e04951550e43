/*
 * Converts GUIDs between their field form and the braced hex text, compares them and draws random
 * ones. Parsing first gathers the hex digits, then packs them into the fields. Both functions that
 * produce a GUID build it in a local and copy it out last, so a failure leaves the caller's GUID
 * alone.
 */
#include "platform/util/Guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Positions of the dashes in the text form.
constexpr int kDashes[] = {9, 14, 19, 24};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsDash(int i) {
  for (int d : kDashes)
    if (i == d) return true;
  return false;
}

}  // namespace

HRESULT CGUIDUtils::GUIDFromString(const char* text, GUID* guid) {
  if (!text || !guid) return E_FAIL;
  if (std::strlen(text) != static_cast<size_t>(kGuidTextLength)) return E_FAIL;
  if (text[0] != '{' || text[kGuidTextLength - 1] != '}') return E_FAIL;
  // Of the 38 characters, two braces and four dashes drop out, so a text that passes the checks
  // fills exactly 32 digits.
  uint8_t digits[32];
  int n = 0;
  for (int i = 1; i < kGuidTextLength - 1; ++i) {
    if (IsDash(i)) {
      if (text[i] != '-') return E_FAIL;
      continue;
    }
    int v = HexValue(text[i]);
    if (v < 0) return E_FAIL;
    digits[n++] = static_cast<uint8_t>(v);
  }
  auto take = [&](int first, int count) {
    uint32_t v = 0;
    // Each digit shifts the earlier ones up four bits: 0, A, B, 4 give 0x0AB4.
    for (int i = 0; i < count; ++i) v = (v << 4) | digits[first + i];
    return v;
  };
  GUID g;
  g.Data1 = take(0, 8);
  g.Data2 = static_cast<uint16_t>(take(8, 4));
  g.Data3 = static_cast<uint16_t>(take(12, 4));
  for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<uint8_t>(take(16 + 2 * i, 2));
  *guid = g;
  return S_OK;
}

void CGUIDUtils::StringFromGUID(const GUID* guid, char* text) {
  if (!text) return;
  if (!guid) {
    text[0] = '\0';
    return;
  }
  std::snprintf(text, kGuidTextLength + 1, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(guid->Data1), static_cast<unsigned>(guid->Data2),
                static_cast<unsigned>(guid->Data3), guid->Data4[0], guid->Data4[1], guid->Data4[2], guid->Data4[3],
                guid->Data4[4], guid->Data4[5], guid->Data4[6], guid->Data4[7]);
}

std::string CGUIDUtils::ToString(const GUID& guid) {
  char text[kGuidTextLength + 1];
  StringFromGUID(&guid, text);
  return text;
}

bool CGUIDUtils::IsEqualGuid(const GUID* a, const GUID* b) {
  // Two null pointers count as equal, one null pointer as different from any GUID.
  if (!a || !b) return a == b;
  return *a == *b;
}

HRESULT CoCreateGuid(GUID* guid) {
  if (!guid) return E_FAIL;
  uint8_t bytes[16];
  size_t have = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
  // continues from what it already has.
  while (have < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + have, sizeof bytes - have, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return E_FAIL;
    have += static_cast<size_t>(n);
  }
  GUID g;
  std::memcpy(&g, bytes, sizeof g);
  // Keeps the low 12 bits and sets the top digit to 4: 0xABCD becomes 0x4BCD.
  g.Data3 = static_cast<uint16_t>((g.Data3 & 0x0FFF) | 0x4000);  // version 4
  g.Data4[0] = static_cast<uint8_t>((g.Data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
  *guid = g;
  return S_OK;
}
