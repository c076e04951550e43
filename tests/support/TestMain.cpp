// The main of every test program: the program's string table is installed
// first, as the program's own main does.
#include <gmock/gmock.h>

#include "resources/StringTable.h"

int main(int argc, char** argv) {
  InstallStringTable();
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
