#pragma once
// The login window, owner of the one synchronous service request of the
// program (FetchServiceReply), and the building of service addresses.

#include <QDialog>
#include <QString>

#include <utility>
#include <vector>

class QFrame;
class QLineEdit;
class QPushButton;

namespace kestrix::gui {

class TForm1;

using QueryItems = std::vector<std::pair<QString, QString>>;

// "http://" + host + path, then "?" and the query with every value
// percent-encoded (its UTF-8 bytes), so that "&", "#", "+" or a blank in an
// e-mail address or password reaches the script as typed. Keys are sent as
// they stand.
QString ServiceUrl(const QString& host, const QString& path, const QueryItems& query = {});

class TFormLogin : public QDialog {
    Q_OBJECT
public:
    explicit TFormLogin(TForm1* mainWindow);

    // One GET of a service script, retried at once up to six attempts in
    // all, each with the "fetchtimeout" time limit. The main window is
    // disabled meanwhile and its gauge moves; the reply's lines land in the
    // main window's reply list. False after the last failed attempt, when the
    // failure message has been shown as a Butler notice.
    //
    // Only one fetch runs at a time: a call made while one runs answers false
    // at once and leaves the running one alone.
    bool FetchServiceReply(const QString& url, const QString& failureMessage,
                           const QString& caption);

    static constexpr int kAttempts = 6;
    // Attempts made by the last fetch (for the tests and the status line).
    int LastAttempts() const { return lastAttempts_; }
    bool Fetching() const { return fetching_; }

    // "Login": writes the typed account to the settings and asks the service.
    // On "OK" the window closes with LoginOk set; otherwise it stays open.
    void SubmitLogin();
    // "Password": asks the service to mail the account's login.
    void ForgotPassword();
    // "Cancel", and the Escape key: LoginOk false, the window closes.
    void CancelClick();
    void reject() override;
    // The pointer moved over the window's panel: the greeting of a first run.
    void Panel1MouseMove();
    // Shows the window modally beside the main window; the answer is LoginOk.
    bool ShowModalLogin();

    QFrame* Panel1 = nullptr;
    QLineEdit* Edit1 = nullptr;  // e-mail address
    QLineEdit* Edit2 = nullptr;  // password
    QPushButton* LoginBtn = nullptr;
    QPushButton* PasswordBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    bool LoginOk = false;
    bool GreetingPending = true;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TForm1* main_;
    bool fetching_ = false;
    int lastAttempts_ = 0;
};

}  // namespace kestrix::gui
