/*
 * Tests the engine-list conversions between JSON and the binary database form, and the
 * command-line tool built on them. The JSON tests check that every field survives a JSON to
 * database to JSON round trip, that invalid UTF-8 on output becomes the replacement character and
 * sets the lossy flag instead of throwing, and that malformed input fails with a message naming
 * the entry and key. The tool test runs the built binary through the shell in a scratch temporary
 * directory and checks its exit codes and the files it writes.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "enginedb/EngineJson.h"

namespace kestrix {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode so the bytes arrive unchanged; a file that cannot be opened
// yields an empty string, which the JSON parser then rejects.
std::string ReadFile(const fs::path& p) {
    std::stringstream s;
    s << std::ifstream(p, std::ios::binary).rdbuf();
    return s.str();
}

TEST(EngineDbJson, RoundTripThroughJsonAndDatabase) {
    const std::string json = R"([
      {"Name": "Finder", "URL": "http://finder.test/add", "Request": "u=ZOVURL&e=ZOVEMAIL",
       "SuccessText1": "Thank you", "SuccessText2": "", "Method": "G", "Referer": "",
       "CategoryMap": "&ZOVCATEGORYNAME=c&ZOVAUTOS=1", "Type": "Engine"},
      {"Name": "Caf\u00e9 \"links\"", "Type": "FFA"},
      {}
    ])";
    std::vector<Engine> engines;
    std::string error;
    ASSERT_TRUE(EnginesFromJson(json, engines, error)) << error;
    ASSERT_EQ(engines.size(), 3u);
    EXPECT_EQ(engines[0].CategoryMap, "&ZOVCATEGORYNAME=c&ZOVAUTOS=1");
    EXPECT_EQ(engines[1].Name, "Caf\xc3\xa9 \"links\"");  // UTF-8 bytes pass through
    EXPECT_EQ(engines[1].URL, "");                        // missing keys are empty

    std::vector<Engine> loaded;
    ASSERT_TRUE(ParseEngineDatabase(SerializeEngineDatabase(engines), loaded, error)) << error;
    // Preset to true so the check below proves EnginesToJson clears the flag on clean input.
    bool lossy = true;
    const std::string dumped = EnginesToJson(loaded, &lossy);
    EXPECT_FALSE(lossy);
    std::vector<Engine> again;
    ASSERT_TRUE(EnginesFromJson(dumped, again, error)) << error;
    ASSERT_EQ(again.size(), engines.size());
    // Compares through EngineField over all kEngineFieldCount indices, so fields absent from the
    // input, such as everything in the empty third entry, are checked too.
    for (std::size_t p = 0; p < engines.size(); ++p)
        for (std::size_t f = 0; f < kEngineFieldCount; ++f)
            EXPECT_EQ(EngineField(again[p], f), EngineField(engines[p], f));
    // Keys come out in field order.
    EXPECT_LT(dumped.find("\"Name\""), dumped.find("\"URL\""));
    EXPECT_LT(dumped.find("\"CategoryMap\""), dumped.find("\"Type\""));
}

TEST(EngineDbJson, InvalidUtf8IsReplacedNotThrown) {
    std::vector<Engine> engines(1);
    engines[0].Name = "Caf\xe9";  // a Latin-1 byte
    engines[0].Type = "\xc3";     // a cut sequence
    // Preset to false so the check below proves the flag is set by the bad bytes.
    bool lossy = false;
    std::string json;
    ASSERT_NO_THROW(json = EnginesToJson(engines, &lossy));
    EXPECT_TRUE(lossy);
    std::vector<Engine> back;
    std::string error;
    ASSERT_TRUE(EnginesFromJson(json, back, error)) << error;
    // The lone byte E9 becomes the three-byte replacement character EF BF BD, while the ASCII
    // prefix is kept.
    EXPECT_EQ(back[0].Name, "Caf\xef\xbf\xbd");
}

TEST(EngineDbJson, ClearErrors) {
    const std::string tooLong = "[{\"Name\": \"" + std::string(1025, 'x') + "\"}]";
    const std::pair<std::string, std::string> cases[] = {
        {"", "Not valid JSON"},
        {"[{\"Name\": \"a\"", "Not valid JSON"},
        {"{\"Name\": \"a\"}", "must be an array"},
        {"[{\"Name\": \"a\"}, 7]", "Entry 2 is not an object"},
        {"[{\"Nmae\": \"a\"}]", "unknown key \"Nmae\""},
        {"[{\"Method\": 1}]", "Entry 1, key \"Method\": the value is not a string"},
        {"[{\"Type\": null}]", "not a string"},
        {tooLong, "Entry 1, key \"Name\": the text has 1025 bytes"},
    };
    for (const auto& [json, mentions] : cases) {
        // Starting with two elements shows that a failed parse empties the output instead of
        // leaving stale entries.
        std::vector<Engine> engines(2);
        std::string error;
        // Only the first 40 characters are printed, which keeps the 1025-byte case readable.
        EXPECT_FALSE(EnginesFromJson(json, engines, error)) << json.substr(0, 40);
        EXPECT_TRUE(engines.empty());
        EXPECT_NE(error.find(mentions), std::string::npos) << error;
    }
}

int RunTool(const std::string& args) {
    // Runs through the shell so callers can append redirections to the arguments.
    const int status = std::system((std::string(KESTRIX_ENGINEDB_BIN) + " " + args).c_str());
    // A process ended by a signal gives -1, which no test expects as an exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(EngineDbTool, CompileAndDump) {
    const fs::path dir = fs::temp_directory_path() / "kestrix_enginedb_tool_test";
    // Clears leftovers first so files from an earlier run cannot satisfy the checks.
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "in.json") << R"([{"Name": "A", "Method": "G"}, {"Name": "B"}])";

    ASSERT_EQ(RunTool("compile " + (dir / "in.json").string() + " " +
                      (dir / "engines.dat").string() + " 2>/dev/null"),
              0);
    std::vector<Engine> engines;
    std::string error;
    ASSERT_TRUE(LoadEngineDatabase((dir / "engines.dat").string(), engines, error)) << error;
    ASSERT_EQ(engines.size(), 2u);
    EXPECT_EQ(engines[0].Method, "G");

    ASSERT_EQ(
        RunTool("dump " + (dir / "engines.dat").string() + " > " + (dir / "out.json").string()), 0);
    std::vector<Engine> dumped;
    ASSERT_TRUE(EnginesFromJson(ReadFile(dir / "out.json"), dumped, error)) << error;
    ASSERT_EQ(dumped.size(), 2u);
    EXPECT_EQ(dumped[1].Name, "B");

    // Errors: bad input, a damaged database, wrong usage. Nothing is written
    // on a failed compile.
    std::ofstream(dir / "bad.json") << "[1]";
    EXPECT_EQ(RunTool("compile " + (dir / "bad.json").string() + " " + (dir / "x.dat").string() +
                      " 2>/dev/null"),
              1);
    EXPECT_FALSE(fs::exists(dir / "x.dat"));
    // The explicit length of 5 is needed because the literal holds NUL bytes, which would
    // otherwise end the string early.
    std::ofstream(dir / "cut.dat", std::ios::binary) << std::string(
        "\x01\x00\x00\x00"
        "5",
        5);
    EXPECT_EQ(RunTool("dump " + (dir / "cut.dat").string() + " >/dev/null 2>&1"), 1);
    EXPECT_EQ(RunTool("dump " + (dir / "missing.dat").string() + " >/dev/null 2>&1"), 1);
    // Usage errors must exit with 2, kept apart from 1 for bad input or a damaged database.
    EXPECT_EQ(RunTool("frobnicate 2>/dev/null"), 2);
    EXPECT_EQ(RunTool("compile only-one-arg 2>/dev/null"), 2);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kestrix
