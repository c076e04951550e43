/*
 * Resets the numeric locale after construction; the reverse order would undo it.
 */
#include "editor/QtApplication.h"

#include <clocale>

std::unique_ptr<QApplication> MakeQtApplication(int& argc, char** argv) {
  auto app = std::make_unique<QApplication>(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  return app;
}
