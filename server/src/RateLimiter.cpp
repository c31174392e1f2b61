/*
 * Counts timestamped events per key within a sliding window, guarded by one mutex. Prune drops the
 * expired front of a key's queue whenever that key is touched. MaybeSweep runs at most once per
 * window and drops keys whose events have all expired. TryRecord checks the count and adds an
 * event under a single lock, so two callers cannot both slip under the limit.
 */
#include "RateLimiter.h"

namespace kestrix::server {

// Events are appended in time order, so the expired ones are always at the front. An event exactly
// one window old already counts as expired.
void RateLimiter::Prune(std::deque<Clock::time_point>& events, Clock::time_point now) {
    while (!events.empty() && now - events.front() >= window_) events.pop_front();
}

void RateLimiter::MaybeSweep(Clock::time_point now) {
    // Keys that fell silent are dropped now and then, so that a stream of
    // made-up account names cannot grow the table without end.
    if (now - lastSweep_ < window_) return;
    lastSweep_ = now;
    for (auto it = events_.begin(); it != events_.end();) {
        Prune(it->second, now);
        it = it->second.empty() ? events_.erase(it) : std::next(it);
    }
}

int RateLimiter::Count(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    // Uses find rather than operator[], so counting an unseen key adds no entry to the table.
    auto it = events_.find(key);
    if (it == events_.end()) return 0;
    Prune(it->second, now);
    return static_cast<int>(it->second.size());
}

void RateLimiter::Record(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    MaybeSweep(now);
    auto& events = events_[key];
    Prune(events, now);
    events.push_back(now);
}

bool RateLimiter::TryRecord(const std::string& key, int limit, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    MaybeSweep(now);
    auto& events = events_[key];
    Prune(events, now);
    // With a limit of 3, a key holding 3 live events is refused, and the refusal itself is not
    // recorded.
    if (static_cast<int>(events.size()) >= limit) return false;
    events.push_back(now);
    return true;
}

void RateLimiter::Clear(const std::string& key) {
    std::lock_guard lock(mutex_);
    events_.erase(key);
}

}  // namespace kestrix::server
