// Test child: sleeps, then writes "done <pid>" to a file and exits with a code.
// Arguments: milliseconds, file, [exit code].
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[1])));
  FILE* f = std::fopen(argv[2], "wb");
  if (!f) return 3;
  std::fprintf(f, "done %d", static_cast<int>(::getpid()));
  std::fclose(f);
  return argc > 3 ? std::atoi(argv[3]) : 0;
}
