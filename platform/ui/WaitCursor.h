// The application's wait cursor, shown while a long command runs. The core
// turns it on and off; the user interface installs what shows it (nothing is
// shown without one, as in a headless run).
#pragma once

#include <functional>

// What shows (true) and removes (false) the wait cursor; empty removes it.
// Returns the one installed before.
std::function<void(bool)> SetWaitCursorHandler(std::function<void(bool)> handler);

// Turns the wait cursor on; every call is ended by one EndAppWaitCursor.
void BeginAppWaitCursor();
// Ends the wait cursor of the matching BeginAppWaitCursor.
void EndAppWaitCursor();

// The wait cursor for a scope: on at construction, off on every way out.
class CWaitCursor {
public:
  CWaitCursor() { BeginAppWaitCursor(); }
  ~CWaitCursor() { EndAppWaitCursor(); }
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
};
