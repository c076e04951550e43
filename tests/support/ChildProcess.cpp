/*
 * Runs a built program as a child process and reports how it ended. The constructor merges the
 * environment, sends both output streams to files and starts the child. Wait collects its status
 * once and remembers it in m_status, where a negative value means "not collected yet"; Kill and
 * the destructor rely on that mark. A separate search through /proc finds processes by their
 * command line.
 */
#include "tests/support/ChildProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/support/TestSupport.h"

extern char** environ;

namespace testing_support {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment, const std::string& outputBase)
    : m_outputBase(outputBase) {
  const std::string path = BinDir() + "/" + program;
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    // The names are compared up to and including the '=', so a given PATH=x replaces PATH but not
    // PATHEXT. Each given entry therefore needs an '='.
    for (const std::string& given : environment)
      if (entry.compare(0, given.find('=') + 1, given, 0, given.find('=') + 1) == 0) replaced = true;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), environment.begin(), environment.end());
  // These arrays point into the strings of env and args, so neither vector may change until the
  // child is started. Both must end with a null pointer.
  std::vector<char*> envp, argv;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = arguments;
  // By convention the first argument is the program itself.
  args.insert(args.begin(), path);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, (outputBase + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (outputBase + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  // The pid is kept only on success; otherwise it stays -1 and Wait answers -1 at once.
  if (::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) m_pid = pid;
  posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
  if (m_pid > 0 && m_status < 0) Kill(SIGKILL);
}

int ChildProcess::Wait() {
  if (m_pid <= 0) return -1;
  // A child can be collected only once, so a later call has to answer from the stored status.
  if (m_status >= 0) return m_status;
  int status = 0;
  // A signal to this process can interrupt the wait, which is then simply repeated.
  while (::waitpid(m_pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // An exit with 3 gives 3, and a child ended by SIGKILL, signal 9, gives 137.
  m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return m_status;
}

int ChildProcess::Kill(int signal) {
  // No signal goes out once the child has been collected, since its pid may by then belong to
  // another process.
  if (m_pid > 0 && m_status < 0) ::kill(m_pid, signal);
  return Wait();
}

std::string ChildProcess::Out() const { return ReadText(m_outputBase + ".out"); }
std::string ChildProcess::Err() const { return ReadText(m_outputBase + ".err"); }

std::vector<pid_t> ProcessesMentioning(const std::string& text) {
  std::vector<pid_t> found;
  DIR* proc = ::opendir("/proc");
  if (!proc) return found;
  while (dirent* e = ::readdir(proc)) {
    // Entries that are not processes, such as "self", turn into 0 and are skipped.
    const pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
    if (pid <= 0 || pid == ::getpid()) continue;
    // The arguments are separated by zero bytes, not spaces, so the text has to lie within one
    // argument to be found. A process that has ended in the meantime reads as an empty line.
    std::ifstream in(std::string("/proc/") + e->d_name + "/cmdline", std::ios::binary);
    const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (line.find(text) != std::string::npos) found.push_back(pid);
  }
  ::closedir(proc);
  return found;
}

}  // namespace testing_support
