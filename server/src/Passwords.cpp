/*
 * Wraps libsodium for password hashing, verification and rehash checks, random hex strings and
 * token digests. Hashing and verification share one process-wide HashSlotQueue, which limits how
 * many memory-heavy pwhash calls run at once and grants slots in arrival order. InitCrypto must
 * succeed before any other function here is called.
 */
#include "Passwords.h"

#include <sodium.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrix::server {
namespace {

// A zero limit means libsodium's interactive default; any other value is raised to at least the
// library minimum. Mem below follows the same rule.
unsigned long long Ops(unsigned long long ops) {
    return ops ? std::max<unsigned long long>(ops, crypto_pwhash_OPSLIMIT_MIN)
               : crypto_pwhash_OPSLIMIT_INTERACTIVE;
}
std::size_t Mem(std::size_t mem) {
    return mem ? std::max<std::size_t>(mem, crypto_pwhash_MEMLIMIT_MIN)
               : crypto_pwhash_MEMLIMIT_INTERACTIVE;
}

// A few hash computations at a time (each takes tens of megabytes), handed
// out first come, first served, so that no login waits behind a stream of
// later ones.
class HashSlotQueue {
public:
    explicit HashSlotQueue(int slots) : free_(slots) {}
    // Each caller takes a ticket and waits until it is first in line and a slot is free. The
    // notify_all after taking a slot wakes the next ticket, which may also find a slot free.
    void acquire() {
        std::unique_lock lock(mutex_);
        std::uint64_t ticket = nextTicket_++;
        waiting_.push_back(ticket);
        ready_.wait(lock, [&] { return free_ > 0 && waiting_.front() == ticket; });
        waiting_.pop_front();
        --free_;
        ready_.notify_all();
    }
    void release() {
        std::lock_guard lock(mutex_);
        ++free_;
        ready_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::uint64_t> waiting_;
    std::uint64_t nextTicket_ = 0;
    int free_;
};

HashSlotQueue& HashSlots() {
    static HashSlotQueue slots(
        std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 2, 8));
    return slots;
}

}  // namespace

bool InitCrypto() { return sodium_init() >= 0; }

std::string HashPassword(std::string_view password, unsigned long long opsLimit,
                         std::size_t memLimit) {
    char out[crypto_pwhash_STRBYTES];
    HashSlots().acquire();
    int rc = crypto_pwhash_str(out, password.data(), password.size(), Ops(opsLimit),
                               Mem(memLimit));
    HashSlots().release();
    // A failed hash, for example when memory runs out, returns an empty string, never a partial
    // hash.
    if (rc != 0) return {};
    return out;
}

bool VerifyPassword(const std::string& hash, std::string_view password) {
    // An empty hash fails at once, without waiting for a slot.
    if (hash.empty()) return false;
    HashSlots().acquire();
    int rc = crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size());
    HashSlots().release();
    return rc == 0;
}

bool NeedsRehash(const std::string& hash, unsigned long long opsLimit, std::size_t memLimit) {
    // Any nonzero result counts, so a string that is not a valid hash also reports that a rehash
    // is needed.
    return crypto_pwhash_str_needs_rehash(hash.c_str(), Ops(opsLimit), Mem(memLimit)) != 0;
}

std::string RandomHex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    randombytes_buf(raw.data(), raw.size());
    // The extra byte holds the terminator that sodium_bin2hex writes; resize drops it, leaving 2 ×
    // bytes characters.
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
    hex.resize(bytes * 2);
    return hex;
}

// An unkeyed generic hash (BLAKE2b) of the token, returned as lower-case hex.
std::string TokenDigest(std::string_view token) {
    unsigned char digest[crypto_generichash_BYTES];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()),
                       token.size(), nullptr, 0);
    char hex[crypto_generichash_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

}  // namespace kestrix::server
