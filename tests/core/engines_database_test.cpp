/*
 * Checks the binary engine database. It is a run of texts, each a 4-byte little-endian length
 * followed by that many bytes: first a decimal count, then nine texts per entry in field order.
 * Prefix and Text build those bytes by hand, so a test can write any length, true or false. The
 * tests cover parsing, round trips through SerializeEngineDatabase, rejection of texts over the
 * limit, damaged data that empties the list and gives a descriptive error, and loading and writing
 * real files in a scratch directory.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "core/engines/EngineDatabase.h"

namespace kestrix {
namespace {

// One length-prefixed text with an arbitrary (possibly lying) length.
std::string Prefix(std::uint32_t length) {
    // Byte k holds bits 8k to 8k+7, so 1025 becomes the bytes 01 04 00 00.
    std::string s(4, '\0');
    for (int k = 0; k < 4; ++k)
        s[k] = static_cast<char>((length >> (8 * k)) & 0xff);
    return s;
}
std::string Text(const std::string& t) {
    return Prefix(static_cast<std::uint32_t>(t.size())) + t;
}

Engine Sample(const std::string& name) {
    return Engine{name,
                  "http://" + name + ".test/add",
                  "url=ZOVURL&email=ZOVEMAIL",
                  "Thank you",
                  "",
                  "G",
                  "",
                  "&ZOVCATEGORYNAME=cat&ZOVAUTOS=1",
                  "Engine"};
}

std::filesystem::path TempDir() {
    // The gtest seed and the test name go into the directory name so that runs and tests do not
    // share it. remove_all clears anything left from an earlier run.
    auto dir =
        std::filesystem::temp_directory_path() /
        ("kestrix_engines_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

TEST(EngineDatabase, ReadsEntriesInFileOrderWithEveryField) {
    // A count of 2, then nine texts for the first entry and nine empty texts for the second.
    std::string bytes = Text("2");
    const char* first[9] = {"A", "http://a.test/",   "q=ZOVURL", "--",    "",
                            "G", "http://ref.test/", "",         "FFANet"};
    for (const char* f : first)
        bytes += Text(f);
    for (int k = 0; k < 9; ++k)
        bytes += Text("");  // an entry may be all empty texts
    // Bytes after the last entry are left unread and do not cause an error.
    bytes += "trailing bytes are not read";

    std::vector<Engine> list;
    std::string error;
    ASSERT_TRUE(ParseEngineDatabase(bytes, list, error)) << error;
    EXPECT_TRUE(error.empty());
    ASSERT_EQ(list.size(), 2u);
    // EngineField reads fields by position 0 to 8, and EngineFieldNames gives the matching key for
    // the failure message.
    for (std::size_t f = 0; f < kEngineFieldCount; ++f) {
        EXPECT_EQ(EngineField(list[0], f), first[f]) << EngineFieldNames()[f];
        EXPECT_EQ(EngineField(list[1], f), "") << EngineFieldNames()[f];
    }
}

TEST(EngineDatabase, CountZeroGivesEmptyList) {
    std::vector<Engine> list{Sample("old")};
    std::string error;
    // The list is replaced, not appended to, so the old entry is gone.
    EXPECT_TRUE(ParseEngineDatabase(Text("0"), list, error));
    EXPECT_TRUE(list.empty());
}

TEST(EngineDatabase, SerializeRoundTripsBytesAndLongestText) {
    std::vector<Engine> in{Sample("one"), Sample("two")};
    // A text of exactly kEngineTextMax bytes still fits.
    in[1].Request = std::string(kEngineTextMax, 'x');
    in[1].Name = std::string("\xe9t\xe9\0zero", 9);  // high bytes and NUL survive
    const std::string bytes = SerializeEngineDatabase(in);
    // The first five bytes are the length prefix 1 followed by "2".
    EXPECT_EQ(bytes.substr(0, 5), Text("2"));

    std::vector<Engine> out;
    std::string error;
    ASSERT_TRUE(ParseEngineDatabase(bytes, out, error)) << error;
    ASSERT_EQ(out.size(), 2u);
    for (std::size_t p = 0; p < 2; ++p)
        for (std::size_t f = 0; f < kEngineFieldCount; ++f)
            EXPECT_EQ(EngineField(out[p], f), EngineField(in[p], f));
}

TEST(EngineDatabase, SerializeRefusesTextOverLimit) {
    std::vector<Engine> in{Sample("x")};
    in[0].CategoryMap = std::string(kEngineTextMax + 1, 'c');
    // SerializeEngineDatabase throws on an oversize text, while WriteEngineDatabase reports the
    // same problem through its error string.
    EXPECT_THROW(SerializeEngineDatabase(in), std::length_error);
}

// Every damaged file: the load fails, the list is empty and the error names
// the problem.
TEST(EngineDatabase, DamagedDataStopsWithClearError) {
    std::string oneEntry;
    // Each "field" text is 4 + 5 = 9 bytes, so one entry is 81 bytes. The cut at 9*8+2 = 74 bytes
    // ends two bytes into the ninth prefix.
    for (int k = 0; k < 9; ++k)
        oneEntry += Text("field");
    struct Case {
        const char* what;
        std::string bytes;
        const char* errorMentions;
    };
    // Both 1025 and 0xffffffff fail the same 0 to 1024 range check. A count of a billion fails
    // with a different message from a count of 2 that runs out at entry 2.
    const Case cases[] = {
        {"empty file", "", "length prefix"},
        {"half a prefix", std::string("\x01\x00", 2), "length prefix"},
        {"count text cut short", Prefix(3) + "51", "ends inside a text"},
        {"count not a number", Text("12a"), "not a decimal number"},
        {"count empty", Text(""), "not a decimal number"},
        {"count hexadecimal", Text("0x10"), "not a decimal number"},
        {"count negative", Text("-1"), "negative"},
        {"count huge", Text("99999999999999999999999"), "not a decimal number"},
        {"count beyond the data", Text("2") + oneEntry, "entry 2 of 2, field Name"},
        {"count of a billion", Text("1000000000") + oneEntry, "needs more data"},
        {"length over 1024", Text("1") + Prefix(1025) + std::string(1025, 'x'),
         "outside 0 to 1024"},
        {"length negative", Text("1") + Prefix(0xffffffffu) + std::string(40, 'x'),
         "outside 0 to 1024"},
        {"entry cut in a text", Text("1") + oneEntry.substr(0, oneEntry.size() - 2), "field Type"},
        {"entry cut in a prefix", Text("1") + oneEntry.substr(0, 9 * 8 + 2), "field"},
    };
    for (const Case& c : cases) {
        // Each case starts with a stale entry, to show that a failed parse empties the list.
        std::vector<Engine> list{Sample("stale")};
        std::string error;
        EXPECT_FALSE(ParseEngineDatabase(c.bytes, list, error)) << c.what;
        EXPECT_TRUE(list.empty()) << c.what;
        EXPECT_NE(error.find(c.errorMentions), std::string::npos) << c.what << ": " << error;
    }
}

TEST(EngineDatabase, FileLoadAndAtomicWrite) {
    const auto dir = TempDir();
    const std::string path = (dir / "engines.dat").string();
    std::vector<Engine> list{Sample("stale")};
    std::string error;

    // A missing file fails, empties the list, and names the path in the error.
    EXPECT_FALSE(LoadEngineDatabase(path, list, error));
    EXPECT_TRUE(list.empty());
    EXPECT_NE(error.find(path), std::string::npos) << error;

    std::vector<Engine> in{Sample("a"), Sample("b"), Sample("c")};
    ASSERT_TRUE(WriteEngineDatabase(path, in, error)) << error;
    // A successful write leaves no ".tmp" file next to the target.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    ASSERT_TRUE(LoadEngineDatabase(path, list, error)) << error;
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].Name, "c");

    // A list that cannot be written leaves the old file untouched.
    std::vector<Engine> bad{Sample("d")};
    // 2000 bytes exceeds the 1024 limit, so this write fails and the file still holds its three
    // entries.
    bad[0].Type = std::string(2000, 't');
    EXPECT_FALSE(WriteEngineDatabase(path, bad, error));
    EXPECT_FALSE(error.empty());
    ASSERT_TRUE(LoadEngineDatabase(path, list, error)) << error;
    EXPECT_EQ(list.size(), 3u);

    // A truncated file on disk names the file in its error.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 3);
    EXPECT_FALSE(LoadEngineDatabase(path, list, error));
    EXPECT_TRUE(list.empty());
    EXPECT_NE(error.find("engines.dat"), std::string::npos) << error;

    // A target whose parent directory does not exist makes the write fail.
    EXPECT_FALSE(WriteEngineDatabase((dir / "no-such-dir" / "e.dat").string(), in, error));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kestrix
