#include "net/FtpClient.h"

#include <QEventLoop>
#include <QPointer>
#include <QSaveFile>

#include <algorithm>
#include <memory>

#include "net/CurlCommon.h"
#include "net/CurlDriver.h"

namespace kestrix::net {

namespace {

// Passed around as plain ints: OpLogin, OpCheckDir and OpQuit take a folder path, OpSize and OpGet
// a file path.
enum Op { OpLogin, OpCheckDir, OpSize, OpGet, OpQuit };

// Failures after which the control connection cannot be trusted any more.
bool LosesSession(CURLcode c) {
    // After a failure that is not a login, only these codes clear connected_ (see Run); others,
    // such as CURLE_REMOTE_FILE_NOT_FOUND, leave the session marked connected.
    switch (c) {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_LOGIN_DENIED:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
            return true;
        default:
            return false;
    }
}

// Splits a folder into its parts, resolving "." and "..": "a/./b/../c" gives a/c.
std::vector<std::string> SplitFolder(const std::string& dir) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Using <= gives one more pass after a trailing slash or on an empty string; that pass yields
    // an empty part, which is skipped.
    while (start <= dir.size()) {
        std::size_t end = dir.find('/', start);
        if (end == std::string::npos)
            end = dir.size();
        std::string part = dir.substr(start, end - start);
        // A ".." with nothing left to cancel is kept, so "../x" gives "..", "x" and "a/../../b"
        // gives "..", "b".
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else
                parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    return parts;
}

std::string JoinFolder(bool absolute, const std::vector<std::string>& parts) {
    // Only the leading slash depends on absolute: parts a and c give "/a/c" or "a/c", and no parts
    // give "/" or "".
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i)
        out += (i ? "/" : "") + parts[i];
    return out;
}

}  // namespace

// The libcurl side of an FtpClient: one easy handle reused for every operation, run by a
// driver of its own so that its connection cache holds just this session's control connection.
class FtpSession : public CurlTransfer {
public:
    // easy_ stays null if curl_easy_init fails; Perform checks that before each operation.
    explicit FtpSession(FtpClient* owner) : owner_(owner) { easy_ = curl_easy_init(); }

    // The flag is cleared first so that a Perform or Finished still on the stack, holding its own
    // copy of the pointer, sees the session is gone and touches no member.
    ~FtpSession() override {
        *alive_ = false;
        // Lets a Perform blocked in exec() return and see the cleared flag.
        if (loop_)
            loop_->quit();
        // The handle leaves the driver before curl_easy_cleanup, so the multi handle never holds a
        // freed easy handle.
        Detach();
        if (easy_)
            curl_easy_cleanup(easy_);
    }

    // Runs one operation to its end in a nested event loop.
    bool Perform(int op, const std::string& url, const QString& localPath, qint64* size) {
        if (!easy_) {
            owner_->lastReply_ = QStringLiteral("Cannot create a transfer");
            return false;
        }
        Configure(op, url);
        std::unique_ptr<QSaveFile> file;
        if (op == OpGet) {
            // QSaveFile writes to a temporary file and replaces localPath only on commit, so a
            // failed download leaves an earlier file at that path untouched.
            file = std::make_unique<QSaveFile>(localPath);
            if (!file->open(QIODevice::WriteOnly)) {
                owner_->lastReply_ = QStringLiteral("Cannot write ") + localPath;
                return false;
            }
        }
        // WriteCallback writes through this raw pointer; while it is null, incoming data is
        // discarded.
        file_ = file.get();
        bytes_ = 0;
        reported_ = 0;
        failReply_.clear();
        lineBuffer_.clear();
        finished_ = false;
        // Emptied so that after the transfer an empty buffer means libcurl gave no detailed
        // message.
        errorBuffer_[0] = 0;

        // This copy outlives the session, so it can still be read after exec() even if the session
        // was deleted meanwhile.
        auto alive = alive_;
        QEventLoop loop;
        loop_ = &loop;
        if (!driver_.Add(this)) {
            loop_ = nullptr;
            file_ = nullptr;
            owner_->lastReply_ = QStringLiteral("Cannot start the transfer");
            return false;
        }
        // The client's events keep being processed here; Finished quits the loop when the driver
        // reports the transfer over, and the destructor quits it when the session is deleted.
        loop.exec();
        if (!*alive)
            return false;  // the client went away meanwhile
        loop_ = nullptr;
        file_ = nullptr;
        // The loop can also end without Finished, for instance when QCoreApplication::exit ends
        // every event loop; the handle is then taken off the driver and the result counts as
        // aborted.
        if (!finished_) {  // left early: stop the transfer
            Detach();
            result_ = CURLE_ABORTED_BY_CALLBACK;
        }

        bool ok = result_ == CURLE_OK;
        // SIZE is read from libcurl's content length; -1 means the server gave none, which fails
        // the call with a fixed message unless an error reply was seen.
        if (ok && op == OpSize) {
            curl_off_t length = -1;
            curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            if (length < 0) {
                ok = false;
                if (failReply_.empty())
                    failReply_ = "Size of the file is unknown";
            } else {
                *size = length;
            }
        }
        // A download succeeds only once commit succeeds; a failed commit leaves result_ at
        // CURLE_OK, which the last branch below reports as a write failure.
        if (ok && file)
            ok = file->commit();
        if (file && !ok)
            file->cancelWriting();

        // Reply order: the last final reply on success, else the last 4xx/5xx reply, else
        // libcurl's error text, else the commit failure.
        if (ok) {
            owner_->lastReply_ = QString::fromStdString(lastReply_);
        } else if (!failReply_.empty()) {
            owner_->lastReply_ = QString::fromStdString(failReply_);
        } else if (result_ != CURLE_OK) {
            owner_->lastReply_ = QString::fromStdString(CurlErrorText(result_, errorBuffer_));
        } else {
            owner_->lastReply_ = QStringLiteral("Cannot write ") + localPath;
        }
        // Set again by every operation, so a later success clears it.
        lostSession_ = result_ != CURLE_OK && LosesSession(result_);
        return ok;
    }

    bool LostSession() const { return lostSession_; }

protected:
    // Called by the driver outside libcurl callbacks, so a Progress handler never runs inside
    // libcurl; several writes in one pass give one signal with the running total.
    void FlushEvents() override {
        if (bytes_ != reported_) {
            reported_ = bytes_;
            emit owner_->Progress(reported_);
        }
    }

    void Finished(CURLcode result) override {
        // Progress is flushed before the result is stored; its handler may delete the client and
        // with it this session, which the copied flag detects.
        auto alive = alive_;
        FlushEvents();
        if (!*alive)
            return;
        result_ = result;
        finished_ = true;
        if (loop_)
            loop_->quit();
    }

private:
    void Configure(int op, const std::string& url) {
        CURL* e = easy_;
        // At least 1 ms, because 0 would mean no limit at all for CURLOPT_TIMEOUT_MS.
        const int timeoutMs = std::max(1, owner_->timeoutMs_);
        // Read again for each operation, so a settings change applies from the next call.
        const std::string proxy = ProxyAddress(CurrentProxy());
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer_);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_URL, url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(e, CURLOPT_USERNAME, owner_->user_.c_str());
        curl_easy_setopt(e, CURLOPT_PASSWORD, owner_->password_.c_str());
        // Explicit TLS when the server offers it, plain text otherwise.
        curl_easy_setopt(e, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
        curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str());
        // An empty list overrides any NO_PROXY environment variable, so a configured proxy is used
        // for every host.
        curl_easy_setopt(e, CURLOPT_NOPROXY, "");
        // FTP goes through the HTTP proxy as a CONNECT tunnel; without a proxy tunnelling stays
        // off.
        curl_easy_setopt(e, CURLOPT_HTTPPROXYTUNNEL, proxy.empty() ? 0L : 1L);
        curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        // The server's replies are read from the protocol trace.
        curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, &FtpSession::DebugCallback);
        curl_easy_setopt(e, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &FtpSession::WriteCallback);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(e, CURLOPT_FILETIME, 0L);
        // When binary_ is false libcurl transfers in ASCII mode.
        curl_easy_setopt(e, CURLOPT_TRANSFERTEXT, binary_ ? 0L : 1L);
        // Without a body, an operation only logs in, changes folders and, for a file, asks its
        // size; no data connection carries file content.
        curl_easy_setopt(e, CURLOPT_NOBODY, op == OpGet ? 0L : 1L);
        // Only OpQuit closes the control connection after its run; other operations leave it
        // cached in this session's driver for the next one.
        curl_easy_setopt(e, CURLOPT_FORBID_REUSE, op == OpQuit ? 1L : 0L);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs));
        // This limit is in whole seconds: 2500 ms gives 2 s, and anything below 2000 ms gives 1 s.
        curl_easy_setopt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                         static_cast<long>(std::max(1, timeoutMs / 1000)));
        if (op == OpGet) {
            // A transfer may take long; only a stall of the time limit ends it.
            curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, 0L);
            // A download moving under 1 byte per second for the whole limit fails: with 30000 ms,
            // 30 s without data ends it, while a slow but moving download continues.
            curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME,
                             static_cast<long>(std::max(1, timeoutMs / 1000)));
        } else {
            curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
            curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 0L);
            curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, 0L);
        }
    }

    static int DebugCallback(CURL*, curl_infotype type, char* data, size_t size, void* self) {
        // Only incoming header data, the server's replies, is parsed; sent commands and data bytes
        // are ignored.
        if (type == CURLINFO_HEADER_IN)
            static_cast<FtpSession*>(self)->OnReplyText(std::string(data, size));
        return 0;
    }

    static size_t WriteCallback(char* data, size_t size, size_t count, void* self) {
        auto* s = static_cast<FtpSession*>(self);
        const size_t n = size * count;
        // Without a download libcurl passes on what it learnt about a file ("Content-Length: ")
        // as data; it is read through curl_easy_getinfo instead.
        if (!s->file_)
            return n;
        // Returning 0 makes libcurl fail the transfer with a write error rather than keep a
        // truncated file.
        if (s->file_->write(data, static_cast<qint64>(n)) != static_cast<qint64>(n))
            return 0;
        s->bytes_ += static_cast<qint64>(n);
        // Only queues the report; FlushEvents emits Progress later from the driver.
        s->MarkDirty();
        return n;
    }

    // Reply lines may arrive in pieces; "NNN text" ends a reply, "NNN-text" continues one.
    void OnReplyText(const std::string& text) {
        lineBuffer_ += text;
        std::size_t nl;
        while ((nl = lineBuffer_.find('\n')) != std::string::npos) {
            std::string line = lineBuffer_.substr(0, nl);
            lineBuffer_.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // A final line is three digits then a space or the end: "226 Transfer complete" is
            // kept, while "220-Welcome" and continuation text are skipped.
            if (line.size() >= 3 && std::all_of(line.begin(), line.begin() + 3, ::isdigit) &&
                (line.size() == 3 || line[3] == ' ')) {
                lastReply_ = line;
                // A later 2xx reply does not clear failReply_, so a failed step in the operation
                // is still reported.
                if (line[0] == '4' || line[0] == '5')
                    failReply_ = line;
            }
        }
    }

public:
    // Public so TypeBinary can set it; Configure applies it at the next operation.
    bool binary_ = true;

private:
    FtpClient* owner_;
    CurlDriver driver_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QEventLoop* loop_ = nullptr;
    QSaveFile* file_ = nullptr;
    qint64 bytes_ = 0;
    qint64 reported_ = 0;
    char errorBuffer_[CURL_ERROR_SIZE];
    std::string lineBuffer_;
    std::string lastReply_;
    std::string failReply_;  // the last error reply (4xx, 5xx) of the running operation
    bool finished_ = false;
    bool lostSession_ = false;
    CURLcode result_ = CURLE_OK;
};

FtpClient::FtpClient(QObject* parent) : QObject(parent) {}

FtpClient::~FtpClient() = default;

bool FtpClient::Connect(const std::string& host, int port, const std::string& user,
                        const std::string& password) {
    // Replacing session_ while an operation runs would destroy the session blocked in its nested
    // loop.
    if (busy_)
        return false;
    host_ = host;
    port_ = port;
    user_ = user;
    password_ = password;
    dir_.clear();
    connected_ = false;
    // A new session: drop the old one with its cached connection.
    session_ = std::make_unique<FtpSession>(this);
    // An empty path logs in to the login folder; success sets connected_ in Run.
    return Run(OpLogin, "", {}, nullptr);
}

bool FtpClient::Open() {
    if (connected_)
        return true;
    if (host_.empty()) {
        lastReply_ = QStringLiteral("Not connected");
        return false;
    }
    // Logs in again straight into the current folder, so dir_ holds after a lost session.
    return Run(OpLogin, dir_, {}, nullptr);
}

bool FtpClient::Cwd(const std::string& dir) {
    // The result is absolute if the argument or dir_ is: dir_ "/pub" with "../src" gives "/src",
    // and dir_ "" with "a/.." gives "".
    const bool absolute = !dir.empty() && dir[0] == '/';
    const std::string base = absolute ? dir : dir_ + "/" + dir;
    const std::string target =
        JoinFolder(absolute || (!dir_.empty() && dir_[0] == '/'), SplitFolder(base));
    // dir_ changes only after the server accepted the folder, so a failed Cwd keeps the old one.
    if (!Run(OpCheckDir, target, {}, nullptr))
        return false;
    dir_ = target;
    return true;
}

std::string FtpClient::InFolder(const std::string& file) const {
    // dir_ "/pub" and "f.zip" give "/pub/f.zip", which Run turns into an absolute URL.
    return dir_.empty() ? file : dir_ + "/" + file;
}

bool FtpClient::Size(const std::string& file, qint64& size) {
    return Run(OpSize, InFolder(file), {}, &size);
}

bool FtpClient::TypeBinary() {
    // Sends nothing: the flag takes effect at the next operation, and the result only says whether
    // the session is connected.
    if (session_)
        session_->binary_ = true;
    return connected_;
}

bool FtpClient::Get(const std::string& remoteFile, const QString& localPath) {
    return Run(OpGet, InFolder(remoteFile), localPath, nullptr);
}

bool FtpClient::Quit() {
    // With no open session there is nothing to close, and this counts as success.
    if (!session_ || !connected_) {
        connected_ = false;
        return true;
    }
    // connected_ is cleared whether the quit succeeded or not, since the connection is not reused.
    const bool ok = Run(OpQuit, dir_, {}, nullptr);
    connected_ = false;
    return ok;
}

// path: a folder (OpLogin, OpCheckDir, OpQuit) or a file (OpSize, OpGet) relative to the login
// folder, or absolute with a leading "/".
bool FtpClient::Run(int kind, const std::string& path, const QString& localPath, qint64* size) {
    if (busy_) {
        lastReply_ = QStringLiteral("Another operation is running");
        return false;
    }
    if (!session_) {
        lastReply_ = QStringLiteral("Not connected");
        return false;
    }
    const bool isFolder = kind == OpLogin || kind == OpCheckDir || kind == OpQuit;
    const bool absolute = !path.empty() && path[0] == '/';
    std::string url = "ftp://";
    // An IPv6 literal is bracketed so its colons are not read as the port separator.
    url += host_.find(':') != std::string::npos ? "[" + host_ + "]" : host_;
    url += ":" + std::to_string(port_) + "/";
    // A leading "%2F" makes libcurl change to the root folder first.
    if (absolute)
        url += "%2F";
    // Each part is percent-encoded on its own, so a space or '#' in a name stays in the path:
    // "/pub/a b" becomes "%2Fpub/a%20b".
    const auto parts = SplitFolder(path);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        char* escaped =
            curl_easy_escape(nullptr, parts[i].c_str(), static_cast<int>(parts[i].size()));
        if (i)
            url += "/";
        url += escaped ? escaped : "";
        curl_free(escaped);
    }
    // The trailing slash tells libcurl to change into the path as a folder rather than fetch it as
    // a file.
    if (isFolder && !parts.empty())
        url += "/";

    // Set before the nested loop so a call made from a Progress handler or any other event is
    // refused.
    busy_ = true;
    QPointer<FtpClient> self(this);
    const bool ok = session_->Perform(kind, url, localPath, size);
    // The client may be deleted during the loop; no member, busy_ included, may then be touched.
    if (!self)
        return false;
    busy_ = false;
    // Success other than OpQuit confirms the session; a failed login or a failure listed by
    // LosesSession clears it, and other failures leave connected_ as it was.
    if (ok && kind != OpQuit)
        connected_ = true;
    else if (!ok && (kind == OpLogin || session_->LostSession()))
        connected_ = false;
    return ok;
}

}  // namespace kestrix::net
