// The Qt application object of a run. Qt sets the process locale from the
// environment when it is made, which would give LC_NUMERIC decimal commas
// under a German locale; numbers in files are written and read in the "C"
// locale, so LC_NUMERIC is put back to "C" at once.
#pragma once

#include <QApplication>
#include <memory>

// Makes the application object (argc and argv must outlive it).
std::unique_ptr<QApplication> MakeQtApplication(int& argc, char** argv);
