/*
 * Tests the request builder, which turns a User record into submission text. It covers a
 * placeholder table that maps tokens to User members, replacement on one line, replacement over
 * many lines with CR LF endings, URL-style encoding, progress callbacks, filling a template file,
 * and a category parameter. Each test passes strings through the free functions and compares the
 * exact bytes returned, so the expected values record the rules: where text is cut, whether
 * inserted text is searched again, and how placeholder order matters. SampleUser gives one fully
 * filled record; most tests copy it and then change a single member.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/submit/RequestBuilder.h"

namespace kestrix {
namespace {

// Every member gets a distinct, nonempty value, so a placeholder filled from the wrong member
// shows up as a mismatch rather than passing by coincidence.
User SampleUser() {
    User u;
    u.Project = "Acme";
    u.URL = "http://shop.test/index.html";
    u.Email = "owner@shop.test";
    u.Junk = "ffa@shop.test";
    u.Type = "Business";
    u.Fname = "Ada";
    u.Lname = "Byron";
    u.Description = "Hand made shoes";
    u.Keywords = "shoes,leather";
    u.Title = "Shoe Shop";
    u.Company = "Acme Ltd";
    u.Phone = "+1 555 0100";
    u.Address = "1 Main St";
    u.City = "Springfield";
    u.State = "OR";
    u.Zip = "97477";
    u.Country = "US";
    u.Category = "Shopping";
    u.Language = "English";
    return u;
}

// Checks that each entry's Column name and its member pointer reach the same string inside one
// User, so lookup by name and lookup by pointer cannot disagree. The first and last tokens pin
// down the order of the table.
TEST(RequestBuilder, PlaceholderTableMatchesRecordColumns) {
    const auto& table = Placeholders();
    EXPECT_EQ(table.front().Token, "ZOVURL");
    EXPECT_EQ(table.back().Token, "ZOVLANGUAGE");
    User u = SampleUser();
    for (const Placeholder& p : table) {
        // Field returns a pointer into u, so comparing addresses checks identity and not just
        // equal text.
        const std::string* byColumn = u.Field(p.Column);
        ASSERT_NE(byColumn, nullptr) << p.Column;
        EXPECT_EQ(byColumn, &(u.*p.Member)) << p.Token;
    }
}

// Letters, digits and the characters - . / & = : _ pass through unchanged. A space becomes +. Each
// other byte listed here, including + itself, NUL and bytes above 0x7f, becomes % followed by two
// lower-case hex digits. Empty input stays empty.
TEST(RequestBuilder, EncodeRequestByteTable) {
    const std::pair<std::string, std::string> cases[] = {
        {"AZaz09-./&=:_", "AZaz09-./&=:_"},
        {"a b", "a+b"},
        {"+", "%2b"},
        {"%", "%25"},
        {"?,@'", "%3f%2c%40%27"},
        {"\xe9", "%e9"},
        {"\xff\x80", "%ff%80"},
        {std::string("\0\n\r\t", 4), "%00%0a%0d%09"},
        {"~!\"#$()*;<>[]^`{|}", "%7e%21%22%23%24%28%29%2a%3b%3c%3e%5b%5d%5e%60%7b%7c%7d"},
        {"", ""},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(EncodeRequest(in), want) << in;
}

// Only the text before the first CR or LF survives. Each occurrence of the token is replaced from
// left to right, and inserted text is never searched again: with token X and value XX, the input
// XX becomes four X. A line break inside the inserted value also cuts the result.
TEST(RequestBuilder, ReplaceTokenCutsAtFirstLineAndNeverRescans) {
    struct Case {
        std::string text, token, value, want;
    };
    const Case cases[] = {
        {"a=X&b=X", "X", "1", "a=1&b=1"},
        {"first X\r\nsecond X", "X", "1", "first 1"},
        {"first\nsecond", "none", "v", "first"},
        {"line\rnext", "line", "L", "L"},
        {"tag<URL>", "<URL>", "<URL><URL>", "tag<URL><URL>"},  // inserted once
        {"XX", "X", "XX", "XXXX"},
        {"text", "", "v", "text"},  // an empty token is never found
        {"abc", "c", "", "ab"},
        {"v X", "X", "two\nlines", "v two"},  // an inserted break cuts as well
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceToken(c.text, c.token, c.value), c.want) << c.text;
}

// Unlike ReplaceToken, every line is kept. A lone LF, a lone CR or CR LF each ends a line, and
// every output line, the last one included, ends in CR LF. A final break adds no extra empty line,
// empty lines between breaks are kept, and empty input gives empty output.
TEST(RequestBuilder, ReplaceTokenInTextKeepsEveryLineWithCrLf) {
    EXPECT_EQ(ReplaceTokenInText("Hi <F>\nBye <F>", "<F>", "Ada"), "Hi Ada\r\nBye Ada\r\n");
    EXPECT_EQ(ReplaceTokenInText("one line", "x", "y"), "one line\r\n");
    EXPECT_EQ(ReplaceTokenInText("a\r\n\r\nb\r\n", "b", "c"), "a\r\n\r\nc\r\n");
    EXPECT_EQ(ReplaceTokenInText("a\rb", "z", ""), "a\r\nb\r\n");
    EXPECT_EQ(ReplaceTokenInText("", "z", ""), "");
}

TEST(RequestBuilder, FilledAndEncodedRequest) {
    const User u = SampleUser();
    const std::string filled = FillPlaceholders("url=ZOVURL&email=ZOVEMAIL", u);
    EXPECT_EQ(filled, "url=http://shop.test/index.html&email=owner@shop.test");
    // Only the @ is encoded here, because : / . = and & all pass through EncodeRequest unchanged.
    EXPECT_EQ(EncodeRequest(filled), "url=http://shop.test/index.html&email=owner%40shop.test");

    // Every placeholder in one template.
    std::string all;
    // A template listing every token separated by |, with the expected text built from the member
    // pointers, checks every table entry without naming each one.
    for (const Placeholder& p : Placeholders())
        all += std::string(p.Token) + "|";
    std::string want;
    for (const Placeholder& p : Placeholders())
        want += u.*p.Member + "|";
    EXPECT_EQ(FillPlaceholders(all, u), want);
}

// The cases show that tokens are filled one table entry at a time, in table order, without
// rescanning each entry's own insertion. So a token inside a value is filled only when its entry
// comes after the entry that inserted it: Title precedes Description, so the token in a Title
// value is filled, but the reverse is not. Matching is case-sensitive, and a value containing a
// line break cuts the rest of the text.
TEST(RequestBuilder, PlaceholderOrderEffects) {
    struct Case {
        const char* what;
        std::string User::*member;
        std::string value, text, want;
    };
    const Case cases[] = {
        {"own placeholder inserted once", &User::Description, "see ZOVDESCR", "d=ZOVDESCR",
         "d=see ZOVDESCR"},
        {"later placeholder in an earlier value is filled", &User::Title, "T ZOVDESCR", "ZOVTITLE",
         "T Hand made shoes"},
        {"earlier placeholder in a later value stays", &User::Description, "D ZOVTITLE", "ZOVDESCR",
         "D ZOVTITLE"},
        {"lower case is left alone", &User::URL, "u", "zovurl&ZovUrl", "zovurl&ZovUrl"},
        {"no placeholders", &User::URL, "u", "a=b&c=d e", "a=b&c=d e"},
        {"a value with a line break cuts the text", &User::Fname, "A\nB", "f=ZOVFNAME&l=ZOVLNAME",
         "f=A"},
    };
    for (const Case& c : cases) {
        User u = SampleUser();
        u.*c.member = c.value;
        EXPECT_EQ(FillPlaceholders(c.text, u), c.want) << c.what;
    }
}

// FillPlaceholders reports 3, then 4 through 17, one call per step. FillPlaceholdersInPage reports
// the same sequence and then 18 and 19.
TEST(RequestBuilder, ProgressPositions) {
    std::vector<int> seen;
    FillPlaceholders("x", SampleUser(), [&](int p) { seen.push_back(p); });
    std::vector<int> want{3};
    for (int p = 4; p <= 17; ++p)
        want.push_back(p);
    EXPECT_EQ(seen, want);

    seen.clear();
    std::vector<std::string> lines{"x"};
    FillPlaceholdersInPage(lines, SampleUser(), [&](int p) { seen.push_back(p); });
    want.push_back(18);
    want.push_back(19);
    EXPECT_EQ(seen, want);
}

// Unlike FillPlaceholders, the page variant changes the vector in place and matches tokens in any
// case on every line. Empty lines and bytes above 0x7f pass through unchanged.
TEST(RequestBuilder, PageVariantIgnoresCaseOnEveryLine) {
    User u = SampleUser();
    u.URL = "zovurl!";  // inserted text is not searched again for its own token
    std::vector<std::string> lines{"<a href=\"ZovUrl\">zovurl</a>", "", "ZOVTITLE by zovFNAME",
                                   "mail ZOVEMAIL, junk zovjunkemail", "\xe9 ZOVCITY"};
    FillPlaceholdersInPage(lines, u);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "<a href=\"zovurl!\">zovurl!</a>", "", "Shoe Shop by Ada",
                         "mail owner@shop.test, junk ffa@shop.test", "\xe9 Springfield"}));
}

// A missing source makes the call return false, sets the error, reports only progress 0 and
// creates no target. A good run reports 1 and 2, then 3 through 20, then 0. It writes CR LF line
// ends and leaves no .tmp file next to the target.
TEST(RequestBuilder, FillTemplateFile) {
    // The folder is emptied first so that files left over from an earlier run cannot make the
    // missing-source case pass.
    const auto dir = std::filesystem::temp_directory_path() / "kestrix_request_builder_test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string src = (dir / "manual1.tpl").string();
    const std::string dst = (dir / "manual.html").string();
    std::vector<int> seen;
    auto progress = [&](int p) { seen.push_back(p); };
    std::string error;

    EXPECT_FALSE(FillTemplateFile(src, dst, SampleUser(), progress, &error));
    EXPECT_EQ(seen, std::vector<int>{0});
    EXPECT_FALSE(std::filesystem::exists(dst));
    EXPECT_FALSE(error.empty());

    // The template mixes LF, CR LF, an empty line and a missing final break, and uses a lower-case
    // token, which page filling still matches.
    std::ofstream(src, std::ios::binary) << "<p>zovtitle</p>\n<i>ZOVURL</i>\r\n\nend";
    seen.clear();
    ASSERT_TRUE(FillTemplateFile(src, dst, SampleUser(), progress, &error)) << error;
    std::vector<int> want{1, 2, 3};
    for (int p = 4; p <= 20; ++p)
        want.push_back(p);
    want.push_back(0);
    EXPECT_EQ(seen, want);
    std::stringstream got;
    got << std::ifstream(dst, std::ios::binary).rdbuf();
    EXPECT_EQ(got.str(), "<p>Shoe Shop</p>\r\n<i>http://shop.test/index.html</i>\r\n\r\nend\r\n");
    EXPECT_FALSE(std::filesystem::exists(dst + ".tmp"));

    // An existing page is replaced; an unwritable target is reported.
    std::ofstream(src, std::ios::binary) << "new";
    ASSERT_TRUE(FillTemplateFile(src, dst, SampleUser()));
    got.str("");
    got << std::ifstream(dst, std::ios::binary).rdbuf();
    EXPECT_EQ(got.str(), "new\r\n");
    // The target's folder does not exist, so the write fails. An empty callback shows that
    // progress reporting is optional.
    EXPECT_FALSE(
        FillTemplateFile(src, (dir / "missing" / "x.html").string(), SampleUser(), {}, &error));
    std::filesystem::remove_all(dir);
}

// The parameter name comes from the map's ZOVCATEGORYNAME entry, and the value comes from the
// entry whose key CategoryKeys pairs with the category; then the name and value are appended. For
// example, Shopping finds ZOVSHOPPING=77 and gives q=1&cat_id=77. An unknown or differently cased
// category appends an empty value, a map without a name leaves the request unchanged, and the
// appended text is not filled again.
TEST(RequestBuilder, CategoryParameter) {
    const std::string map =
        "&ZOVCATEGORYNAME=cat_id&ZOVAUTOS=12&ZOVSHOPPING=77&ZOVHOME=home+garden&ZOVOTHER=99";
    struct Case {
        const char* what;
        std::string map, category, want;
    };
    const Case cases[] = {
        {"category found", map, "Shopping", "q=1&cat_id=77"},
        {"last entry runs to the end", map, "Other", "q=1&cat_id=99"},
        {"name with a slash", map, "Home/Real Estate", "q=1&cat_id=home+garden"},
        {"category missing from map", map, "Sports", "q=1&cat_id="},
        {"category not one of the nineteen", map, "Cooking", "q=1&cat_id="},
        {"category compared with case", map, "shopping", "q=1&cat_id="},
        {"no parameter name", "&ZOVAUTOS=12&ZOVSHOPPING=77", "Shopping", "q=1"},
        {"empty map", "", "Shopping", "q=1"},
        {"keys in any order", "ZOVSHOPPING=5&ZOVCATEGORYNAME=c", "Shopping", "q=1&c=5"},
        {"appended text is not filled", "&ZOVCATEGORYNAME=ZOVURL&ZOVAUTOS=ZOVEMAIL", "Autos",
         "q=1&ZOVURL=ZOVEMAIL"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddCategoryParameter("q=1", c.map, c.category), c.want) << c.what;

    // An entry is returned whole as key=value and runs to the next & or to the end of the map. A
    // missing key gives an empty string.
    EXPECT_EQ(CategoryMapEntry(map, "ZOVAUTOS"), "ZOVAUTOS=12");
    EXPECT_EQ(CategoryMapEntry(map, "ZOVOTHER"), "ZOVOTHER=99");
    EXPECT_EQ(CategoryMapEntry(map, "ZOVNEWS"), "");
    // The key list is fixed at 19 pairs; index 2 pins down one pairing of a category name and its
    // key.
    EXPECT_EQ(CategoryKeys().size(), 19u);
    EXPECT_EQ(CategoryKeys()[2].Category, "Classifieds/Auctions");
    EXPECT_EQ(CategoryKeys()[2].Key, "ZOVCLASS");
}

}  // namespace
}  // namespace kestrix
