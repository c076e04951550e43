/*
 * Copies tree rotations for the given document, taking its own textures when GetDoc returns null.
 */
#include "course/CourseCommands.h"

#include "course/CourseBuilder.h"
#include "library/TallowmereDoc.h"

void OnCopyTreeRotations(CTallowmereDoc& doc) {
  CTallowmereDoc* current = GetDoc();
  CCourseBuilder builder(&doc, &(current ? current : &doc)->m_Textures);
  builder.CopyTreeRotations();
}
