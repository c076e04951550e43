// Child processes. A program is always started straight from its path with an
// argument vector; no command line ever passes through a shell.
#pragma once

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
std::function<void()> SetChildWaitHandler(std::function<void()> handler);
