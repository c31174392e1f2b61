#pragma once
// A synchronous FTP session: every operation runs a nested event loop until it is over (so
// progress signals arrive and windows repaint) and answers true on success. One operation runs
// at a time; an operation started from a handler while another waits answers false.
// Use it on a thread with a running event loop (the main thread in practice).

#include <QObject>
#include <QString>

#include <memory>
#include <string>

namespace kestrix::net {

class FtpSession;  // the libcurl side, private to the net layer

class FtpClient : public QObject {
    Q_OBJECT
public:
    explicit FtpClient(QObject* parent = nullptr);
    ~FtpClient() override;

    // Time limit per operation, 40 s unless set. For Get it limits a stall (no byte for that
    // long) rather than the whole transfer, so a large file on a slow line still arrives.
    void SetTimeoutMs(int ms) { timeoutMs_ = ms; }
    int TimeoutMs() const { return timeoutMs_; }

    // Connects and signs in. The server is asked for explicit TLS and the session goes on in
    // plain text when it does not offer it. The proxy (HTTP tunnel) is taken from the live
    // proxy settings at this moment.
    bool Connect(const std::string& host, int port, const std::string& user,
                 const std::string& password);
    // True after a successful Connect until Quit or a failed operation that lost the session.
    bool Connected() const { return connected_; }
    // Connected already: true. Otherwise connects again with the last Connect's values.
    bool Open();
    // Changes the working folder (relative to the current one; a leading "/" makes it absolute)
    // and checks that it exists. The folder stays unchanged on failure.
    bool Cwd(const std::string& dir);
    // The size the server reports for a file of the working folder.
    bool Size(const std::string& file, qint64& size);
    // Binary transfers (the default).
    bool TypeBinary();
    // Stores a file of the working folder as localPath. The file is written beside localPath
    // and renamed over it once complete, so a failed transfer leaves localPath as it was.
    // Progress signals report the bytes received so far.
    bool Get(const std::string& remoteFile, const QString& localPath);
    // Ends the session.
    bool Quit();

    // After a success: the server's last reply (its final line, with the reply code, such as
    // "250 \"/zorvane-www/admin\" is the current directory."). After a failure: the error reply
    // (4xx, 5xx) that explains it, such as "530 Authentication failed.", or the error text when
    // the server gave none (no connection, time-out).
    const QString& LastReply() const { return lastReply_; }

signals:
    void Progress(qint64 bytesSoFar);

private:
    friend class FtpSession;
    std::string InFolder(const std::string& file) const;
    bool Run(int kind, const std::string& path, const QString& localPath, qint64* size);

    std::unique_ptr<FtpSession> session_;
    std::string host_, user_, password_;
    int port_ = 21;
    std::string dir_;  // working folder, relative to the login folder; "/" prefix: absolute
    bool connected_ = false;
    bool busy_ = false;
    int timeoutMs_ = 40000;
    QString lastReply_;
};

}  // namespace kestrix::net
