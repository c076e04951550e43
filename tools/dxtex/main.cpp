#include <cstdio>

#include "tools/dxtex/DxtConvert.h"

int main(int argc, char** argv) { return dxtex::RunDxtex(argc, argv, stderr); }
