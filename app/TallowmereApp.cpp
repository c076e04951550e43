#include "app/TallowmereApp.h"

int RunTallowmere(int, char**) { return 0; }
