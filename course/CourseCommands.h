// The library document's menu commands that the course layer carries out.
// The document lies in a lower layer, so the application hands these
// commands here instead of to the document's own table.
#pragma once

#include "platform/win/Types.h"

class CTallowmereDoc;

// Whether the command is one of these, and running it for the document.
bool IsCourseCommand(UINT id);
void RunCourseCommand(CTallowmereDoc& doc, UINT id);

// Copy Tree Rotations (menu 32781): a course builder for the document and
// the texture list of GetDoc's document runs CCourseBuilder::CopyTreeRotations.
void OnCopyTreeRotations(CTallowmereDoc& doc);
