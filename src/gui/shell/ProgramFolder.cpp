/*
 * ProgramFolder gathers three candidate folders (the KESTRIX_HOME variable, the application's
 * folder and the per-user data location) and hands them to ChooseProgramFolder, which tries them
 * in that order and returns an absolute path. The executable's folder is judged by
 * FolderIsWritable, which tries to create a real file there.
 */
#include "gui/shell/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace kestrix::gui {

bool FolderIsWritable(const QString& folder) {
    if (!QFileInfo(folder).isDir()) {
        return false;
    }
    // QTemporaryFile replaces the Xs to make a unique name and deletes the file when `probe` goes
    // out of scope, so a passing check leaves nothing behind.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".kestrix-probe-XXXXXX")));
    return probe.open();
}

QString ChooseProgramFolder(const QString& home, const QString& exeFolder,
                            const QString& userFolder) {
    if (!home.isEmpty()) {
        const QString folder = QDir(home).absolutePath();
        // The result of mkpath is not checked; the path is returned either way.
        QDir().mkpath(folder);
        return folder;
    }
    if (FolderIsWritable(exeFolder)) {
        return QDir(exeFolder).absolutePath();
    }
    QDir().mkpath(userFolder);
    return QDir(userFolder).absolutePath();
}

QString ProgramFolder() {
    return ChooseProgramFolder(qEnvironmentVariable("KESTRIX_HOME"),
                               QCoreApplication::applicationDirPath(),
                               QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

}  // namespace kestrix::gui
