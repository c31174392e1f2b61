#pragma once
// Asynchronous HTTP requests whose events arrive on the thread that started them (the main
// thread in practice), and a synchronous GET that keeps the event loop running while it waits.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace kestrix::net {

class HttpTransfer;  // the libcurl side, private to the net layer

// One request. Set the fields, then call GetASync() or PostASync(). Every request that started
// ends with exactly one RequestDone, delivered from the event loop, never from inside the call
// that started or aborted it. Signal order per request:
//   (DocBegin DocData*)* RequestDone
// A redirection starts a new document: DocBegin comes again and the reply body is the body of the
// last document only.
//
// Release the object with deleteLater() from inside its own signal handlers. Deleting a running
// request stops its transfer without any further signal.
class HttpRequest : public QObject {
    Q_OBJECT
public:
    explicit HttpRequest(QObject* parent = nullptr);
    ~HttpRequest() override;

    // Settings, read when the request starts. Empty texts send no header of their own.
    std::string URL;              // whole URL; only bytes that cannot stand in a URL (blanks,
                                  // control characters, non-ASCII) are percent-encoded
    std::string Accept;           // "Accept" header
    std::string Agent;            // "User-Agent" header
    std::string ContentTypePost;  // "Content-Type" of a POST body
    std::string Reference;        // "Referer" header
    std::string LocalAddr;        // local address or interface to send from; empty: any
    int Tag = 0;                  // handed back in RequestDone
    int TimeoutMs = 0;            // whole-request time limit; 0: none

    void SetURL(const std::string& v) { URL = v; }
    void SetAccept(const std::string& v) { Accept = v; }
    void SetAgent(const std::string& v) { Agent = v; }
    void SetContentTypePost(const std::string& v) { ContentTypePost = v; }
    void SetReference(const std::string& v) { Reference = v; }
    void SetLocalAddr(const std::string& v) { LocalAddr = v; }
    void SetTag(int v) { Tag = v; }
    void SetTimeoutMs(int v) { TimeoutMs = v; }

    // Start the request and return at once. False (and no signal) only when this object already
    // runs a request. A request that cannot be set up (bad URL, unusable proxy) still answers
    // true and then ends with RequestDone(ok=false).
    bool GetASync();
    bool PostASync(const QByteArray& body);

    // Stops a running request; RequestDone(ok=false, reason "Aborted") follows from the event
    // loop with whatever body had arrived. Nothing happens when no request runs.
    void Abort();

    bool Running() const;
    // After RequestDone: the values it carried, and whether the body was cut at the body cap.
    int Status() const { return status_; }
    const QString& ReasonText() const { return reason_; }
    const QByteArray& Body() const { return body_; }
    bool Truncated() const { return truncated_; }

signals:
    // A reply body (document) begins; the previous document's bytes are dropped.
    void DocBegin();
    // A block of the current document arrived.
    void DocData(QByteArray chunk);
    // The request is over.
    //  - ok is true when a reply came in whole, whatever its status (a 404 page is ok; the status
    //    tells the caller), or when its body was cut at the body cap (Truncated() is then true and
    //    the reason is still the server's).
    //  - reasonText is the reason phrase of the final status line ("OK", "Not Found"); when no
    //    reply came (no connection, time-out, abort, too many redirections) it is the error text.
    //  - httpStatus is 0 when no status line arrived.
    void RequestDone(int tag, int httpStatus, QString reasonText, QByteArray body, bool ok);

private:
    friend class HttpTransfer;
    bool Start(bool post, const QByteArray& body);
    void Finish(int status, const QString& reason, bool ok, bool truncated);

    std::unique_ptr<HttpTransfer> transfer_;
    QByteArray body_;
    QString reason_;
    int status_ = 0;
    bool truncated_ = false;
};

struct SyncResult {
    bool Ok = false;     // a reply came and its status is below 400
    int Status = 0;      // 0 when no status line arrived
    std::string Reason;  // the reply's reason phrase ("Not Found"); empty when no reply came
    std::string Error;   // why the request failed; empty when Ok
    QByteArray Body;     // the last document's body, also on failure (as far as it arrived)
};

// A GET that returns when the request is over, running a nested event loop meanwhile (timers
// fire, windows repaint; disabling windows is the caller's business). It fails on no connection,
// on the time limit (timeoutMs > 0) and on a status of 400 or higher. The callbacks mirror
// DocBegin and DocData.
SyncResult SyncGet(const std::string& url, int timeoutMs, std::function<void()> onDocBegin = {},
                   std::function<void(const QByteArray&)> onDocData = {});

}  // namespace kestrix::net
