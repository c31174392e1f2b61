/*
 * Opens an address or a local file in the user's browser, trying two ways in turn. First, when the
 * default browser's desktop entry names a known browser, that program is started with
 * --new-window; otherwise the target goes to xdg-open. Results are ints, and callers treat any
 * value above 32 as opened. OpenQuietly just returns the code, while OpenInBrowser shows a Butler
 * notice for a failure.
 */
#include "gui/shell/Browser.h"

#include "gui/shell/Butler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

namespace kestrix::gui {

namespace {

// How long the opener may take to hand the target over. xdg-open returns once
// a running browser took it, but keeps running when it had to start the
// browser itself; that counts as accepted.
constexpr int kOpenerWaitMs = 3000;

bool IsAddress(const QString& target) {
    // Case-insensitive; anything else is taken as a file path, even a relative one, which
    // BrowserTarget resolves against the current folder.
    return target.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           target.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
           target.startsWith(QLatin1String("file://"), Qt::CaseInsensitive);
}

bool MissingLocalFile(const QUrl& url) {
    return url.isLocalFile() && !QFileInfo::exists(url.toLocalFile());
}

// The command of the default browser's desktop entry, or "" when unknown.
QString DefaultBrowserCommand() {
    QProcess query;
    query.start(QStringLiteral("xdg-settings"),
                {QStringLiteral("get"), QStringLiteral("default-web-browser")});
    // A timeout, crash or nonzero exit ends the query and leaves the first way untried.
    if (!query.waitForFinished(kOpenerWaitMs) || query.exitStatus() != QProcess::NormalExit ||
        query.exitCode() != 0) {
        query.kill();
        query.waitForFinished(500);
        return {};
    }
    const QString desktopId = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
    // A desktop id holding a slash is refused; only a bare entry file name is looked up.
    if (desktopId.isEmpty() || desktopId.contains(QLatin1Char('/'))) {
        return {};
    }
    const QString entry = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopId);
    QFile file(entry);
    if (entry.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    bool inEntry = false;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Only the [Desktop Entry] group counts; Exec lines in other groups, such as actions,
            // are skipped.
            inEntry = line == QLatin1String("[Desktop Entry]");
        } else if (inEntry && line.startsWith(QLatin1String("Exec="))) {
            const QStringList words = QProcess::splitCommand(line.mid(5));
            // The first word is the program; field codes such as %u sit in later words and are
            // dropped.
            return words.isEmpty() ? QString() : words.first();
        }
    }
    return {};
}

bool TakesNewWindow(const QString& command) {
    static const QStringList families = {
        QStringLiteral("firefox"),       QStringLiteral("firefox-esr"),
        QStringLiteral("chromium"),      QStringLiteral("chromium-browser"),
        QStringLiteral("google-chrome"), QStringLiteral("google-chrome-stable"),
        QStringLiteral("brave-browser"), QStringLiteral("microsoft-edge"),
        QStringLiteral("vivaldi"),       QStringLiteral("opera"),
    };
    // Compares the file name alone, so "/usr/bin/firefox" matches "firefox".
    return families.contains(QFileInfo(command).fileName());
}

}  // namespace

QUrl BrowserTarget(const QString& target) {
    if (IsAddress(target)) {
        return QUrl(target);
    }
    return QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath());
}

int OpenInNewWindow(const QString& target) {
    const QUrl url = BrowserTarget(target);
    if (MissingLocalFile(url)) {
        return kFileMissing;
    }
    const QString command = DefaultBrowserCommand();
    if (command.isEmpty() || !TakesNewWindow(command)) {
        // A result of 0 is not above 32, so callers go on to OpenWithDesktop.
        return 0;
    }
    const bool started = QProcess::startDetached(
        command, {QStringLiteral("--new-window"), url.toString(QUrl::FullyEncoded)});
    return started ? kOpened : 0;
}

int OpenWithDesktop(const QString& target) {
    const QUrl url = BrowserTarget(target);
    if (MissingLocalFile(url)) {
        return kFileMissing;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) {
        return kNoBrowser;
    }
    // Parented to no one and left alone once accepted: the opener may run on
    // while it starts the browser.
    auto* opener = new QProcess;
    opener->setProgram(QStringLiteral("xdg-open"));
    opener->setArguments(
        {url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    // For an opener still running after the waits below, this is the only thing that deletes it.
    QObject::connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
    opener->start();
    if (!opener->waitForStarted(kOpenerWaitMs)) {
        opener->deleteLater();
        return kNoBrowser;
    }
    if (!opener->waitForFinished(kOpenerWaitMs)) {
        // Still running after 3 s means xdg-open is starting the browser itself, which counts as
        // accepted.
        return kOpened;
    }
    if (opener->exitStatus() != QProcess::NormalExit) {
        // A crashed opener yields 4, not above 32, so callers count it as a failure.
        return 4;
    }
    switch (opener->exitCode()) {
        case 0:
            return kOpened;
        case 3:  // no program found that could open the target
            return kNoBrowser;
        default:
            // Any other exit code passes through; a code of 32 or less counts as a failure to
            // callers.
            return opener->exitCode();
    }
}

int OpenQuietly(const QString& target) {
    const int result = OpenInNewWindow(target);
    // 0 or any code up to 32 from the new-window way falls through to the desktop opener.
    return result > 32 ? result : OpenWithDesktop(target);
}

void OpenInBrowser(const QString& target) {
    if (OpenInNewWindow(target) > 32) {
        return;
    }
    const int result = OpenWithDesktop(target);
    if (result > 32) {
        return;
    }
    const QString frame = QString::fromLatin1(kButlerFrameOpen);
    // A missing browser gets its own notice; every other failure shows its code with the generic
    // message.
    if (result == kNoBrowser) {
        ShowButler(frame + QStringLiteral("No default web-browser found!</b><p></p> Possible cause "
                                          ": You have not installed a web browser or it is not "
                                          "correctly configured."),
                   0);
        return;
    }
    ShowButler(QString::number(result) + frame +
                   QStringLiteral("Butler has a message!</b></p><p>A web-browser error "
                                  "occured!<p></p> Possible cause : Not enough memory."),
               0);
}

}  // namespace kestrix::gui
