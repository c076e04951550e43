// The library document's menu commands that the course layer carries out.
// The document lies in a lower layer, so the application installs these as
// document commands (CTallowmereDoc::InstallCommand).
#pragma once

class CTallowmereDoc;

// Copy Tree Rotations (menu 32781): a course builder for the document and
// the texture list of GetDoc's document runs CCourseBuilder::CopyTreeRotations.
void OnCopyTreeRotations(CTallowmereDoc& doc);
