// coursebuild DOC.tlb [--lighting N] [--reflections N] [--coastline N]:
// builds the course of a library document without a window, answering every
// question automatically. Exits 0 when the course file was written, 1 when
// it was not, 2 for a wrong command line.
#include <cstdio>
#include <cstring>
#include <string>

#include "course/CourseBuilder.h"
#include "library/TallowmereDoc.h"
#include "platform/assettools/Log.h"
#include "platform/d3d/Display.h"
#include "platform/ui/Prompt.h"
#include "platform/util/Guid.h"
#include "resources/StringTable.h"

namespace {

constexpr const char* kUsage =
    "usage: coursebuild DOC.tlb [--lighting N] [--reflections N] [--coastline N]\n"
    "  Builds the course of the library document: its terrain OBJ through the terrain\n"
    "  intermediate file into the course file of [intermediate files] \"Max Detail\".\n"
    "  N is 0 (none), 1 (the data cached in the folder of \"Reflection Dir\",\n"
    "  \"Lighting Dir\" or \"Coastline Dir\") or 2 (recalculate it there); the defaults\n"
    "  are those of Create Course's dialog: lighting 0, reflections 0, coastline 1.\n"
    "  This build adds no trees, structures, galleries or panorama yet: it writes the\n"
    "  course's terrain and its extra data. Problems and what was generated go to the\n"
    "  document's log (DOC.log) and stderr.\n"
    "  Exit status: 0 when the course was written, 1 when not, 2 for a wrong command line.\n";

int Usage(const char* problem) {
  if (problem) std::fprintf(stderr, "coursebuild: %s\n", problem);
  std::fputs(kUsage, stderr);
  return 2;
}

// A compile choice: "0", "1" or "2".
bool ParseChoice(const char* text, int& choice) {
  if (!text || std::strlen(text) != 1 || text[0] < '0' || text[0] > '2') return false;
  choice = text[0] - '0';
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* document = nullptr;
  int lighting = 0, reflections = 0, coastline = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    int* choice = arg == "--lighting" ? &lighting : arg == "--reflections" ? &reflections
                                                : arg == "--coastline"     ? &coastline
                                                                           : nullptr;
    if (choice) {
      if (i + 1 >= argc || !ParseChoice(argv[i + 1], *choice))
        return Usage((arg + " takes 0, 1 or 2").c_str());
      ++i;
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg.rfind("--", 0) == 0 || document) {
      return Usage(("unexpected argument " + arg).c_str());
    } else {
      document = argv[i];
    }
  }
  if (!document) return Usage("no document given");

  InstallStringTable();
  // The coastline generator makes its meshes on the display's device.
  CDisplay display;
  display.CreateREF();
  AutomaticPrompts answers;
  ScopedPromptService prompts(answers);
  CTallowmereDoc doc;
  if (!doc.OnOpenDocument(document)) {
    std::fprintf(stderr, "coursebuild: %s cannot be opened as a library document\n", document);
    return 1;
  }
  doc.m_bInteractive = false;
  doc.m_bSettingsMode = true;
  if (!TakeCourseScale(doc)) return 1;
  GUID stored;
  const CString courseId = doc.m_Settings.ReadString("Misc", "Course Id", 80);
  if (CGUIDUtils::GUIDFromString(courseId.c_str(), &stored) != S_OK)
    std::fprintf(stderr,
                 "coursebuild: %s has no Course Id: this build gives the course a new one, which is not saved; "
                 "save the document from the editor to keep one\n",
                 document);

  CCourseBuilder builder(&doc, &doc.m_Textures);
  builder.Build(reflections, lighting, coastline);
  CloseLogFile();
  if (!builder.CourseWritten()) {
    std::fprintf(stderr, "coursebuild: no course was written; see %s\n", GetLogFile().c_str());
    return 1;
  }
  CString course;
  builder.GetFinalCourseName(course);
  std::printf("coursebuild: wrote %s\n", course.c_str());
  return 0;
}
