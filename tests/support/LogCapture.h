// The log of a test in a file of its own: while it lives, entries go to that
// file and not to stderr; afterwards the log file and the stderr switch are
// as they were before.
#pragma once

#include <memory>
#include <string>

#include "platform/mfc/CString.h"
#include "tests/support/TestSupport.h"

namespace testing_support {

class LogCapture {
public:
  // Logs to "run.log" in a scratch folder of its own.
  LogCapture();
  // Logs to the file, which is left in place.
  explicit LogCapture(std::string path);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // What was logged so far ("" when nothing was); closes the file first, as
  // the program does before it shows the log.
  std::string Text();
  // Forgets what was logged so far.
  void Clear();
  const std::string& Path() const { return m_path; }

private:
  void Start(std::string path);

  std::unique_ptr<TempDir> m_dir;
  std::string m_path;
  CString m_previousFile;
  bool m_previousShown = true;
};

}  // namespace testing_support
