#include "net/CurlDriver.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <memory>
#include <mutex>

namespace kestrix::net {

void EnsureCurlGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The notifiers of one socket. A notifier can be asked to go away from inside its own
// activation, so it is disabled at once and deleted later.
struct CurlDriver::SocketWatch {
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
};

namespace {

thread_local std::unique_ptr<CurlDriver> threadDriver;

void DropMainThreadDriver() {
    threadDriver.reset();
}

void Retire(QSocketNotifier* n) {
    if (n) {
        n->setEnabled(false);
        n->deleteLater();
    }
}

}  // namespace

CurlDriver& CurlDriver::ForThisThread() {
    if (!threadDriver) {
        threadDriver = std::make_unique<CurlDriver>();
        auto* app = QCoreApplication::instance();
        if (app && QThread::currentThread() == app->thread()) {
            // Go before the application object, while the event dispatcher still exists.
            qAddPostRoutine(DropMainThreadDriver);
        }
    }
    return *threadDriver;
}

CurlDriver::CurlDriver() {
    EnsureCurlGlobalInit();
    multi_ = curl_multi_init();
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlDriver::SocketCallback);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlDriver::TimerCallback);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Action(CURL_SOCKET_TIMEOUT, 0); });
    rescue_.setSingleShot(true);
    QObject::connect(&rescue_, &QTimer::timeout, this, [this] { Rescue(); });
}

CurlDriver::~CurlDriver() {
    // Transfers still running lose their driver silently; their owners are going away too.
    auto live = live_;
    for (auto& [easy, t] : live)
        Remove(t);
    timer_.stop();
    // Closes the cached connections; their socket callbacks retire the last notifiers.
    curl_multi_cleanup(multi_);
}

void CurlTransfer::Detach() {
    if (runner_)
        runner_->Remove(this);
}

void CurlTransfer::MarkDirty() {
    if (runner_)
        runner_->MarkDirty(this);
}

bool CurlDriver::Add(CurlTransfer* t) {
    if (!t || !t->easy_ || t->runner_)
        return false;
    if (curl_multi_add_handle(multi_, t->easy_) != CURLM_OK)
        return false;
    live_[t->easy_] = t;
    t->runner_ = this;
    return true;
}

void CurlDriver::Remove(CurlTransfer* t) {
    if (!t)
        return;
    auto it = live_.find(t->easy_);
    if (it == live_.end() || it->second != t)
        return;
    live_.erase(it);
    t->runner_ = nullptr;
    curl_multi_remove_handle(multi_, t->easy_);
    dirty_.erase(std::remove(dirty_.begin(), dirty_.end(), t), dirty_.end());
    done_.erase(
        std::remove_if(done_.begin(), done_.end(), [t](const auto& d) { return d.first == t; }),
        done_.end());
}

void CurlDriver::MarkDirty(CurlTransfer* t) {
    if (std::find(dirty_.begin(), dirty_.end(), t) == dirty_.end())
        dirty_.push_back(t);
}

int CurlDriver::SocketCallback(CURL*, curl_socket_t s, int what, void* userp, void* socketp) {
    static_cast<CurlDriver*>(userp)->WatchSocket(s, what, static_cast<SocketWatch*>(socketp));
    return 0;
}

int CurlDriver::TimerCallback(CURLM*, long timeoutMs, void* userp) {
    auto* d = static_cast<CurlDriver*>(userp);
    // Never act from inside libcurl: even a zero time-out goes through the event loop.
    if (timeoutMs < 0)
        d->timer_.stop();
    else
        d->timer_.start(static_cast<int>(std::min<long>(timeoutMs, 24L * 3600 * 1000)));
    return 0;
}

void CurlDriver::WatchSocket(curl_socket_t s, int what, SocketWatch* watch) {
    if (what == CURL_POLL_REMOVE) {
        if (watch) {
            Retire(watch->read);
            Retire(watch->write);
            delete watch;
            --watched_;
        }
        curl_multi_assign(multi_, s, nullptr);
        return;
    }
    if (!watch) {
        watch = new SocketWatch;
        curl_multi_assign(multi_, s, watch);
        ++watched_;
    }
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (wantRead && !watch->read) {
        watch->read = new QSocketNotifier(s, QSocketNotifier::Read, this);
        connect(watch->read, &QSocketNotifier::activated, this,
                [this, s] { Action(s, CURL_CSELECT_IN); });
    }
    if (wantWrite && !watch->write) {
        watch->write = new QSocketNotifier(s, QSocketNotifier::Write, this);
        connect(watch->write, &QSocketNotifier::activated, this,
                [this, s] { Action(s, CURL_CSELECT_OUT); });
    }
    if (watch->read)
        watch->read->setEnabled(wantRead);
    if (watch->write)
        watch->write->setEnabled(wantWrite);
}

void CurlDriver::Action(curl_socket_t s, int events) {
    int running = 0;
    curl_multi_socket_action(multi_, s, events, &running);
    Dispatch();
    WatchForStalls();
}

// libcurl 7.88 can leave an FTP transfer waiting to open its data connection without a socket
// to watch and with only its overall time-out as timer (the passive reply was read in the same
// pass that sent the command), so nothing would wake it until the time-out. While transfers run
// and no socket is watched, let libcurl look at every transfer now and then; backing off, so a
// transfer that just waits on its timer costs next to nothing.
void CurlDriver::WatchForStalls() {
    if (live_.empty() || watched_ > 0) {
        rescue_.stop();
        rescueDelayMs_ = kFirstRescueMs;
        return;
    }
    if (!rescue_.isActive())
        rescue_.start(rescueDelayMs_);
}

void CurlDriver::Rescue() {
    rescueDelayMs_ = std::min(rescueDelayMs_ * 2, kLastRescueMs);
    int running = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // The one call that runs every transfer's state machine and updates its sockets.
    curl_multi_socket_all(multi_, &running);
#pragma GCC diagnostic pop
    Dispatch();
    WatchForStalls();
}

void CurlDriver::Dispatch() {
    int queued = 0;
    while (CURLMsg* m = curl_multi_info_read(multi_, &queued)) {
        if (m->msg != CURLMSG_DONE)
            continue;
        auto it = live_.find(m->easy_handle);
        if (it != live_.end())
            done_.emplace_back(it->second, m->data.result);
    }
    // Handlers run from here on may start, abort or delete transfers, or nest an event loop
    // that dispatches again; each queue entry is taken off before it is acted on.
    while (!dirty_.empty()) {
        CurlTransfer* t = dirty_.front();
        dirty_.pop_front();
        t->FlushEvents();
    }
    while (!done_.empty()) {
        auto [t, result] = done_.front();
        done_.pop_front();
        Remove(t);
        t->Finished(result);
    }
}

}  // namespace kestrix::net
