// The CSV table: file format, reader edge cases, moving about, search.

#include <csignal>
#include <random>

#include <sys/resource.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/store/Mlb2.h"
#include "store_test_util.h"

namespace kestrix {
namespace {

using ::testing::ElementsAre;
using Rows = std::vector<std::vector<std::string>>;
using kestrix::testing::Dump;

// For each row, the helper appends a row, moves onto it (AddRow leaves the current row where it
// is), then sets values by name. A short row leaves the remaining fields unset. Because name
// lookup finds the first field of that name, a duplicate name receives only the first value meant
// for it.
TMlb2 Build(const std::vector<std::string>& fields, const Rows& rows) {
    TMlb2 t;
    for (const auto& f : fields) {
        t.AddField(f);
    }
    for (const auto& row : rows) {
        t.AddRow();
        t.GoToRow(t.RowCount());
        for (size_t i = 0; i < row.size(); ++i) {
            t.SetValue(fields[i], row[i]);
        }
    }
    return t;
}

// Lets the read tests start from literal file contents without touching the disk.
TMlb2 Load(const std::string& bytes) {
    TMlb2 t;
    t.LoadFromBytes(bytes);
    return t;
}

// ---------------------------------------------------------------- writing

TEST(Mlb2Format, WritesQuotedValuesWithDoubledQuotesAndCrLf) {
    // Every name and value is quoted, and an embedded quote is doubled. Fields are separated by a
    // bare comma and each line ends in CR LF. An empty value is written as two quotes.
    TMlb2 t = Build({"Client", "City"}, {{"Acme \"West\"", ""}});
    EXPECT_EQ(t.SaveToBytes(),
              "\"Client\",\"City\"\r\n"
              "\"Acme \"\"West\"\"\",\"\"\r\n");
}

// A table without fields writes nothing even when it has rows, while a table with fields but no
// rows still writes its header line. A row that was added but never set writes empty quoted
// values, so unset and empty look the same on disk.
TEST(Mlb2Format, UnsetValuesAndEmptyTables) {
    TMlb2 none;
    EXPECT_EQ(none.SaveToBytes(), "");

    TMlb2 headerOnly = Build({"A", "B"}, {});
    EXPECT_EQ(headerOnly.SaveToBytes(), "\"A\",\"B\"\r\n");

    TMlb2 unset = Build({"A", "B"}, {});
    unset.AddRow();
    EXPECT_EQ(unset.SaveToBytes(), "\"A\",\"B\"\r\n\"\",\"\"\r\n");

    // Rows without fields have nothing to write.
    TMlb2 noFields;
    noFields.AddRow();
    EXPECT_EQ(noFields.SaveToBytes(), "");
}

TEST(Mlb2Format, LineFeedsInValuesGoToDiskAsCrLf) {
    // Inside values, a bare LF is written as CR LF, and an existing CR LF is not doubled.
    TMlb2 t = Build({"V"}, {{"a\nb"}, {"c\r\nd"}, {"\n"}});
    EXPECT_EQ(t.SaveToBytes(), "\"V\"\r\n\"a\r\nb\"\r\n\"c\r\nd\"\r\n\"\r\n\"\r\n");

    // A bare line feed comes back as CR LF; CR LF then stays as it is.
    TMlb2 back = Load(t.SaveToBytes());
    EXPECT_EQ(Dump(back), (Rows{{"V"}, {"a\r\nb"}, {"c\r\nd"}, {"\r\n"}}));
    // Saving the reloaded copy gives the same bytes again, so line ends settle after one save.
    EXPECT_EQ(back.SaveToBytes(), t.SaveToBytes());
}

// The values cover commas, doubled and lone quotes, surrounding spaces, empty and single-space
// values, a NUL byte, bytes above 0x7f, a tab, and a value of 140001 bytes with a quote between
// long runs of x and commas. The second column repeats each value behind a # prefix.
TEST(Mlb2Format, RoundTripKeepsEveryValue) {
    const std::vector<std::string> values = {
        "plain",
        "with, comma",
        "\"quoted\"",
        "\"\"",
        "  leading and trailing  ",
        "",
        " ",
        "a\"b,c\"d",
        "multi\r\nline, \"quoted\"\r\n",
        std::string("nul\0byte", 8),
        "\xc3\xa9t\xc3\xa9 \xff\x80",
        "tab\there",
        std::string(70000, 'x') + "\"" + std::string(70000, ','),
    };
    Rows rows;
    for (const auto& v : values) {
        rows.push_back({v, "#" + v});
    }
    TMlb2 t = Build({"One", "Two"}, rows);
    TMlb2 back = Load(t.SaveToBytes());
    EXPECT_EQ(back.FieldNames(), t.FieldNames());
    ASSERT_EQ(back.RowCount(), t.RowCount());
    for (long r = 1; r <= t.RowCount(); ++r) {
        t.GoToRow(r);
        back.GoToRow(r);
        EXPECT_EQ(back.Value("One"), t.Value("One")) << "row " << r;
        EXPECT_EQ(back.Value("Two"), t.Value("Two")) << "row " << r;
    }
}

TEST(Mlb2Format, FieldNamesWithQuotesSurviveARoundTrip) {
    // Written bare, a quote in a name would swallow the following names.
    TMlb2 t = Build({"a\"b", "c"}, {{"1", "2"}});
    TMlb2 back = Load(t.SaveToBytes());
    EXPECT_EQ(Dump(back), (Rows{{"a\"b", "c"}, {"1", "2"}}));
}

// ---------------------------------------------------------------- reading

struct ReadCase {
    const char* name;
    std::string bytes;
    Rows expected;  // field names, then the rows
};

class Mlb2ReadCases : public ::testing::TestWithParam<ReadCase> {};

// Dump lists the field names first and then each row, with unset values shown as <unset>.
TEST_P(Mlb2ReadCases, Reads) {
    TMlb2 t = Load(GetParam().bytes);
    EXPECT_EQ(Dump(t), GetParam().expected);
    // After a load, the last row is current, and the current row is 0 when there are no rows.
    EXPECT_EQ(t.CurrentRow(), t.RowCount());
}

// 70000 bytes is past the 65534-byte length named in the case below.
const std::string kLong(70000, 'v');

// These cases fix the reader's rules. Empty header names are skipped, and the values that follow
// shift onto the remaining names. Missing values stay unset and extra values are dropped. A blank
// line becomes a row of unset values, and an empty quoted value reads as unset. Spaces outside
// quotes are removed. Quoted and bare stretches join into one value, and a doubled quote adds a
// quote only inside quotes. A lone LF ends a line, and a CR inside quotes is kept. End of file
// inside quotes keeps what was read.
INSTANTIATE_TEST_SUITE_P(
    Cases, Mlb2ReadCases,
    ::testing::Values(
        ReadCase{"EmptyFile", "", {{}}}, ReadCase{"HeaderOnly", "\"A\",\"B\"\r\n", {{"A", "B"}}},
        ReadCase{"HeaderWithoutLineEnd", "\"A\",\"B\"", {{"A", "B"}}},
        ReadCase{"EmptyNamesAreSkipped",
                 "\"A\",,\"\",\"B\"\r\n\"1\",\"2\",\"3\"\r\n",
                 {{"A", "B"}, {"1", "2"}}},
        ReadCase{"FewerValuesStayUnset",
                 "\"A\",\"B\",\"C\"\r\n\"1\"\r\n",
                 {{"A", "B", "C"}, {"1", "<unset>", "<unset>"}}},
        ReadCase{"ExtraValuesAreDropped", "\"A\"\r\n\"1\",\"2\",\"3\"\r\n", {{"A"}, {"1"}}},
        ReadCase{"BlankLineIsAnUnsetRow",
                 "\"A\",\"B\"\r\n\"1\",\"2\"\r\n\r\n\"3\",\"4\"\r\n",
                 {{"A", "B"}, {"1", "2"}, {"<unset>", "<unset>"}, {"3", "4"}}},
        ReadCase{"QuoteRules",
                 "\"A\",\"B\",\"C\"\r\n\"\",\"\"\"\",\"a\"\"b\"\r\n",
                 {{"A", "B", "C"}, {"<unset>", "\"", "a\"b"}}},
        ReadCase{"SpacesOutsideQuotesAreSkipped",
                 "\"A\",\"B\"\r\n a b ,\" a b \"\r\n",
                 {{"A", "B"}, {"ab", " a b "}}},
        ReadCase{"QuotedStretchesJoin",
                 "\"A\",\"B\"\r\nab\"c,d\"ef,x\"\"y\r\n",
                 {{"A", "B"}, {"abc,def", "xy"}}},
        ReadCase{"BareLineFeeds", "A,B\n1,2\n", {{"A", "B"}, {"1", "2"}}},
        ReadCase{"CrInsideQuotesIsKept", "\"A\"\r\n\"x\ry\"\r\n", {{"A"}, {"x\ry"}}},
        ReadCase{"LastLineWithoutLineEnd",
                 "\"A\",\"B\"\r\n\"1\",\"2\"\r\n\"3\",\"4\"",
                 {{"A", "B"}, {"1", "2"}, {"3", "4"}}},
        ReadCase{"EndInsideQuotes",
                 "\"A\",\"B\"\r\n\"1\",\"2\"\r\n\"3\",\"cut off\r\nhere",
                 {{"A", "B"}, {"1", "2"}, {"3", "cut off\r\nhere"}}},
        ReadCase{"EndRightAfterOpeningQuote", "\"A\"\r\n\"1\"\r\n\"", {{"A"}, {"1"}, {"<unset>"}}},
        ReadCase{"ValueLongerThan65534Bytes",
                 "\"A\",\"B\"\r\n\"" + kLong + "\",\"z\"\r\n",
                 {{"A", "B"}, {kLong, "z"}}},
        ReadCase{"NoFieldsButDataLines", "\r\n\"1\"\r\n\"2\"\r\n", {{}, {}, {}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The first field's type depends only on the last data line. A bare value makes it Float, and a
// quoted nonempty value makes it String. An empty quoted value leaves the type as it was, and an
// empty bare value makes it String. The second field and a file without data lines stay String.
TEST(Mlb2Read, FirstFieldTypeFollowsTheLastLine) {
    struct Case {
        std::string lines;
        TMlb2::FieldType type;
    };
    const std::vector<Case> cases = {
        {"1,\"a\"\r\n2,\"b\"\r\n", TMlb2::FieldType::Float},
        {"1,\"a\"\r\n\"2\",\"b\"\r\n", TMlb2::FieldType::String},
        {"\"1\",\"a\"\r\n2,\"b\"\r\n", TMlb2::FieldType::Float},
        {"1,\"a\"\r\n\"\",\"b\"\r\n", TMlb2::FieldType::Float},  // empty quoted: unchanged
        {"1,\"a\"\r\n,\"b\"\r\n", TMlb2::FieldType::String},     // empty bare
        {"", TMlb2::FieldType::String},
    };
    for (const auto& c : cases) {
        TMlb2 t = Load("\"N\",\"V\"\r\n" + c.lines);
        EXPECT_EQ(t.TypeOf(1), c.type) << c.lines;
        EXPECT_EQ(t.TypeOf(2), TMlb2::FieldType::String) << c.lines;
    }
}

// A first column loaded as Float is saved without quotes, so such a file comes back byte for byte.
TEST(Mlb2Format, UnquotedFirstColumnIsWrittenBackUnquoted) {
    TMlb2 t = Load("\"N\",\"V\"\r\n1,\"a\"\r\n22,\"b\"\r\n");
    EXPECT_EQ(t.SaveToBytes(), "\"N\",\"V\"\r\n1,\"a\"\r\n22,\"b\"\r\n");
}

// Even in an unquoted first column, values with a comma, space, quote, line break or lone space
// are quoted on save. Written bare, the reader would drop their spaces or split them into more
// columns; the check on V catches such a shift.
TEST(Mlb2Format, UnquotedFirstColumnQuotesValuesThatWouldNotReadBack) {
    TMlb2 t = Load("\"N\",\"V\"\r\n1,\"a\"\r\n2,\"b\"\r\n");
    const std::vector<std::string> risky = {"x,y", "x y", "x\"y", "x\r\ny", " "};
    for (const auto& v : risky) {
        t.GoToRow(1);
        t.SetValue("N", v);
        TMlb2 back = Load(t.SaveToBytes());
        back.GoToRow(1);
        EXPECT_EQ(back.Value("N"), v);
        EXPECT_EQ(back.Value("V"), "a") << "columns shifted for " << v;
    }
}

// Loading whatever was saved gives the same table again: any bytes, once
// loaded, survive save and load unchanged.
TEST(Mlb2Read, ArbitraryBytesSettleAfterOneRoundTrip) {
    // The fixed seed makes any failure repeat. The alphabet is mostly quotes, commas, spaces and
    // both kinds of line end, plus plain letters, a digit and one byte above 0x7f.
    std::mt19937 rng(12345);
    const std::string alphabet = "\"\", \r\n\nab1\x80";
    for (int iteration = 0; iteration < 3000; ++iteration) {
        std::string bytes(rng() % 60, ' ');
        for (char& c : bytes) {
            c = alphabet[rng() % alphabet.size()];
        }
        // The first load may lose things such as empty names or extra values, so exact equality is
        // asserted only from the second load on. Row counts must match the first load only when it
        // found fields, because a table without fields saves nothing.
        TMlb2 first = Load(bytes);
        TMlb2 second = Load(first.SaveToBytes());
        TMlb2 third = Load(second.SaveToBytes());
        ASSERT_EQ(second.SaveToBytes(), third.SaveToBytes()) << ::testing::PrintToString(bytes);
        ASSERT_EQ(second.FieldNames(), third.FieldNames());
        ASSERT_EQ(second.RowCount(), third.RowCount());
        if (first.FieldCount() > 0) {
            ASSERT_EQ(first.RowCount(), second.RowCount()) << ::testing::PrintToString(bytes);
        }
        for (long r = 1; r <= second.RowCount(); ++r) {
            for (long f = 1; f <= second.FieldCount(); ++f) {
                ASSERT_EQ(second.GetValueAt(f, r), third.GetValueAt(f, r));
            }
        }
    }
}

// ---------------------------------------------------------------- moving

TEST(Mlb2Rows, AddFieldAndAddRow) {
    // AddRow appends without moving the current row, so row 1 stays current. AddField gives the
    // rows that already exist an unset value for the new field.
    TMlb2 t = Build({"A"}, {{"1"}, {"2"}});
    t.GoToRow(1);
    t.AddRow();
    EXPECT_EQ(t.CurrentRow(), 1);
    EXPECT_EQ(t.RowCount(), 3);
    t.AddField("B");
    EXPECT_EQ(t.FieldCount(), 2);
    EXPECT_EQ(t.GetValue("B"), std::nullopt);
    EXPECT_TRUE(t.SetValue("B", "b1"));
    EXPECT_EQ(Dump(t), (Rows{{"A", "B"}, {"1", "b1"}, {"2", "<unset>"}, {"<unset>", "<unset>"}}));
}

TEST(Mlb2Rows, ValuesByNameAndPosition) {
    // Duplicate names are allowed; lookup by name finds the first of them, while lookup by
    // position reaches each one. GetValueAt gives an empty string for an unset field or a position
    // past the end, whereas GetValue tells unset from empty.
    TMlb2 t = Build({"A", "Dup", "Dup"}, {{"1", "first"}});
    t.GoToRow(1);
    EXPECT_EQ(t.GetValue("Dup"), "first");     // the first field of that name
    EXPECT_EQ(t.GetValue("a"), std::nullopt);  // names are case-sensitive
    EXPECT_FALSE(t.SetValue("Nope", "x"));
    EXPECT_EQ(t.GetValueAt(2, 1), "first");
    EXPECT_EQ(t.GetValueAt(3, 1), "");
    EXPECT_EQ(t.GetValueAt(9, 1), "");
    EXPECT_TRUE(t.SetValue("A", ""));
    EXPECT_EQ(t.GetValue("A"), "");  // set to empty is not unset

    // Without a current row, reads by name give nullopt and writes by name fail.
    TMlb2 noRow = Build({"A"}, {});
    EXPECT_EQ(noRow.GetValue("A"), std::nullopt);
    EXPECT_FALSE(noRow.SetValue("A", "x"));
    EXPECT_EQ(noRow.GetValueAt(1, 1), "");
}

// GoToRow accepts 1 through RowCount and leaves the position unchanged on failure. GetValueAt also
// moves to the row it reads when that row exists.
TEST(Mlb2Rows, GoToRowGoLastAndPositions) {
    TMlb2 t = Build({"A"}, {{"1"}, {"2"}, {"3"}});
    EXPECT_TRUE(t.GoToRow(2));
    for (long bad : {0L, -1L, 4L}) {
        EXPECT_FALSE(t.GoToRow(bad));
        EXPECT_EQ(t.CurrentRow(), 2);
    }
    EXPECT_EQ(t.GetValueAt(1, 7), "");
    EXPECT_EQ(t.CurrentRow(), 2);
    EXPECT_EQ(t.GetValueAt(1, 3), "3");
    EXPECT_EQ(t.CurrentRow(), 3);

    // SavePosition stores one row number for RestorePosition. On a table without rows, both fail,
    // as GoLast does, and the current row stays 0.
    t.GoToRow(2);
    EXPECT_TRUE(t.SavePosition());
    t.GoLast();
    EXPECT_EQ(t.CurrentRow(), 3);
    EXPECT_TRUE(t.RestorePosition());
    EXPECT_EQ(t.CurrentRow(), 2);

    TMlb2 empty = Build({"A"}, {});
    EXPECT_FALSE(empty.GoLast());
    EXPECT_FALSE(empty.SavePosition());
    EXPECT_FALSE(empty.RestorePosition());
    EXPECT_EQ(empty.CurrentRow(), 0);
}

// DeleteRow removes the current row and the following rows move up one number. Deleting the last
// row makes the new last row current. With no current row (case 0), nothing is deleted, the call
// fails and the last row becomes current.
TEST(Mlb2Rows, DeleteRow) {
    struct Case {
        long current;  // 0: rows added but none made current
        bool result;
        long currentAfter;
        std::vector<std::string> left;
    };
    const std::vector<Case> cases = {
        {2, true, 2, {"1", "3"}},  // the following row moves up
        {3, true, 2, {"1", "2"}},  // the new last row
        {1, true, 1, {"2", "3"}},
        {0, false, 3, {"", "", ""}},  // nothing deleted, last row current
    };
    for (const auto& c : cases) {
        TMlb2 t;
        t.AddField("A");
        for (long i = 1; i <= 3; ++i) {
            t.AddRow();
        }
        // Rows only added, never moved to, leave the current row at 0, which is the state the 0
        // case depends on.
        ASSERT_EQ(t.CurrentRow(), 0);
        if (c.current != 0) {
            for (long i = 1; i <= 3; ++i) {
                t.GoToRow(i);
                t.SetValue("A", std::to_string(i));
            }
            t.GoToRow(c.current);
        }
        EXPECT_EQ(t.DeleteRow(), c.result);
        EXPECT_EQ(t.CurrentRow(), c.currentAfter);
        std::vector<std::string> left;
        for (long r = 1; r <= t.RowCount(); ++r) {
            left.push_back(t.GetValueAt(1, r));
        }
        EXPECT_EQ(left, c.left) << "current " << c.current;
    }
}

TEST(Mlb2Rows, DeletingTheOnlyRowThenAddingAgain) {
    // Deleting the only row leaves the fields in place with no rows, and the table accepts new
    // rows again afterwards.
    TMlb2 t = Build({"A"}, {{"x"}});
    t.GoToRow(1);
    EXPECT_TRUE(t.DeleteRow());
    EXPECT_EQ(t.RowCount(), 0);
    EXPECT_EQ(t.GetValue("A"), std::nullopt);  // the number names no row
    EXPECT_FALSE(t.DeleteRow());
    t.AddRow();
    EXPECT_TRUE(t.GoToRow(1));
    EXPECT_TRUE(t.SetValue("A", "y"));
    EXPECT_EQ(Dump(t), (Rows{{"A"}, {"y"}}));
}

// ---------------------------------------------------------------- files

TEST(Mlb2Files, SaveLeavesLastRowCurrentAndPositionsRestore) {
    // SaveToFile ends on the last row, but a position saved before the call still restores.
    // LoadFromFile also ends on the last row, and the file holds exactly the bytes of SaveToBytes.
    kestrix::testing::ScratchDir dir;
    TMlb2 t = Build({"A"}, {{"1"}, {"2"}, {"3"}});
    t.GoToRow(2);
    t.SavePosition();
    ASSERT_TRUE(t.SaveToFile(dir / "t.csv"));
    EXPECT_EQ(t.CurrentRow(), 3);
    EXPECT_TRUE(t.RestorePosition());
    EXPECT_EQ(t.CurrentRow(), 2);

    TMlb2 back;
    ASSERT_TRUE(back.LoadFromFile(dir / "t.csv"));
    EXPECT_EQ(back.CurrentRow(), 3);
    EXPECT_EQ(Dump(back), Dump(t));
    EXPECT_EQ(kestrix::testing::ReadFile(dir / "t.csv"), t.SaveToBytes());
}

TEST(Mlb2Files, LoadFailureKeepsTheTable) {
    // A missing file or a folder fails, sets LastFileError and leaves the table and the current
    // row as they were. An empty file loads successfully and clears every field and row.
    kestrix::testing::ScratchDir dir;
    TMlb2 t = Build({"A"}, {{"keep"}});
    t.GoToRow(1);
    EXPECT_FALSE(t.LoadFromFile(dir / "missing.csv"));
    EXPECT_FALSE(t.LoadFromFile(dir.path()));  // a folder is not a table
    EXPECT_FALSE(t.LastFileError().empty());
    EXPECT_EQ(Dump(t), (Rows{{"A"}, {"keep"}}));
    EXPECT_EQ(t.CurrentRow(), 1);

    kestrix::testing::WriteFile(dir / "empty.csv", "");
    EXPECT_TRUE(t.LoadFromFile(dir / "empty.csv"));
    EXPECT_EQ(t.FieldCount(), 0);
    EXPECT_EQ(t.RowCount(), 0);
}

TEST(Mlb2Files, FailedSaveKeepsOldFileCurrentRowAndLeavesNoTemporaryFile) {
    // A save into a missing folder or onto a path that is a folder fails without moving the
    // current row and leaves no stray file behind. A later good save clears LastFileError again.
    kestrix::testing::ScratchDir dir;
    TMlb2 t = Build({"A"}, {{"1"}, {"2"}});
    t.GoToRow(1);

    EXPECT_FALSE(t.SaveToFile(dir / "no-such-folder/t.csv"));
    EXPECT_FALSE(t.LastFileError().empty());
    EXPECT_EQ(t.CurrentRow(), 1);

    std::filesystem::create_directory(dir / "taken.csv");
    EXPECT_FALSE(t.SaveToFile(dir / "taken.csv"));
    EXPECT_EQ(t.CurrentRow(), 1);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"taken.csv"}));

    ASSERT_TRUE(t.SaveToFile(dir / "t.csv"));
    EXPECT_TRUE(t.LastFileError().empty());
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"t.csv", "taken.csv"}));
}

// Tries to save over a file in a read-only folder and over a read-only file,
// as an ordinary user (the superuser ignores permissions, so a child running
// as root drops to "nobody" first). Exits 0 when both saves were refused.
[[noreturn]] void SaveIntoReadOnlyPlaces(const std::string& lockedFolderFile,
                                         const std::string& lockedFile) {
    // Exit code 2 separates a failed switch of user from a save that went through, which exits
    // with 1.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
        std::exit(2);
    }
    TMlb2 t = Build({"A"}, {{"new"}});
    const bool folderSaved = t.SaveToFile(lockedFolderFile);
    const bool fileSaved = t.SaveToFile(lockedFile);
    std::exit(!folderSaved && !fileSaved ? 0 : 1);
}

TEST(Mlb2FilesDeathTest, ReadOnlyFolderOrFileRefusesTheSave) {
    // The threadsafe style starts the child as a fresh run of the test binary rather than forking
    // this process as it stands.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    namespace fs = std::filesystem;
    kestrix::testing::ScratchDir dir;
    // The scratch folder is opened to everyone, so a child running as another user can reach both
    // subfolders.
    fs::permissions(dir.path(), fs::perms::all);
    fs::create_directory(dir / "locked");
    fs::create_directory(dir / "open");
    kestrix::testing::WriteFile(dir / "locked/t.csv", "old");
    kestrix::testing::WriteFile(dir / "open/t.csv", "old");
    const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    // Each save meets exactly one barrier: locked allows no writing to the folder but its file is
    // fully open, while open is fully open but its file is read-only.
    fs::permissions(dir / "locked", readOnly);
    fs::permissions(dir / "open", fs::perms::all);
    fs::permissions(dir / "locked/t.csv", fs::perms::all);
    fs::permissions(dir / "open/t.csv", fs::perms::owner_read | fs::perms::others_read);
    EXPECT_EXIT(SaveIntoReadOnlyPlaces(dir / "locked/t.csv", dir / "open/t.csv"),
                ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(kestrix::testing::ReadFile(dir / "locked/t.csv"), "old");
    EXPECT_EQ(kestrix::testing::ReadFile(dir / "open/t.csv"), "old");
    EXPECT_EQ(dir.Entries("locked"), (std::vector<std::string>{"t.csv"}));
    EXPECT_EQ(dir.Entries("open"), (std::vector<std::string>{"t.csv"}));
    // Gives the owner full rights on locked again so the folder's contents can be removed
    // afterwards.
    fs::permissions(dir / "locked", fs::perms::owner_all);
}

// Saves a table larger than a file size limit; exits 0 when the save failed
// and the current row stayed.
[[noreturn]] void SaveOverSizeLimit(const std::string& path) {
    // By default, SIGXFSZ would end the process once a write passes the limit. Ignored, the write
    // fails instead, and SaveToFile can return false.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    // The table is over 100000 bytes (1000 rows of 100 bytes plus quotes and line ends), far past
    // 4096, so the write breaks off early.
    limit.rlim_cur = limit.rlim_max = 4096;
    setrlimit(RLIMIT_FSIZE, &limit);
    TMlb2 t;
    t.AddField("A");
    for (int i = 0; i < 1000; ++i) {
        t.AddRow();
        t.GoToRow(t.RowCount());
        t.SetValue("A", std::string(100, 'x'));
    }
    t.GoToRow(5);
    const bool saved = t.SaveToFile(path);
    std::exit(!saved && t.CurrentRow() == 5 ? 0 : 1);
}

// A write that breaks off half way (here: at the file size limit) must not
// touch the old file. Runs in a child process so the limit stays there.
TEST(Mlb2FilesDeathTest, WriteBrokenOffKeepsOldFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    kestrix::testing::ScratchDir dir;
    const std::string path = dir / "t.csv";
    kestrix::testing::WriteFile(path, "old contents\r\n");
    EXPECT_EXIT(SaveOverSizeLimit(path), ::testing::ExitedWithCode(0), "");
    // The unchanged contents and a single folder entry show that the broken write never reached
    // t.csv and left no partial file.
    EXPECT_EQ(kestrix::testing::ReadFile(path), "old contents\r\n");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"t.csv"}));
}

// Saving through a symbolic link writes to its target, keeps the link and the target's permission
// bits, and adds no file to the folder.
TEST(Mlb2Files, SaveKeepsPermissionsAndSymbolicLinks) {
    kestrix::testing::ScratchDir dir;
    namespace fs = std::filesystem;
    kestrix::testing::WriteFile(dir / "real.csv", "old");
    fs::permissions(dir / "real.csv",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real.csv", dir / "link.csv");

    TMlb2 t = Build({"A"}, {{"new"}});
    ASSERT_TRUE(t.SaveToFile(dir / "link.csv"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.csv"));
    EXPECT_EQ(kestrix::testing::ReadFile(dir / "real.csv"), t.SaveToBytes());
    EXPECT_EQ(fs::status(dir / "real.csv").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"link.csv", "real.csv"}));
}

// ---------------------------------------------------------------- search

TMlb2 EngineLog() {
    // Repeated URLs and engines and one empty engine give searches several hits, a miss, and an
    // empty value to find.
    return Build({"URL", "Engine"}, {{"a.com", "Alpha"},
                                     {"b.com", "Beta"},
                                     {"a.com", "Beta"},
                                     {"c.com", ""},
                                     {"d.com", "Alpha"}});
}

// Starts at row from, calls Seek until it fails, and records each row it stops on. A search
// includes its own starting row.
std::vector<long> AllMatches(TMlb2& t, const std::string& field, const std::string& op,
                             const std::string& value, int direction = TMlb2::Forward,
                             long from = 1) {
    std::vector<long> rows;
    t.GoToRow(from);
    t.InitSearch(direction);
    while (t.Seek(field, op, value)) {
        rows.push_back(t.CurrentRow());
    }
    t.EndSearch();
    return rows;
}

TEST(Mlb2Search, FindsEveryMatchingRowInTurn) {
    TMlb2 t = EngineLog();
    EXPECT_THAT(AllMatches(t, "Engine", "=", "Beta"), ElementsAre(2, 3));
    EXPECT_THAT(AllMatches(t, "Engine", "=", "Alpha"), ElementsAre(1, 5));  // row 1 itself
    EXPECT_THAT(AllMatches(t, "Engine", "=", "beta"), ElementsAre());       // case-sensitive
    EXPECT_THAT(AllMatches(t, "Engine", "=", ""), ElementsAre(4));
    // An unknown field name searched for the empty value matches every row.
    EXPECT_THAT(AllMatches(t, "Missing", "=", ""), ElementsAre(1, 2, 3, 4, 5));
    // Searching backward from row 5 visits row 5 before row 1.
    EXPECT_THAT(AllMatches(t, "Engine", "=", "Alpha", TMlb2::Backward, 5), ElementsAre(5, 1));
    EXPECT_THAT(AllMatches(t, "Engine", "=", "Alpha", TMlb2::Forward, 2), ElementsAre(5));
}

TEST(Mlb2Search, FailedSeekReturnsToItsStart) {
    TMlb2 t = EngineLog();
    t.GoToRow(1);
    ASSERT_TRUE(t.InitSearch(TMlb2::Forward));
    ASSERT_TRUE(t.Seek("Engine", "=", "Beta"));
    EXPECT_EQ(t.CurrentRow(), 2);
    // A failed Seek returns to the row where it began, so the earlier hit stays current.
    EXPECT_FALSE(t.Seek("Engine", "=", "Gamma"));
    EXPECT_EQ(t.CurrentRow(), 2);
    // Outside a search, Seek goes on after the current row.
    EXPECT_TRUE(t.Seek("Engine", "=", "Beta"));
    EXPECT_EQ(t.CurrentRow(), 3);
    EXPECT_TRUE(t.EndSearch());
}

TEST(Mlb2Search, TablesWithoutRowsOrCurrentRow) {
    TMlb2 empty = Build({"A"}, {});
    EXPECT_FALSE(empty.InitSearch(TMlb2::Forward));
    EXPECT_FALSE(empty.Seek("A", "=", ""));
    EXPECT_FALSE(empty.EndSearch());

    // A fresh row set without current row: forward starts at row 1,
    // backward finds nothing.
    TMlb2 t;
    t.AddField("A");
    t.AddRow();
    t.AddRow();
    ASSERT_EQ(t.CurrentRow(), 0);
    // No row holds x, so the search fails and the current row stays 0.
    EXPECT_FALSE(t.Seek("A", "=", "x"));
    EXPECT_EQ(t.CurrentRow(), 0);
    t.InitSearch(TMlb2::Backward);
    EXPECT_FALSE(t.Seek("A", "=", ""));
    EXPECT_EQ(t.CurrentRow(), 0);
    t.InitSearch(TMlb2::Forward);
    EXPECT_TRUE(t.Seek("A", "=", ""));  // unset compares as empty
    EXPECT_EQ(t.CurrentRow(), 1);

    TMlb2 none;
    none.AddField("A");
    none.AddRow();
    ASSERT_TRUE(none.EndSearch());
    EXPECT_EQ(none.CurrentRow(), 1);  // EndSearch settles on the last row
}

// Comparisons use plain byte order. The operator name ignores case, but an unknown operator, even
// one with only a trailing space, matches nothing.
TEST(Mlb2Search, Operators) {
    TMlb2 t = Build({"V"}, {{"apple"}, {"Banana"}, {"cherry"}, {"\xe9t\xe9"}, {""}});
    struct Case {
        const char* op;
        std::string value;
        std::vector<long> rows;
    };
    const std::vector<Case> cases = {
        {"=", "cherry", {3}},
        {"<", "apple", {2, 5}},  // byte order: capitals and the empty
                                 // text first
        {">", "cherry", {4}},    // bytes above 0x7f are greater
        {"<=", "apple", {1, 2, 5}},
        {">=", "cherry", {3, 4}},
        {"LIKE", "*an*", {2}},
        {"like", "?pple", {1}},  // the operator name ignores case
        {"Like", "APPLE", {}},   // the match itself does not
        {"==", "apple", {}},
        {"", "apple", {}},
        {"LIKE ", "apple", {}},
    };
    // For each row, the search starts at that row, and the row counts only if Seek stops on it, so
    // every row is tested on its own against one operator.
    for (const auto& c : cases) {
        std::vector<long> rows;
        for (long r = 1; r <= t.RowCount(); ++r) {
            t.GoToRow(r);
            t.InitSearch(TMlb2::Forward);
            if (t.Seek("V", c.op, c.value) && t.CurrentRow() == r) {
                rows.push_back(r);
            }
        }
        EXPECT_EQ(rows, c.rows) << c.op << " " << c.value;
    }
}

// Under LIKE, * matches any run of bytes, ? matches one byte and # one digit. A bracketed set
// takes ranges, and ! negates it. A hyphen at either end, or a ] placed first, is literal, and a
// reversed range matches nothing. The whole value must match, case included.
TEST(Mlb2Search, LikePatterns) {
    struct Case {
        const char* value;
        const char* pattern;
        bool match;
    };
    const std::vector<Case> cases = {
        {"", "", true},
        {"", "*", true},
        {"a", "", false},
        {"abc", "abc", true},
        {"abc", "ab", false},  // the whole value
        {"abc", "a*", true},
        {"abc", "*c", true},
        {"abc", "*b*", true},
        {"abc", "a*b*c", true},
        {"abc", "a**c", true},
        {"abc", "*?", true},
        {"ab", "*??*", true},
        {"a", "*??", false},
        {"abcbd", "a*b?", true},
        {"abcbdx", "a*b?", false},
        {"a1", "a#", true},
        {"ax", "a#", false},
        {"a12", "a*#", true},
        {"a12x", "a*#", false},
        {"b", "[abc]", true},
        {"d", "[abc]", false},
        {"d", "[!abc]", true},
        {"a", "[!abc]", false},
        {"m", "[a-z]", true},
        {"M", "[a-z]", false},
        {"5", "[!a-z]", true},
        {"-", "[-a]", true},
        {"-", "[a-]", true},
        {"b", "[a-]", false},
        {"]", "[]]", true},
        {"[", "[", true},  // an unclosed set is a plain byte
        {"[a", "[a", true},
        {"q", "[z-a]", false},
        {"x7y", "[w-z]#[!a]", true},
        {"\xe9", "[\xe0-\xef]", true},
        {"a b", "a?b", true},
        {"a b", "ab", false},
        {"ABC", "abc", false},
        {"*", "[*]", true},
        {"x", "[*]", false},
        {"?", "[?]", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LikeMatch(c.value, c.pattern), c.match) << c.value << " LIKE " << c.pattern;
    }
}

TEST(Mlb2Search, LikeStaysQuickOnHostilePatterns) {
    const std::string value(5000, 'a');
    // 200 stars and ten more a* steps ending in b, against 5000 bytes with no b. There is no
    // timer, so a slow matcher shows only as a long or hung run.
    const std::string pattern = std::string(200, '*') + "a*a*a*a*a*a*a*a*a*a*b";
    EXPECT_FALSE(LikeMatch(value, pattern));
}

}  // namespace
}  // namespace kestrix
