// A built program run as a child of the test, with its output in files:
// started at once, waited for or killed at a moment of the test's choosing.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testing_support {

class ChildProcess {
public:
  // Starts BinDir()/program with the arguments; the environment is this
  // process's with `environment` ("NAME=value") set over it. Its standard
  // output and error go to outputBase + ".out" and ".err".
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment, const std::string& outputBase);
  // Kills a child that still runs and waits for it.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return m_pid > 0; }
  pid_t Pid() const { return m_pid; }
  // Waits for the end: the exit status, 128 + the signal for a killed child,
  // -1 when it was not started.
  int Wait();
  // Sends the signal and waits; the status as Wait gives it.
  int Kill(int signal);
  std::string Out() const;
  std::string Err() const;

private:
  pid_t m_pid = -1;
  int m_status = -1;
  std::string m_outputBase;
};

// The processes whose command line holds the text (the children a killed
// child may leave running), other than this process.
std::vector<pid_t> ProcessesMentioning(const std::string& text);

}  // namespace testing_support
