// The main window: start-up on a folder, views, menus, moving and closing.

#include "GuiTestSupport.h"

#include "core/store/Mlb2.h"
#include "core/store/Records.h"
#include "gui/service/Network.h"
#include "gui/shell/Butler.h"
#include "gui/shell/ButlerTest.h"
#include "gui/shell/ProgramFolder.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>

using namespace kestrix;
using namespace kestrix::test;
using gui::TForm1;

namespace {

// Records the hooks the shell calls, in order.
class RecordingForm : public TForm1 {
public:
    // Hook names in call order, for comparing exact sequences. Hooks that only append here replace
    // TForm1's version entirely; LoadCurrentUrl and LoadCurrentClient still run TForm1's version
    // after recording.
    QStringList calls;
    void RowToForm() override { calls << "RowToForm"; }
    void LoadCurrentUrl() override {
        calls << "LoadCurrentUrl";
        TForm1::LoadCurrentUrl();
    }
    void RefreshUrlList() override { calls << "RefreshUrlList"; }
    void ClientRowToForm() override { calls << "ClientRowToForm"; }
    void LoadCurrentClient() override {
        calls << "LoadCurrentClient";
        TForm1::LoadCurrentClient();
    }
    void RefreshEngineGrid() override { calls << "RefreshEngineGrid"; }
    void StartManualLauncher() override { calls << "StartManualLauncher"; }
    void ShowManualPage() override { calls << "ShowManualPage"; }
    // Recorded without running TForm1's version, so exit tests can see that a cancel was asked
    // for.
    void CancelRun() override { calls << "CancelRun"; }
};

// sendEvent delivers the event synchronously, so the window has handled it when the call returns.
// Moves report NoButton as the changing button, while press and release report the left button;
// `buttons` is the held state.
void SendMouse(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Presses on the title image, moves the pointer by `by` and lets go.
void DragTitle(TForm1& form, QPoint by) {
    // A fixed point in Image1's coordinates. The window should move by exactly `by`, e.g. (40,
    // 25).
    const QPoint start(100, 10);
    SendMouse(form.Image1, QEvent::MouseButtonPress, start, Qt::LeftButton);
    SendMouse(form.Image1, QEvent::MouseMove, start + by, Qt::LeftButton);
    SendMouse(form.Image1, QEvent::MouseButtonRelease, start + by, Qt::NoButton);
}

// The views' labels are compared against ShortenUrl of this text.
const char* kLongUrl = "www.a-rather-long-domain-name-for-tests.com/index.html";

}  // namespace

class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void firstStartCreatesTheTables();
    void dataFolderThatCannotBeMadeEndsStartup();
    void tableThatCannotBeSavedIsReported();
    void programFolderRule_data();
    void programFolderRule();
    void viewsAnswerPleaseLoginBeforeLogin_data();
    void viewsAnswerPleaseLoginBeforeLogin();
    void viewsAfterLogin();
    void menusOpenAndBackgroundClickClosesThem();
    void aboutBeforeAndAfterLogin();
    void exitBeforeLoginEndsAtOnce();
    void exitAfterLoginCancelsTheRunFirst();
    void titleDragMovesWindowUnlessToolWindowOpen();
    void bannerIsFetchedOncePerRun();
    void butlerEditorOnCtrlB();
};

// First start on an empty home: it creates data/, a client.csv with the single row DefaultProject,
// and empty URL and log tables named after that project.
void StartupTest::firstStartCreatesTheTables() {
    ProgramHome home;
    ErrorBoxRecorder errors;
    {
        auto form = StartMainWindow<RecordingForm>();
        QVERIFY(errors.texts.isEmpty());
        QVERIFY(QFileInfo(home.FilePath("data")).isDir());
        // server.csv cannot be written before the data folder exists.
        QVERIFY(!QFile::exists(home.FilePath("data/server.csv")));

        TMlb2 clients = LoadTable(home.FilePath("data/client.csv"));
        QCOMPARE(clients.FieldNames(), ClientTableFields());
        QCOMPARE(clients.RowCount(), 1L);
        clients.GoToRow(1);
        QCOMPARE(clients.Value("Client"), std::string("DefaultProject"));
        // Per-project tables are the project name plus "data.csv" or "log.csv", here
        // DefaultProjectdata.csv.
        TMlb2 urls = LoadTable(home.FilePath("data/DefaultProjectdata.csv"));
        QCOMPARE(urls.FieldNames(), UrlTableFields());
        QCOMPARE(urls.RowCount(), 0L);
        TMlb2 log = LoadTable(home.FilePath("data/DefaultProjectlog.csv"));
        QCOMPARE(log.FieldNames(), LogTableFields());
        QCOMPARE(log.RowCount(), 0L);

        QVERIFY(form->FirstRun());
        QVERIFY(form->NeedsLogin);
        QCOMPARE(form->Client.Client, std::string("DefaultProject"));
        QCOMPARE(form->CurrentView(), QString("first"));
        QVERIFY(form->AdvPanel7->isVisible());
        QVERIFY(!form->Pleaselogin->isVisible());
        QCOMPARE(form->Label10->text(), QString("Version 4.03"));
        QCOMPARE(form->Label1->text(), QString("Project Data"));
        QCOMPARE(form->ServiceHost(), QString("127.0.0.1:8417"));
        QCOMPARE(form->size(), QSize(694, 475));
        QVERIFY(form->windowFlags() & Qt::FramelessWindowHint);

        const QRect screen = form->screen()->geometry();
        // Centred on the screen using integer halves. On a 1920x1080 screen: 960 - 347 = 613 and
        // 540 - 237 = 303.
        QCOMPARE(form->pos(), QPoint(screen.width() / 2 - 694 / 2, screen.height() / 2 - 475 / 2));

        // The project loads before its URL record. LoadCurrentUrl runs twice, and the URL list is
        // refreshed last.
        const QStringList expected = {"ClientRowToForm", "LoadCurrentClient", "RowToForm",
                                      "LoadCurrentUrl",  "LoadCurrentUrl",    "RefreshUrlList"};
        QCOMPARE(form->calls, expected);
    }
    // The second start writes the server setting and is no first run.
    auto again = StartMainWindow();
    QVERIFY(errors.texts.isEmpty());
    TMlb2 server = LoadTable(home.FilePath("data/server.csv"));
    server.GoToRow(1);
    QCOMPARE(server.Value("Server"), std::string("127.0.0.1:8417"));
    QVERIFY(!again->FirstRun());
}

// KESTRIX_HOME names an ordinary file, so no data folder can be made under it. Start-up shows
// exactly one error, marks itself failed and hides the window.
void StartupTest::dataFolderThatCannotBeMadeEndsStartup() {
    ProgramHome home;
    home.Write("blocker", "a file where the program folder should be");
    const QString folder = home.FilePath("blocker");
    qputenv("KESTRIX_HOME", QFile::encodeName(folder));
    ErrorBoxRecorder errors;
    auto form = StartMainWindow();
    QCOMPARE(errors.texts, QStringList{"Cannot create " + folder + "/data directory."});
    QVERIFY(form->StartupFailed);
    // QTRY runs the event loop until the window hides, so hiding may happen after StartMainWindow
    // returns.
    QTRY_VERIFY(!form->isVisible());
}

void StartupTest::tableThatCannotBeSavedIsReported() {
    ProgramHome home;
    // A project name too long for a file name: its tables cannot be written.
    const std::string name(300, 'x');
    // One client row with the 300-character name. Its tables fail to save, yet start-up goes on
    // and reports a single error.
    WriteTable(home.FilePath("data/client.csv"), ClientTableFields(), {{{"Client", name}}});
    ErrorBoxRecorder errors;
    auto form = StartMainWindow();
    QVERIFY(!form->StartupFailed);
    QCOMPARE(errors.texts.size(), 1);
    QVERIFY2(errors.texts.first().startsWith("A table could not be saved"),
             qPrintable(errors.texts.first()));
}

void StartupTest::programFolderRule_data() {
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QString>("expected");
    const QString root = EnvironmentRoot();
    QTest::newRow("KESTRIX_HOME wins") << root + "/home" << root << root + "/home";
    QTest::newRow("writable executable folder") << QString() << root << root;
    // KESTRIX_HOME wins when given; otherwise the executable's folder is used if writable, and
    // else the user folder. /proc serves as a folder that cannot be written.
    QTest::newRow("read-only executable folder") << QString() << "/proc" << root + "/user";
}

void StartupTest::programFolderRule() {
    QFETCH(QString, home);
    QFETCH(QString, exe);
    QFETCH(QString, expected);
    const QString user = EnvironmentRoot() + "/user";
    QCOMPARE(gui::ChooseProgramFolder(home, exe, user), expected);
    // The chosen folder exists afterwards, including the user folder in the last row.
    QVERIFY(QFileInfo(expected).isDir());
}

// Each of these views is refused before login.
void StartupTest::viewsAnswerPleaseLoginBeforeLogin_data() {
    QTest::addColumn<QString>("key");
    for (const char* key : {"data", "auto", "manual", "links"}) {
        QTest::newRow(key) << QString(key);
    }
}

void StartupTest::viewsAnswerPleaseLoginBeforeLogin() {
    QFETCH(QString, key);
    ProgramHome home;
    auto form = StartMainWindow<RecordingForm>();
    // Start-up calls are cleared, so only ShowView's calls are compared.
    form->calls.clear();
    form->ShowView(key);
    QCOMPARE(form->CurrentView(), QString("first"));
    QVERIFY(form->Pleaselogin->isVisible());
    QCOMPARE(form->Pleaselogin->text(), QString("Please login first!"));
    // The engine grid and the semi-automatic launcher are left alone.
    QCOMPARE(form->calls, QStringList{"LoadCurrentUrl"});
}

// One project "Shop" with one URL row. Clearing NeedsLogin by hand stands in for a real login.
void StartupTest::viewsAfterLogin() {
    ProgramHome home;
    WriteTable(home.FilePath("data/client.csv"), ClientTableFields(), {{{"Client", "Shop"}}});
    WriteTable(home.FilePath("data/Shopdata.csv"), UrlTableFields(),
               {{{"URL", kLongUrl}, {"Title", "Shop"}}});
    auto form = StartMainWindow<RecordingForm>();
    QCOMPARE(form->User.URL, std::string(kLongUrl));
    form->NeedsLogin = false;
    const QString shortUrl = QString::fromStdString(ShortenUrl(kLongUrl));

    // Submit, then Auto, through the buttons.
    form->calls.clear();
    form->SubmitButton->click();
    QVERIFY(form->MenuSubmit->isVisible());
    // The Submit menu's button named EncartaButton45 opens the auto view, closes the menu and
    // refreshes the engine grid.
    form->findChild<QPushButton*>("EncartaButton45")->click();
    QCOMPARE(form->CurrentView(), QString("auto"));
    QVERIFY(!form->MenuSubmit->isVisible());
    QCOMPARE(form->Label5->text(), "Automatic submission - " + shortUrl);
    QVERIFY(form->calls.contains("RefreshEngineGrid"));

    form->calls.clear();
    form->ShowView("manual");
    QCOMPARE(form->Label2->text(), "Semi Auto Submission   -   " + shortUrl);
    form->ShowView("manual");
    // The first switch to manual starts the launcher. The second, made while already on manual,
    // shows the manual page instead.
    QCOMPARE(form->calls, QStringList({"LoadCurrentUrl", "StartManualLauncher", "LoadCurrentUrl",
                                       "ShowManualPage"}));

    form->ShowView("links");
    QCOMPARE(form->Label3->text(), "Submit to Link Pages   -   " + shortUrl);
    QCOMPARE(form->CurrentView(), QString("links"));

    // Unsaved edits of the record are dropped by a view switch.
    form->User.URL = "edited";
    // Switching through the side panel link reloads the URL record, so User.URL is back to
    // kLongUrl. Only the data view is left visible.
    form->AdvPanel1AnchorClick("data");
    QCOMPARE(form->CurrentView(), QString("data"));
    QCOMPARE(form->User.URL, std::string(kLongUrl));
    for (QWidget* view : {form->AdvPanel2, form->AdvPanel3, form->AdvPanel4, form->AdvPanel7}) {
        QVERIFY(!view->isVisible());
    }

    // A run shows the counter box; any view switch hides it again.
    form->CounterPanel->show();
    form->ShowView("first");
    QVERIFY(form->CounterPanel->isHidden());
    QVERIFY(form->AdvPanel7->isVisible());
}

// Opening the Projects menu clears all three project-editing flags. Opening Tools then hides the
// Projects menu.
void StartupTest::menusOpenAndBackgroundClickClosesThem() {
    ProgramHome home;
    auto form = StartMainWindow();
    form->AddingProject = form->EditingProject = form->RenamingProject = true;
    form->ProjectsButton->click();
    QVERIFY(form->MenuProject->isVisible());
    QVERIFY(!form->AddingProject && !form->EditingProject && !form->RenamingProject);

    form->ToolsButton->click();
    QVERIFY(form->MenuTools->isVisible());
    QVERIFY(!form->MenuProject->isVisible());
    form->findChild<QPushButton*>("ProxySettingsButton")->click();
    QVERIFY(!form->MenuTools->isVisible());
    QTRY_VERIFY(form->FormNetwork->isVisible());
    // The proxy window opens at a fixed offset of (165, 115) from the main window.
    QCOMPARE(form->FormNetwork->pos(), form->pos() + QPoint(165, 115));

    form->SubmitButton->click();
    QVERIFY(form->MenuSubmit->isVisible());
    // Opening a menu leaves the tool windows open...
    QVERIFY(form->FormNetwork->isVisible());
    // ...a click on the view's background closes both.
    QTest::mouseClick(form->AdvPanel7, Qt::LeftButton, {}, QPoint(600, 300));
    QVERIFY(!form->MenuSubmit->isVisible());
    QVERIFY(!form->FormNetwork->isVisible());
    QCOMPARE(form->CurrentView(), QString("first"));
}

// Before login, About shows only the login hint and leaves the butler's show count unchanged.
// After login, it shows the hint filled from a fake service reply.
void StartupTest::aboutBeforeAndAfterLogin() {
    ProgramHome home;
    gui::TFormButler::SetAutoAnswer(std::nullopt);
    auto form = StartMainWindow();
    const int shown = form->FormButler->ShownCount();
    form->AboutButton->click();
    QVERIFY(form->Pleaselogin->isVisible());
    QCOMPARE(form->FormButler->ShownCount(), shown);

    form->NeedsLogin = false;
    // nbbutler=1 announces one hint, given by Idx1 and Message1. Names missing from the map read
    // as empty strings.
    const std::map<std::string, std::string> reply = {
        {"nbbutler", "1"}, {"Idx1", "23"}, {"Message1", "<b>About Kestrix</b>"}};
    QVERIFY(form->FillButlerHints([&](const std::string& name) {
        const auto it = reply.find(name);
        return it == reply.end() ? std::string() : it->second;
    }));
    form->AboutButton->click();
    QCOMPARE(form->FormButler->LastHtml(), QString("<b>About Kestrix</b>"));
    QVERIFY(form->FormButler->isVisible());
    // About shows the butler window without its No button.
    QVERIFY(!form->FormButler->NoButton->isVisible());
}

void StartupTest::exitBeforeLoginEndsAtOnce() {
    ProgramHome home;
    auto form = StartMainWindow<RecordingForm>();
    // Before login the exit button closes the window at once, with no CancelRun.
    form->ImageButton1->click();
    QVERIFY(!form->isVisible());
    QVERIFY(!form->calls.contains("CancelRun"));
}

void StartupTest::exitAfterLoginCancelsTheRunFirst() {
    ProgramHome home;
    auto form = StartMainWindow<RecordingForm>();
    form->NeedsLogin = false;
    form->ButlerHints = {"a", "b"};
    form->Engines.resize(3);
    form->ProjectsButton->click();
    // After login, exit is reached through the Projects menu's EncartaButton10. It cancels the
    // run, empties the hints and the engine list, then closes the window.
    form->findChild<QPushButton*>("EncartaButton10")->click();
    QVERIFY(form->calls.contains("CancelRun"));
    QVERIFY(form->ButlerHints.empty());
    QVERIFY(form->Engines.empty());
    QVERIFY(!form->isVisible());
}

void StartupTest::titleDragMovesWindowUnlessToolWindowOpen() {
    ProgramHome home;
    auto form = StartMainWindow();
    const QPoint start = form->pos();
    DragTitle(*form, QPoint(40, 25));
    // Dragging moves the window by exactly the pointer offset.
    QCOMPARE(form->pos(), start + QPoint(40, 25));

    form->ProxyToolClick();
    QVERIFY(form->FormNetwork->isVisible());
    const QPoint before = form->pos();
    DragTitle(*form, QPoint(40, 25));
    // The same drag with a tool window open leaves the window where it was.
    QCOMPARE(form->pos(), before);
    // With a tool window on show the title image closes the tool windows.
    QVERIFY(!form->FormNetwork->isVisible());
}

void StartupTest::bannerIsFetchedOncePerRun() {
    ProgramHome home;
    QImage image(468, 60, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // PNG bytes are served under the .gif name and type; the test only needs the pixmap to come
    // out non-null. Every other path gets a 404.
    ScriptedServer server([&](const ScriptedServer::Request& request) {
        ScriptedServer::Answer answer;
        if (request.target == "/zovbanner5.gif") {
            answer.body = png;
            answer.contentType = "image/gif";
        } else {
            answer.status = 404;
        }
        return answer;
    });
    // Points the program at the scripted server, so the banner request goes there.
    home.SetServiceHost(server.HostAndPort());
    auto form = StartMainWindow();
    QTRY_VERIFY(!form->WebImage1->pixmap().isNull());
    QCOMPARE(server.Requests().size(), 1);
    form->NeedsLogin = false;
    form->ShowView("data");
    form->ShowView("first");
    // Gives any second banner request time to arrive; switching views must not fetch the banner
    // again.
    QTest::qWait(200);
    QCOMPARE(server.Requests().size(), 1);
}

void StartupTest::butlerEditorOnCtrlB() {
    ProgramHome home;
    auto form = StartMainWindow();
    form->activateWindow();
    // Ctrl+B reaches the window only once it is active, hence the wait.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_B, Qt::ControlModifier);
    QVERIFY(form->ButlerTest->isVisible());
    QCOMPARE(form->ButlerTest->windowTitle(), QString("Butler editor"));
    form->ButlerTest->Memo1->setPlainText("<p>Typed <b>text</b></p>");
    form->ButlerTest->ShowButlerButton->click();
    // Text from the editor is shown unchanged as HTML in the butler window.
    QCOMPARE(form->FormButler->LastHtml(), QString("<p>Typed <b>text</b></p>"));
    QVERIFY(form->FormButler->isVisible());
}

KESTRIX_GUI_TEST_MAIN(StartupTest)
#include "StartupTest.moc"
