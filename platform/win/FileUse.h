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

// The program's file in a folder that holds the locks of NameLock.
constexpr const char* kLockFileName = ".tallowmere.lock";

// An exclusive lock on one name in a folder, among every run and thread of
// the program: one byte of the folder's lock file, chosen by the name (two
// names may share a byte, which only makes one wait for the other). Not held
// when the folder cannot take the lock file; the lock goes with its process.
class NameLock {
public:
  NameLock(std::string_view folder, std::string_view name);
  ~NameLock();
  NameLock(const NameLock&) = delete;
  NameLock& operator=(const NameLock&) = delete;
  bool Held() const { return m_fd >= 0; }

private:
  int m_fd = -1;
};

}  // namespace fileuse
