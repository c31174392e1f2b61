// Kestrix: promoting web sites.

#include "gui/shell/Application.h"

#include <QApplication>

// PrepareApplication runs before the QApplication is built and NameApplication after it;
// RunProgram's result becomes the exit code.
int main(int argc, char** argv) {
    kestrix::gui::PrepareApplication();
    QApplication app(argc, argv);
    kestrix::gui::NameApplication();
    return kestrix::gui::RunProgram();
}
