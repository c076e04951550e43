// The library layer's program-wide switches, watched by every test program
// that includes this: a test that leaves one changed fails (see
// testing_support::WatchProcessState).
#pragma once

#include <memory>
#include <string>

#include "library/ProgramSwitches.h"
#include "tests/support/TestSupport.h"

namespace testing_support {

// Changed and Restore both work from the copy that Save takes of the whole structure, so Save has
// to run first.
class SwitchesWatch : public StateWatch {
public:
  void Save() override { m_saved = Switches(); }
  std::string Changed() const override {
    const ProgramSwitches& now = Switches();
    std::string out;
    // Adds one line for a switch that differs and nothing for an equal one, so an empty result
    // means no change.
    auto flag = [&out](bool was, bool is, const char* name) {
      if (was != is) out += std::string("the switch ") + name + " was " + (was ? "on" : "off") + ", is " + (is ? "on" : "off") + "\n";
    };
    // A switch added to the structure is saved and restored with the copy, but it is reported only
    // when it gets a line here.
    flag(m_saved.missingFileQuestion, now.missingFileQuestion, "missing-file question");
    flag(m_saved.convertToDds, now.convertToDds, "convert to .dds");
    flag(m_saved.grassEffect, now.grassEffect, "grass effect");
    flag(m_saved.tournamentTextures, now.tournamentTextures, "tournament textures");
    flag(m_saved.terrainTextures, now.terrainTextures, "terrain textures");
    flag(m_saved.structureTextures, now.structureTextures, "structure textures");
    flag(m_saved.reportMissingTextures, now.reportMissingTextures, "report missing textures");
    flag(m_saved.textureToolFolderGiven, now.textureToolFolderGiven, "texture tool folder given");
    if (m_saved.textureToolFolder != now.textureToolFolder) out += "the texture tool's folder was changed\n";
    return out;
  }
  void Restore() override { Switches() = m_saved; }

private:
  ProgramSwitches m_saved;
};

// One inline variable serves all files that include this header, so a program registers the watch
// once.
inline const bool g_switchesWatched = WatchProcessState(std::make_unique<SwitchesWatch>());

}  // namespace testing_support
