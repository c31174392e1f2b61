#pragma once
// Where the program keeps its files: the folder of the executable, unless
// KESTRIX_HOME names another one (tests, installed copies) or the executable's
// folder cannot be written (a system-wide install), in which case the
// per-user data folder takes its place.

#include <QString>

namespace kestrix::gui {

// The program folder, by the rule below.
QString ProgramFolder();

// The rule itself, for tests: `home` is the value of KESTRIX_HOME (empty when
// unset), `exeFolder` the executable's folder, `userFolder` the per-user data
// folder. Folders that do not exist yet are created.
QString ChooseProgramFolder(const QString& home, const QString& exeFolder,
                            const QString& userFolder);

// True when a file can actually be created in `folder` (a permission check
// alone would say yes to root on a read-only mount).
bool FolderIsWritable(const QString& folder);

}  // namespace kestrix::gui
