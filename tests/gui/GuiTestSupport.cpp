/*
 * Sets up the window tests' surroundings: private folders and environment variables once per
 * program, a loopback HTTP server that answers from a handler inside the test's own event loop, an
 * optional tinyproxy child process, an error-box hook, temporary program folders and table-file
 * helpers. ScriptedServer gathers each connection's bytes until the header ends, records the
 * request, answers it once and closes the connection; a silent server records and never answers.
 * ProgramHome sets KESTRIX_HOME only while it lives, and PrepareEnvironment has to run before
 * QApplication, which KESTRIX_GUI_TEST_MAIN does.
 */
#include "GuiTestSupport.h"

#include "core/store/Mlb2.h"
#include "gui/shell/ErrorBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTcpSocket>
#include <QTest>

namespace kestrix::test {

namespace {
// Set by PrepareEnvironment; empty until it has run.
QString g_root;
}

void PrepareEnvironment() {
    // Static, so the folder lives until the program exits and every call reuses the same one.
    static QTemporaryDir root(QDir::tempPath() + QStringLiteral("/kestrix-gui-XXXXXX"));
    g_root = root.path();
    for (const char* sub : {"config", "settings", "data", "runtime", "cache"}) {
        QDir(g_root).mkpath(QString::fromLatin1(sub));
    }
    // The XDG base directory rules expect the runtime folder to be owner-only (rwx for the owner
    // alone).
    QFile::setPermissions(g_root + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(g_root + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(g_root + QStringLiteral("/data")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(g_root + QStringLiteral("/runtime")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(g_root + QStringLiteral("/cache")));
    qputenv("KESTRIX_SETTINGS_DIR", QFile::encodeName(g_root + QStringLiteral("/settings")));
    qputenv("KESTRIX_NO_KEYCHAIN", "1");
    // The offscreen platform lets the windows be created and shown without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

QString EnvironmentRoot() {
    return g_root;
}

// Goes over the head line by line and compares the part before the first colon without regard to
// case; trimming drops the CR left by splitting at LF. The first match wins and an absent header
// gives an empty array.
QByteArray ScriptedServer::Request::Header(const QByteArray& name) const {
    for (const QByteArray& line : head.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower()) {
            return line.mid(colon + 1).trimmed();
        }
    }
    return {};
}

ScriptedServer::ScriptedServer(Handler handler) : handler_(std::move(handler)) {
    // Port 0 makes the system pick a free port, which Port and HostAndPort read back.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            // Parenting each socket to the server deletes it with the server.
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Serve(socket); });
        }
    });
}

// readyRead may deliver a request in pieces, so the bytes gather in a property on the socket until
// the blank line after the head; "served" makes later bytes on the same connection ignored, so
// each connection is answered at most once and any request body is never read.
void ScriptedServer::Serve(QTcpSocket* socket) {
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0 || socket->property("served").toBool()) {
        return;
    }
    socket->setProperty("served", true);
    Request request;
    request.head = buffer.left(end);
    // The request line is split at spaces: "GET /x?a=b HTTP/1.1" gives method "GET" and target
    // "/x?a=b"; missing parts come out empty.
    const QList<QByteArray> first = request.head.left(request.head.indexOf("\r\n")).split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    requests_.append(request);
    // The request stays recorded but the connection is left open and unanswered, so the client can
    // only end the attempt by its own time limit.
    if (silent_) {
        return;
    }
    // Without a handler the default Answer is used: status 200 and an empty body.
    const Answer answer = handler_ ? handler_(request) : Answer{};
    // The reason text depends only on the status: below 400 it is " OK", otherwise " Not Found",
    // so 404 gives "HTTP/1.0 404 Not Found".
    QByteArray reply = "HTTP/1.0 " + QByteArray::number(answer.status) +
                       (answer.status < 400 ? " OK" : " Not Found") +
                       "\r\nContent-Type: " + answer.contentType +
                       "\r\nContent-Length: " + QByteArray::number(answer.body.size()) +
                       "\r\nConnection: close\r\n\r\n" + answer.body;
    socket->write(reply);
    socket->flush();
    socket->disconnectFromHost();
}

// Binds a system-chosen port and frees it at once; the port is free only at that moment, so
// another listener may take it later.
quint16 ClosedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

TinyProxy::TinyProxy() {
    // An empty tinyproxy path leaves ready_ false, so Running reports false.
    if (QString::fromLatin1(KESTRIX_GUI_TINYPROXY).isEmpty()) {
        return;
    }
    port_ = ClosedPort();
    QFile conf(dir_.filePath(QStringLiteral("tinyproxy.conf")));
    conf.open(QIODevice::WriteOnly);
    conf.write(QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\n"
                              "LogLevel Critical\nMaxClients 20\n")
                   .arg(port_)
                   .toUtf8());
    conf.close();
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    // -d keeps tinyproxy in the foreground, so QProcess tracks the process it has to stop later.
    process_.start(QString::fromLatin1(KESTRIX_GUI_TINYPROXY),
                   {QStringLiteral("-d"), QStringLiteral("-c"), conf.fileName()});
    if (!process_.waitForStarted(5000)) {
        return;
    }
    // Polls the port up to 100 times, each try waiting at most 100 ms to connect plus 50 ms after
    // a failure, about 15 seconds in all.
    for (int i = 0; i < 100 && !ready_; ++i) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port_);
        ready_ = probe.waitForConnected(100);
        if (!ready_) {
            QTest::qWait(50);
        }
    }
}

TinyProxy::~TinyProxy() {
    // Asks the process to end, and kills it if it is still running after three seconds.
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
}

ErrorBoxRecorder::ErrorBoxRecorder() {
    // Each error-box text is appended to texts; the destructor clears the hook instead of
    // restoring an earlier one.
    gui::SetErrorBoxHandler([this](const QString& text) { texts.append(text); });
}

ErrorBoxRecorder::~ErrorBoxRecorder() {
    gui::SetErrorBoxHandler({});
}

// The folder name is a template; the Xs are replaced to make it unique.
ProgramHome::ProgramHome() : dir_(QDir::tempPath() + QStringLiteral("/kestrix-home-XXXXXX")) {
    qputenv("KESTRIX_HOME", QFile::encodeName(dir_.path()));
}

ProgramHome::~ProgramHome() {
    // The variable is removed, not restored to any earlier value.
    qunsetenv("KESTRIX_HOME");
}

// Creates the missing parent folders and replaces any earlier contents of the file.
void ProgramHome::Write(const QString& relative, const QByteArray& bytes) const {
    const QString path = dir_.filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

QByteArray ProgramHome::Read(const QString& relative) const {
    QFile file(dir_.filePath(relative));
    // A file that can't be opened reads as an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes a table with the single field "Server" and one row holding the host.
void ProgramHome::SetServiceHost(const QString& host) const {
    QDir().mkpath(dir_.filePath(QStringLiteral("data")));
    kestrix::TMlb2 table;
    table.AddField("Server");
    table.AddRow();
    table.GoToRow(1);
    table.SetValue("Server", host.toStdString());
    table.SaveToFile(dir_.filePath(QStringLiteral("data/server.csv")).toStdString());
}

QList<QPushButton*> ButtonsWithText(QWidget* root, const QString& text) {
    QList<QPushButton*> found;
    // The search covers all descendants and the caption must match exactly, so "&OK" and "OK"
    // differ.
    for (QPushButton* b : root->findChildren<QPushButton*>()) {
        if (b->text() == text) {
            found.append(b);
        }
    }
    return found;
}

// The outcome of LoadFromFile is not checked; the table comes back as loaded.
TMlb2 LoadTable(const QString& path) {
    TMlb2 table;
    table.LoadFromFile(path.toStdString());
    return table;
}

void WriteTable(const QString& path, const std::vector<std::string>& fields,
                const std::vector<std::vector<std::pair<std::string, std::string>>>& rows) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    TMlb2 table;
    for (const auto& f : fields)
        table.AddField(f);
    for (const auto& row : rows) {
        // GoLast moves to the row just added, so the following SetValue calls fill that row.
        table.AddRow();
        table.GoLast();
        for (const auto& [name, value] : row)
            table.SetValue(name, value);
    }
    // A failed save marks the running test as failed, but QVERIFY returns only from this helper,
    // so the caller carries on.
    QVERIFY(table.SaveToFile(path.toStdString()));
}

}  // namespace kestrix::test
