// The program-wide switches of the library commands, in one place. The
// program runs its commands on one thread; these are that thread's state,
// read and set through the functions their owners declare (GetConvertToDDS,
// SetMissingFileQuestion, SetTerrainTextures, ...).
#pragma once

#include <string>

struct ProgramSwitches {
  // The missing-file question is asked (on at start; its Cancel turns it off
  // until Add Textures From .obj turns it on again).
  bool missingFileQuestion = true;
  // Images are converted to ".dds" when written (on at start).
  bool convertToDds = true;
  // The grass-effect textures are being written: conversions use DXT3.
  bool grassEffect = false;
  // Where the textures being added come from; off outside the commands that
  // add them.
  bool tournamentTextures = false;
  bool terrainTextures = false;
  bool structureTextures = false;
  // OBJ reading reports textures it cannot find (on at start).
  bool reportMissingTextures = true;
  // Message 61341 (no usable "InstallDir") was shown in this run.
  bool installDirMessageShown = false;
  // The folder the texture tool is looked for in, when given; else the
  // program's own folder.
  bool textureToolFolderGiven = false;
  std::string textureToolFolder;
  // Stale pictures are converted ahead of the library writer's pass, several
  // at once (on at start); off, each is converted when it is written, one at
  // a time, as the writer reaches it.
  bool convertAhead = true;
  // How many conversions and thumbnails run at once ahead of the writer's
  // pass; 0 (at start) for as many as the cores the program may use.
  int aheadSlots = 0;
  // Thumbnails of pictures being loaded are only noted, to be made later
  // several at once (the headless build turns it on for its run).
  bool deferThumbnails = false;
};

// The switches as they are now.
ProgramSwitches& Switches();

// Sets one switch for a scope and puts its previous value back on every way
// out of it.
class ScopedSwitch {
public:
  ScopedSwitch(bool ProgramSwitches::*which, bool value) : m_which(which), m_previous(Switches().*which) {
    Switches().*which = value;
  }
  ~ScopedSwitch() { Switches().*m_which = m_previous; }
  ScopedSwitch(const ScopedSwitch&) = delete;
  ScopedSwitch& operator=(const ScopedSwitch&) = delete;

private:
  bool ProgramSwitches::*m_which;
  bool m_previous;
};

// Keeps every switch as it is at the start of a scope and puts them all back
// at its end, whatever the scope changed.
class SwitchesScope {
public:
  SwitchesScope() : m_saved(Switches()) {}
  ~SwitchesScope() { Switches() = m_saved; }
  SwitchesScope(const SwitchesScope&) = delete;
  SwitchesScope& operator=(const SwitchesScope&) = delete;

private:
  ProgramSwitches m_saved;
};
