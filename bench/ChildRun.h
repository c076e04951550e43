// What the benchmarks that time whole programs share: a monotonic clock, the
// environment of a headless child kept inside a work folder, and a child run
// with its wall time and peak memory.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace bench {

struct ChildRun {
  int exitCode = -1;
  double seconds = 0;
  long peakKiB = 0;
};

// Seconds on a monotonic clock.
double Now();

// The environment of every child: this one's without a display, with the
// headless switch and the registry and data folders of the work folder, and
// without a thread limit of the texture tool's (each measurement sets its own).
std::vector<std::string> ChildEnvironment(const std::string& work);

// Runs the program to its end with its output appended to the log file; the
// wall time and the child's own peak resident size (wait4).
ChildRun Run(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
             const std::string& logPath);

// Starts the program as Run does and does not wait: its process id, or -1
// (said on stderr) when it cannot be started.
pid_t Start(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& logPath);

// Makes the work folder ready: a folder given (work not empty) must be new or
// empty and is made; otherwise a fresh temporary folder named after the
// program. Work becomes an absolute path. 0 when ready, else the exit status
// to end with (the reason said on stderr).
int PrepareWorkFolder(const char* program, std::string& work);

// The median of the values (0 for none).
double Median(std::vector<double> values);

}  // namespace bench
