#pragma once
// Shared pieces of the window tests: a private environment per test program,
// a scripted HTTP server in the test's own event loop, tinyproxy, and the
// start of a real main window on a folder.

#include "gui/shell/Application.h"
#include "gui/shell/Main.h"
#include "core/store/Mlb2.h"

#include <QApplication>
#include <QTest>

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kestrix::test {

// Points the per-user folders (configuration, data, runtime) and the settings
// folder at a fresh temporary folder and turns the desktop's secret store off. Call before
// QApplication.
void PrepareEnvironment();
// The temporary folder PrepareEnvironment made.
QString EnvironmentRoot();

// A minimal HTTP/1.0 server. Each request is recorded; the answer comes from
// the handler (status, body) unless the server is silent, in which case the
// connection stays open and unanswered.
class ScriptedServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method, target, head;
        QByteArray Header(const QByteArray& name) const;
    };
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/plain";
    };
    using Handler = std::function<Answer(const Request&)>;

    explicit ScriptedServer(Handler handler = {});
    quint16 Port() const { return server_.serverPort(); }
    QString HostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(Port()); }
    void SetHandler(Handler handler) { handler_ = std::move(handler); }
    void SetSilent(bool silent) { silent_ = silent; }
    const QList<Request>& Requests() const { return requests_; }

private:
    void Serve(QTcpSocket* socket);

    QTcpServer server_;
    Handler handler_;
    bool silent_ = false;
    QList<Request> requests_;
};

// A port on 127.0.0.1 that nothing listens on (at the moment of the call).
quint16 ClosedPort();

// tinyproxy on 127.0.0.1 with a free port, stopped with the object.
class TinyProxy {
public:
    TinyProxy();
    ~TinyProxy();
    bool Running() const { return ready_; }
    quint16 Port() const { return port_; }

private:
    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
    bool ready_ = false;
};

// Texts shown in the error box while installed.
class ErrorBoxRecorder {
public:
    ErrorBoxRecorder();
    ~ErrorBoxRecorder();
    QStringList texts;
};

// A program folder with the given files (relative path -> bytes) under a
// fresh temporary folder; KESTRIX_HOME points at it while the object lives.
class ProgramHome {
public:
    ProgramHome();
    ~ProgramHome();
    QString Path() const { return dir_.path(); }
    QString FilePath(const QString& relative) const { return dir_.filePath(relative); }
    void Write(const QString& relative, const QByteArray& bytes) const;
    QByteArray Read(const QString& relative) const;
    // data/server.csv naming a host.
    void SetServiceHost(const QString& host) const;

private:
    QTemporaryDir dir_;
};

// Creates the main window (or a subclass) and its secondary windows, shows
// it and returns once its first show has run.
template <typename Form = gui::TForm1>
std::unique_ptr<Form> StartMainWindow() {
    auto form = std::make_unique<Form>();
    form->CreateSecondaryWindows();
    form->show();
    return form;
}

// Loads a table file as it is on disk.
TMlb2 LoadTable(const QString& path);
// Writes a table file with the given fields and rows of (field, value) pairs,
// creating its folder.
void WriteTable(const QString& path, const std::vector<std::string>& fields,
                const std::vector<std::vector<std::pair<std::string, std::string>>>& rows);

// Buttons by caption inside a widget.
QList<class QPushButton*> ButtonsWithText(QWidget* root, const QString& text);

}  // namespace kestrix::test

// QTEST_MAIN with the private environment set up first.
#define KESTRIX_GUI_TEST_MAIN(TestClass)      \
    int main(int argc, char** argv) {         \
        kestrix::test::PrepareEnvironment();  \
        kestrix::gui::PrepareApplication();   \
        QApplication app(argc, argv);         \
        kestrix::gui::NameApplication();      \
        TestClass tc;                         \
        return QTest::qExec(&tc, argc, argv); \
    }
