/*
 * Redirects the log to a file while an object lives. Start saves the previous log file and error
 * switch before changing them, and the destructor puts both back before the member folder, if one
 * was made, goes.
 */
#include "tests/support/LogCapture.h"

#include "platform/assettools/Log.h"

namespace testing_support {

LogCapture::LogCapture() : m_dir(std::make_unique<TempDir>()) { Start(m_dir->file("run.log")); }

LogCapture::LogCapture(std::string path) { Start(std::move(path)); }

void LogCapture::Start(std::string path) {
  m_path = std::move(path);
  m_previousFile = GetLogFile();
  m_previousShown = ErrorsShown();
  ShowErrors(false);
  SetLogFile(CString(m_path));
}

LogCapture::~LogCapture() {
  SetLogFile(m_previousFile);
  ShowErrors(m_previousShown);
}

std::string LogCapture::Text() {
  CloseLogFile();
  return ReadText(m_path);
}

void LogCapture::Clear() {
  CloseLogFile();
  WriteText(m_path, "");
}

}  // namespace testing_support
