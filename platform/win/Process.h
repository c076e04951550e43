// Child processes. A program is always started straight from its path with an
// argument vector; no command line ever passes through a shell.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Splits a command-line argument string into arguments the way Windows
// programs read theirs (CommandLineToArgvW):
// - blanks (space, tab) separate arguments outside double quotes;
// - a double quote starts or ends a quoted part, which may hold blanks and
//   may sit inside an argument (a"b c"d is one argument: ab cd);
// - inside a quoted part, two double quotes give one literal quote and end
//   the quoted part;
// - 2n backslashes before a double quote give n backslashes and the quote
//   acts as above; 2n+1 backslashes before a quote give n backslashes and a
//   literal quote; backslashes before anything else stay as they are;
// - "" outside quotes is an empty argument.
std::vector<std::string> SplitCommandLine(std::string_view arguments);

// Runs the program with the argument string (split by SplitCommandLine) and
// waits until it has ended. The exit state is polled every 1000 ms; a pause
// ends early when the child ends, so a child costs its own run time.
// Returns true when the program was started (its exit code is not examined),
// false when it could not be started; that failure is logged with Error as
// "Unable to launch <program>.  The library wasn't created."
bool RunAndWait(const char* program, const char* arguments);

// The same with the arguments already split (program path not included).
bool RunAndWait(const char* program, const std::vector<std::string>& arguments);

// The same, telling how the child ended: *exitCode gets its exit status, 128
// plus the signal number when a signal ended it, or -1 when its state could
// not be asked (and when it was not started).
bool RunAndWait(const char* program, const std::vector<std::string>& arguments, int* exitCode);

// What RunAndWait calls every few tens of milliseconds while it waits for a
// child, so that a user interface blocked by the command keeps its windows
// painted; empty (the default) calls nothing. Returns the one installed before.
// It is called on the thread that waits, so children are waited for only on
// the thread that runs the command.
std::function<void()> SetChildWaitHandler(std::function<void()> handler);

// What RunAndWait logs when the program cannot be started: "Unable to launch
// <program>.  The library wasn't created."
std::string LaunchFailureText(const char* program);

// The processors this process may run on (fewer than the machine has under
// a CPU mask or a container's limit); at least 1.
int UsableCores();

// A child started as RunAndWait starts one, for a caller that runs several
// at once: it asks each for its exit state and pauses between the questions
// with PauseForChildren. Start and wait on the thread that runs the command
// (a child that must end with its parent is tied to the thread that started
// it).
class RunningChild {
public:
  RunningChild() = default;
  // A child that still runs is killed and waited for, so none is left behind.
  ~RunningChild();
  RunningChild(RunningChild&& other) noexcept;
  RunningChild& operator=(RunningChild&& other) noexcept;
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;

  // Starts the program with the arguments (program path not included) and
  // this process's environment, with the entries of `environment`
  // ("NAME=value") in place of those of the same names. False when it could
  // not be started; nothing is logged (LaunchFailureText is the message).
  bool Start(const char* program, const std::vector<std::string>& arguments,
             const std::vector<std::string>& environment = {});
  // Started and not yet seen to end.
  bool Running() const { return m_pid > 0; }
  // Asks once for the exit state: true when the child has ended (or its state
  // cannot be asked), with *exitCode as RunAndWait reports it.
  bool Ended(int* exitCode);
  // A descriptor that becomes readable when the child ends, -1 where the
  // system has none.
  int EndFd() const { return m_pidfd; }

private:
  void Close();
  pid_t m_pid = -1;
  int m_pidfd = -1;
};

// One pause of the wait for children: 1000 ms at most, ending early when one
// of them ends or `wake` (a descriptor, -1 for none) becomes readable, with
// the child-wait handler called every few tens of milliseconds.
void PauseForChildren(const std::vector<const RunningChild*>& children, int wake = -1);
