/*
 * Checks encryptMe and decryptMe with the key and fill from CipherSettings::Defaults. Each plain
 * byte becomes two letters. The key is cut to 32 bytes, and the fill supplies whatever a shorter
 * key leaves out. The tests pin round trips for every byte value and unusual keys, the letter
 * range of each half of a pair, chaining so each pair depends on earlier bytes, rejection of
 * odd-length input, and fixed vectors shared with the service.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/service/Cipher.h"

namespace kestrix {
namespace {

// These settings are built once, before any test runs, and every test uses the same key and fill.
const CipherSettings kDefaults = CipherSettings::Defaults();

// All 256 byte values in order, including NUL and bytes above 127, so a round trip exercises
// signed char handling.
std::string AllBytes() {
    std::string s;
    for (int c = 0; c < 256; ++c)
        s.push_back(static_cast<char>(c));
    return s;
}

bool LowerAlnum(const std::string& s) {
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

TEST(Cipher, DefaultSettingsHaveAgreedShape) {
    EXPECT_EQ(kDefaults.CipherKey.size(), 9u);
    EXPECT_EQ(kDefaults.KeyFill.size(), 32u);
    EXPECT_TRUE(LowerAlnum(kDefaults.CipherKey));
    EXPECT_TRUE(LowerAlnum(kDefaults.KeyFill));
}

TEST(Cipher, RoundTrips) {
    struct Case {
        const char* what;
        std::string text, key;
    };
    const Case cases[] = {
        {"empty", "", kDefaults.CipherKey},
        {"credentials", "ftpuser42", kDefaults.CipherKey},
        {"password with symbols", "p@ss w0rd&=!", kDefaults.CipherKey},
        {"every byte value", AllBytes(), kDefaults.CipherKey},
        {"high bytes", "\xff\x80\xe9\xe9\xe9", kDefaults.CipherKey},
        {"empty key", "secret", ""},
        {"key with high bytes", "secret", "\xff\xfe\x80key"},
        {"long key", AllBytes(), std::string(40, 'k')},
    };
    for (const Case& c : cases) {
        const std::string cipher = encryptMe(c.text, c.key, kDefaults.KeyFill);
        // The output always has two letters per input byte: for example, the 9 bytes of
        // "ftpuser42" give 18 letters.
        EXPECT_EQ(cipher.size(), 2 * c.text.size()) << c.what;
        EXPECT_EQ(decryptMe(cipher, c.key, kDefaults.KeyFill), c.text) << c.what;
    }
    EXPECT_EQ(decryptMe("", "k", kDefaults.KeyFill), std::string());
}

TEST(Cipher, LettersByRangeOfPlainByte) {
    const std::string text = AllBytes();
    const std::string cipher = encryptMe(text, kDefaults.CipherKey, kDefaults.KeyFill);
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char hi = cipher[2 * k], lo = cipher[2 * k + 1];
        // Each half of a pair is one of 16 characters, so each half holds four bits. The first
        // letter moves to the run 'Q'..'`' for bytes of 128 and up.
        EXPECT_TRUE(lo >= 'a' && lo <= 'p') << k;
        if (static_cast<unsigned char>(text[k]) < 128)
            EXPECT_TRUE(hi >= 'a' && hi <= 'p') << k;
        else
            EXPECT_TRUE(hi >= 'Q' && hi <= '`') << k;
    }
}

TEST(Cipher, OnlyFirst32KeyBytesCountAndEmptyKeyMeansFill) {
    const std::string key40 = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    // Key bytes past the 32nd make no difference, in either direction.
    EXPECT_EQ(encryptMe("hello", key40, kDefaults.KeyFill),
              encryptMe("hello", key40.substr(0, 32), kDefaults.KeyFill));
    EXPECT_EQ(decryptMe("abcdefgh", key40, kDefaults.KeyFill),
              decryptMe("abcdefgh", key40.substr(0, 32), kDefaults.KeyFill));
    // An empty key leaves the key buffer equal to the fill.
    EXPECT_EQ(encryptMe("hello", "", kDefaults.KeyFill),
              encryptMe("hello", kDefaults.KeyFill, kDefaults.KeyFill));
    // A short key keeps the rest of the fill.
    EXPECT_EQ(encryptMe("hello", "xy", kDefaults.KeyFill),
              encryptMe("hello", "xy" + kDefaults.KeyFill.substr(2), kDefaults.KeyFill));
    // Within the first 32 bytes, one changed key byte changes the output.
    EXPECT_NE(encryptMe("hello", "xy", kDefaults.KeyFill),
              encryptMe("hello", "xz", kDefaults.KeyFill));
}

TEST(Cipher, EachPairDependsOnEverythingBefore) {
    // Sixteen identical bytes: more than 8 distinct pairs shows that a pair is not a fixed
    // substitution of its byte.
    const std::string same(16, 'a');
    const std::string cipher = encryptMe(same, kDefaults.CipherKey, kDefaults.KeyFill);
    std::set<std::string> pairs;
    for (std::size_t k = 0; k < cipher.size(); k += 2)
        pairs.insert(cipher.substr(k, 2));
    EXPECT_GT(pairs.size(), 8u) << cipher;

    const std::string a = encryptMe("Xbcdefgh", kDefaults.CipherKey, kDefaults.KeyFill);
    const std::string b = encryptMe("Ybcdefgh", kDefaults.CipherKey, kDefaults.KeyFill);
    // Only the first byte differs, yet every tail from the second pair onward differs too.
    for (std::size_t k = 2; k < a.size(); k += 2)
        EXPECT_NE(a.substr(k), b.substr(k)) << "tail from pair " << k / 2;
    // Calls are independent: no state carries over.
    EXPECT_EQ(a, encryptMe("Xbcdefgh", kDefaults.CipherKey, kDefaults.KeyFill));
}

TEST(Cipher, OddLengthIsAnErrorAndStrayLettersStillDecode) {
    // decryptMe returns an optional, which is empty for an odd number of letters.
    EXPECT_EQ(decryptMe("a", kDefaults.CipherKey, kDefaults.KeyFill), std::nullopt);
    EXPECT_EQ(decryptMe("abcde", kDefaults.CipherKey, kDefaults.KeyFill), std::nullopt);
    // Characters outside the letter ranges still decode without error, one byte per pair, so these
    // six bytes give three.
    const auto stray =
        decryptMe(std::string("zz\xff\x00~A", 6), kDefaults.CipherKey, kDefaults.KeyFill);
    ASSERT_TRUE(stray.has_value());
    EXPECT_EQ(stray->size(), 3u);
}

// Fixed vectors: the service enciphers with the same settings, so these must
// never change silently.
TEST(Cipher, KnownVectors) {
    EXPECT_EQ(encryptMe("ftpuser", kDefaults.CipherKey, kDefaults.KeyFill), "fhfhjcngbnbded");
    // With an empty key the fill acts as the key. A byte above 127 starts with a letter from the
    // upper run, here 'S'.
    EXPECT_EQ(encryptMe("\xe9", "", kDefaults.KeyFill), "Sn");
}

}  // namespace
}  // namespace kestrix
