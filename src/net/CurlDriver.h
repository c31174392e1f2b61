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
    // Stops running (when running); no event follows.
    void Detach();
    // From libcurl callbacks: there are events to deliver.
    void MarkDirty();

    // Delivers the events queued by libcurl callbacks.
    virtual void FlushEvents() = 0;
    // The transfer is over and already detached from the driver. May delete this.
    virtual void Finished(CURLcode result) = 0;

    CURL* easy_ = nullptr;

private:
    CurlDriver* runner_ = nullptr;  // the driver running this transfer, if any
};

class CurlDriver : public QObject {
    friend class CurlTransfer;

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

    std::size_t Running() const { return live_.size(); }

private:
    struct SocketWatch;
    static int SocketCallback(CURL* easy, curl_socket_t s, int what, void* userp, void* socketp);
    static int TimerCallback(CURLM* multi, long timeoutMs, void* userp);
    void WatchSocket(curl_socket_t s, int what, SocketWatch* watch);
    void Action(curl_socket_t s, int events);
    void Dispatch();
    void MarkDirty(CurlTransfer* t);
    void WatchForStalls();
    void Rescue();

    static constexpr int kFirstRescueMs = 20;
    static constexpr int kLastRescueMs = 1000;

    CURLM* multi_ = nullptr;
    QTimer timer_;
    QTimer rescue_;
    int rescueDelayMs_ = kFirstRescueMs;
    int watched_ = 0;  // sockets with notifiers
    std::unordered_map<CURL*, CurlTransfer*> live_;
    std::deque<CurlTransfer*> dirty_;
    std::deque<std::pair<CurlTransfer*, CURLcode>> done_;
};

// curl_global_init, once per process.
void EnsureCurlGlobalInit();

}  // namespace kestrix::net
