#pragma once
// libcurl's multi interface driven by the Qt event loop: libcurl's sockets are watched with
// QSocketNotifiers and its timer with a single-shot QTimer; there is no polling loop.
//
// Transfers never see their owners' signal handlers run inside a libcurl callback: callbacks only
// queue events and mark the transfer dirty, and the driver delivers them once
// curl_multi_socket_action has returned. Handlers may therefore start, abort or delete transfers,
// or run a nested event loop.

#include <QObject>
#include <QTimer>

#include <curl/curl.h>

#include <deque>
#include <unordered_map>

namespace kestrix::net {

class CurlDriver;

// One easy handle run by a driver.
class CurlTransfer {
public:
    virtual ~CurlTransfer() = default;
    CURL* Easy() const { return easy_; }

protected:
    friend class CurlDriver;
    // Delivers the events queued by libcurl callbacks.
    virtual void FlushEvents() = 0;
    // The transfer is over and already detached from the driver. May delete this.
    virtual void Finished(CURLcode result) = 0;

    CURL* easy_ = nullptr;
};

class CurlDriver : public QObject {
public:
    CurlDriver();
    ~CurlDriver() override;
    CurlDriver(const CurlDriver&) = delete;
    CurlDriver& operator=(const CurlDriver&) = delete;

    // The shared driver of the calling thread, made on first use.
    static CurlDriver& ForThisThread();

    // Starts running the transfer. False when libcurl refuses it.
    bool Add(CurlTransfer* t);
    // Stops running the transfer and forgets its pending events; safe for unknown transfers.
    void Remove(CurlTransfer* t);
    // Called from libcurl callbacks: the transfer has events to deliver.
    void MarkDirty(CurlTransfer* t);

    std::size_t Running() const { return live_.size(); }

private:
    struct SocketWatch;
    static int SocketCallback(CURL* easy, curl_socket_t s, int what, void* userp, void* socketp);
    static int TimerCallback(CURLM* multi, long timeoutMs, void* userp);
    void WatchSocket(curl_socket_t s, int what, SocketWatch* watch);
    void Action(curl_socket_t s, int events);
    void Dispatch();

    CURLM* multi_ = nullptr;
    QTimer timer_;
    std::unordered_map<CURL*, CurlTransfer*> live_;
    std::deque<CurlTransfer*> dirty_;
    std::deque<std::pair<CurlTransfer*, CURLcode>> done_;
};

// curl_global_init, once per process.
void EnsureCurlGlobalInit();

}  // namespace kestrix::net
