// Copy Tree Rotations: the rotation of every tree of a chosen course into
// the document's compiled course, patch by patch and tree by tree.
#include <cmath>
#include <cstring>
#include <span>

#include "course/CourseBuilder.h"
#include "platform/assettools/Log.h"
#include "platform/coursedata/CourseManager.h"
#include "platform/mfc/ResourceStrings.h"
#include "platform/ui/FileDialog.h"
#include "platform/util/FileMapper.h"
#include "platform/win/Number.h"
#include "platform/win/Path.h"

namespace {

constexpr const char* kCourseExt = "qzk";
constexpr const char* kCourseFilter = "Course files (*.qzk)|*.qzk|";
// Trees whose boxes start this far apart in y are not the same tree.
constexpr float kMinYTolerance = 0.001f;

void Tell(const char* text) { AppMessageBox(CString(text), ids::kAppTitle, MB_OK); }

// Whether the courses have the same patches with the same tree counts;
// logs the first difference.
bool SameShape(const CourseManager& source, const CourseManager& destination) {
  if (source.PatchCount() != destination.PatchCount()) {
    Error("Patch Counts don't match.  Can't continue", true);
    return false;
  }
  for (int i = 0; i < source.PatchCount(); ++i)
    if (source.GetPatchTablePtr()[i].m_numTrees != destination.GetPatchTablePtr()[i].m_numTrees) {
      Error("3D Tree Counts dont' match.  Cant' continue", true);
      return false;
    }
  return true;
}

}  // namespace

bool CCourseBuilder::CopyTreeRotations() {
  CFileDialog dialog(TRUE, kCourseExt, nullptr, OFN_HIDEREADONLY, kCourseFilter);
  CString destinationPath;
  if (!GetFinalCourseName(destinationPath)) {
    Error("Can't open the course file", true);
    return false;
  }
  if (dialog.DoModal() != IDOK || dialog.GetPathName().IsEmpty() || !tpath::Exists(dialog.GetPathName().view())) {
    Tell("Failed");
    return false;
  }
  const CString sourcePath = dialog.GetPathName();

  // Both courses are mapped for reading only, whatever the mode in force:
  // the destination is changed in memory and written whole at the end, so
  // that a command stopped on the way leaves it as it was.
  const FileMapperC::ScopedMode mode(false);
  CourseManager source(nullptr);
  if (!source.Init(sourcePath.c_str(), true)) {
    Tell("Failed");
    return false;
  }
  CourseManager destination(nullptr);
  if (!destination.Init(destinationPath.c_str(), true)) {
    Tell("Failed");
    return false;
  }
  // Every count is compared before the first byte changes.
  if (!SameShape(source, destination)) {
    Tell("Failed");
    return false;
  }

  for (int i = 0; i < source.PatchCount(); ++i) {
    source.LoadAPatch(i);
    destination.LoadAPatch(i);
    const TreeRecord* from = source.GetPatchTablePtr()[i].Trees();
    TreeRecord* to = destination.GetPatchTablePtr()[i].Trees();
    if (!from || !to) continue;
    for (int j = 0; j < source.GetPatchTablePtr()[i].m_numTrees; ++j) {
      if (from[j].m_compareId != to[j].m_compareId || std::fabs(from[j].m_minY - to[j].m_minY) > kMinYTolerance)
        Error("The source and destination courses appear to not match", false);
      std::memcpy(to[j].m_rotation, from[j].m_rotation, sizeof(to[j].m_rotation));
    }
  }
  destination.UpdateChecksum();
  std::string why;
  if (!WriteCourseFile(destinationPath, destination.Bytes(), why)) {
    Error(FormatC("Unable to write the course %s: %s", destinationPath.c_str(), why.c_str()).c_str(), true);
    Tell("Failed");
    return false;
  }
  Tell("Success");
  return true;
}
