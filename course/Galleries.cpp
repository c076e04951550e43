// Spectator galleries: the gallery files g01.ini to g18.ini of the gallery
// folder, each handed to the compiler with its sections.
#include <string>

#include "course/CourseBuilder.h"
#include "library/IniFileSubstitute.h"
#include "library/TallowmereDoc.h"
#include "platform/assettools/Log.h"
#include "platform/coursecompiler/CourseCompiler.h"
#include "platform/ini/IniEngine.h"
#include "platform/win/Number.h"
#include "platform/win/Path.h"

namespace {

constexpr const char* kInfoSection = "GalleryInfo";
constexpr const char* kSectionsKey = "NumSections";
// A missing key yields this text, which parses as 0, so ReadIniFloat's defaultValue is left
// standing only when the key's value is empty or not a number.
constexpr const char* kFloatDefaultText = "0.0";
constexpr DWORD kFloatBufferSize = 4096;
// The designer's gallery units to course units: fixed, whatever the scale.
constexpr float kGalleryFactor = 12.0f;

// A missing key or section gives 0. The cast brings negative values through as negative, so "-3"
// arrives as -3 and the callers' checks below zero can catch it.
int ReadIniInt(const char* section, const char* key, const char* file) {
  return static_cast<int>(GetPrivateProfileIntA(section, key, 0, file));
}

}  // namespace

float ReadIniFloat(std::string section, std::string key, float defaultValue, std::string file) {
  std::string buffer(kFloatBufferSize, '\0');
  float value = defaultValue;
  // The size passed is one less than the buffer, which starts zeroed, so the text stays terminated
  // even when a long value is cut.
  if (GetPrivateProfileStringA(section.c_str(), key.c_str(), kFloatDefaultText, buffer.data(), kFloatBufferSize - 1,
                               file.c_str()) > 0) {
    float parsed = 0.0f;
    if (SscanfC(buffer.c_str(), "%f", &parsed) == 1) value = parsed;
  }
  return value;
}

void CCourseBuilder::AddGalleries() {
  if (!m_pCompiler) return;
  // Zeroed once: rows beyond a section's count keep what an earlier section
  // of this build left in them.
  GallerySection record;
  const CString folder = m_pDoc->ReadPathById(kPathGalleries);
  // No folder, no galleries: the files are not looked for at the root.
  if (folder.IsEmpty()) return;
  if (!tpath::IsDirectory(folder.view())) {
    Error(FormatC("The gallery folder %s does not exist; the course has no galleries.", folder.c_str()).c_str(), false);
    return;
  }
  // The gallery index follows the file number, not the count of files found: with g02.ini missing,
  // g03.ini is still gallery 2.
  for (int n = 1; n <= kGalleryFiles; ++n) {
    const std::string file = FormatC("%s/g%02d.ini", folder.c_str(), n);
    if (!tpath::Exists(file) || tpath::IsDirectory(file)) continue;
    AddGalleryFile(file.c_str(), n - 1, record);
  }
}

void CCourseBuilder::AddGalleryFile(const char* file, int gallery, GallerySection& record) {
  const int sections = ReadIniInt(kInfoSection, kSectionsKey, file);
  // Zero is let through: such a gallery is still added to the compiler, just with no sections.
  if (sections < 0) {
    Error(FormatC("The gallery file %s has %d sections; the gallery is left out.", file, sections).c_str(), false);
    return;
  }
  // The compiler refuses a count it cannot hold; its sections are not read then.
  if (!m_pCompiler->AddGallery(gallery, sections)) return;
  for (int j = 0; j < sections; ++j) {
    // Sections count from zero with three digits, so the first is [Section000].
    const std::string section = FormatC("Section%03i", j);
    const char* s = section.c_str();
    // Only the four end point coordinates are scaled: a StartPtX of 10 becomes 120. Direction,
    // weights, spacings, elevations and bench sizes go on in the file's own units.
    record.StartPtX = ReadIniFloat(s, "StartPtX", 0.0f, file) * kGalleryFactor;
    record.StartPtZ = ReadIniFloat(s, "StartPtZ", 0.0f, file) * kGalleryFactor;
    record.EndPtX = ReadIniFloat(s, "EndPtX", 0.0f, file) * kGalleryFactor;
    record.EndPtZ = ReadIniFloat(s, "EndPtZ", 0.0f, file) * kGalleryFactor;
    record.LookDirection = ReadIniFloat(s, "LookDirection", 0.0f, file);
    record.StartPtWeight = ReadIniFloat(s, "StartPtWeight", 0.0f, file);
    record.EndPtWeight = ReadIniFloat(s, "EndPtWeight", 0.0f, file);
    const int rows = ReadIniInt(s, "NumRows", file);
    // The cap below must come before the row loop, since Rows is indexed up to this count. The
    // uncapped number stays in rows for the messages.
    record.NumRows = rows;
    if (rows > GallerySection::kMaxRows) {
      Error(FormatC("The gallery file %s, %s, has %d rows; only the first %d are used.", file, s, rows,
                    GallerySection::kMaxRows)
                .c_str(),
            false);
      record.NumRows = GallerySection::kMaxRows;
    }
    // A negative count runs this loop zero times and is turned away further down. Keys look like
    // Row00Density and Row00Spacing.
    for (int r = 0; r < record.NumRows; ++r) {
      const std::string row = FormatC("Row%02i", r);
      record.Rows[r].Density = ReadIniFloat(s, row + "Density", 0.0f, file);
      record.Rows[r].Spacing = ReadIniFloat(s, row + "Spacing", 0.0f, file);
    }
    record.NumBenches = ReadIniInt(s, "NumBenches", file);
    record.FrontElevation = ReadIniFloat(s, "FrontElevation", 0.0f, file);
    record.RearElevation = ReadIniFloat(s, "RearElevation", 0.0f, file);
    record.BenchWidth = ReadIniFloat(s, "BenchWidth", 0.0f, file);
    record.BenchSpacing = ReadIniFloat(s, "BenchSpacing", 0.0f, file);
    // Zero rows or zero benches are accepted; only negative counts drop the section. Later
    // sections keep their own number j, so leaving out section 1 does not move section 2 down.
    if (rows < 0 || record.NumBenches < 0) {
      Error(FormatC("The gallery file %s, %s, has %d rows and %d benches; the section is left out.", file, s, rows,
                    record.NumBenches)
                .c_str(),
            false);
      continue;
    }
    m_pCompiler->AddGallerySection(gallery, j, record);
  }
}
