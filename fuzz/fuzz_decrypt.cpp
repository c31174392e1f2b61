// The cipher on arbitrary text: deciphering never fails on even lengths, and
// any text enciphers and deciphers back to itself. The first byte picks how
// much of the rest is the key.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/service/Cipher.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t keyLength = std::min<std::size_t>(data[0] % 48, input.size());
    const std::string_view key = input.substr(0, keyLength);
    const std::string_view text = input.substr(keyLength);
    const auto defaults = kestrix::CipherSettings::Defaults();

    const auto plain = kestrix::decryptMe(text, key, defaults.KeyFill);
    if (plain.has_value() != (text.size() % 2 == 0))
        std::abort();
    if (plain && plain->size() != text.size() / 2)
        std::abort();

    const std::string cipher = kestrix::encryptMe(text, key, defaults.KeyFill);
    if (cipher.size() != 2 * text.size())
        std::abort();
    if (kestrix::decryptMe(cipher, key, defaults.KeyFill) != text)
        std::abort();
    return 0;
}
