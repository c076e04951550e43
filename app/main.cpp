#include "app/TallowmereApp.h"

int main(int argc, char** argv) { return RunTallowmere(argc, argv); }
