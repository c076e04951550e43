/*
 * Takes a document through one course build and registers the result, each step stopping the rest
 * when it fails. Flags, lights and scale are settled first, because the builder works from the
 * document's state. Registration comes last and needs both a final course name and a course that
 * was written.
 */
#include "course/CreateCourse.h"

#include "course/CourseBuilder.h"
#include "library/IniFileSubstitute.h"
#include "library/TallowmereDoc.h"
#include "library/writer/Registration.h"
#include "platform/assettools/Log.h"
#include "platform/coursecompiler/Light.h"
#include "platform/ui/WaitCursor.h"
#include "platform/win/Number.h"
#include "platform/win/Path.h"

namespace {

constexpr const char* kCourseNameKey = "Course Name";
constexpr const char* kUnknownCourse = "Unknown";
constexpr int kCourseNameSize = 256;

}  // namespace

bool CreateCourse(CTallowmereDoc& doc, BOOL interactive, int reflections, int lighting, int coastline,
                  CString* written) {
  CWaitCursor wait;
  doc.m_bInteractive = interactive != FALSE;
  doc.m_bSettingsMode = true;
  ltRemoveLights();
  if (!TakeCourseScale(doc)) return false;

  CCourseBuilder builder(&doc, &doc.m_Textures);
  builder.Build(reflections, lighting, coastline);
  CString course;
  if (!builder.GetFinalCourseName(course)) return false;
  if (!builder.CourseWritten()) {
    Error(FormatC("The course %s was not written, so it is not registered.", course.c_str()).c_str(), false);
    return false;
  }
  CString name = doc.m_Settings.ReadString(settings::kMisc, kCourseNameKey, kCourseNameSize - 1);
  if (name.IsEmpty()) name = kUnknownCourse;
  // Absolute, so the registered path does not depend on the folder the program was started in.
  const CString path(tpath::Absolute(course.view()));
  RegisterLibrary(builder.m_courseId, path.c_str(), name.c_str(), registration::kCoursesKey);
  if (written) *written = path;
  return true;
}
