#include "course/CourseBuilder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "course/ColorPasses.h"
#include "shared/CourseFiles.h"
#include "library/IniFileSubstitute.h"
#include "library/TallowmereDoc.h"
#include "platform/assettools/Log.h"
#include "platform/coursecompiler/CourseCompiler.h"
#include "platform/mfc/CFile.h"
#include "platform/util/FilePath.h"
#include "platform/util/Guid.h"
#include "platform/util/Random.h"
#include "platform/win/Number.h"
#include "platform/win/Path.h"
#include "platform/win/Time.h"

namespace {

constexpr const char* kMaxDetailKey = "Max Detail";
constexpr const char* kCourseIdKey = "Course Id";
constexpr const char* kPatchWidthKey = "patch width";
constexpr const char* kScaleKey = "scale";
constexpr const char* kTempDatPrefix = "dat";
constexpr const char* kStructureObjectsKey = "Structure Objects";
constexpr const char* kTournamentObjectsKey = "Tournament Objects";
constexpr const char* kPositionFileKey = "Position File";
constexpr const char* kSituationFileKey = "Situation File";
// The course that gets no colour passes.
constexpr const char* kNoColorPassesCourseId = "{F81AC867-02E1-4BB1-A756-64024CE9D063}";
// Long enough for any path a setting holds: paths are never cut short.
constexpr int kPathReadLength = 32767;

}  // namespace

CCourseBuilder::CCourseBuilder(CTallowmereDoc* doc, CDrawableBmpArray* textures)
    : m_pSettings(&doc->m_Settings), m_pDoc(doc), m_pTerrainTextures(textures) {
  m_libraryId = m_pSettings->GetGuidFromINI(settings::kLibraryId);
  m_courseId = m_pSettings->GetGuidFromINI(kCourseIdKey);
  m_patchWidth = m_pSettings->GetInt(settings::kMisc, kPatchWidthKey, 0);
  if (m_patchWidth <= 0) m_patchWidth = kDefaultPatchWidth;
  // The trees' random turns repeat from build to build.
  seedrn(1);
}

CCourseBuilder::~CCourseBuilder() { delete m_pCompiler; }

CString CCourseBuilder::GetIntermediateFile(const char* key) const {
  CString path = m_pSettings->ReadString(settings::kIntermediateFiles, key, kPathReadLength);
  if (!path.IsEmpty()) MakeAbsolutePath(path);
  return path;
}

bool CCourseBuilder::GetFinalCourseName(CString& name) const {
  name = GetIntermediateFile(kMaxDetailKey);
  if (name.IsEmpty()) {
    Error("Unable to find the final course name", false);
    return false;
  }
  return true;
}

bool CCourseBuilder::MadeThisBuild(const std::string& path) const {
  const std::string resolved = tpath::Resolve(path);
  return std::find(m_made.begin(), m_made.end(), resolved) != m_made.end();
}

void CCourseBuilder::Build(int reflections, int lighting, int coastline) {
  m_bCourseWritten = false;
  CString course;
  if (!GetFinalCourseName(course)) return;

  CString dat = GetIntermediateFile(settings::kDatFile);
  const bool temporary = dat.IsEmpty();
  if (temporary) {
    CTallowmereDoc* active = GetDoc();
    CString folder = (active ? active : m_pDoc)->GetDatFolder();
    // Without a dat folder the system's temporary folder, not the current one.
    if (folder.IsEmpty()) folder = CString(tpath::TempFolder());
    char name[MAX_PATH];
    // Unique number 0: the name is drawn afresh until a new file can be
    // created, so no file of anyone else is taken over.
    if (GetTempFileNameA(folder.c_str(), kTempDatPrefix, 0, name) == 0) {
      Error(FormatC("Unable to create a temporary terrain file in %s; the course was not built.", folder.c_str()).c_str(),
            false);
      return;
    }
    dat = name;
    m_temporaryDat = tpath::Resolve(dat.view());
    m_made.push_back(m_temporaryDat);
  }

  bool terrain = UpdateDatFromDgn(dat.c_str(), !temporary) && LoadTerrainDat(dat.c_str());
  if (temporary) tpath::Remove(dat.view());
  if (!terrain) {
    Error("The course was not built: there is no valid terrain.", false);
    return;
  }

  AddTreeLocators();
  AddStructureObjects(GetIntermediateFile(kStructureObjectsKey));
  AddStructureObjects(GetIntermediateFile(kTournamentObjectsKey));
  m_pCompiler->AssignTextureCoords();
  m_pCompiler->AddPanorama(&m_libraryId);

  const CString position = GetIntermediateFile(kPositionFileKey);
  if (!tpath::Exists(position.view()))
    Error(FormatC("Unable to open the position file: %s. The course won't run in the game!", position.c_str()).c_str(),
          false);
  m_pCompiler->SetPositionFileIni(position.c_str());
  const CString situation = m_pSettings->ReadString(settings::kPaths16Bit, kSituationFileKey, kPathReadLength);
  if (!situation.IsEmpty()) m_pCompiler->SetSituationFile(situation.c_str());
  AddGalleries();
  m_pDoc->AddCourseLights();

  // The course is completed in memory (its extra data, the colour passes)
  // and written once, so that a build that fails or is stopped on the way
  // leaves the previous course file as it was.
  std::vector<uint8_t> file;
  if (!m_pCompiler->Compile(course.c_str(), file, nullptr)) return;

  // Reflection, lighting and coastline data; each generator logs what it
  // generated or took from its cache.
  if (reflections != 0)
    CourseCompiler::GenerateReflectionData(file, course.c_str(), m_pDoc->ReadPathById(kPathReflections).c_str(),
                                           reflections == 2);
  if (lighting != 0) {
    const CString positionFolder = CFilePath(m_pDoc->ReadPathById(kPathPositionFile)).GetPathName();
    CourseCompiler::GenerateLightingData(file, course.c_str(), m_pDoc->ReadPathById(kPathLighting).c_str(),
                                         positionFolder.c_str(), lighting == 2);
  }
  if (coastline != 0) {
    const CString folder = m_pDoc->ReadPathById(kPathCoastline);
    if (folder.IsEmpty()) {
      Error(FormatC("No \"Coastline Dir\" is set: %s gets no coastline data.", course.c_str()).c_str(), false);
    } else {
      if (coastline == 2) RefreshCoastlineFiles(file, course.c_str(), folder.c_str());
      CourseCompiler::GenerateCoastlineData(file, course.c_str(), folder.c_str(), false);
    }
  }

  // Seams averaged first, so that the skirts take the averaged terrain.
  if (WantsColorPasses()) {
    AverageSeamVertexColorsInMemory(file);
    ColorFlaggedPolysFromTerrainInMemory(file);
  }

  std::string why;
  if (!WriteCourseFile(course, file, why)) {
    Error(FormatC("Unable to write the course %s: %s", course.c_str(), why.c_str()).c_str(), false);
    return;
  }
  m_bCourseWritten = true;
}

bool CCourseBuilder::WantsColorPasses() const {
  GUID excluded;
  CGUIDUtils::GUIDFromString(kNoColorPassesCourseId, &excluded);
  return !CGUIDUtils::IsEqualGuid(&m_courseId, &excluded);
}

bool TakeCourseScale(CTallowmereDoc& doc) {
  const float scale = doc.m_Settings.GetFloat(settings::kMisc, kScaleKey);
  const CString text = doc.m_Settings.ReadString(settings::kMisc, kScaleKey, 100);
  if (scale == 0.0f) {
    // A set value that reads as 0 keeps the document's scale; the designer
    // hears of it, as the course's size depends on it.
    if (!text.IsEmpty()) {
      char* end = nullptr;
      StrtodC(text.c_str(), &end);
      const bool number = end != text.c_str();
      Error(FormatC("The setting [Misc] \"scale\" (%s) %s; the course is built at the scale %g.", text.c_str(),
                    number ? "is 0" : "is not a number", double(doc.m_fScale))
                .c_str(),
            false);
    }
    return true;
  }
  if (!std::isfinite(scale) || scale < 0.0f) {
    Error(FormatC("The setting [Misc] \"scale\" (%s) is not a scale above 0; the course was not built.", text.c_str())
              .c_str(),
          false);
    return false;
  }
  doc.m_fScale = scale;
  return true;
}

bool WriteCourseFile(const CString& path, std::span<const uint8_t> bytes, std::string& why) {
  CFileException error;
  CFile file;
  if (file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::modeAtomic, &error)) {
    try {
      file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
      file.Close();
      return true;
    } catch (CFileException& thrown) {
      error.m_lOsError = thrown.m_lOsError;
      file.Abort();
    }
  }
  why = std::strerror(error.m_lOsError > 0 ? static_cast<int>(error.m_lOsError) : EIO);
  return false;
}
