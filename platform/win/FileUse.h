// Files that several runs of the program use at once, such as the built-in
// pictures written out into a shared folder: a run claims a file while it
// needs it, and the run that wrote it removes it only when no other run has
// it claimed. The claims are shared locks (flock), so a killed run's claims
// go with it.
#pragma once

#include <string_view>

namespace fileuse {

// Opens the file at the path and claims it; the claim's handle, or -1 when
// no file is there (also when the file was removed while it was claimed).
int Claim(std::string_view path);

// Removes the file that the claim holds when no other claim is on it, and
// gives the claim up either way. True when the file was removed.
bool RemoveUnlessClaimed(int claim, std::string_view path);

// Gives a claim up (-1 is allowed).
void Release(int claim);

}  // namespace fileuse
