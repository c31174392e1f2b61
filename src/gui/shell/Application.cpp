/*
 * Starts the program in three steps: PrepareApplication before the QApplication exists,
 * NameApplication after, then RunProgram, which owns the main window for the whole message loop. A
 * start-up failure flagged by the main window turns the loop's exit code into 1.
 */
#include "gui/shell/Application.h"

#include "gui/shell/ErrorBox.h"
#include "gui/shell/Main.h"

#include <QApplication>
#include <QCoreApplication>

#include <exception>
#include <memory>

namespace kestrix::gui {

void PrepareApplication() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void NameApplication() {
    QCoreApplication::setOrganizationName(QStringLiteral("Zorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrix"));
    QCoreApplication::setApplicationVersion(QStringLiteral("4.03"));
}

int RunProgram() {
    try {
        auto form = std::make_unique<TForm1>();
        form->CreateSecondaryWindows();
        form->show();
        const int code = QApplication::exec();
        // StartupFailed set by the main window overrides the loop's own code.
        return form->StartupFailed ? 1 : code;
    } catch (const std::exception& error) {
        ShowErrorBox(QString::fromLocal8Bit(error.what()));
        // Only std::exception is caught; the error box shows its text, and the exit code is 1.
        return 1;
    }
}

}  // namespace kestrix::gui
