// The example course: a small designed hole over the example library, with
// its trees, and the library document a designer would make for it in the
// editor.
#pragma once

#include <string>

namespace mklibrary {

// The names the course's files and settings use.
constexpr const char* kCourseDocumentName = "course.tlb";
constexpr const char* kCourseName = "Tallowmere Example Course";
constexpr const char* kCourseLibraryGuid = "{3B6C1F0A-92D4-4E7B-8A15-0C0FFEE5C0DE}";
constexpr const char* kCourseGuid = "{5E7A2B91-0C44-4D3F-9A6E-2F1B8C0DC0DE}";

// The size of the course; the defaults make the example.
struct CourseOptions {
  int cellsX = 50;      // terrain cells of 4 designer units, two triangles each
  int cellsZ = 30;
  int trees = 2;        // tree locators, oak and pine in turn, a hundred to a file
  int structures = 1;   // buildings, one to a numbered file (at most 100)
  int galleries = 1;    // gallery files g01.ini on (at most 18)
};
constexpr int kMaxCourseCells = 4000;
constexpr int kMaxCourseTrees = 10000;
constexpr int kMaxCourseStructures = 100;
constexpr int kMaxCourseGalleries = 18;

// Writes into courseDir the designed course: the terrain OBJ (a hole of the
// example library's textures), the buildings (the first, the clubhouse, at
// the tee), the tree locators, the galleries along the fairway, the
// position file and two trees (".x" meshes with their pictures and
// animations). Then, as a designer would in
// the editor, a library document: the example library's ini (libraryDir)
// imported, the two trees and the clubhouse added, every path of the course
// set, Create Library in settings mode into tempDir (the finished library
// with the trees, registered), the document saved as courseDir/course.tlb.
// False with a reason on the first failure.
bool WriteExampleCourse(const std::string& courseDir, const std::string& libraryDir, const std::string& tempDir,
                        const CourseOptions& options, std::string* error);

}  // namespace mklibrary
