#pragma once
// The companion service for window tests: a fresh data folder prepared with
// kestrix-server's own commands (the demo account, its site data, Butler's
// hints, the sample engine list) and `serve` on a free loopback port, stopped
// with the object.

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace kestrix::test {

class SampleService {
public:
    // `mail` replaces the "mail" settings of config.json when not empty (an
    // SMTP address that answers nothing makes every reset mail fail).
    explicit SampleService(const QJsonObject& mail = {});
    ~SampleService();
    SampleService(const SampleService&) = delete;
    SampleService& operator=(const SampleService&) = delete;

    bool Running() const { return port_ > 0; }
    const QString& Error() const { return error_; }
    quint16 Port() const { return port_; }
    QString HostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }
    QString DataFolder() const { return dir_.path(); }
    // config.json of the data folder.
    QJsonObject Config() const;

    // kestrix-server COMMAND DATA ARGS..., with `input` on its standard input;
    // the exit code, or -1 when it did not run.
    int Command(const QString& command, const QStringList& args = {},
                const QByteArray& input = {}) const;
    bool AddAccount(const QString& email, const QString& password) const;

    static QString SampleFile(const QString& name);

private:
    QTemporaryDir dir_;
    QProcess server_;
    quint16 port_ = 0;
    QString error_;
};

}  // namespace kestrix::test
