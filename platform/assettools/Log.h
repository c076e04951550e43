// The log of the program's runs: one line per entry, appended to the file
// named by SetLogFile; entries before any SetLogFile go to stderr.
#pragma once

#include "platform/mfc/CString.h"

// Makes the file the log; later entries are appended to it.
void SetLogFile(const CString& path);
// The path last given to SetLogFile ("" before the first).
CString GetLogFile();
// Closes the log file so that it can be opened as a document; the next entry reopens it.
void CloseLogFile();
// Appends the text as one entry. Returns in every case.
void Error(const char* message, bool fatal = false);
// Whether entries written to the log file are also shown on stderr (on at
// start); false switches that off for the rest of the process.
void ShowErrors(bool show);
// Whether entries written to the log file are also shown on stderr.
bool ErrorsShown();
