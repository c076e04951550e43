// Helpers shared by the tests: a scratch folder removed afterwards, whole-file
// reads and writes, environment overrides restored on scope exit.
#pragma once

#include <cstdint>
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

}  // namespace testing_support
