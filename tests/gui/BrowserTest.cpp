// Opening pages in the default browser, with stand-ins for xdg-open,
// xdg-settings and a browser on the PATH that record how they were called.

#include "GuiTestSupport.h"

#include "gui/shell/Browser.h"
#include "gui/shell/Butler.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

using namespace kestrix;
using namespace kestrix::test;

namespace {

// Checks gui::OpenInBrowser and the main window's web links without a real browser. initTestCase
// writes shell scripts named xdg-settings, xdg-open, firefox and lynx into a temporary folder, and
// init puts that folder first on PATH. Each script appends its own name and arguments to
// calls.log. FAKE_BROWSER sets what xdg-settings reports as the default browser, and FAKE_OPEN
// sets xdg-open's exit code or makes it hang. Each case compares the logged calls with the
// expected list and with Butler's text. kNoBrowser is the notice expected when xdg-open exits with
// 3, and OtherFailure(n) is the one for any other code n, with the number placed first.
const QString kNoBrowser =
    QString::fromLatin1(gui::kButlerFrameOpen) +
    "No default web-browser found!</b><p></p> Possible cause : You have not installed a web "
    "browser or it is not correctly configured.";

QString OtherFailure(int code) {
    return QString::number(code) + QString::fromLatin1(gui::kButlerFrameOpen) +
           "Butler has a message!</b></p><p>A web-browser error occured!<p></p> Possible cause : "
           "Not enough memory.";
}

}  // namespace

class BrowserTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase() { qputenv("PATH", savedPath_); }
    void opens_data();
    void opens();
    void mainWindowLinks_data();
    void mainWindowLinks();

private:
    void WriteScript(const QString& name, const QString& body);
    QStringList Calls() const;

    QTemporaryDir bin_;
    QByteArray savedPath_;
    QString log_;
    QString existingFile_;
};

void BrowserTest::WriteScript(const QString& name, const QString& body) {
    QFile file(bin_.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(("#!/bin/sh\n" + body + "\n").toUtf8());
    file.close();
    // The scripts must be executable to be found and run through PATH.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList BrowserTest::Calls() const {
    QFile file(log_);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A missing log, as right after init removes it, means no calls yet.
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

void BrowserTest::initTestCase() {
    savedPath_ = qgetenv("PATH");
    log_ = bin_.filePath("calls.log");
    const QString record = "echo \"${0##*/} $*\" >> '" + log_ + "'\n";
    WriteScript("xdg-settings",
                record + "[ -n \"$FAKE_BROWSER\" ] || exit 1\necho \"$FAKE_BROWSER\"");
    WriteScript("xdg-open",
                record + "[ \"$FAKE_OPEN\" = hang ] && exec sleep 10\nexit ${FAKE_OPEN:-0}");
    WriteScript("firefox", record);
    WriteScript("lynx", record);
    // Desktop entries for firefox and lynx go under EnvironmentRoot()/data/applications, with Exec
    // pointing at the logging scripts.
    const QString apps = EnvironmentRoot() + "/data/applications";
    QDir().mkpath(apps);
    for (const char* name : {"firefox", "lynx"}) {
        QFile desktop(apps + "/" + name + ".desktop");
        QVERIFY(desktop.open(QIODevice::WriteOnly));
        desktop.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2 %u\n")
                          .arg(name, bin_.filePath(name))
                          .toUtf8());
    }
    existingFile_ = bin_.filePath("report.html");
    QFile report(existingFile_);
    QVERIFY(report.open(QIODevice::WriteOnly));
    report.write("<html></html>");
}

void BrowserTest::init() {
    QFile::remove(log_);
    // The log is cleared before each case and PATH is rebuilt with the script folder first, so the
    // scripts shadow any system commands of the same names.
    qputenv("PATH", QFile::encodeName(bin_.path()) + ":/usr/bin:/bin");
}

void BrowserTest::opens_data() {
    QTest::addColumn<QString>("defaultBrowser");
    QTest::addColumn<QString>("openExit");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("notice");
    const QString url = "http://127.0.0.1:8417/support.html";
    const QString missing = bin_.filePath("missing.html");
    // When firefox is the default, it is run directly with --new-window; other browsers and an
    // empty default go through xdg-open.
    QTest::newRow("new window in a browser that takes one")
        << "firefox.desktop"
        << "0" << url
        << QStringList{"xdg-settings get default-web-browser", "firefox --new-window " + url}
        << QString();
    QTest::newRow("other browser: the desktop's open action")
        << "lynx.desktop"
        << "0" << url << QStringList{"xdg-settings get default-web-browser", "xdg-open " + url}
        << QString();
    QTest::newRow("local file through the open action")
        << ""
        << "0" << existingFile_
        << QStringList{"xdg-settings get default-web-browser", "xdg-open " + existingFile_}
        << QString();
    QTest::newRow("nothing can open it")
        << ""
        << "3" << url << QStringList{"xdg-settings get default-web-browser", "xdg-open " + url}
        << kNoBrowser;
    QTest::newRow("other failure: its number first")
        << ""
        << "4" << url << QStringList{"xdg-settings get default-web-browser", "xdg-open " + url}
        << OtherFailure(4);
    // A local file that does not exist is reported with code 2 before any command runs, so no
    // calls are logged.
    QTest::newRow("missing file: 2") << "firefox.desktop"
                                     << "0" << missing << QStringList{} << OtherFailure(2);
    QTest::newRow("opener still starting the browser: accepted")
        << ""
        << "hang" << url << QStringList{"xdg-settings get default-web-browser", "xdg-open " + url}
        << QString();
}

void BrowserTest::opens() {
    QFETCH(QString, defaultBrowser);
    QFETCH(QString, openExit);
    QFETCH(QString, target);
    QFETCH(QStringList, calls);
    QFETCH(QString, notice);
    qputenv("FAKE_BROWSER", defaultBrowser.toUtf8());
    qputenv("FAKE_OPEN", openExit.toUtf8());
    gui::TFormButler butler;
    gui::OpenInBrowser(target);
    // QTRY_COMPARE polls because the commands run as separate processes and write their log lines
    // later.
    QTRY_COMPARE(Calls(), calls);
    QCOMPARE(butler.LastHtml(), notice);
    // Butler is shown exactly when a notice is expected.
    QCOMPARE(butler.isVisible(), !notice.isEmpty());
}

void BrowserTest::mainWindowLinks_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("closesMenus");
    QTest::newRow("Support") << "SupportButton"
                             << "/support.html" << true;
    QTest::newRow("banner") << "WebImage1"
                            << "/zovlink5.html" << false;
    QTest::newRow("user agreements") << "Label9"
                                     << "/useragr.html" << false;
    QTest::newRow("Help: the page beside the program") << "HelpfilesButton"
                                                       << "" << true;
}

void BrowserTest::mainWindowLinks() {
    QFETCH(QString, control);
    QFETCH(QString, path);
    QFETCH(bool, closesMenus);
    ProgramHome home;
    home.SetServiceHost("service.test:8417");
    home.Write("Kestrix.html", "<html>help</html>");
    // Nothing can open anything: only the service pages say so.
    qputenv("FAKE_BROWSER", "");
    qputenv("FAKE_OPEN", "3");
    auto form = StartMainWindow();
    // ProjectsButton opens the project menu first, so closesMenus can be checked against
    // MenuProject's visibility after the click.
    form->ProjectsButton->click();
    QWidget* target = form->findChild<QWidget*>(control);
    QVERIFY(target);
    // Buttons are clicked through their API; other widgets, such as the banner image and the
    // label, get a real mouse click.
    if (auto* button = qobject_cast<QPushButton*>(target)) {
        button->click();
    } else {
        QTest::mouseClick(target, Qt::LeftButton);
    }
    QCOMPARE(form->MenuProject->isVisible(), !closesMenus);
    const QString opened =
        path.isEmpty() ? home.FilePath("Kestrix.html") : "http://service.test:8417" + path;
    QTRY_VERIFY(Calls().contains("xdg-open " + opened));
    // With xdg-open exiting 3, the service links show the no-browser notice, while the help page
    // shows none.
    QCOMPARE(form->FormButler->LastHtml(), path.isEmpty() ? QString() : kNoBrowser);
}

KESTRIX_GUI_TEST_MAIN(BrowserTest)
#include "BrowserTest.moc"
