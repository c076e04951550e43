/*
 * Puts off creating QApplication and the Qt prompts until a prompt or the screen size is first
 * asked for, then passes requests on.
 */
#include "app/HeadlessPrompts.h"

#include <QApplication>
#include <QScreen>

#include "editor/QtApplication.h"
#include "app/QtPrompts.h"

LazyQtPrompts::LazyQtPrompts(int& argc, char** argv) : m_argc(argc), m_argv(argv) {}

LazyQtPrompts::~LazyQtPrompts() {
  // The prompts need the application, so they go first.
  m_prompts.reset();
  m_app.reset();
}

QtPrompts& LazyQtPrompts::Prompts() {
  if (!m_prompts) {
    // An application made elsewhere is used but not owned: m_app stays null.
    if (!QApplication::instance()) m_app = MakeQtApplication(m_argc, m_argv);
    m_prompts = std::make_unique<QtPrompts>();  // ownerless: the main window stays hidden
  }
  return *m_prompts;
}

int LazyQtPrompts::MessageBox(const MessageRequest& request) { return Prompts().MessageBox(request); }

FileDialogResult LazyQtPrompts::FileDialog(const FileDialogRequest& request) { return Prompts().FileDialog(request); }

std::optional<SIZE> LazyQtPrompts::ScreenSize() {
  Prompts();
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return std::nullopt;
  return SIZE{screen->size().width(), screen->size().height()};
}
