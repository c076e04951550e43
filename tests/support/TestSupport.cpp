/*
 * Gives tests scratch folders, whole-file and hex helpers, scoped changes of process state, and a
 * way to run a program and collect its output. A Google Test listener, registered by a static
 * initialiser, records the folder, environment, locale and added watches before each test, then
 * fails a test that leaves them different and restores them. The scoped types save the old state
 * when constructed and put it back when destroyed, so a change made through them in a test body is
 * gone before that comparison.
 */
#include "tests/support/TestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <utility>

extern char** environ;

namespace testing_support {

namespace {

// What one test must leave as it found it, so that tests pass in any order
// in one process: the current folder, the environment, the locale and what
// the layers above watch (WatchProcessState). A test that changes any of
// them fails, and the state is put back for the tests after it.
struct ProcessState {
  std::string folder;
  std::set<std::string> environment;
  std::string locale;

  static ProcessState Now() {
    ProcessState s;
    std::error_code ec;
    s.folder = std::filesystem::current_path(ec).string();
    // An unreadable folder is stored as a text that does not begin with "/", which Restore
    // recognises and answers by going to the root.
    if (ec) s.folder = "(none: " + ec.message() + ")";
    for (char** e = environ; e && *e; ++e) s.environment.insert(*e);
    // With a null name setlocale only reports the current locale and changes nothing.
    const char* locale = std::setlocale(LC_ALL, nullptr);
    s.locale = locale ? locale : "";
    return s;
  }

  // What differs from before, one line each.
  std::string Differences(const ProcessState& before) const {
    // Environment entries are compared as whole "NAME=value" strings, so a variable changed from
    // A=1 to A=2 gives two lines: holds A=2, and lost A=1.
    std::string out;
    if (folder != before.folder) out += "the current folder is " + folder + ", was " + before.folder + "\n";
    for (const std::string& e : environment)
      if (!before.environment.count(e)) out += "the environment holds " + e + "\n";
    for (const std::string& e : before.environment)
      if (!environment.count(e)) out += "the environment lost " + e + "\n";
    if (locale != before.locale) out += "the locale is " + locale + ", was " + before.locale + "\n";
    return out;
  }

  void Restore() const {
    // Falls back to the root when the old folder was unreadable or can no longer be entered, so
    // that later tests still start in a folder that exists.
    if (folder.empty() || folder[0] != '/' || ::chdir(folder.c_str()) != 0) (void)::chdir("/");
    for (char** e = environ; e && *e;) {
      // The copy keeps the text valid while unsetenv changes the array it came from.
      std::string entry = *e;
      if (environment.count(entry)) {
        ++e;
        continue;
      }
      ::unsetenv(entry.substr(0, entry.find('=')).c_str());
      e = environ;  // unsetenv moves the entries
    }
    // Variables that were removed or changed get their old values here; a changed one was unset by
    // the loop above because its whole entry did not match.
    for (const std::string& entry : environment) {
      size_t eq = entry.find('=');
      ::setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
    std::setlocale(LC_ALL, locale.c_str());
  }
};

// A static inside the function is built on first use, so static initialisers in other source files
// can add watches whatever order they run in.
std::vector<std::unique_ptr<StateWatch>>& Watches() {
  static std::vector<std::unique_ptr<StateWatch>> watches;
  return watches;
}

// Google Test calls OnTestEnd in reverse order of registration, so this appended listener adds its
// failure before the default printer reports the test's result.
class ProcessStateCheck : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    m_before = ProcessState::Now();
    for (auto& watch : Watches()) watch->Save();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::string changed = ProcessState::Now().Differences(m_before);
    for (auto& watch : Watches()) changed += watch->Changed();
    if (changed.empty()) return;
    ADD_FAILURE() << "the test did not restore what it changed:\n" << changed;
    // One difference anywhere restores everything, the process state first and then each watch,
    // including those that reported no change.
    m_before.Restore();
    for (auto& watch : Watches()) watch->Restore();
  }

  ProcessState m_before;
};

// The variable exists only to run the registration during static initialisation. Append hands
// ownership of the listener to Google Test.
const bool g_processStateCheck = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateCheck);
  return true;
}();

}  // namespace

bool WatchProcessState(std::unique_ptr<StateWatch> watch) {
  Watches().push_back(std::move(watch));
  return true;
}

TempDir::TempDir() {
  // mkdtemp replaces the six X characters in place, so the string must be writable and holds the
  // real folder name afterwards.
  std::string tmpl = (std::filesystem::temp_directory_path() / "tallowmere-test-XXXXXX").string();
  char* made = ::mkdtemp(tmpl.data());
  if (!made) ADD_FAILURE() << "mkdtemp failed";
  m_path = tmpl;
}

TempDir::~TempDir() {
  // With an error code, a failed removal is ignored instead of thrown out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

std::string TempDir::file(const std::string& name) const { return m_path + "/" + name; }

// A file that cannot be opened gives an empty result, the same as an empty file.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates missing parent folders and replaces the whole content of an existing file.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const std::string& path, const std::string& text) {
  WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : m_name(name) {
  const char* old = std::getenv(name);
  // Kept apart from the text so that a variable that was set but empty is restored as empty and
  // not unset. The old value is copied because the setenv below may invalidate getenv's pointer.
  m_had = old != nullptr;
  if (old) m_old = old;
  if (value)
    ::setenv(name, value, 1);
  else
    ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (m_had)
    ::setenv(m_name.c_str(), m_old.c_str(), 1);
  else
    ::unsetenv(m_name.c_str());
}

ScopedCurrentFolder::ScopedCurrentFolder() {
  std::error_code ec;
  m_folder = std::filesystem::current_path(ec).string();
  if (ec) ADD_FAILURE() << "the current folder cannot be read: " << ec.message();
}

// Delegating first records the old folder before the new one is entered. A failed change fails the
// test, and the process stays where it was.
ScopedCurrentFolder::ScopedCurrentFolder(const std::string& enter) : ScopedCurrentFolder() {
  if (::chdir(enter.c_str()) != 0) ADD_FAILURE() << "cannot enter " << enter;
}

ScopedCurrentFolder::~ScopedCurrentFolder() {
  // The recorded folder is empty when it could not be read, and then there is nowhere to return
  // to.
  if (!m_folder.empty() && ::chdir(m_folder.c_str()) != 0) ADD_FAILURE() << "cannot return to " << m_folder;
}

ScopedLocale::ScopedLocale(const char* name) {
  const char* had = std::setlocale(LC_ALL, nullptr);
  // The name is copied because the next setlocale call may overwrite the returned string. When the
  // requested locale is not installed, that call returns null and the locale stays unchanged.
  m_previous = had ? had : "C";
  m_ok = std::setlocale(LC_ALL, name) != nullptr;
}

ScopedLocale::~ScopedLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Text after the last line feed is dropped: "a\n\nb" gives "a" and an empty line, but not "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  return lines;
}

std::string DdsOf(const std::string& folder, const std::string& picture) {
  std::string found;
  for (const std::string& name : FilesIn(folder)) {
    // For the picture "oak.tga" the number starts at index 8, after the dot, and a match is 8 + 16
    // + 4 = 28 characters long. The 16 characters themselves are not checked to be digits.
    const size_t number = picture.size() + 1, digits = 16;
    if (name.size() != number + digits + 4 || name.compare(0, picture.size(), picture) != 0 ||
        name[picture.size()] != '.' || name.compare(number + digits, 4, ".dds") != 0)
      continue;
    if (!found.empty()) return "";
    found = folder + "/" + name;
  }
  return found;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
    if (i) s += ' ';
    s += buf;
  }
  return s;
}

// Characters that are not hex digits are skipped wherever they stand, so "0A fF" gives the bytes
// 10 and 255. An unpaired last digit is dropped.
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  int nibble = -1;
  for (char c : hex) {
    int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (v < 0) continue;
    if (nibble < 0) {
      nibble = v;
    } else {
      out.push_back(static_cast<uint8_t>(nibble * 16 + v));
      nibble = -1;
    }
  }
  return out;
}

std::string BinDir() { return TALLOWMERE_BIN_DIR; }
std::string FixturePath(const std::string& relative) { return std::string(TALLOWMERE_FIXTURES) + "/" + relative; }

ToolRun RunTool(const std::string& name, const std::vector<std::string>& args, const std::string& scratchDir,
                const std::vector<std::string>* env) {
  return RunProgram(BinDir() + "/" + name, args, scratchDir, env);
}

ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& scratchDir,
                   const std::vector<std::string>* env) {
  const std::string name = std::filesystem::path(program).filename().string();
  std::vector<char*> argv;
  // The argument and environment arrays only borrow the callers' strings, which stay alive until
  // the program has been started.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The files are named after the program, so a second run of it in the same scratch folder
  // overwrites the first run's output.
  const std::string outPath = scratchDir + "/" + name + ".out", errPath = scratchDir + "/" + name + ".err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> envp;
  if (env) {
    for (const std::string& e : *env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
  }
  pid_t pid = 0;
  ToolRun run;
  // The program is started from exactly this path, without a PATH search, and shares this
  // process's standard input.
  const int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  // A failed start returns the default result: exit code -1 and no output.
  if (started != 0) return run;
  int status = 0;
  // A signal can interrupt the wait before the child has ended, so it is repeated.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A program ended by a signal has no exit code and is reported as -1.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadText(outPath);
  run.err = ReadText(errPath);
  return run;
}

}  // namespace testing_support
