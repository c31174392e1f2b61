// URL and project records, the country table and the fixed lists.

#include <set>

#include <gtest/gtest.h>

#include "core/store/Mlb2.h"
#include "core/store/Records.h"

namespace kestrix {
namespace {

// Checks the record layer that sits between typed records and TMlb2 tables. It covers the fixed
// field lists of the client, URL and log tables, the User and Client records whose Columns and
// Field map column names to string members, the copy functions in both directions, the country
// table and its lookups, the category, language and type lists, and ShortenUrl. TableOf builds a
// table with just the named fields and no rows, so each transfer test must call AddRow and
// GoToRow(1) before writing. The transfer tests give every column a value made from its own name,
// so a member wired to the wrong column shows up as a mismatch.
TMlb2 TableOf(const std::vector<std::string>& fields) {
    TMlb2 t;
    for (const auto& f : fields) {
        t.AddField(f);
    }
    return t;
}

TEST(Records, TableFieldLists) {
    EXPECT_EQ(ClientTableFields(),
              (std::vector<std::string>{"Client", "Address", "City", "Country", "Zip", "Email",
                                        "Phone", "Fname", "Lname"}));
    EXPECT_EQ(UrlTableFields(),
              (std::vector<std::string>{
                  "Project", "URL",      "Email",    "Junk", "Title", "Description", "Keywords",
                  "Section", "Category", "Language", "Type", "Fname", "Lname",       "Company",
                  "Phone",   "Address",  "City",     "Zip",  "State", "Country",     "Date"}));
    EXPECT_EQ(LogTableFields(), (std::vector<std::string>{"URL", "Engine", "Submitted", "Status",
                                                          "Nbsubmit", "Nbsuccess"}));
}

// Every record column exists in its table, and the record's columns are
// exactly the table's minus the ones without a member.
TEST(Records, RecordColumnsMatchTheTables) {
    // User has no member for Section or Date, so its columns equal the URL fields minus those two.
    // The set comparison ignores order, and the front and back checks pin the ends of the list.
    std::set<std::string> userColumns(User::Columns().begin(), User::Columns().end());
    std::set<std::string> urlFields(UrlTableFields().begin(), UrlTableFields().end());
    urlFields.erase("Section");
    urlFields.erase("Date");
    EXPECT_EQ(userColumns, urlFields);
    EXPECT_EQ(User::Columns().front(), "Project");
    EXPECT_EQ(User::Columns().back(), "Language");

    std::set<std::string> clientColumns(Client::Columns().begin(), Client::Columns().end());
    std::set<std::string> clientFields(ClientTableFields().begin(), ClientTableFields().end());
    EXPECT_EQ(clientColumns, clientFields);
}

TEST(Records, FieldFindsTheMemberOfItsColumn) {
    User user;
    // Field matches column names exactly, so case matters, and it returns nullptr for a name with
    // no member; the const overload points at the same member.
    EXPECT_EQ(user.Field("Zip"), &user.Zip);
    EXPECT_EQ(user.Field("Junk"), &user.Junk);
    EXPECT_EQ(user.Field("Section"), nullptr);
    EXPECT_EQ(user.Field("zip"), nullptr);
    const User& constUser = user;
    EXPECT_EQ(constUser.Field("Language"), &user.Language);

    Client client;
    EXPECT_EQ(client.Field("Client"), &client.Client);
    EXPECT_EQ(client.Field("Email"), &client.Email);
    EXPECT_EQ(client.Field("Date"), nullptr);
}

// Each member travels to its own column and back: a distinct value per
// column shows a member wired to the wrong column.
TEST(Records, UserRowTransfers) {
    TMlb2 table = TableOf(UrlTableFields());
    table.AddRow();
    table.GoToRow(1);
    // Section has no User member, so UserToRow must leave a value set there untouched. Date is
    // never set, so it stays unset (nullopt) rather than becoming empty.
    table.SetValue("Section", "kept");
    User user;
    for (auto column : User::Columns()) {
        *user.Field(column) = "v-" + std::string(column);
    }
    UserToRow(user, table);
    for (auto column : User::Columns()) {
        EXPECT_EQ(table.Value(std::string(column)), "v-" + std::string(column));
    }
    EXPECT_EQ(table.Value("Section"), "kept");
    EXPECT_EQ(table.GetValue("Date"), std::nullopt);

    User back;
    RowToUser(table, back);
    for (auto column : User::Columns()) {
        EXPECT_EQ(*back.Field(column), "v-" + std::string(column));
    }
}

TEST(Records, ClientRowTransfers) {
    TMlb2 table = TableOf(ClientTableFields());
    table.AddRow();
    table.GoToRow(1);
    Client client;
    for (auto column : Client::Columns()) {
        *client.Field(column) = "c-" + std::string(column);
    }
    ClientRecordToRow(client, table);
    for (auto column : Client::Columns()) {
        EXPECT_EQ(table.Value(std::string(column)), "c-" + std::string(column));
    }
    Client back;
    ClientRowToRecord(table, back);
    for (auto column : Client::Columns()) {
        EXPECT_EQ(*back.Field(column), "c-" + std::string(column));
    }
}

TEST(Records, UnsetValuesAndMissingRowsReadAsEmpty) {
    TMlb2 table = TableOf(UrlTableFields());
    User user;
    user.URL = "stale";
    // With no current row, every member is overwritten with empty text instead of keeping its
    // stale value.
    RowToUser(table, user);  // no current row
    EXPECT_EQ(user.URL, "");

    table.AddRow();
    table.GoToRow(1);
    table.SetValue("Zip", "12345");
    user.Title = "stale";
    // Only Zip was set on the row; unset slots read as empty, which clears the stale Title.
    RowToUser(table, user);
    EXPECT_EQ(user.Title, "");
    EXPECT_EQ(user.Zip, "12345");

    Client client;
    client.Client = "stale";
    TMlb2 clients = TableOf(ClientTableFields());
    ClientRowToRecord(clients, client);
    EXPECT_EQ(client.Client, "");
}

TEST(Records, CountryTable) {
    const auto& table = CountryTable();
    // These checks pin the table size, both ends of the table and the uniqueness of codes and
    // names; every code must be two characters long.
    ASSERT_EQ(table.size(), 232u);
    EXPECT_EQ(table.front().code, "US");
    EXPECT_EQ(table.front().name, "United States");
    EXPECT_EQ(table[1].name, "Afghanistan");
    EXPECT_EQ(table.back().code, "ZW");
    EXPECT_EQ(table.back().name, "Zimbabwe");
    std::set<std::string_view> codes, names;
    for (const auto& c : table) {
        EXPECT_EQ(c.code.size(), 2u) << c.name;
        codes.insert(c.code);
        names.insert(c.name);
    }
    EXPECT_EQ(codes.size(), 232u);
    EXPECT_EQ(names.size(), 232u);
}

TEST(Records, CountryConversions) {
    struct Case {
        const char* code;
        const char* name;
    };
    // Lookups must round-trip exactly in both directions, including withdrawn codes such as SU and
    // YU.
    const std::vector<Case> pairs = {
        {"GB", "United Kingdom"},
        {"GS", "Guernsey"},
        {"CS", "Czech Republic"},
        {"SU", "Soviet Union"},
        {"TP", "East Timor"},
        {"YU", "Yugoslavia"},
        {"ZR", "Zaire"},
        {"CI", "Cote d'Ivoire"},
        {"CC", "Cocos (Keeling) Islands"},
        {"VG", "Virgin Islands (British)"},
        {"VI", "Virgin Islands (US)"},
        {"US", "United States"},
    };
    for (const auto& p : pairs) {
        EXPECT_EQ(CountryCodeToName(p.code), p.name);
        EXPECT_EQ(CountryNameToCode(p.name), p.code);
    }
    // Unknown inputs give empty text. Code lookup is case-sensitive and does not match
    // three-letter codes, and name lookup does no trimming or case folding.
    for (const char* unknown : {"", "gb", "XX", "UK", "GBR"}) {
        EXPECT_EQ(CountryCodeToName(unknown), "") << unknown;
    }
    for (const char* unknown : {"", "united kingdom", "United Kingdom ", "Britain"}) {
        EXPECT_EQ(CountryNameToCode(unknown), "") << unknown;
    }
}

TEST(Records, FixedLists) {
    // Counts and selected positions pin the order of each list; index 3 is zero-based.
    ASSERT_EQ(CategoryList().size(), 19u);
    EXPECT_EQ(CategoryList().front(), "Autos");
    EXPECT_EQ(CategoryList()[3], "Computers/Internet");
    EXPECT_EQ(CategoryList().back(), "Other");
    ASSERT_EQ(LanguageList().size(), 11u);
    EXPECT_EQ(LanguageList().front(), "English");
    EXPECT_EQ(LanguageList().back(), "Other");
    EXPECT_EQ(TypeList(), (std::vector<std::string>{"Business", "Personal", "Organization"}));
}

TEST(Records, ShortenUrl) {
    // URLs of up to 33 characters come back unchanged. Longer ones keep their last 31 characters
    // behind three dots, so the 34-character URL loses its first 3 characters and becomes "..."
    // plus 31, still 34 long.
    const std::string url33 = "www.example.com/abcdefghijklmnopq";
    ASSERT_EQ(url33.size(), 33u);
    EXPECT_EQ(ShortenUrl(url33), url33);
    const std::string url34 = url33 + "r";
    EXPECT_EQ(ShortenUrl(url34), "..." + url34.substr(3));
    EXPECT_EQ(ShortenUrl(url34).size(), 34u);
    const std::string longUrl(200, 'u');
    EXPECT_EQ(ShortenUrl(longUrl + "0123456789012345678901234567890"),
              "...0123456789012345678901234567890");
    EXPECT_EQ(ShortenUrl(""), "");
}

}  // namespace
}  // namespace kestrix
