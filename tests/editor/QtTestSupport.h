// Helpers of the widget tests: the process's application object, and a
// driver that acts on the next modal dialog as a person would (pressing a
// button, choosing a file), since a modal dialog under the offscreen
// platform would otherwise wait for ever.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <string>

#include "editor/QtApplication.h"

namespace ui_testing {

// The offscreen platform warns about every dialog it cannot size as a
// window manager would; the rest goes on as usual.
inline QtMessageHandler g_previousHandler = nullptr;

inline void QuietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QLatin1String("does not support propagateSizeHints"))) return;
  if (g_previousHandler)
    g_previousHandler(type, context, message);
  else
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// The application object all widget tests share, made as the program makes
// its own; made on first use.
inline QApplication& App() {
  static int argc = 1;
  static char name[] = "ui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    QApplication* made = MakeQtApplication(argc, argv).release();
    g_previousHandler = qInstallMessageHandler(QuietMessages);
    return made;
  }();
  return *app;
}

// The application object lives for the whole process and sets the locale
// when it is made, so it is made before the first test.
class AppEnvironment : public ::testing::Environment {
public:
  void SetUp() override { App(); }
};
inline ::testing::Environment* const g_appEnvironment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

// Deletes the widgets whose deletion was deferred (closed frames).
inline void FlushDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// While it lives, polls for a modal widget and hands the first one that
// opens to the action, once. A driver that never acted fails the test when
// it ends, so a dialog that should have opened and did not is caught.
class ModalDriver {
public:
  explicit ModalDriver(std::function<void(QWidget*)> action, std::string what = "a modal dialog")
      : m_action(std::move(action)), m_what(std::move(what)) {
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
    m_timer.start();
  }
  ~ModalDriver() {
    m_timer.stop();
    if (!m_ran && m_mustRun) ADD_FAILURE() << m_what << " never opened";
  }
  ModalDriver(const ModalDriver&) = delete;
  ModalDriver& operator=(const ModalDriver&) = delete;

  bool Ran() const { return m_ran; }
  // For tests that check that no dialog opens.
  void Optional() { m_mustRun = false; }

private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    m_timer.stop();
    m_ran = true;
    m_action(modal);
  }

  std::function<void(QWidget*)> m_action;
  std::string m_what;
  QTimer m_timer;
  bool m_ran = false;
  bool m_mustRun = true;
};

}  // namespace ui_testing
