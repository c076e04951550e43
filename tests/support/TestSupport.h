// Helpers shared by the tests: a scratch folder removed afterwards, whole-file
// reads and writes, environment overrides restored on scope exit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, without a trailing separator.
  const std::string& path() const { return m_path; }
  // path() + "/" + name
  std::string file(const std::string& name) const;

private:
  std::string m_path;
};

std::vector<uint8_t> ReadBytes(const std::string& path);
std::string ReadText(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
void WriteText(const std::string& path, const std::string& text);

// Sets (or, with nullptr, unsets) an environment variable for a scope.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  std::string m_name;
  bool m_had;
  std::string m_old;
};

// Puts the process back into the current folder it had when the scope began
// (tree loading and other code enter the folders of their files).
class ScopedCurrentFolder {
public:
  ScopedCurrentFolder();
  // Enters the folder for the scope.
  explicit ScopedCurrentFolder(const std::string& enter);
  ~ScopedCurrentFolder();
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

private:
  std::string m_folder;
};

// Process state that a layer above the platform keeps and that every test
// must leave as it found it (the program-wide switches): saved before each
// test, compared after it (a change fails the test) and put back.
class StateWatch {
public:
  virtual ~StateWatch() = default;
  virtual void Save() = 0;
  // What differs from what was saved, one line each; "" when nothing does.
  virtual std::string Changed() const = 0;
  virtual void Restore() = 0;
};
// Adds a watch for the rest of the process; answers true (for a static
// initialiser). The current folder, the environment and the locale are
// watched always.
bool WatchProcessState(std::unique_ptr<StateWatch> watch);

// Sets the whole locale of the process for a scope, as Qt does from the
// environment, and puts the previous one back; ok() is false when the locale
// is not installed (the set-up installs de_DE.UTF-8).
class ScopedLocale {
public:
  explicit ScopedLocale(const char* name);
  ~ScopedLocale();
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;
  bool ok() const { return m_ok; }

private:
  std::string m_previous;
  bool m_ok = false;
};

// The German locale, whose numbers have decimal commas.
constexpr const char* kGermanLocale = "de_DE.UTF-8";

// The lines of a text that end in a line feed, without it.
std::vector<std::string> Lines(const std::string& text);

// The names of the entries of a folder, sorted; none for a missing folder.
std::vector<std::string> FilesIn(const std::string& folder);

// The path of the one ".dds" in the folder made from a picture of that file
// name ("<picture>.<number>.dds"); "" when there is none or more than one.
std::string DdsOf(const std::string& folder, const std::string& picture);

// Hex dump "00 0A FF" of bytes, for readable golden-byte failures.
std::string Hex(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> FromHex(const std::string& hex);

// The folder holding the built programs (tallowmere, dxtex, test children).
std::string BinDir();
std::string FixturePath(const std::string& relative);

// What a built program printed and how it ended.
struct ToolRun {
  int exitCode = -1;  // -1 when it could not start or did not exit
  std::string out;
  std::string err;
};
// Runs the program `name` of BinDir() with the arguments (no shell), its
// output kept in files of `scratchDir`, and waits for it; with an
// environment given, in that environment instead of this process's.
ToolRun RunTool(const std::string& name, const std::vector<std::string>& args, const std::string& scratchDir,
                const std::vector<std::string>* env = nullptr);
// The same for the program at that path.
ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& scratchDir,
                   const std::vector<std::string>* env = nullptr);

}  // namespace testing_support
