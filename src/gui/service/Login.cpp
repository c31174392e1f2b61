/*
 * Builds the login window and runs the service requests behind it. ServiceUrl builds the GET
 * address. FetchServiceReply runs it synchronously with retries, keeps the main window disabled
 * and shows a gauge meanwhile, then stores the reply text in the main window's reply lines, which
 * callers read through ReplyValue. SubmitLogin and ForgotPassword act on that reply. ClickLogin
 * shows the dialog modally; after a successful login it deciphers the download account, loads the
 * engine database and fills the hints and engine grid, and on a first run imports the account's
 * site data. LoginOk carries the outcome from the button handlers back to ShowModalLogin.
 */
#include "gui/service/Login.h"

#include "core/engines/EngineDatabase.h"
#include "core/service/Cipher.h"
#include "core/service/Reply.h"
#include "gui/service/AccountImport.h"
#include "gui/service/Settings.h"
#include "gui/shell/Butler.h"
#include "gui/shell/ErrorBox.h"
#include "gui/shell/Main.h"
#include "net/HttpClient.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

namespace kestrix::gui {

QString ServiceUrl(const QString& host, const QString& path, const QueryItems& query) {
    QString url = QStringLiteral("http://") + host + path;
    // The first pair follows '?' and every later pair follows '&'; with no pairs the address has
    // no query.
    QChar separator = QLatin1Char('?');
    for (const auto& [key, value] : query) {
        url += separator + key + QLatin1Char('=') +
               QString::fromLatin1(QUrl::toPercentEncoding(value));
        separator = QLatin1Char('&');
    }
    return url;
}

TFormLogin::TFormLogin(TForm1* mainWindow)
    : QDialog(mainWindow, Qt::Window | Qt::FramelessWindowHint), main_(mainWindow) {
    setObjectName(QStringLiteral("FormLogin"));
    setWindowTitle(QStringLiteral("Zorvane"));
    // Closing this dialog must not end the application when it is the last visible window.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(147, 159);
    setStyleSheet(QStringLiteral(
        "#Panel1 { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f4f6fa, "
        "stop:1 #cfd8e8); border: 1px solid #40557c; }"
        "#Panel1 QLabel { color: #12306a; }"));

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, 147, 159);
    // Mouse tracking makes the panel deliver MouseMove without a pressed button, which the
    // greeting in Panel1MouseMove relies on.
    Panel1->setMouseTracking(true);
    Panel1->installEventFilter(this);

    auto* emailLabel = new QLabel(QStringLiteral("Username/Email"), Panel1);
    emailLabel->setGeometry(8, 3, 131, 15);
    Edit1 = new QLineEdit(Panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(8, 18, 131, 21);
    auto* passLabel = new QLabel(QStringLiteral("Password"), Panel1);
    passLabel->setGeometry(8, 41, 131, 15);
    Edit2 = new QLineEdit(Panel1);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setGeometry(8, 56, 131, 21);
    Edit2->setEchoMode(QLineEdit::Password);

    // The buttons share x position and width and are stacked 25 pixels apart at the y given.
    auto button = [this](const char* name, const QString& caption, int y) {
        auto* b = new QPushButton(caption, Panel1);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(8, y, 131, 23);
        return b;
    };
    LoginBtn = button("LoginBtn", QStringLiteral("Login"), 82);
    // Being the default button, Login is triggered by Enter in either edit box.
    LoginBtn->setDefault(true);
    PasswordBtn = button("PasswordBtn", QStringLiteral("Password"), 107);
    PasswordBtn->setToolTip(
        QStringLiteral("Forgot your password? Enter your email above and click here"));
    CancelBtn = button("CancelBtn", QStringLiteral("Cancel"), 132);
    connect(LoginBtn, &QPushButton::clicked, this, &TFormLogin::SubmitLogin);
    connect(PasswordBtn, &QPushButton::clicked, this, &TFormLogin::ForgotPassword);
    connect(CancelBtn, &QPushButton::clicked, this, &TFormLogin::CancelClick);
}

bool TFormLogin::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Panel1 && event->type() == QEvent::MouseMove) {
        Panel1MouseMove();
    }
    // The event is passed on to the base filter, never consumed, so the panel still handles its
    // own mouse moves.
    return QDialog::eventFilter(watched, event);
}

void TFormLogin::Panel1MouseMove() {
    // The greeting appears at most once: only on a first run and while GreetingPending is still
    // set, and it is cleared before showing.
    if (main_ == nullptr || !main_->FirstRun() || !GreetingPending) {
        return;
    }
    GreetingPending = false;
    main_->ShowButler(
        QStringLiteral("<p align=\"center\"><font face=\"Arial\" size=\"10\" color=\"#000080\">"
                       "<b><br><br>A message from Butler.</b></p><p>Hello and welcome, my name is "
                       "Butler. </P><P align=\"CENTER\">I am the robot at Zorvane.</P><P "
                       "align=\"CENTER\"> Click on me if you have any questions</P>"),
        0);
}

bool TFormLogin::ShowModalLogin() {
    if (main_ != nullptr) {
        move(main_->x() + 6, main_->y() + 108);
    }
    // LoginOk is set by SubmitLogin or CancelClick before the dialog closes, so its value after
    // exec is the outcome.
    exec();
    return LoginOk;
}

void TFormLogin::CancelClick() {
    LoginOk = false;
    QDialog::reject();
}

// Escape and the window's close button go through reject, so they also clear LoginOk, like Cancel.
void TFormLogin::reject() {
    CancelClick();
}

void TFormLogin::SubmitLogin() {
    if (main_ == nullptr) {
        return;
    }
    const QString email = Edit1->text();
    const QString password = Edit2->text();
    // 1. Kept before any request, whatever its outcome; the password only in
    // protected form.
    Settings::Write(QStringLiteral("email"), email);
    Settings::WritePassword(password);

    // 2. The login script.
    const QString url = ServiceUrl(main_->ServiceHost(), QStringLiteral("/admin/vanta/login.php3"),
                                   {{QStringLiteral("email"), email},
                                    {QStringLiteral("pass"), password},
                                    {QStringLiteral("version"), main_->ProgramVersion}});
    // When the fetch fails, FetchServiceReply shows this title with the restart text first, and
    // the connection message below follows it.
    const QString title = QStringLiteral("Butler has a message!");
    if (!FetchServiceReply(
            url,
            ButlerFrame(title,
                        QStringLiteral("Login failed. Please exit and restart the program.")),
            QStringLiteral("Logging in"))) {
        // 3.
        main_->ShowButler(
            ButlerFrame(title, QStringLiteral("No connection or time out. Please, try again!")), 0);
        return;
    }

    const std::string result = main_->ReplyValue("result");
    // 6. The download account, enciphered; ClickLogin deciphers it.
    main_->DownloadUser = main_->ReplyValue("anv");
    main_->DownloadPassword = main_->ReplyValue("losen");
    // "OK" anywhere in the result counts as success.
    if (result.find("OK") != std::string::npos) {
        // 4.
        LoginOk = true;
        main_->NeedsLogin = false;
        accept();
        return;
    }
    // 5.
    LoginOk = false;
    // Both tests are exact matches; any other refusal leaves the dialog open with no message.
    if (result == "invalidpassword") {
        main_->ShowButler(
            QStringLiteral("<p align=\"center\"><font face=\"Arial\" size=\"10\" "
                           "color=\"#000080\"><b><br><br>Invalid password.</b> </P>If you have "
                           "forgotten your password, click on the login-button, a new window "
                           "will open. Please enter the email address you used for your user "
                           "record, and click the '? Password'-button to let me send your "
                           "password by email."),
            0);
    } else if (result == "getlogin") {
        const QString site = main_->ServiceAddress(QStringLiteral("/"));
        main_->ShowButler(
            ButlerFrame(QStringLiteral("Invalid email address."),
                        QStringLiteral("Have you created your free user account at ") + site +
                            QStringLiteral(" ?")),
            0);
    }
}

void TFormLogin::ForgotPassword() {
    if (main_ == nullptr) {
        return;
    }
    const QString email = Edit1->text();
    // Without an address nothing is requested.
    if (email.isEmpty()) {
        main_->ShowButler(ButlerFrame(QStringLiteral("Butler has a message!"),
                                      QStringLiteral("Please enter your email-address address in "
                                                     "the edit box.")),
                          0);
        return;
    }
    const QString url = ServiceUrl(main_->ServiceHost(), QStringLiteral("/admin/forgot.php3"),
                                   {{QStringLiteral("email"), email}});
    if (!FetchServiceReply(
            url,
            ButlerFrame(QStringLiteral("Butler has a message!"),
                        QStringLiteral("<p>I failed to send you an email.</p>Possible cause : you "
                                       "have entered an invalid email address in the edit box or "
                                       "our server is down.")),
            QStringLiteral("Sending you an email with your password"))) {
        return;
    }
    const std::string result = main_->ReplyValue("result");
    // Substring tests in a fixed order: a result containing "found" wins over "bad", and "bad"
    // over "internal". Anything else gets the last message.
    auto has = [&result](const char* word) { return result.find(word) != std::string::npos; };
    QString title = QStringLiteral("Butler has a message!");
    QString body;
    if (has("found")) {
        body = QStringLiteral("You will receive an email with your login information.");
    } else if (has("bad")) {
        body = QStringLiteral(
            "I have done what I can but I could not find your password, please "
            "recheck your email address and try again.");
    } else if (has("internal")) {
        title = QStringLiteral("A message from Butler!");
        body = QStringLiteral("Sorry, a server error occurred.");
    } else {
        title = QStringLiteral("A message from Butler!");
        body = QStringLiteral("Sorry, I could not follow one or more links on your page.");
    }
    main_->ShowButler(ButlerFrame(title, body), 0);
}

// ---------------------------------------------------------------------------
// The main window's side of the login

void TForm1::ClickLogin() {
    // The login reply must be read here before step 4, because ImportAccountData makes its own
    // fetch, which clears and replaces the reply lines.
    if (FormLogin == nullptr) {
        return;
    }
    // 1./2.
    if (!FormLogin->ShowModalLogin()) {
        // Cancel, a failed login or a refusal all return to the first view.
        ShowView(QStringLiteral("first"));
        return;
    }
    // 3.1 The download account; a value that is no cipher text leaves it empty.
    const kestrix::CipherSettings cipher = Settings::Cipher();
    DownloadUser = kestrix::decryptMe(DownloadUser, cipher.CipherKey, cipher.KeyFill).value_or("");
    DownloadPassword =
        kestrix::decryptMe(DownloadPassword, cipher.CipherKey, cipher.KeyFill).value_or("");
    // 3.2 The engine database. Before the first download there is none yet:
    // the list is then empty. A damaged file ends the steps here.
    const QString engines =
        QDir(QString::fromStdString(Store.ProgramFolder())).filePath(QStringLiteral("engines.dat"));
    // Clearing first means that, when no file exists, the grid is rebuilt from an empty list and
    // not from a previous login's engines.
    Engines.clear();
    if (QFileInfo::exists(engines)) {
        std::string error;
        if (!kestrix::LoadEngineDatabase(engines.toStdString(), Engines, error)) {
            ShowErrorBox(QString::fromStdString(error));
            return;
        }
    }
    // 3.3 Butler's hints; a bad count or index ends the steps too.
    if (!FillButlerHints([this](const std::string& name) { return ReplyValue(name); })) {
        return;
    }
    // 3.4, 3.5
    TemplateVersion = ReplyValue("versionmanual");
    RebuildEngineGrid();
    // 4.
    if (FirstRun()) {
        ImportAccountData(*this);
    }
    // 5., 6.
    FillCountryList();
    ShowView(QStringLiteral("data"));
    // 7. The service's page of link pages goes to the manual view's browser
    // once that view has one.
}

void TForm1::ForgotPasswordFromButler() {
    // Delegates to the dialog so the e-mail address is taken from its edit box.
    if (FormLogin != nullptr) {
        FormLogin->ForgotPassword();
    }
}

bool TFormLogin::FetchServiceReply(const QString& url, const QString& failureMessage,
                                   const QString& caption) {
    // A call made while another fetch is running returns false at once and shows nothing; the
    // running fetch keeps its own state.
    if (fetching_ || main_ == nullptr) {
        return false;
    }
    fetching_ = true;
    lastAttempts_ = 0;
    TForm1* m = main_;

    // 1. The gauge and the status line.
    m->CGauge2->setRange(0, 20);
    m->CGauge2->setValue(0);
    m->CGauge2->setToolTip(caption);
    m->CGauge2->show();
    m->Label4->setText(caption);
    m->Label4->show();
    // The timer is stopped on both exit paths below.
    m->Timer1->start(100);
    // 2. No input to the main window while the request runs.
    m->setEnabled(false);

    // 3. The document handlers: a fresh receive buffer per document.
    bool receiving = false;
    QByteArray received;
    auto docBegin = [&] {
        // Each document that begins clears the previous reply lines, so a retry never mixes with
        // an earlier attempt's text.
        m->ClearReplyLines();
        received.clear();
        receiving = true;
    };
    auto docData = [&](const QByteArray& chunk) {
        // Data arriving outside a begun document is dropped.
        if (receiving) {
            received.append(chunk);
        }
    };
    auto docEnd = [&] {
        // Without a begun document the reply lines are left as they were.
        if (receiving) {
            m->SetReplyLines(kestrix::SplitReply(
                std::string_view(received.constData(), static_cast<std::size_t>(received.size()))));
            received.clear();
            receiving = false;
        }
    };

    // 4. The proxy comes from the live proxy settings inside the net layer.
    // 5./6. The GET, six attempts at most, each with its own time limit so
    // that a service that never answers ends in the failure message.
    const std::string address = url.toUtf8().toStdString();
    const int timeoutMs = Settings::FetchTimeoutMs();
    bool ok = false;
    // Stops at the first successful attempt; lastAttempts_ keeps the number of attempts made,
    // counted from 1.
    while (lastAttempts_ < kAttempts && !ok) {
        ++lastAttempts_;
        const net::SyncResult result = net::SyncGet(address, timeoutMs, docBegin, docData);
        docEnd();
        ok = result.Ok;
    }

    if (!ok) {
        // 7. A partly received body still reaches the list.
        docEnd();
        m->Timer1->stop();
        m->CGauge2->hide();
        m->Label4->hide();
        // The main window is re-enabled only after the failure message, so it gets no input before
        // the message appears.
        m->ShowButler(failureMessage, 0);
        m->setEnabled(true);
    } else {
        // 8.
        m->setEnabled(true);
        m->Timer1->stop();
        m->CGauge2->hide();
        m->Label4->hide();
    }
    fetching_ = false;
    // On success the reply lines hold the reply; callers read it through ReplyValue.
    return ok;
}

}  // namespace kestrix::gui
