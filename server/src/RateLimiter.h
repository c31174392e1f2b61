#pragma once
// Counts events per key within a sliding time window (login failures per
// account and per address, reset requests). In memory: a restart forgets.

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kestrix::server {

class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    explicit RateLimiter(std::chrono::seconds window) : window_(window) {}

    // Events of the key within the window.
    int Count(const std::string& key, Clock::time_point now = Clock::now());
    // Adds one event.
    void Record(const std::string& key, Clock::time_point now = Clock::now());
    // Records an event unless the key already has `limit` events: true when
    // recorded (under the limit), false when refused.
    bool TryRecord(const std::string& key, int limit, Clock::time_point now = Clock::now());
    void Clear(const std::string& key);

private:
    void Prune(std::deque<Clock::time_point>& events, Clock::time_point now);
    void MaybeSweep(Clock::time_point now);

    std::chrono::seconds window_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::deque<Clock::time_point>> events_;
    Clock::time_point lastSweep_{};
};

}  // namespace kestrix::server
