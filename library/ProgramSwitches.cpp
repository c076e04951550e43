/*
 * Hands out one shared set of switches, built on first call.
 */
#include "library/ProgramSwitches.h"

ProgramSwitches& Switches() {
  static ProgramSwitches switches;
  return switches;
}
