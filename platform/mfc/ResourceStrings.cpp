/*
 * Routes string reads through one global lookup pointer; while it is null, FindStringText answers
 * null for every id.
 */
#include "platform/mfc/ResourceStrings.h"

namespace {
StringTableLookup g_lookup = nullptr;
}  // namespace

StringTableLookup SetStringTable(StringTableLookup lookup) {
  StringTableLookup previous = g_lookup;
  g_lookup = lookup;
  return previous;
}

const char* FindStringText(UINT id) { return g_lookup ? g_lookup(id) : nullptr; }

CString LoadStringId(UINT id) { return CString(FindStringText(id)); }
