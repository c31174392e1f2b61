#pragma once
// Password hashes (libsodium argon2id) and random tokens.

#include <string>
#include <string_view>

namespace kestrix::server {

// Call once before any other function here; false when libsodium fails.
bool InitCrypto();

// An argon2id hash string; ops/mem 0 take libsodium's interactive limits.
// Empty on failure (out of memory).
std::string HashPassword(std::string_view password, unsigned long long opsLimit = 0,
                         std::size_t memLimit = 0);

// Checks a password against a hash. At most a few checks run at once (each
// one takes tens of megabytes); the others wait for their turn.
bool VerifyPassword(const std::string& hash, std::string_view password);

// True when the hash was made with other limits than the current ones.
bool NeedsRehash(const std::string& hash, unsigned long long opsLimit, std::size_t memLimit);

// n random bytes as lower-case hex.
std::string RandomHex(std::size_t bytes);

// A hex digest of a token, for storing tokens without their value.
std::string TokenDigest(std::string_view token);

}  // namespace kestrix::server
