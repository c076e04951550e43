/*
 * Runs whole programs as child processes and measures them. The absolute path from
 * PrepareWorkFolder is the base on which ChildEnvironment places the child's registry and data
 * folders, and Run takes the time around Start and wait4 with two readings of Now. Nothing is kept
 * between calls.
 */
#include "bench/ChildRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace bench {

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::vector<std::string> ChildEnvironment(const std::string& work) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool drop = false;
    // Each name carries its "=", so the prefix test drops DISPLAY=:0 but keeps a variable whose
    // name merely begins with DISPLAY. Inherited entries go first so that the ones added below are
    // not duplicates.
    for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "TALLOWMERE_REGISTRY=", "TALLOWMERE_NONINTERACTIVE=",
                             "XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "DXTEX_THREADS="})
      drop = drop || entry.rfind(name, 0) == 0;
    if (!drop) env.push_back(entry);
  }
  env.push_back("TALLOWMERE_NONINTERACTIVE=1");
  env.push_back("TALLOWMERE_REGISTRY=" + work + "/registry");
  env.push_back("XDG_DATA_HOME=" + work + "/data");
  env.push_back("XDG_CONFIG_HOME=" + work + "/config");
  return env;
}

pid_t Start(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& logPath) {
  // The arrays hold pointers into the caller's strings, which need to last only until posix_spawn
  // returns. The program is also argv[0], and it must be a path, as posix_spawn does not search
  // PATH.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // The actions run in the order added: stderr is copied from descriptor 1 after that has become
  // the log, so both streams land in one file.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so strerror takes the result and not errno.
  if (started != 0) {
    std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), std::strerror(started));
    return -1;
  }
  return pid;
}

ChildRun Run(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
             const std::string& logPath) {
  ChildRun run;
  const double start = Now();
  const pid_t pid = Start(program, args, env, logPath);
  if (pid < 0) return run;
  int status = 0;
  rusage usage{};
  // A signal can interrupt the wait before the child has ended; only then is it repeated.
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  run.seconds = Now() - start;
  // A child killed by a signal is reported as shells do it: signal 9 gives 128 + 9 = 137.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  run.peakKiB = usage.ru_maxrss;
  return run;
}

int PrepareWorkFolder(const char* program, std::string& work) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (work.empty()) {
    std::string pattern = (fs::temp_directory_path(error) / (std::string(program) + ".XXXXXX")).string();
    // mkdtemp replaces the six X in place, so afterwards pattern holds the name of the folder
    // made.
    if (error || !mkdtemp(pattern.data())) {
      std::fprintf(stderr, "%s: cannot make a temporary work folder: %s\n", program, std::strerror(errno));
      return 1;
    }
    work = pattern;
    return 0;
  }
  // A folder of the user's is never emptied: it must be new or empty.
  if (fs::exists(work, error) && !fs::is_empty(work, error)) {
    std::fprintf(stderr, "%s: %s is not empty; give a new or empty folder\n", program, work.c_str());
    return 2;
  }
  fs::create_directories(work, error);
  // The result is judged by what exists now: an empty regular file passes the check above but ends
  // here with 1.
  if (!fs::is_directory(work, error)) {
    std::fprintf(stderr, "%s: cannot make %s\n", program, work.c_str());
    return 1;
  }
  work = fs::absolute(work, error).string();
  return 0;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  // Sorted, 1 2 3 4 gives (2 + 3) / 2 = 2.5, and 1 3 5 gives the element at index 1, which is 3.
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace bench
