#include "platform/win/Process.h"

#include <poll.h>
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

// Waits up to the milliseconds, or until the child ends when there is a pidfd;
// true when it ended.
bool WaitAtMost(int pidfd, int milliseconds) {
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    return ::poll(&p, 1, milliseconds) > 0;  // an interrupted wait just asks again
  }
  timespec t{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  ::nanosleep(&t, nullptr);
  return false;
}

void Pause(int pidfd) {
  const std::function<void()> handler = ChildWaitHandler();  // a copy: it may replace itself
  if (!handler) {
    WaitAtMost(pidfd, kPollIntervalMs);
    return;
  }
  // The same pause, in slices with the handler between them.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPollIntervalMs);
  for (;;) {
    handler();
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return;
    if (WaitAtMost(pidfd, static_cast<int>(std::min<long long>(left, kHandlerIntervalMs)))) return;
  }
}

// Asks for the child's exit state until it has ended or asking fails; the
// exit code as RunAndWait reports it.
int WaitForChild(pid_t pid) {
  int pidfd = OpenPidFd(pid);
  int code = -1;
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      if (WIFEXITED(status))
        code = WEXITSTATUS(status);
      else if (WIFSIGNALED(status))
        code = 128 + WTERMSIG(status);
      break;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) break;
    Pause(pidfd);
  }
  if (pidfd >= 0) ::close(pidfd);
  return code;
}

// posix_spawn with the child's descriptors limited to 0-2 (no inherited
// handles) and default signal handling. Returns 0 or the error number; on
// glibc a program that cannot be executed is reported here too.
int Spawn(const std::string& path, char* const argv[], pid_t* pid) {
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
  int rc = ::posix_spawn(pid, path.c_str(), &actions, &attr, argv, environ);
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
  std::string given = program ? program : "";
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(given.data());
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  if (given.empty() || Spawn(tpath::Resolve(given), argv.data(), &pid) != 0) {
    Error(FormatC(LoadStringId(ids::kUnableToLaunch).c_str(), given.c_str()).c_str(), false);
    return false;
  }
  int code = WaitForChild(pid);
  if (exitCode) *exitCode = code;
  return true;
}
