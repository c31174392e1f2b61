// Signing in against the companion service: the login window, its replies
// and messages, what a successful login takes over, the forgotten password
// and the account data import of a first run.

#include "GuiTestSupport.h"
#include "SampleService.h"

#include "core/service/Cipher.h"
#include "core/store/Mlb2.h"
#include "core/store/Records.h"
#include "gui/service/AccountImport.h"
#include "gui/service/Login.h"
#include "gui/service/Settings.h"
#include "gui/shell/Butler.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

using namespace kestrix;
using namespace kestrix::test;
using gui::TForm1;

namespace {

struct ButlerLog {
    // The spy is connected here, so only Butler texts shown after the object is built are
    // recorded; tests build it after StartMainWindow so startup messages do not count.
    explicit ButlerLog(TForm1& form) : spy(form.FormButler, &gui::TFormButler::Shown) {}
    // Returns the first argument of each Shown emission in the order they were emitted; with no
    // emission the list is empty.
    QStringList Texts() const {
        QStringList texts;
        for (const auto& args : spy)
            texts << args.at(0).toString();
        return texts;
    }
    QSignalSpy spy;
};

// ClickLogin with the fields filled and "Login" pressed inside the modal
// window; a window still open afterwards is cancelled. `after` runs while
// the window is open, after the attempt.
void Login(TForm1& form, const QString& email, const QString& password,
           std::function<void()> after = {}) {
    // The lambda is queued with a zero delay. Because ClickLogin holds the modal window open until
    // it closes, the queued lambda runs inside that window's event loop, with the fields
    // reachable.
    gui::TFormLogin* login = form.FormLogin;
    QTimer::singleShot(0, login, [=] {
        login->Edit1->setText(email);
        login->Edit2->setText(password);
        login->LoginBtn->click();
        // A window still visible after the Login click means the attempt did not succeed. The
        // Cancel click closes it so ClickLogin returns; without it the test would wait on the
        // modal window.
        if (login->isVisible()) {
            // Runs before Cancel so the callback can still see the open window and the state the
            // refused attempt left.
            if (after)
                after();
            login->CancelBtn->click();
        }
    });
    form.ClickLogin();
}

// Rows of TMlb2 are counted from 1, so the loop runs from 1 through RowCount inclusive. A table
// with no rows gives an empty vector.
std::vector<std::string> Column(const QString& path, const std::string& field) {
    TMlb2 table;
    table.LoadFromFile(path.toStdString());
    std::vector<std::string> values;
    for (long i = 1; i <= table.RowCount(); ++i) {
        table.GoToRow(i);
        values.push_back(table.Value(field));
    }
    return values;
}

// Reads the raw settings file so tests can check that a password is not stored as plain text. A
// file that cannot be opened yields an empty array, on which every contains check is false.
QByteArray SettingsBytes() {
    QFile file(gui::Settings::FileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class LoginTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // The shared service is stopped once, after the last test function.
    void cleanupTestCase() { service_.reset(); }

    void firstRunLoginTakesOverTheReplyAndImports();
    void loginOnALaterRunImportsNothing();
    void refusedLogins_data();
    void refusedLogins();
    void otherResultAndBadCipherTexts();
    void noConnection();
    void ampersandInThePassword();
    void forgotPassword_data();
    void forgotPassword();
    void forgotPasswordServerError();
    void importReportsAServerError();
    void greetingOnceOnAFirstRun();

private:
    // One sample service is shared by every test function. Tests that need other replies start a
    // ScriptedServer or a second SampleService instead.
    std::unique_ptr<SampleService> service_;
    // No error box waits for a person.
    std::unique_ptr<ErrorBoxRecorder> errors_;
};

void LoginTest::initTestCase() {
    errors_ = std::make_unique<ErrorBoxRecorder>();
    service_ = std::make_unique<SampleService>();
    // Without a running service every login test would fail for the same reason, so the whole test
    // case stops here and shows the service's own error text.
    QVERIFY2(service_->Running(), qPrintable(service_->Error()));
}

void LoginTest::firstRunLoginTakesOverTheReplyAndImports() {
    ProgramHome home;
    home.SetServiceHost(service_->HostAndPort());
    auto form = StartMainWindow();
    // A fresh program home counts as a first run and starts with the login still needed.
    QVERIFY(form->FirstRun());
    QVERIFY(form->NeedsLogin);

    Login(*form, QStringLiteral("demo@kestrix.test"), QStringLiteral("demo"));

    QVERIFY(form->FormLogin->LoginOk);
    QVERIFY(!form->NeedsLogin);
    QCOMPARE(form->CurrentView(), QStringLiteral("data"));
    // The download account, deciphered.
    const QJsonObject ftp = service_->Config()[QStringLiteral("ftp")].toObject();
    QCOMPARE(QString::fromStdString(form->DownloadUser), ftp[QStringLiteral("user")].toString());
    QCOMPARE(QString::fromStdString(form->DownloadPassword),
             ftp[QStringLiteral("password")].toString());
    // Butler's hints and the template version.
    QVERIFY(form->ButlerHints.size() > 14);
    QVERIFY(QString::fromStdString(form->ButlerHints[14]).contains("Delete this project?"));
    QVERIFY(!form->TemplateVersion.empty());
    // The full country list arrives with the login; before it the combo box holds one entry only.
    QCOMPARE(form->CountryCSVComboBox->count(), 232);

    // Record 1 of the account joined the default project, in the file too.
    const QString urls = home.FilePath("data/DefaultProjectdata.csv");
    // The first run import writes the account's record into DefaultProjectdata.csv as exactly one
    // row. The Junk field exists in that row but stays empty.
    QCOMPARE(Column(urls, "URL"), (std::vector<std::string>{"www.bluewidgetworks.test"}));
    QCOMPARE(Column(urls, "Project"), (std::vector<std::string>{"DefaultProject"}));
    QCOMPARE(Column(urls, "Description"),
             (std::vector<std::string>{"Hand-made blue widgets and widget repair since 1999."}));
    QCOMPARE(Column(urls, "Country"), (std::vector<std::string>{"US"}));
    QCOMPARE(Column(urls, "Zip"), (std::vector<std::string>{"62701"}));
    QCOMPARE(Column(urls, "Junk"), (std::vector<std::string>{""}));
    QCOMPARE(form->URLCSVEdit->text(), QStringLiteral("www.bluewidgetworks.test"));
    // The stored code "US" is shown in the combo box as its country name.
    QCOMPARE(form->CountryCSVComboBox->currentText(), QStringLiteral("United States"));
    QCOMPARE(form->Store.UrlTable.CurrentRow(), 1L);

    // The account is remembered, the password never in the clear.
    QCOMPARE(gui::Settings::Read(QStringLiteral("email")), QStringLiteral("demo@kestrix.test"));
    QCOMPARE(gui::Settings::ReadPassword(), QStringLiteral("demo"));
    // ReadPassword gives back "demo", yet the raw file has no "pass=demo", so the password is kept
    // in some other form than plain text.
    QVERIFY(!SettingsBytes().contains("pass=demo"));
}

void LoginTest::loginOnALaterRunImportsNothing() {
    ProgramHome home;
    home.SetServiceHost(service_->HostAndPort());
    // A client.csv naming the project Mine makes this a later run, so the login must not import
    // account records.
    home.Write("data/client.csv",
               "\"Client\",\"Address\",\"City\",\"Country\",\"Zip\",\"Email\","
               "\"Phone\",\"Fname\",\"Lname\"\r\n\"Mine\",,,,,,,,\r\n");
    auto form = StartMainWindow();
    QVERIFY(!form->FirstRun());
    Login(*form, QStringLiteral("demo@kestrix.test"), QStringLiteral("demo"));
    QVERIFY(!form->NeedsLogin);
    // No import took place, so the Mine project's data file holds no URL rows.
    QCOMPARE(Column(home.FilePath("data/Minedata.csv"), "URL"), std::vector<std::string>{});
}

void LoginTest::refusedLogins_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("message");
    // Each row gives the e-mail used with the wrong password and a text the single Butler message
    // must contain.
    QTest::newRow("invalid password") << "demo@kestrix.test"
                                      << "Invalid password.</b> </P>";
    QTest::newRow("unknown e-mail") << "nobody@kestrix.test"
                                    << "Invalid email address.";
}

void LoginTest::refusedLogins() {
    QFETCH(QString, email);
    QFETCH(QString, message);
    ProgramHome home;
    home.SetServiceHost(service_->HostAndPort());
    auto form = StartMainWindow();
    ButlerLog butler(*form);
    bool stayedOpen = false;
    Login(*form, email, QStringLiteral("wrong"),
          [&] { stayedOpen = form->FormLogin->isVisible(); });

    QVERIFY(stayedOpen);
    QCOMPARE(butler.Texts().size(), 1);
    QVERIFY2(butler.Texts().first().contains(message), qPrintable(butler.Texts().first()));
    QVERIFY(!form->FormLogin->LoginOk);
    QVERIFY(form->NeedsLogin);
    QCOMPARE(form->CurrentView(), QStringLiteral("first"));
    // Written before the request, whatever its outcome.
    QCOMPARE(gui::Settings::Read(QStringLiteral("email")), email);
    QCOMPARE(gui::Settings::ReadPassword(), QStringLiteral("wrong"));
    // Read back as "wrong", the password still never appears as plain text in the file.
    QVERIFY(!SettingsBytes().contains("wrong"));
}

void LoginTest::otherResultAndBadCipherTexts() {
    ProgramHome home;
    QByteArray reply = "result=locked\r\nanv=abc\r\nlosen=";
    // The lambda captures reply by reference, so assigning a new reply below changes what the
    // second login receives.
    ScriptedServer server([&](const ScriptedServer::Request&) {
        return ScriptedServer::Answer{200, reply};
    });
    home.SetServiceHost(server.HostAndPort());
    auto form = StartMainWindow();
    ButlerLog butler(*form);
    Login(*form, QStringLiteral("a@b.test"), QStringLiteral("p"));
    // A result that is neither a success nor a known refusal shows no Butler text and leaves the
    // login pending.
    QVERIFY(butler.Texts().isEmpty());
    QVERIFY(form->NeedsLogin);
    // After this reply the download user holds the field as it came, "abc".
    QCOMPARE(form->DownloadUser, std::string("abc"));

    // "OK" inside a longer word is a success; a cipher text of odd length
    // leaves the download account empty.
    reply = "result=NOTOKAY\r\nanv=abc\r\nlosen=\r\nnbbutler=0";
    Login(*form, QStringLiteral("a@b.test"), QStringLiteral("p"));
    QVERIFY(!form->NeedsLogin);
    QCOMPARE(form->DownloadUser, std::string());
    QCOMPARE(form->DownloadPassword, std::string());
    QCOMPARE(form->CurrentView(), QStringLiteral("data"));
    // A successful login goes on to ask for the account data; the "@" of the e-mail goes out
    // encoded as "%40".
    QVERIFY(server.Requests().last().target.startsWith("/admin/readdata.php3?email=a%40b.test"));
}

void LoginTest::noConnection() {
    ProgramHome home;
    // ClosedPort gives a port with no listener, so every attempt fails to connect.
    home.SetServiceHost(QStringLiteral("127.0.0.1:%1").arg(ClosedPort()));
    auto form = StartMainWindow();
    ButlerLog butler(*form);
    Login(*form, QStringLiteral("demo@kestrix.test"), QStringLiteral("demo"));
    // Every retry is used up before giving up: the attempt count equals kAttempts.
    QCOMPARE(form->FormLogin->LastAttempts(), gui::TFormLogin::kAttempts);
    QVERIFY(!butler.Texts().isEmpty());
    QCOMPARE(butler.Texts().last(),
             gui::ButlerFrame(QStringLiteral("Butler has a message!"),
                              QStringLiteral("No connection or time out. Please, try again!")));
    QVERIFY(form->NeedsLogin);
    QCOMPARE(form->CurrentView(), QStringLiteral("first"));
    // The form is enabled again after the failed attempts, so the user can try once more.
    QVERIFY(form->isEnabled());
}

void LoginTest::ampersandInThePassword() {
    const QString email = QStringLiteral("amp@kestrix.test");
    // "&", "=", space and "#" have meaning in a URL query; the login only succeeds if they reach
    // the service unchanged.
    const QString password = QStringLiteral("a&b=c d#e");
    QVERIFY(service_->AddAccount(email, password));
    ProgramHome home;
    home.SetServiceHost(service_->HostAndPort());
    // The client file makes this a later run, so no import takes part in the check.
    home.Write("data/client.csv", "\"Client\"\r\n\"Mine\"\r\n");
    auto form = StartMainWindow();
    Login(*form, email, password);
    QVERIFY(!form->NeedsLogin);
    QCOMPARE(gui::Settings::ReadPassword(), password);
    QVERIFY(!SettingsBytes().contains("a&b"));
}

void LoginTest::forgotPassword_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty field") << ""
                                 << "Please enter your email-address address in the edit box.";
    QTest::newRow("known") << "demo@kestrix.test"
                           << "You will receive an email with your login information.";
    QTest::newRow("unknown") << "nobody@kestrix.test"
                             << "I have done what I can but I could not find your password";
}

void LoginTest::forgotPassword() {
    QFETCH(QString, email);
    QFETCH(QString, message);
    ProgramHome home;
    home.SetServiceHost(service_->HostAndPort());
    auto form = StartMainWindow();
    ButlerLog butler(*form);
    form->FormLogin->Edit1->setText(email);
    // The button is clicked without opening the login window; only the e-mail field is read.
    form->FormLogin->PasswordBtn->click();
    QCOMPARE(butler.Texts().size(), 1);
    QVERIFY2(butler.Texts().first().contains(message), qPrintable(butler.Texts().first()));
}

void LoginTest::forgotPasswordServerError() {
    // A mail server that takes no connection: the service answers "internal".
    SampleService failing(QJsonObject{
        {QStringLiteral("smtp_url"), QStringLiteral("smtp://127.0.0.1:%1").arg(ClosedPort())}});
    QVERIFY2(failing.Running(), qPrintable(failing.Error()));
    ProgramHome home;
    home.SetServiceHost(failing.HostAndPort());
    auto form = StartMainWindow();
    ButlerLog butler(*form);
    form->FormLogin->Edit1->setText(QStringLiteral("demo@kestrix.test"));
    // Works from the same e-mail field as the password button.
    form->ForgotPasswordFromButler();  // the "forgot" link of a Butler message
    QCOMPARE(butler.Texts(),
             QStringList{gui::ButlerFrame(QStringLiteral("A message from Butler!"),
                                          QStringLiteral("Sorry, a server error occurred."))});

    // Any other result.
    ScriptedServer other([](const ScriptedServer::Request&) {
        return ScriptedServer::Answer{200, "result=toomanyrequests"};
    });
    // Changing the host in the store redirects later requests without restarting the window.
    form->Store.ServiceHost = other.HostAndPort().toStdString();
    form->FormLogin->PasswordBtn->click();
    // A result the program does not know gets the generic links message.
    QVERIFY(butler.Texts().last().contains("Sorry, I could not follow one or more links"));
}

void LoginTest::importReportsAServerError() {
    ProgramHome home;
    ScriptedServer server([](const ScriptedServer::Request& r) {
        // Only the account data request fails; the login itself succeeds without hints.
        return ScriptedServer::Answer{200, r.target.startsWith("/admin/readdata")
                                               ? "result=internal"
                                               : "result=OK\r\nnbbutler=0"};
    });
    home.SetServiceHost(server.HostAndPort());
    auto form = StartMainWindow();
    QVERIFY(form->FirstRun());
    ButlerLog butler(*form);
    Login(*form, QStringLiteral("a@b.test"), QStringLiteral("p"));
    QCOMPARE(butler.Texts(),
             QStringList{gui::ButlerFrame(QStringLiteral("A message from Butler!"),
                                          QStringLiteral("Sorry, a server error occurred."))});
    // The failed import leaves no URL rows, yet the view still moves on to the project data.
    QCOMPARE(form->Store.UrlTable.RowCount(), 0L);
    QCOMPARE(form->CurrentView(), QStringLiteral("data"));
}

void LoginTest::greetingOnceOnAFirstRun() {
    ProgramHome home;
    home.SetServiceHost(service_->HostAndPort());
    auto form = StartMainWindow();
    QVERIFY(form->FirstRun());
    ButlerLog butler(*form);
    // Both mouse moves go to Panel1 while the greeting is pending; exactly one greeting must
    // appear, so the second move shows nothing more.
    form->FormLogin->GreetingPending = true;
    for (int i = 0; i < 2; ++i) {
        QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), QPointF(10, 10), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(form->FormLogin->Panel1, &move);
    }
    QCOMPARE(butler.Texts().size(), 1);
    QVERIFY(butler.Texts().first().contains("Hello and welcome, my name is Butler."));
}

KESTRIX_GUI_TEST_MAIN(LoginTest)

#include "LoginTest.moc"
