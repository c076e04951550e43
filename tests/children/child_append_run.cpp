// Test child: appends "begin <n> [arg]..." to the file named by
// $TALLOWMERE_TEST_APPEND, pauses a moment, then appends "end <n> [arg]...",
// so a test sees which runs happened, in what order, and that none overlapped.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {
bool Append(const char* file, const std::string& line) {
  int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::close(fd);
  return ok;
}
}  // namespace

int main(int argc, char** argv) {
  const char* file = std::getenv("TALLOWMERE_TEST_APPEND");
  if (!file) return 2;
  std::string args = std::to_string(argc - 1);
  for (int i = 1; i < argc; ++i) args += std::string(" [") + argv[i] + "]";
  if (!Append(file, "begin " + args + "\n")) return 3;
  timespec pause{0, 50 * 1000 * 1000};
  ::nanosleep(&pause, nullptr);
  return Append(file, "end " + args + "\n") ? 0 : 3;
}
