// Test child standing in for the texture tool: appends its arguments as one
// line to the file named by $TALLOWMERE_TEST_APPEND (when set), writes the
// text "fake dds" to its last argument when $TALLOWMERE_FAKE_WRITE is "1",
// and exits with the code in $TALLOWMERE_FAKE_EXIT (1 when unset).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (const char* log = std::getenv("TALLOWMERE_TEST_APPEND")) {
    std::string line;
    for (int i = 1; i < argc; ++i) line += std::string(i > 1 ? " [" : "[") + argv[i] + "]";
    FILE* f = std::fopen(log, "ab");
    if (!f) return 3;
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
  const char* write = std::getenv("TALLOWMERE_FAKE_WRITE");
  if (write && std::strcmp(write, "1") == 0 && argc > 1) {
    FILE* f = std::fopen(argv[argc - 1], "wb");
    if (!f) return 3;
    std::fputs("fake dds", f);
    std::fclose(f);
  }
  const char* code = std::getenv("TALLOWMERE_FAKE_EXIT");
  return code ? std::atoi(code) : 1;
}
