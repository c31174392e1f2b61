#include "net/HttpClient.h"

#include <QEventLoop>
#include <QPointer>

#include <algorithm>
#include <deque>
#include <memory>

#include "net/CurlCommon.h"
#include "net/CurlDriver.h"

namespace kestrix::net {

// The libcurl side of one HttpRequest. Callbacks only record what happened; the events reach
// the request's signals from CurlDriver's dispatch.
class HttpTransfer : public CurlTransfer {
public:
    explicit HttpTransfer(HttpRequest* owner) : owner_(owner) { easy_ = curl_easy_init(); }

    ~HttpTransfer() override {
        *alive_ = false;
        Detach();
        if (easy_)
            curl_easy_cleanup(easy_);
        if (headers_)
            curl_slist_free_all(headers_);
    }

    // Sets the request up from the owner's settings and the live net settings.
    bool Setup(bool post, const QByteArray& body, std::string& error) {
        if (!easy_) {
            error = "Cannot create a transfer";
            return false;
        }
        const NetLimits limits = CurrentNetLimits();
        cap_ = limits.BodyCap;
        const std::string url = EscapeUnsafeUrlBytes(owner_->URL);
        const std::string proxy = ProxyAddress(CurrentProxy());

        CURL* e = easy_;
        errorBuffer_[0] = 0;
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer_);
        curl_easy_setopt(e, CURLOPT_PRIVATE, this);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_URL, url.c_str());
        // Targets come from a downloaded list: never let one reach local files or other schemes.
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        // HTTP/1.1 keeps the status line's reason phrase, which callers show and log.
        curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(std::max(0, limits.MaxRedirects)));
        curl_easy_setopt(e, CURLOPT_AUTOREFERER, 0L);
        curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str());
        // The user's setting decides alone: no_proxy from the environment is ignored.
        curl_easy_setopt(e, CURLOPT_NOPROXY, "");
        curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        if (!owner_->LocalAddr.empty())
            curl_easy_setopt(e, CURLOPT_INTERFACE, owner_->LocalAddr.c_str());
        if (owner_->TimeoutMs > 0)
            curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(owner_->TimeoutMs));
        if (!owner_->Agent.empty())
            curl_easy_setopt(e, CURLOPT_USERAGENT, HeaderSafe(owner_->Agent).c_str());
        if (!owner_->Reference.empty())
            curl_easy_setopt(e, CURLOPT_REFERER, HeaderSafe(owner_->Reference).c_str());
        if (!owner_->Accept.empty())
            headers_ =
                curl_slist_append(headers_, ("Accept: " + HeaderSafe(owner_->Accept)).c_str());
        if (post) {
            if (!owner_->ContentTypePost.empty())
                headers_ = curl_slist_append(
                    headers_, ("Content-Type: " + HeaderSafe(owner_->ContentTypePost)).c_str());
            headers_ = curl_slist_append(headers_, "Expect:");
            curl_easy_setopt(e, CURLOPT_POST, 1L);
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, body.constData());
        }
        if (headers_)
            curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers_);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &HttpTransfer::HeaderCallback);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpTransfer::WriteCallback);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, this);

        if (!CurlDriver::ForThisThread().Add(this)) {
            error = "Cannot start the transfer";
            return false;
        }
        return true;
    }

    // Stops the transfer; the events not yet delivered still count towards the body.
    void Abort(QByteArray& body) {
        aborted_ = true;
        Detach();
        for (auto& [begin, chunk] : events_) {
            if (begin)
                body.clear();
            else
                body.append(chunk);
        }
        events_.clear();
    }

    bool Aborted() const { return aborted_; }

    int ResponseCode() const {
        long code = 0;
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
        return static_cast<int>(code);
    }

protected:
    void FlushEvents() override {
        auto alive = alive_;
        // One event at a time off the member queue: a handler may nest an event loop that
        // delivers the rest, abort the request, or delete it.
        while (*alive && !aborted_ && !events_.empty()) {
            auto [begin, chunk] = std::move(events_.front());
            events_.pop_front();
            if (begin) {
                owner_->body_.clear();
                emit owner_->DocBegin();
            } else {
                owner_->body_.append(chunk);
                emit owner_->DocData(chunk);
            }
        }
    }

    void Finished(CURLcode result) override {
        auto alive = alive_;
        FlushEvents();
        if (!*alive || aborted_)
            return;
        const int status = ResponseCode();
        if (truncated_ || result == CURLE_OK) {
            owner_->Finish(status, QString::fromStdString(reason_), true, truncated_);
        } else {
            owner_->Finish(status, QString::fromStdString(CurlErrorText(result, errorBuffer_)),
                           false, false);
        }
        // Nothing may touch this object from here on: Finish released it.
    }

private:
    static size_t HeaderCallback(char* data, size_t size, size_t count, void* self) {
        static_cast<HttpTransfer*>(self)->OnHeader(std::string(data, size * count));
        return size * count;
    }

    static size_t WriteCallback(char* data, size_t size, size_t count, void* self) {
        return static_cast<HttpTransfer*>(self)->OnData(data, size * count);
    }

    void OnHeader(std::string line) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (line.rfind("HTTP/", 0) == 0) {
            // "HTTP/1.1 404 Not Found": code after the first blank, reason after the second.
            const auto sp = line.find(' ');
            status_ = sp == std::string::npos ? 0 : std::atoi(line.c_str() + sp + 1);
            const auto sp2 = sp == std::string::npos ? sp : line.find(' ', sp + 1);
            reason_ = sp2 == std::string::npos ? std::string() : line.substr(sp2 + 1);
            inHeaders_ = true;
        } else if (line.empty() && inHeaders_) {
            inHeaders_ = false;
            // Interim replies (100 Continue) carry no document.
            if (status_ >= 200)
                BeginDocument();
        }
    }

    size_t OnData(const char* data, size_t n) {
        if (aborted_)
            return 0;
        if (!docBegun_)
            BeginDocument();
        const size_t room = cap_ > docBytes_ ? cap_ - docBytes_ : 0;
        const size_t take = std::min(n, room);
        if (take > 0) {
            events_.emplace_back(false, QByteArray(data, static_cast<qsizetype>(take)));
            docBytes_ += take;
            MarkDirty();
        }
        if (take < n) {
            // The cap is reached: a short count makes libcurl stop the transfer.
            truncated_ = true;
            return take;
        }
        return n;
    }

    void BeginDocument() {
        docBegun_ = true;
        docBytes_ = 0;
        events_.emplace_back(true, QByteArray());
        MarkDirty();
    }

    HttpRequest* owner_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    curl_slist* headers_ = nullptr;
    char errorBuffer_[CURL_ERROR_SIZE];
    std::deque<std::pair<bool, QByteArray>> events_;  // (document begins, chunk)
    std::size_t cap_ = 0;
    std::size_t docBytes_ = 0;
    bool docBegun_ = false;
    bool inHeaders_ = false;
    bool truncated_ = false;
    bool aborted_ = false;
    int status_ = 0;
    std::string reason_;
};

HttpRequest::HttpRequest(QObject* parent) : QObject(parent) {}

HttpRequest::~HttpRequest() = default;

bool HttpRequest::GetASync() {
    return Start(false, {});
}

bool HttpRequest::PostASync(const QByteArray& body) {
    return Start(true, body);
}

bool HttpRequest::Running() const {
    return transfer_ != nullptr;
}

bool HttpRequest::Start(bool post, const QByteArray& body) {
    if (transfer_)
        return false;
    status_ = 0;
    reason_.clear();
    body_.clear();
    truncated_ = false;
    transfer_ = std::make_unique<HttpTransfer>(this);
    std::string error;
    if (!transfer_->Setup(post, body, error)) {
        transfer_->Abort(body_);
        const QString reason = QString::fromStdString(error);
        QMetaObject::invokeMethod(
            this, [this, reason] { Finish(0, reason, false, false); }, Qt::QueuedConnection);
    }
    return true;
}

void HttpRequest::Abort() {
    if (!transfer_ || transfer_->Aborted())
        return;
    transfer_->Abort(body_);
    const int status = transfer_->ResponseCode();
    // Reported from the event loop so that a DocData handler calling Abort returns first.
    QMetaObject::invokeMethod(
        this, [this, status] { Finish(status, QStringLiteral("Aborted"), false, false); },
        Qt::QueuedConnection);
}

void HttpRequest::Finish(int status, const QString& reason, bool ok, bool truncated) {
    // Released when this returns, after the handlers ran (they may start the next request on
    // this object, or delete it).
    std::unique_ptr<HttpTransfer> done = std::move(transfer_);
    status_ = status;
    reason_ = reason;
    truncated_ = truncated;
    emit RequestDone(Tag, status_, reason_, body_, ok);
}

SyncResult SyncGet(const std::string& url, int timeoutMs, std::function<void()> onDocBegin,
                   std::function<void(const QByteArray&)> onDocData) {
    HttpRequest request;
    request.URL = url;
    request.TimeoutMs = timeoutMs;
    SyncResult result;
    QEventLoop loop;
    if (onDocBegin)
        QObject::connect(&request, &HttpRequest::DocBegin, [&] { onDocBegin(); });
    if (onDocData)
        QObject::connect(&request, &HttpRequest::DocData,
                         [&](const QByteArray& chunk) { onDocData(chunk); });
    QObject::connect(&request, &HttpRequest::RequestDone,
                     [&](int, int status, const QString& reason, const QByteArray& body, bool ok) {
                         result.Status = status;
                         result.Body = body;
                         if (!ok) {
                             result.Error = reason.toStdString();
                         } else {
                             result.Reason = reason.toStdString();
                             if (status >= 400 || status == 0)
                                 result.Error =
                                     "HTTP " + std::to_string(status) + " " + result.Reason;
                             else
                                 result.Ok = true;
                         }
                         loop.quit();
                     });
    request.GetASync();
    // RequestDone always comes from the event loop, so it cannot have come yet.
    loop.exec();
    return result;
}

}  // namespace kestrix::net
