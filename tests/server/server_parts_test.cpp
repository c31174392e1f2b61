// The service's parts on their own: query decoding, the address policy,
// HTML reading, the operator's files, the rank walk, the page template.

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "AddressPolicy.h"
#include "Config.h"
#include "DataFiles.h"
#include "EngineList.h"
#include "HtmlMeta.h"
#include "Query.h"
#include "RankChecker.h"
#include "RateLimiter.h"
#include "Reply.h"
#include "Templates.h"

namespace kestrix::server {
namespace {

// '+' becomes a space and a valid %XX decodes in either letter case. A '%' not followed by two hex
// digits stays as it is, so "100%" and "%zz%4" come back unchanged. An encoded zero byte decodes
// to a real NUL, which is why the expected string gives its length.
TEST(ServerQuery, DecodesLikeAWebServerAndKeepsStrayPercents) {
    const std::pair<std::string, std::string> cases[] = {
        {"demo%40kestrix.test", "demo@kestrix.test"},
        {"demo@kestrix.test", "demo@kestrix.test"},  // sent unencoded
        {"a+b", "a b"},
        {"a%2bb", "a+b"},
        {"a%2Bb", "a+b"},
        {"100%", "100%"},
        {"%zz%4", "%zz%4"},
        {"%e9t%C3%A9", "\xe9t\xc3\xa9"},
        {"%00x", std::string("\0x", 2)},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(DecodeComponent(in), out) << in;

    // A leading '?' is accepted and a repeated key keeps its first value. A bare key with no '='
    // counts as present with an empty value, and the "=v" pair with an empty name does not upset
    // the pairs around it.
    QueryParams q("?email=a%40b.test&pass=x%26y&flag&email=second&=v");
    EXPECT_EQ(q.GetOr("email"), "a@b.test");  // the first of two
    EXPECT_EQ(q.GetOr("pass"), "x&y");
    EXPECT_EQ(q.Get("flag"), std::string{});
    EXPECT_FALSE(q.Has("missing"));

    // RawTail takes the whole rest of the query after the key, '&' and '?' included, so an address
    // sent without encoding keeps its own query. The key must match whole: "nourl" does not match
    // "url". What it returns is decoded, and it is nullopt when the key is absent.
    EXPECT_EQ(RawTail("url=www.x.test/p?a=1&b=2", "url"), "www.x.test/p?a=1&b=2");
    EXPECT_EQ(RawTail("nourl=1&url=a%26b", "url"), "a&b");
    EXPECT_EQ(RawTail("nourl=1", "url"), std::nullopt);
    // QueryOf returns only the text between '?' and '#'.
    EXPECT_EQ(QueryOf("/a/b.php3?x=1#frag"), "x=1");
    // EncodeComponent writes a space as %20, not '+', and leaves '~' as it is.
    EXPECT_EQ(EncodeComponent("a b&c@d~"), "a%20b%26c%40d~");
}

// Each private or reserved block is tested at both edges, such as just below and just above the
// 172.16-31 range and the shared 100.64 block. IPv6 forms that embed an IPv4 address (mapped,
// NAT64 prefix, 6to4) are judged by the embedded address, the documentation prefix counts as not
// public, and text that does not parse is refused.
TEST(ServerAddressPolicy, OnlyPublicUnicastAddressesMayBeFetched) {
    const std::pair<const char*, bool> cases[] = {
        {"8.8.8.8", true},
        {"93.184.216.34", true},
        {"127.0.0.1", false},
        {"127.255.255.254", false},
        {"0.0.0.0", false},
        {"10.20.30.40", false},
        {"172.15.255.255", true},
        {"172.16.0.1", false},
        {"172.31.255.255", false},
        {"172.32.0.1", true},
        {"192.168.0.1", false},
        {"169.254.169.254", false},
        {"100.63.255.255", true},
        {"100.64.0.1", false},
        {"198.18.0.1", false},
        {"224.0.0.1", false},
        {"255.255.255.255", false},
        {"2001:4860:4860::8888", true},
        {"::1", false},
        {"::", false},
        {"fe80::1", false},
        {"fd12:3456::1", false},
        {"ff02::1", false},
        {"::ffff:127.0.0.1", false},
        {"::ffff:8.8.8.8", true},
        {"64:ff9b::10.0.0.1", false},
        {"2002:7f00:0001::1", false},  // 6to4 around 127.0.0.1
        {"2001:db8::1", false},
        {"not an address", false},
    };
    for (const auto& [text, isPublic] : cases) EXPECT_EQ(IsPublicAddressText(text), isPublic) << text;
}

TEST(ServerHtmlMeta, ReadsTitleMetaTagsAndSiteLinks) {
    const char* html =
        "<html><head><title>\n  Two   words\n</title>"
        "<META NAME=\"Description\" CONTENT=\" First\n description \">"
        "<meta name=\"description\" content=\"second one\">"
        "<meta name=\"KEYWORDS\" content=\"a, b\">"
        "<base href=\"/sub/\"></head><body>"
        "<a href=\"page.html#part\">one</a>"
        "<a href=\"page.html\">again</a>"
        "<a href=\"http://example.com/abs\">absolute</a>"
        "<a href=\"https://WWW.Example.com/secure\">www and https</a>"
        "<a href=\"http://other.test/x\">elsewhere</a>"
        "<a href=\"mailto:x@example.com\">mail</a>"
        "<a href=\"javascript:void(0)\">script</a>"
        "<a href=\"#top\">top</a>"
        "<a class=\"x result y\" href=\"/last\"><span><b>deep</b> text</span></a>"
        "</body></html>";
    // The title's inner whitespace is collapsed and trimmed. Meta names match regardless of case,
    // and of two descriptions the first wins, cleaned the same way as the title.
    PageMeta meta = ParseHtml(html);
    EXPECT_EQ(meta.title, "Two words");
    EXPECT_EQ(meta.description, "First description");
    EXPECT_EQ(meta.keywords, "a, b");
    // Nine anchors are kept, including mailto, javascript and fragment-only links. An anchor's
    // text joins its nested elements' text, and HasClass only matches a whole class name.
    ASSERT_EQ(meta.anchors.size(), 9u);
    EXPECT_EQ(meta.anchors[8].text, "deep text");
    EXPECT_TRUE(HasClass(meta.anchors[8].classes, "result"));
    EXPECT_FALSE(HasClass(meta.anchors[8].classes, "resul"));

    auto links = SiteLinks(meta, "http://example.com/index.html", 100);
    EXPECT_EQ(links, (std::vector<std::string>{"http://example.com/sub/page.html",
                                               "http://example.com/abs",
                                               "https://WWW.Example.com/secure",
                                               "http://example.com/last"}));
    EXPECT_EQ(SiteLinks(meta, "http://example.com/index.html", 2).size(), 2u);

    PageMeta empty = ParseHtml("");
    EXPECT_EQ(empty.title, "");
    EXPECT_TRUE(empty.anchors.empty());
}

// The charset comes from the Content-Type value, or from a meta charset in the page when that
// value is empty. windows-1252 is converted with its own table rather than as Latin-1. UTF-8 pages
// and undeclared pages pass through unchanged.
TEST(ServerHtmlMeta, ConvertsDeclaredWesternPagesToUtf8) {
    EXPECT_EQ(PageToUtf8("caf\xe9", "text/html; charset=ISO-8859-1"), "caf\xc3\xa9");
    EXPECT_EQ(PageToUtf8("\x93q\x94", "text/html; charset=windows-1252"),
              "\xe2\x80\x9cq\xe2\x80\x9d");
    EXPECT_EQ(PageToUtf8("<meta charset=\"iso-8859-1\">\xe9", ""), "<meta charset=\"iso-8859-1\">\xc3\xa9");
    EXPECT_EQ(PageToUtf8("caf\xc3\xa9", "text/html; charset=utf-8"), "caf\xc3\xa9");
    EXPECT_EQ(PageToUtf8("caf\xc3\xa9", ""), "caf\xc3\xa9");
}

TEST(ServerReply, KeepsEveryValueOnItsOwnLine) {
    Reply r;
    // CR and LF inside a value each become a space, hence the two spaces in "a  b". Lines are
    // joined with CR LF and have no trailing one, and numbers are written in decimal.
    r.Add("result", "OK").Add("title", "a\r\nb\0c").Add("n", 3);
    EXPECT_EQ(r.Text(), "result=OK\r\ntitle=a  b\r\nn=3");
    EXPECT_EQ(r.LineCount(), 3u);
    EXPECT_EQ(CollapseSpace("  a \t\n b  "), "a b");
}

// Comments and blank lines before the first header are skipped. "[5] Title here" opens a hint
// whose title goes into the frame; a paragraph's lines are joined with one space, and a blank line
// starts a new paragraph. A header without a title keeps its body raw, trimmed of the CR LF. A
// repeated number is kept as a separate entry rather than replacing the first.
TEST(ServerDataFiles, HintsAreFramedJoinedAndNumbered) {
    std::vector<std::pair<int, std::string>> hints;
    std::string error;
    ASSERT_TRUE(ParseHintsFile("# comment\n\n[5] Title here\nline one\nline two\n\nnext para\n"
                               "[14]\n<b>raw</b>\r\n[5] Again\nreplaced later\n",
                               hints, error))
        << error;
    ASSERT_EQ(hints.size(), 3u);
    EXPECT_EQ(hints[0].first, 5);
    EXPECT_EQ(hints[0].second, std::string(kButlerFrameOpen) +
                                   "Title here</b></p><p>line one line two</p><p>next para");
    EXPECT_EQ(hints[1], (std::pair<int, std::string>{14, "<b>raw</b>"}));
    EXPECT_EQ(hints[2].first, 5);

    // Text before the first header, a number that is not numeric and a negative number are all
    // rejected.
    EXPECT_FALSE(ParseHintsFile("text before\n[1] x\n", hints, error));
    EXPECT_FALSE(ParseHintsFile("[x] bad\n", hints, error));
    EXPECT_FALSE(ParseHintsFile("[-1] bad\n", hints, error));
}

TEST(ServerDataFiles, SiteFileTakesReplyKeysAndColumnNames) {
    std::map<std::string, std::string> fields;
    std::string error;
    // Keys match regardless of case and are stored under their column names, so Description
    // becomes descr. Only the first '=' splits a line, so the value "d = e" survives whole. A
    // trailing CR is dropped and '#' lines are skipped.
    ASSERT_TRUE(ParseSiteFile("# c\nURL=www.x.test\nDescription=d = e\ncountry=US\r\n", fields,
                              error))
        << error;
    EXPECT_EQ(fields, (std::map<std::string, std::string>{
                          {"url", "www.x.test"}, {"descr", "d = e"}, {"country", "US"}}));
    // An unknown key such as password is rejected, as is a line without '='.
    EXPECT_FALSE(ParseSiteFile("password=x\n", fields, error));
    EXPECT_FALSE(ParseSiteFile("no equals sign\n", fields, error));
}

TEST(ServerEngineList, ReadsTheNineFieldsAndTheBaseToken) {
    std::vector<ListedEngine> list;
    std::string error;
    // {BASE} is replaced by the base URL without its trailing slash, so "{BASE}/x" gets a single
    // slash. Fields that are left out read as empty strings.
    ASSERT_TRUE(ParseEngineList(R"([{"Name":"A","URL":"{BASE}/x","Method":"G","Page":"{BASE}/p"},
                                    {"Name":"B","Type":"FFA"}])",
                                "http://127.0.0.1:9/", list, error))
        << error;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].engine.URL, "http://127.0.0.1:9/x");
    EXPECT_EQ(list[0].page, "http://127.0.0.1:9/p");
    EXPECT_EQ(list[0].engine.Request, "");
    EXPECT_EQ(list[1].engine.Type, "FFA");

    // Rejected in turn: a top level that is not an array, an element that is not an object, an
    // unknown field, a value that is not a string, a missing Name, and broken JSON.
    const char* bad[] = {
        "{}",
        "[1]",
        R"([{"Name":"A","Colour":"x"}])",
        R"([{"Name":"A","URL":5}])",
        R"([{"URL":"x"}])",
        "[{\"Name\":\"A\",\"Request\":\"",  // not JSON
    };
    for (const char* text : bad) EXPECT_FALSE(ParseEngineList(text, "", list, error)) << text;
    // A 1025-character name is over the allowed length.
    std::string longText = R"([{"Name":")" + std::string(1025, 'n') + R"("}])";
    EXPECT_FALSE(ParseEngineList(longText, "", list, error));
}

ListedEngine Listed(Engine e) { return ListedEngine{std::move(e), ""}; }

// A Request pair whose value is a placeholder becomes a labelled text input. Fixed pairs, and the
// pairs from the URL's own query, become hidden inputs, and the form's action is the URL without
// its query. The category string turns into a select named by its ZOVCATEGORYNAME entry, with one
// option per category: the code given in the string, or an empty value when no code is given, as
// for Games. An engine with an empty Request gets no form.
TEST(ServerTemplates, FormsCarryPlaceholdersFixedValuesAndCategories) {
    Engine get{"Get \"quoted\" & co", "http://t.test/add?src=kx&v=2", "url=ZOVURL&mode=fast", "",
               "", "G", "", "", "Engine"};
    Engine post{"Post", "http://t.test/post", "name=ZOVFNAME ZOVLNAME&d=ZOVDESCR", "", "", "P", "",
                "&ZOVCATEGORYNAME=topic&ZOVCOMP=c7&ZOVAUTOS=a1", "CATDir"};
    Engine noForm{"Link only", "http://t.test/", "", "", "", "G", "", "", "FFA"};
    std::string page = BuildSemiAutoTemplate({Listed(get), Listed(post), Listed(noForm)});

    // The engine name is HTML-escaped in the heading.
    EXPECT_NE(page.find("<h3>Get &quot;quoted&quot; &amp; co"), std::string::npos);
    EXPECT_NE(page.find("<form action=\"http://t.test/add\" method=\"get\">"), std::string::npos);
    EXPECT_NE(page.find("<input type=\"hidden\" name=\"src\" value=\"kx\">"), std::string::npos);
    EXPECT_NE(page.find("<input type=\"hidden\" name=\"mode\" value=\"fast\">"), std::string::npos);
    EXPECT_NE(page.find("<label>Site address</label><input type=\"text\" name=\"url\" "
                        "value=\"ZOVURL\">"),
              std::string::npos);
    EXPECT_NE(page.find("<form action=\"http://t.test/post\" method=\"post\">"), std::string::npos);
    EXPECT_NE(page.find("name=\"name\" value=\"ZOVFNAME ZOVLNAME\""), std::string::npos);
    EXPECT_NE(page.find("<select name=\"topic\" data-chosen=\"ZOVCATEGORY\">"), std::string::npos);
    EXPECT_NE(page.find("<option value=\"c7\">Computers/Internet</option>"), std::string::npos);
    EXPECT_NE(page.find("<option value=\"a1\">Autos</option>"), std::string::npos);
    EXPECT_NE(page.find("<option value=\"\">Games</option>"), std::string::npos);
    EXPECT_EQ(page.find("Link only"), std::string::npos);
    // The program replaces placeholders anywhere in the page, letter case
    // ignored: none may appear outside the fields.
    EXPECT_EQ(page.find("ZOVCATEGORYNAME"), std::string::npos);
    // The lower-case search shows that no placeholder text appears anywhere outside the fields,
    // whatever its letter case.
    EXPECT_EQ(page.find("zov"), std::string::npos);

    // A link points to the listed page when there is one, otherwise to the engine URL with '&'
    // escaped. Free-for-all engines are listed before category directories.
    std::string links = BuildLinksPage({Listed(get), Listed(noForm),
                                        ListedEngine{post, "http://t.test/form.html"}});
    EXPECT_NE(links.find("<a href=\"http://t.test/add?src=kx&amp;v=2\">"), std::string::npos);
    EXPECT_NE(links.find("<a href=\"http://t.test/form.html\">Post</a>"), std::string::npos);
    EXPECT_LT(links.find("Free-for-all"), links.find("Category directories"));
}

TEST(ServerRankChecker, WalksResultPagesUntilTheSiteOrTheEnd) {
    Config config = Config::Defaults();
    config.search = {{"Demo", {{"url", "{BASE}/s?q={query}&start={start}"}, {"result_class", "r"},
                               {"per_page", 3}}},
                     {"Loose", {{"url", "http://search.test/?q={query}&p={page}"}}}};
    config.maxRankPages = 4;
    // Three results a page from the list below; nothing after it.
    std::vector<std::string> results = {"a.test", "b.test", "c.test", "d.test",
                                        "www.site.test/x", "e.test", "f.test"};
    std::vector<std::string> asked;
    // The fake search answers three results from the list per page, starting at the start= offset,
    // plus a "next" link and an ad link that lack class "r" and so must be skipped.
    PageGetter get = [&](const std::string& url) {
        asked.push_back(url);
        FetchResult r;
        r.ok = true;
        r.status = 200;
        r.finalUrl = url;
        std::size_t start = std::stoul(url.substr(url.find("start=") + 6));
        r.body = "<a href=\"/next\">next</a><a href=\"http://ad.test/\" class=\"ad\">ad</a>";
        for (std::size_t i = start; i < results.size() && i < start + 3; ++i)
            r.body += "<a class=\"r\" href=\"http://" + results[i] + "\">x</a>";
        return r;
    };

    // The engine name "demo" matches "Demo" regardless of case. The encoded query shows as "blue
    // widgets" in the answer and as "blue+widgets" in the URL. With per_page 3 the walk asks
    // start=0, then start=3. The target sits at index 4, which is position 5 on page 2, and the
    // walk stops there.
    RankAnswer found = CheckRank(config, "http://me:1", {"demo", "site.test", "blue%2bwidgets", "5"}, get);
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.position, 5);
    EXPECT_EQ(found.page, 2);
    EXPECT_EQ(asked, (std::vector<std::string>{"http://me:1/s?q=blue+widgets&start=0",
                                               "http://me:1/s?q=blue+widgets&start=3"}));
    EXPECT_EQ(found.sentence,
              "Your site site.test is ranked number 5 on Demo for \"blue widgets\" (result page 2).");

    asked.clear();
    // The asked-for 20 pages are capped by maxRankPages at 4. All four are fetched (start 0, 3, 6
    // and 9), but the empty fourth page is not counted as searched.
    RankAnswer missing = CheckRank(config, "http://me:1", {"Demo", "zzz.test", "w", "20"}, get);
    EXPECT_FALSE(missing.found);
    EXPECT_EQ(missing.pagesSearched, 3);  // the fourth page was empty
    EXPECT_EQ(asked.size(), 4u);
    EXPECT_EQ(missing.sentence,
              "Your site zzz.test was not found in the first 3 pages of Demo results for \"w\".");

    // A default FetchResult is not ok, so the answer is the "could not reach" sentence.
    PageGetter down = [](const std::string&) { return FetchResult{}; };
    EXPECT_EQ(CheckRank(config, "", {"Demo", "a.test", "w", "2"}, down).sentence,
              "I could not reach Demo, please try again later.");
    // The page count must be a whole number within range, so zero, negatives, non-numbers, the
    // empty string and 1000 all get the "whole number" answer.
    for (const char* pages : {"0", "-1", "x", "", "1000"})
        EXPECT_NE(CheckRank(config, "", {"Demo", "a.test", "w", pages}, get)
                      .sentence.find("whole number"),
                  std::string::npos)
            << pages;
}

TEST(ServerRankChecker, MatchesResultsToTheSite) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"http://www.site.test/", "site.test", true},
        {"https://site.test/page", "www.site.test", true},
        {"http://SITE.test:8080/", "site.test", true},
        {"http://shop.site.test/", "site.test", false},
        {"http://notsite.test/", "site.test", false},
        {"http://site.test/blog/post", "site.test/blog", true},
        {"http://site.test/blogger", "site.test/blog", false},
        {"http://site.test/", "site.test/blog/", false},
        {"http://site.test/", "", false},
    };
    for (const auto& [result, site, match] : cases)
        EXPECT_EQ(ResultMatchesSite(result, site), match) << result << " / " << site;
}

// Time is passed in explicitly, so the window can be tested without waiting. The window is 60 s
// with a limit of 2: events at 0 and 10 s fill it, and the one at 20 s is refused. At 65 s the
// count is 1, because the 0 s event has aged out and the refused attempt was never recorded, which
// leaves room for a new event.
TEST(ServerRateLimiter, ForgetsEventsOutsideTheWindow) {
    RateLimiter limiter(std::chrono::seconds(60));
    auto t0 = RateLimiter::Clock::time_point{} + std::chrono::hours(1);
    EXPECT_TRUE(limiter.TryRecord("k", 2, t0));
    EXPECT_TRUE(limiter.TryRecord("k", 2, t0 + std::chrono::seconds(10)));
    EXPECT_FALSE(limiter.TryRecord("k", 2, t0 + std::chrono::seconds(20)));
    EXPECT_EQ(limiter.Count("other", t0), 0);
    EXPECT_EQ(limiter.Count("k", t0 + std::chrono::seconds(65)), 1);
    EXPECT_TRUE(limiter.TryRecord("k", 2, t0 + std::chrono::seconds(65)));
}

}  // namespace
}  // namespace kestrix::server
