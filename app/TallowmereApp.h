#pragma once

// The program's entry: classifies the command line and runs the matching start.
int RunTallowmere(int argc, char** argv);
