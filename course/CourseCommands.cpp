#include "course/CourseCommands.h"

#include "course/CourseBuilder.h"
#include "library/TallowmereDoc.h"

bool IsCourseCommand(UINT id) { return id == doccmd::kCopyTreeRotations; }

void RunCourseCommand(CTallowmereDoc& doc, UINT id) {
  if (id == doccmd::kCopyTreeRotations) OnCopyTreeRotations(doc);
}

void OnCopyTreeRotations(CTallowmereDoc& doc) {
  CTallowmereDoc* current = GetDoc();
  CCourseBuilder builder(&doc, &(current ? current : &doc)->m_Textures);
  builder.CopyTreeRotations();
}
