// The rows of the "Input/Output Files" page: each joins a Browse button, an
// edit control and a file kind, and names the path setting that the row edits.
#pragma once

#include <cstdint>

#include "platform/mfc/CString.h"

class CTallowmereDoc;

// One row of a path table.
struct PathRowC {
  int32_t buttonId;  // the Browse button; also the row's PathSettingId
  int32_t editId;    // the edit control
  int32_t kindWord;  // bits 0 to 6 the file kind, bit 7 its texture variant
};

constexpr int32_t kPathRowTextureFlag = 0x80;

// The rows of "Input/Output Files" in table order, ended by (-1, -1, 19).
extern const PathRowC kInOutFilesRows[23];

// The kind word with bit 7 cleared.
int PathKindFromFlags(int kindWord);
// True when a row's button id ends its table (0 or negative).
inline bool IsPathTableEnd(const PathRowC& row) { return row.buttonId <= 0; }

// The extension that a row's Browse offers: "TGA" for a texture row, none for
// kind 19, else the kind's extension.
CString PathRowExtension(int kindWord);

// The setting of a row: kinds 17 and 19 by the button's PathSettingId, the
// others under the kind's path key (with " Texture" for a texture row).
CString ReadPathRow(CTallowmereDoc& doc, const PathRowC& row);
void WritePathRow(CTallowmereDoc& doc, const PathRowC& row, const char* value);
