#pragma once
// The text cipher the service uses for the download credentials: the PC1
// stream cipher (256-bit key) with each cipher byte written as two letters.

#include <optional>
#include <string>
#include <string_view>

namespace kestrix {

// The key and the key fill agreed with the service. Their default values
// live in Defaults() and nowhere else.
struct CipherSettings {
    std::string CipherKey;  // 9 characters, lower-case letters and digits
    std::string KeyFill;    // 32 characters, lower-case letters and digits
    static CipherSettings Defaults();
};

// Two letters per byte of text. Only the first 32 bytes of the key count;
// a shorter key leaves the rest of keyFill in place.
std::string encryptMe(std::string_view text, std::string_view key, std::string_view keyFill);

// One byte per pair of letters; nullopt for a text of odd length. Letters
// outside "a".."p" are not rejected; they decode to some byte all the same.
std::optional<std::string> decryptMe(std::string_view cipher, std::string_view key,
                                     std::string_view keyFill);

}  // namespace kestrix
