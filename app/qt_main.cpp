/*
 * Installs the string table, then leaves the start to RunTallowmere.
 */
#include "app/TallowmereApp.h"
#include "resources/StringTable.h"

int main(int argc, char** argv) {
  InstallStringTable();
  return RunTallowmere(argc, argv);
}
