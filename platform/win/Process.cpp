#include "platform/win/Process.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

#include "platform/assettools/Log.h"
#include "platform/mfc/ResourceStrings.h"
#include "platform/win/Number.h"
#include "platform/win/Path.h"

extern char** environ;

namespace {

constexpr int kPollIntervalMs = 1000;
// How often a wait hands over to the child-wait handler.
constexpr int kHandlerIntervalMs = 40;

std::function<void()>& ChildWaitHandler() {
  static std::function<void()> handler;
  return handler;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A descriptor that becomes readable when the child ends, or -1 where the
// kernel has none; then the pauses simply last their full second.
int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// Waits up to the milliseconds, or until one of the descriptors is readable
// (a child with a pidfd has ended, or the caller's wake descriptor); true
// then. Without any descriptor the pause simply lasts.
bool WaitAtMost(const std::vector<int>& fds, int milliseconds) {
  if (fds.empty()) {
    timespec t{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    ::nanosleep(&t, nullptr);
    return false;
  }
  std::vector<pollfd> p;
  p.reserve(fds.size());
  for (int fd : fds) p.push_back(pollfd{fd, POLLIN, 0});
  return ::poll(p.data(), p.size(), milliseconds) > 0;  // an interrupted wait just asks again
}

void Pause(const std::vector<int>& fds) {
  const std::function<void()> handler = ChildWaitHandler();  // a copy: it may replace itself
  if (!handler) {
    WaitAtMost(fds, kPollIntervalMs);
    return;
  }
  // The same pause, in slices with the handler between them.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPollIntervalMs);
  for (;;) {
    handler();
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return;
    if (WaitAtMost(fds, static_cast<int>(std::min<long long>(left, kHandlerIntervalMs)))) return;
  }
}

// The exit code as RunAndWait reports it.
int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// The environment of a child: this process's, with the given entries in place
// of those of the same names.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& environment) {
  std::vector<std::string> out;
  auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  for (char** e = environ; e && *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const std::string& given : environment) replaced = replaced || nameOf(given) == nameOf(entry);
    if (!replaced) out.push_back(entry);
  }
  out.insert(out.end(), environment.begin(), environment.end());
  return out;
}

// posix_spawn with the child's descriptors limited to 0-2 (no inherited
// handles) and default signal handling. Returns 0 or the error number; on
// glibc a program that cannot be executed is reported here too.
int Spawn(const std::string& path, char* const argv[], char* const envp[], pid_t* pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  int rc = ::posix_spawn(pid, path.c_str(), &actions, &attr, argv, envp);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view s) {
  std::vector<std::string> out;
  std::string current;
  bool inArgument = false;
  bool quoted = false;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (!quoted && IsBlank(c)) {
      if (inArgument) out.push_back(current);
      current.clear();
      inArgument = false;
      ++i;
      continue;
    }
    inArgument = true;
    if (c == '\\') {
      size_t n = 0;
      for (; i < s.size() && s[i] == '\\'; ++i) ++n;
      if (i < s.size() && s[i] == '"') {
        current.append(n / 2, '\\');
        if (n % 2 == 1) {  // an escaped quote; after an even run the quote still acts
          current += '"';
          ++i;
        }
      } else {
        current.append(n, '\\');
      }
      continue;
    }
    if (c == '"') {
      if (quoted && i + 1 < s.size() && s[i + 1] == '"') {
        current += '"';
        quoted = false;
        i += 2;
      } else {
        quoted = !quoted;
        ++i;
      }
      continue;
    }
    current += c;
    ++i;
  }
  if (inArgument) out.push_back(current);
  return out;
}

std::function<void()> SetChildWaitHandler(std::function<void()> handler) {
  return std::exchange(ChildWaitHandler(), std::move(handler));
}

bool RunAndWait(const char* program, const char* arguments) {
  return RunAndWait(program, SplitCommandLine(arguments ? arguments : ""));
}

bool RunAndWait(const char* program, const std::vector<std::string>& arguments) {
  return RunAndWait(program, arguments, nullptr);
}

bool RunAndWait(const char* program, const std::vector<std::string>& arguments, int* exitCode) {
  if (exitCode) *exitCode = -1;
  RunningChild child;
  if (!child.Start(program, arguments)) {
    Error(LaunchFailureText(program).c_str(), false);
    return false;
  }
  int code = -1;
  while (!child.Ended(&code)) PauseForChildren({&child});
  if (exitCode) *exitCode = code;
  return true;
}

std::string LaunchFailureText(const char* program) {
  return FormatC(LoadStringId(ids::kUnableToLaunch).c_str(), program ? program : "");
}

int UsableCores() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

RunningChild::~RunningChild() {
  if (m_pid > 0) {
    ::kill(m_pid, SIGKILL);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  Close();
}

RunningChild::RunningChild(RunningChild&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)), m_pidfd(std::exchange(other.m_pidfd, -1)) {}

RunningChild& RunningChild::operator=(RunningChild&& other) noexcept {
  if (this != &other) {
    RunningChild gone(std::move(*this));
    m_pid = std::exchange(other.m_pid, -1);
    m_pidfd = std::exchange(other.m_pidfd, -1);
  }
  return *this;
}

void RunningChild::Close() {
  if (m_pidfd >= 0) ::close(m_pidfd);
  m_pidfd = -1;
  m_pid = -1;
}

bool RunningChild::Start(const char* program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment) {
  RunningChild before(std::move(*this));
  std::string given = program ? program : "";
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(given.data());
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env = ChildEnvironment(environment);
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  if (given.empty() || Spawn(tpath::Resolve(given), argv.data(), envp.data(), &pid) != 0) return false;
  m_pid = pid;
  m_pidfd = OpenPidFd(pid);
  return true;
}

bool RunningChild::Ended(int* exitCode) {
  if (exitCode) *exitCode = -1;
  if (m_pid <= 0) return true;
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
    if (r == 0) return false;
    if (r < 0 && errno == EINTR) continue;
    if (r == m_pid && exitCode) *exitCode = ExitCodeOf(status);
    Close();  // ended, or its state cannot be asked
    return true;
  }
}

void PauseForChildren(const std::vector<const RunningChild*>& children, int wake) {
  std::vector<int> fds;
  for (const RunningChild* child : children)
    if (child && child->EndFd() >= 0) fds.push_back(child->EndFd());
  if (wake >= 0) fds.push_back(wake);
  Pause(fds);
}
