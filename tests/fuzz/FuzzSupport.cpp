#include "tests/fuzz/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/assettools/Log.h"
#include "platform/ui/Prompt.h"
#include "resources/StringTable.h"

namespace fuzz_support {

namespace {

class QuietPrompts : public PromptService {
public:
  int MessageBox(const MessageRequest& request) override { return AutomaticPrompts::AnswerFor(request); }
  FileDialogResult FileDialog(const FileDialogRequest&) override { return FileDialogResult::Cancelled(); }
};

std::string g_dir;

}  // namespace

void Init() {
  if (!g_dir.empty()) return;
  // One parent for the scratch folders of every run: the source files that
  // the seeds name were in the folder of the run that made them, which is
  // gone, and resolving such a path (each missing component is matched
  // ignoring case) then reads only this small folder, not all of /tmp.
  std::filesystem::create_directories("/tmp/tallowmere-fuzz");
  char pattern[] = "/tmp/tallowmere-fuzz/run-XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  g_dir = pattern;
  std::filesystem::create_directories(g_dir + "/registry");
  std::filesystem::create_directories(g_dir + "/data");
  setenv("TALLOWMERE_REGISTRY", (g_dir + "/registry").c_str(), 1);
  setenv("XDG_DATA_HOME", (g_dir + "/data").c_str(), 1);
  setenv("TALLOWMERE_NONINTERACTIVE", "1", 1);
  InstallStringTable();
  static QuietPrompts prompts;
  SetPromptService(&prompts);
  ShowErrors(false);
  SetLogFile("/dev/null");
  // The folder goes when the process ends normally; a crash keeps it for a look.
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
  });
}

const std::string& Dir() { return g_dir; }

std::string File(const std::string& name) { return g_dir + "/" + name; }

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

}  // namespace fuzz_support
