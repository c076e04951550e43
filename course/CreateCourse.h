// Create Course: the course build of a library document, from its settings
// to the compiled course registered under "Courses".
#pragma once

#include "platform/mfc/CString.h"
#include "platform/win/Types.h"

class CTallowmereDoc;

// What Create Course adds of the lighting, reflection and coastline data.
enum CompileDataChoice : int {
  kCompileNone = 0,
  kCompileCached = 1,
  kCompileRecalculate = 2,
};

// Under the wait cursor: the document's interactive flag from the argument
// and its settings mode on, the compiler's lights cleared, [Misc] "scale"
// taken (a value that is no scale above 0 stops here), then the course
// builder with the three choices. Only a course that was written is
// registered: "Courses\\{Course Id}" with its name ([Misc] "Course Name",
// "Unknown" when that is empty) and the course file's absolute path. True
// when the course was written, its path then in *written when given; every
// problem is in the log.
bool CreateCourse(CTallowmereDoc& doc, BOOL interactive, int reflections, int lighting, int coastline,
                  CString* written = nullptr);
