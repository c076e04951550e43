// coursebuild DOC.tlb [--lighting N] [--reflections N] [--coastline N]:
// builds the course of a library document without a window, answering every
// question automatically. Exits 0 when the course file was written, 1 when
// it was not, 2 for a wrong command line.
// coursebuild --copy-tree-rotations SOURCE.QZK DOC.tlb: Copy Tree Rotations
// of the document, its course dialog answered with SOURCE.QZK. Exits 0 when
// the rotations were copied, 1 when not, 2 for a wrong command line.
#include <cstdio>
#include <cstring>
#include <string>

#include "course/CourseBuilder.h"
#include "course/CreateCourse.h"
#include "library/TallowmereDoc.h"
#include "platform/assettools/Log.h"
#include "platform/d3d/Display.h"
#include "platform/ui/Prompt.h"
#include "platform/util/Guid.h"
#include "platform/win/Path.h"
#include "resources/StringTable.h"

namespace {

constexpr const char* kUsage =
    "usage: coursebuild DOC.tlb [--lighting N] [--reflections N] [--coastline N]\n"
    "  Runs Create Course on the library document with every question answered\n"
    "  automatically: the terrain, trees, structures, tournament objects, panorama,\n"
    "  position and situation files, galleries and course lights compiled into the\n"
    "  course file of [intermediate files] \"Max Detail\", registered under \"Courses\".\n"
    "  N is 0 (none), 1 (the data cached in the folder of \"Reflection Dir\",\n"
    "  \"Lighting Dir\" or \"Coastline Dir\") or 2 (recalculate it there); the defaults\n"
    "  are those of Create Course's dialog: lighting 0, reflections 0, coastline 1.\n"
    "  Problems and what was generated go to the document's log (DOC.log) and stderr.\n"
    "  Exit status: 0 when the course was written, 1 when not, 2 for a wrong command line.\n"
    "\n"
    "usage: coursebuild --copy-tree-rotations SOURCE.QZK DOC.tlb\n"
    "  Copies the rotation of every tree of SOURCE.QZK into the document's course (its\n"
    "  [intermediate files] \"Max Detail\"), which is written anew whole. The two courses\n"
    "  must have the same patches with the same tree counts, else nothing changes.\n"
    "  SOURCE.QZK is only read.\n"
    "  Exit status: 0 when the rotations were copied, 1 when not, 2 for a wrong command line.\n";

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

// Answers the course dialog of Copy Tree Rotations with the source of the
// command line; every other prompt as without a display.
class SourceAnswer : public AutomaticPrompts {
public:
  explicit SourceAnswer(const char* source) : m_source(source) {}
  FileDialogResult FileDialog(const FileDialogRequest& request) override {
    if (request.kind != PromptKind::OpenFile || m_answered) return AutomaticPrompts::FileDialog(request);
    m_answered = true;
    return FileDialogResult::Chosen({m_source});
  }

private:
  CString m_source;
  bool m_answered = false;
};

// The library document at the path, for a run without a window; false, with
// the reason on stderr, when it cannot be opened.
bool OpenDocument(CTallowmereDoc& doc, const char* path) {
  if (!doc.OnOpenDocument(path)) {
    std::fprintf(stderr, "coursebuild: %s cannot be opened as a library document\n", path);
    return false;
  }
  doc.m_bInteractive = false;
  doc.m_bSettingsMode = true;
  return true;
}

int CopyTreeRotations(const char* source, const char* document) {
  // The command itself only says "Failed" for a course that is not there.
  if (!tpath::Exists(source)) std::fprintf(stderr, "coursebuild: %s: there is no such file\n", source);
  SourceAnswer answers(source);
  ScopedPromptService prompts(answers);
  CTallowmereDoc doc;
  if (!OpenDocument(doc, document)) return 1;
  CCourseBuilder builder(&doc, &doc.m_Textures);
  const bool copied = builder.CopyTreeRotations();
  CloseLogFile();
  if (!copied) {
    std::fprintf(stderr, "coursebuild: no tree rotation was copied; see %s\n", GetLogFile().c_str());
    return 1;
  }
  CString course;
  builder.GetFinalCourseName(course);
  std::printf("coursebuild: copied the tree rotations of %s into %s\n", source, course.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--copy-tree-rotations") == 0) {
    if (argc != 4) return Usage("--copy-tree-rotations takes SOURCE.QZK DOC.tlb");
    InstallStringTable();
    return CopyTreeRotations(argv[2], argv[3]);
  }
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
  if (!OpenDocument(doc, document)) return 1;
  GUID stored;
  const CString courseId = doc.m_Settings.ReadString("Misc", "Course Id", 80);
  if (CGUIDUtils::GUIDFromString(courseId.c_str(), &stored) != S_OK)
    std::fprintf(stderr,
                 "coursebuild: %s has no Course Id: this build gives the course a new one, which is not saved; "
                 "save the document from the editor to keep one\n",
                 document);

  CString course;
  const bool written = CreateCourse(doc, FALSE, reflections, lighting, coastline, &course);
  CloseLogFile();
  if (!written) {
    std::fprintf(stderr, "coursebuild: no course was written; see %s\n", GetLogFile().c_str());
    return 1;
  }
  std::printf("coursebuild: wrote %s\n", course.c_str());
  return 0;
}
