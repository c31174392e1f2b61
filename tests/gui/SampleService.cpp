/*
 * Prepares a throwaway data folder for window tests by running the server binary's own
 * subcommands, then keeps that binary serving the folder until the object is destroyed. The
 * constructor runs its steps in order: init, rewrite config.json, add the demo account, set the
 * site and hints, start `serve`, read the port file, and publish the engines against the live
 * address. Any failed step sets error_ and returns early, leaving port_ at 0, so Running() reports
 * false. Command runs one subcommand to completion; server_ lives as long as the object.
 */
#include "SampleService.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

#include <sys/prctl.h>
#include <csignal>

namespace kestrix::test {

namespace {

// Returns empty when the file cannot be opened, so a missing config.json parses to an empty object
// and a missing port file reads as not yet written.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

QString SampleService::SampleFile(const QString& name) {
    return QStringLiteral(KESTRIX_SAMPLE_DIR "/") + name;
}

QJsonObject SampleService::Config() const {
    // Reads and parses the file again on every call; missing or invalid JSON gives an empty
    // object.
    return QJsonDocument::fromJson(ReadFile(dir_.filePath(QStringLiteral("config.json")))).object();
}

int SampleService::Command(const QString& command, const QStringList& args,
                           const QByteArray& input) const {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Only stderr reaches the test log; stdout is discarded.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral(KESTRIX_SERVER_BIN), QStringList{command, dir_.path()} + args);
    // -1 keeps "did not run" apart from any exit code the binary returns.
    if (!process.waitForStarted(10000)) {
        return -1;
    }
    process.write(input);
    // Closing the write channel gives the child end of file after `input`, such as the single
    // password line read by --password-stdin.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        // A child still running after 60 s is killed and reported as -1, the same as a crash.
        process.kill();
        process.waitForFinished(3000);
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool SampleService::AddAccount(const QString& email, const QString& password) const {
    return Command(QStringLiteral("add-account"), {email, QStringLiteral("--password-stdin")},
                   password.toUtf8() + '\n') == 0;
}

SampleService::SampleService(const QJsonObject& mail)
    : dir_(QDir::tempPath() + QStringLiteral("/kestrix-service-XXXXXX")) {
    // `init` makes the folder itself.
    QDir(dir_.path()).removeRecursively();
    if (Command(QStringLiteral("init")) != 0) {
        error_ = QStringLiteral("init failed");
        return;
    }
    // Cheap password hashes keep the tests quick.
    QJsonObject config = Config();
    // Replaces the whole pwhash object, so any other keys that init wrote there are dropped.
    config[QStringLiteral("pwhash")] =
        QJsonObject{{QStringLiteral("opslimit"), 1}, {QStringLiteral("memlimit"), 8 * 1024 * 1024}};
    if (!mail.isEmpty()) {
        QJsonObject m = config[QStringLiteral("mail")].toObject();
        // Merges key by key into the existing mail object, so settings not named in `mail` keep
        // the values init wrote.
        for (auto it = mail.begin(); it != mail.end(); ++it) {
            m[it.key()] = it.value();
        }
        config[QStringLiteral("mail")] = m;
    }
    QFile out(dir_.filePath(QStringLiteral("config.json")));
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    out.write(QJsonDocument(config).toJson());
    out.close();

    // Short-circuiting runs set-site for the demo account only after add-account succeeded.
    if (!AddAccount(QStringLiteral("demo@kestrix.test"), QStringLiteral("demo")) ||
        Command(QStringLiteral("set-site"), {QStringLiteral("demo@kestrix.test"),
                                             SampleFile(QStringLiteral("site.txt"))}) != 0 ||
        Command(QStringLiteral("set-hints"), {SampleFile(QStringLiteral("hints.txt"))}) != 0) {
        error_ = QStringLiteral("preparing the data folder failed");
        return;
    }
    const QString portFile = dir_.filePath(QStringLiteral("http.port"));
    server_.setProcessChannelMode(QProcess::MergedChannels);
    // A test program that aborts must not leave the service running.
    server_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // With merged channels, all server output ends up in server.log, which the "did not listen"
    // error quotes.
    server_.setStandardOutputFile(dir_.filePath(QStringLiteral("server.log")));
    // Port 0 leaves the choice of a free port to the server, which reports it through the port
    // file.
    server_.start(
        QStringLiteral(KESTRIX_SERVER_BIN),
        {QStringLiteral("serve"), dir_.path(), QStringLiteral("--port"), QStringLiteral("0"),
         QStringLiteral("--port-file"), portFile, QStringLiteral("--quiet")});
    if (!server_.waitForStarted(10000)) {
        error_ = QStringLiteral("kestrix-server did not start");
        return;
    }
    // Polls up to 200 times with 50 ms waits, about 10 s in all. Text without a trailing newline
    // counts as not fully written yet. The loop stops early if the server has exited.
    for (int i = 0; i < 200 && port_ == 0; ++i) {
        const QByteArray text = ReadFile(portFile);
        if (text.endsWith('\n')) {
            port_ = static_cast<quint16>(text.trimmed().toUInt());
        } else if (server_.state() == QProcess::NotRunning) {
            break;
        } else {
            QTest::qWait(50);
        }
    }
    if (port_ == 0) {
        error_ = QStringLiteral("kestrix-server did not listen: ") +
                 QString::fromUtf8(ReadFile(dir_.filePath(QStringLiteral("server.log"))));
        return;
    }
    // Publishing needs the live address, so it runs last. On failure port_ is reset so that
    // Running() is false, even though the server keeps running until destruction.
    if (Command(QStringLiteral("publish-engines"),
                {SampleFile(QStringLiteral("engines.json")), QStringLiteral("--base-url"),
                 QStringLiteral("http://") + HostAndPort()}) != 0) {
        error_ = QStringLiteral("publishing the sample engines failed");
        port_ = 0;
    }
}

SampleService::~SampleService() {
    if (server_.state() != QProcess::NotRunning) {
        // SIGTERM first, with 5 s to exit cleanly, before a kill.
        server_.terminate();
        if (!server_.waitForFinished(5000)) {
            server_.kill();
            server_.waitForFinished(3000);
        }
    }
}

}  // namespace kestrix::test
