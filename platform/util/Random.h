// The program's random numbers: a small deterministic generator (splitmix64),
// so that a build seeded the same way draws the same numbers on every run and
// every machine. Before any seedrn it runs as seeded with 1.
#pragma once

// Restarts the sequence; the same seed always gives the same sequence.
void seedrn(unsigned int seed);

// The next number of the sequence, a float in [0, 1) (a multiple of 2^-24).
float rn();
