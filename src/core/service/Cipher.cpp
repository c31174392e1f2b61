/*
 * A byte-at-a-time stream cipher. Pc1 holds a 32-byte key buffer, a 16-word schedule and running
 * 16-bit state, and each byte's mix value comes from sixteen Step rounds. encryptMe and decryptMe
 * each build a fresh Pc1 from the key and key fill, take Mix for every byte and then Feed the
 * plain byte back into the key buffer. Both sides therefore stay in step only while they process
 * the same plain bytes in the same order. Each cipher byte is written as two characters counted up
 * from 'a'.
 */
#include "core/service/Cipher.h"

#include <array>
#include <cstdint>

namespace kestrix {

namespace {

// PC1 with a 256-bit key. All words are unsigned 16-bit and wrap.
class Pc1 {
public:
    // keyFill fills the buffer first and key then overwrites its start, so a 9-byte key leaves
    // bytes 9 to 31 from keyFill; bytes neither one covers stay zero.
    Pc1(std::string_view key, std::string_view keyFill) {
        keyBuffer_.fill(0);
        for (std::size_t k = 0; k < keyBuffer_.size() && k < keyFill.size(); ++k)
            keyBuffer_[k] = static_cast<std::uint8_t>(keyFill[k]);
        for (std::size_t k = 0; k < keyBuffer_.size() && k < key.size(); ++k)
            keyBuffer_[k] = static_cast<std::uint8_t>(key[k]);
    }

    // The mix value of the next byte.
    std::uint8_t Mix() {
        // Each call rebuilds the schedule from the current key buffer, which Feed has changed,
        // then runs sixteen Steps.
        schedule_[0] = KeyWord(0);
        std::uint16_t r = Step();
        for (int k = 1; k < 16; ++k) {
            schedule_[k] = schedule_[k - 1] ^ KeyWord(k);
            r ^= Step();
        }
        // Resets the index so the next call's Steps start again at word 0.
        index_ = 0;
        // Folds the 16-bit result into one byte by XOR of its two halves.
        return static_cast<std::uint8_t>((r >> 8) ^ (r & 0xff));
    }

    // Every key byte takes in the plain byte, so each later Mix depends on all the plain text so
    // far.
    void Feed(std::uint8_t plain) {
        for (auto& b : keyBuffer_)
            b ^= plain;
    }

private:
    // Bytes 2k and 2k+1 as signed 8-bit values: byte 2k * 256 + byte 2k+1.
    std::uint16_t KeyWord(int k) const {
        // Signed bytes mean that a low byte of 0x80 or above subtracts: the bytes 01 FF give 1 *
        // 256 - 1 = 255.
        int hi = static_cast<std::int8_t>(keyBuffer_[2 * k]);
        int lo = static_cast<std::int8_t>(keyBuffer_[2 * k + 1]);
        return static_cast<std::uint16_t>(hi * 256 + lo);
    }

    // Reads and rewrites schedule_[index_] and carries sum_ and carry_ into the next Step, so
    // Steps must run in order.
    std::uint16_t Step() {
        std::uint16_t dx = sum_ + index_;
        std::uint16_t ax = schedule_[index_];
        std::uint16_t cx = 0x015a;
        const std::uint16_t bx = 0x4e35;
        std::swap(ax, carry_);
        std::swap(ax, dx);
        if (ax != 0)
            ax = static_cast<std::uint16_t>(ax * bx);
        std::swap(ax, cx);
        if (ax != 0) {
            ax = static_cast<std::uint16_t>(ax * carry_);
            cx = static_cast<std::uint16_t>(ax + cx);
        }
        std::swap(ax, carry_);
        ax = static_cast<std::uint16_t>(ax * bx);
        dx = static_cast<std::uint16_t>(cx + dx);
        ax = static_cast<std::uint16_t>(ax + 1);
        sum_ = dx;
        schedule_[index_] = ax;
        ++index_;
        return ax ^ dx;
    }

    std::array<std::uint8_t, 32> keyBuffer_{};
    std::array<std::uint16_t, 16> schedule_{};
    std::uint16_t sum_ = 0;
    std::uint16_t carry_ = 0;
    std::uint16_t index_ = 0;
};

}  // namespace

CipherSettings CipherSettings::Defaults() {
    return CipherSettings{"k7m2q9x4a", "r8c3n6v1t5w0e9y2u4i7o1p3s6d8f2g5"};
}

std::string encryptMe(std::string_view text, std::string_view key, std::string_view keyFill) {
    Pc1 pc1(key, keyFill);
    std::string out;
    out.reserve(text.size() * 2);
    for (char ch : text) {
        const std::uint8_t m = pc1.Mix();
        const auto c = static_cast<std::uint8_t>(ch);
        // Feed runs after Mix and takes the plain byte, in the same order as decryptMe; otherwise
        // the two key streams would drift apart.
        pc1.Feed(c);
        const std::int16_t v = static_cast<std::int16_t>(static_cast<std::int8_t>(c)) ^ m;
        out.push_back(static_cast<char>(static_cast<std::uint8_t>(97 + (v >> 4))));
        out.push_back(static_cast<char>(static_cast<std::uint8_t>(97 + (v & 15))));
    }
    return out;
}

std::optional<std::string> decryptMe(std::string_view cipher, std::string_view key,
                                     std::string_view keyFill) {
    // An odd length cannot be split into pairs, so nothing is decoded.
    if (cipher.size() % 2 != 0)
        return std::nullopt;
    Pc1 pc1(key, keyFill);
    std::string out;
    out.reserve(cipher.size() / 2);
    for (std::size_t k = 0; k < cipher.size(); k += 2) {
        const int a = static_cast<std::int8_t>(cipher[k]);
        const int b = static_cast<std::int8_t>(cipher[k + 1]);
        // Rebuilds the byte from the pair: "bc" gives 1 * 16 + 2 = 18. Only the low eight bits are
        // kept after the XOR.
        auto v = static_cast<std::uint16_t>((a - 97) * 16 + (b - 97));
        v ^= pc1.Mix();
        const auto p = static_cast<std::uint8_t>(v & 0xff);
        pc1.Feed(p);
        out.push_back(static_cast<char>(p));
    }
    return out;
}

}  // namespace kestrix
