// The program's string table as the framework loads it: the table itself
// belongs to the resources layer, which installs its lookup at start-up
// (InstallStringTable), so the framework reads strings without depending on it.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/win/Types.h"

// The string ids that the framework and the prompt service ask for; the
// program's other ids are in resources/StringTable.h.
namespace ids {
constexpr UINT kAppTitle = 57344;
constexpr UINT kErrorCaption = 61342;
constexpr UINT kInvalidBitmap = 61344;
constexpr UINT kUnableToLaunch = 61349;
}  // namespace ids

// Answers the text of a string id, or null when the table has no such id.
using StringTableLookup = const char* (*)(UINT id);

// Installs the table's lookup (null: none); returns the one installed before.
StringTableLookup SetStringTable(StringTableLookup lookup);

// The text of a string id, or null when the table has no such id or no table
// is installed.
const char* FindStringText(UINT id);
// The text of a string id; "" when there is none.
CString LoadStringId(UINT id);
