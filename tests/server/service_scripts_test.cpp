// The scripts and pages of the service, called over HTTP as the program
// calls them, against a server started on a free loopback port.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "Query.h"
#include "ServerHarness.h"
#include "core/service/Cipher.h"

namespace kestrix::test {
namespace {

using kestrix::server::EncodeComponent;

// Short form of EncodeComponent for building queries.
std::string Enc(const std::string& v) { return EncodeComponent(v); }

// All tests in the suite share one ServerHarness, created before the first test and deleted after
// the last. State left by one test, such as an added account or a raised template version, is
// still there for the tests that follow.
class ServiceScripts : public ::testing::Test {
protected:
    static void SetUpTestSuite() { harness_ = new ServerHarness(); }
    static void TearDownTestSuite() {
        delete harness_;
        harness_ = nullptr;
    }
    // Each test stops at once with the startup error, instead of failing on every request.
    void SetUp() override { ASSERT_TRUE(harness_->Ok()) << harness_->Error(); }

    // A status other than 200 is recorded as a failure naming the path. The body is still returned
    // so the test's own checks run and report too.
    static std::string Body(const std::string& pathAndQuery) {
        auto [status, body] = harness_->Get(pathAndQuery);
        EXPECT_EQ(status, 200) << pathAndQuery;
        return body;
    }
    // Builds the same query as the program's login, with both values encoded.
    static std::string Login(const std::string& email, const std::string& pass) {
        return Body("/admin/vanta/login.php3?email=" + Enc(email) + "&pass=" + Enc(pass) +
                    "&version=4.03");
    }

    static ServerHarness* harness_;
};
// Out-of-class definition of the shared harness pointer.
ServerHarness* ServiceScripts::harness_ = nullptr;

TEST_F(ServiceScripts, LoginGivesDownloadAccountHintsAndTemplateVersion) {
    std::string reply = Login("demo@kestrix.test", "demo");
    EXPECT_EQ(ReplyValue(reply, "result"), "OK");
    // "1" assumes no publication has happened yet. The template test raises it to "2", so this
    // test must run before that one.
    EXPECT_EQ(ReplyValue(reply, "versionmanual"), "1");

    // The download account is enciphered with the program's own settings.
    CipherSettings cipher = CipherSettings::Defaults();
    // FtpAccount gives the account in plain text, which the deciphered reply values must match.
    auto [user, password] = harness_->FtpAccount();
    EXPECT_EQ(decryptMe(ReplyValue(reply, "anv"), cipher.CipherKey, cipher.KeyFill), user);
    EXPECT_EQ(decryptMe(ReplyValue(reply, "losen"), cipher.CipherKey, cipher.KeyFill), password);
    // The enciphered value must differ from the plain password, so a reply that passed it through
    // unchanged fails here.
    EXPECT_NE(ReplyValue(reply, "losen"), password);

    // Every hint index the program shows is supplied, each in Butler's frame.
    int count = std::stoi(ReplyValue(reply, "nbbutler"));
    std::set<int> indices;
    for (int n = 1; n <= count; ++n) {
        indices.insert(std::stoi(ReplyValue(reply, "Idx" + std::to_string(n))));
        // rfind with position 0 requires each message to start with this exact markup.
        EXPECT_EQ(ReplyValue(reply, "Message" + std::to_string(n))
                      .rfind("<p align=\"center\"><font face=\"Arial\" size=\"10\" "
                             "color=\"#000080\"><b><br><br>",
                             0),
                  0u);
    }
    // The set must equal this list exactly. A missing or extra index fails, and a repeated index
    // collapses in the set and shows up as a missing one.
    EXPECT_EQ(indices, (std::set<int>{5, 14, 15, 16, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 29}));
}

TEST_F(ServiceScripts, LoginAnswersAsTheProgramExpects) {
    struct Case {
        std::string query;
        std::string result;
    };
    // The third query decodes to an upper-case address with a trailing blank and must still match.
    // An empty password counts as wrong for a known address, while an unknown or absent address
    // answers "getlogin".
    const Case cases[] = {
        // encoded and unencoded values, case and blanks around the address
        {"email=demo%40kestrix.test&pass=demo&version=4.03", "OK"},
        {"email=demo@kestrix.test&pass=demo&version=4.03", "OK"},
        {"email=DEMO%40Kestrix.Test%20&pass=demo&version=4.03", "OK"},
        {"email=demo@kestrix.test&pass=wrong&version=4.03", "invalidpassword"},
        {"email=demo@kestrix.test&pass=&version=4.03", "invalidpassword"},
        {"email=nobody@kestrix.test&pass=demo&version=4.03", "getlogin"},
        {"email=&pass=demo", "getlogin"},
        {"", "getlogin"},
    };
    for (const Case& c : cases) {
        std::string reply = Body("/admin/vanta/login.php3?" + c.query);
        EXPECT_EQ(ReplyValue(reply, "result"), c.result) << c.query;
        // A refused login must not include the download account in any form.
        if (c.result != "OK") {
            // Nothing of the download account for a refused login.
            EXPECT_EQ(ReplyValue(reply, "anv"), "") << c.query;
            EXPECT_EQ(ReplyValue(reply, "losen"), "") << c.query;
        }
    }
}

TEST_F(ServiceScripts, ReadDataAnswersTheStoredSiteAsRecordOne) {
    std::string reply =
        Body("/admin/readdata.php3?email=demo%40kestrix.test&pass=demo");
    // The stored site comes back as record one, with every key ending in "1".
    EXPECT_EQ(ReplyValue(reply, "result"), "OK");
    EXPECT_EQ(ReplyValue(reply, "url1"), "www.bluewidgetworks.test");
    EXPECT_EQ(ReplyValue(reply, "descr1"), "Hand-made blue widgets and widget repair since 1999.");
    EXPECT_EQ(ReplyValue(reply, "category1"), "Small Business");
    EXPECT_EQ(ReplyValue(reply, "country1"), "US");
    // Every field of the record must be present and not empty.
    for (const char* key : {"url1", "email1", "title1", "descr1", "keywords1", "category1",
                            "language1", "type1", "fname1", "lname1", "company1", "phone1",
                            "address1", "city1", "state1", "zip1", "country1"}) {
        EXPECT_NE(ReplyValue(reply, key), "") << key;
    }

    EXPECT_EQ(ReplyValue(Body("/admin/readdata.php3?email=demo%40kestrix.test&pass=nope"),
                         "result"),
              "invalidpassword");
    // The new account has a valid password but no stored site, so the answer is "nodata" rather
    // than "invalidpassword".
    ASSERT_EQ(harness_->Command({"add-account", "empty@kestrix.test", "--password-stdin"},
                                "secret\n"),
              0);
    EXPECT_EQ(ReplyValue(Body("/admin/readdata.php3?email=empty%40kestrix.test&pass=secret"),
                         "result"),
              "nodata");
}

TEST_F(ServiceScripts, MetaTagsOfTheMainPageCarryItsSublinks) {
    // The address has no scheme, the same form used for the subpage cases.
    std::string site = "127.0.0.1:" + std::to_string(harness_->Port()) + "/demo/site/";
    std::string reply = Body("/admin/fetchmetatags.php3?url=" + Enc(site));
    EXPECT_EQ(ReplyValue(reply, "result"), "OK");
    EXPECT_EQ(ReplyValue(reply, "title"), "Blue Widget Works - hand-made widgets");
    EXPECT_EQ(ReplyValue(reply, "descr"), "Hand-made blue widgets and widget repair since 1999.");
    EXPECT_EQ(ReplyValue(reply, "keywords"), "blue widgets, widget repair, custom widgets");

    // The program takes the number of links as the number of lines less 8.
    auto lines = ReplyLines(reply);
    // This assert guards the subtraction below: with fewer than 8 lines, the size_t result would
    // wrap around to a huge count.
    ASSERT_GE(lines.size(), 8u);
    // For example, 12 lines give n = 4, read as link0 to link3; these keys are numbered from 0,
    // unlike the record keys.
    std::size_t n = lines.size() - 8;
    std::vector<std::string> links;
    for (std::size_t k = 0; k < n; ++k) links.push_back(ReplyValue(reply, "link" + std::to_string(k)));
    // Links come back as absolute URLs on the harness base.
    std::string base = harness_->Base() + "/demo/site/";
    // Same-site links only, resolved, without fragments or repeats.
    EXPECT_EQ(links, (std::vector<std::string>{base + "products.html", base + "about.html",
                                               base + "contact.html", base + "nometa.html"}));
    // "nblinks" must agree with the count derived from the line total.
    EXPECT_EQ(ReplyValue(reply, "nblinks"), "4");
}

TEST_F(ServiceScripts, MetaTagsOfASubpage) {
    std::string port = std::to_string(harness_->Port());
    struct Case {
        std::string url;
        std::string result, title, descr, keywords;
    };
    // Each row gives the expected result and three fields. "Not Available" is what a field gets
    // when it is missing or the fetch fails, as with port 1, the unsupported ftp scheme and the
    // empty URL.
    const Case cases[] = {
        {"127.0.0.1:" + port + "/demo/site/products.html", "OK", "Our widgets",
         "Every widget we make.", "widgets, catalogue"},
        {"http://127.0.0.1:" + port + "/demo/site/nometa.html", "OK", "Not Available",
         "Not Available", "Not Available"},
        // declared ISO-8859-1, answered as UTF-8
        {"127.0.0.1:" + port + "/demo/site/latin1.html", "OK", "Caf\xc3\xa9 cr\xc3\xa8me",
         "Not Available", "Not Available"},
        // larger than the 2 MiB cap: the head arrives before the cut
        {"127.0.0.1:" + port + "/demo/site/big.html", "OK", "A very long page",
         "Hand-made blue widgets and widget repair since 1999.",
         "blue widgets, widget repair, custom widgets"},
        // four redirects are followed, six are too many
        {"127.0.0.1:" + port + "/demo/redirect?n=3", "OK", "Blue Widget Works - hand-made widgets",
         "Hand-made blue widgets and widget repair since 1999.",
         "blue widgets, widget repair, custom widgets"},
        {"127.0.0.1:" + port + "/demo/redirect?n=5", "sitenotfound", "Not Available",
         "Not Available", "Not Available"},
        {"127.0.0.1:" + port + "/demo/site/none.html", "sitenotfound", "Not Available",
         "Not Available", "Not Available"},
        {"127.0.0.1:1/", "sitenotfound", "Not Available", "Not Available", "Not Available"},
        {"ftp://127.0.0.1/", "badurl", "Not Available", "Not Available", "Not Available"},
        {"", "missingurl", "Not Available", "Not Available", "Not Available"},
    };
    for (const Case& c : cases) {
        std::string reply = Body("/admin/fetchmetatags2.php3?url=" + Enc(c.url));
        EXPECT_EQ(ReplyValue(reply, "result"), c.result) << c.url;
        EXPECT_EQ(ReplyValue(reply, "title"), c.title) << c.url;
        EXPECT_EQ(ReplyValue(reply, "descr"), c.descr) << c.url;
        EXPECT_EQ(ReplyValue(reply, "keywords"), c.keywords) << c.url;
        EXPECT_EQ(ReplyLines(reply).size(), 8u) << c.url;  // no links from the second script
    }
    // "httpstatus" reports the target's own status, 404 for the missing page.
    EXPECT_EQ(ReplyValue(Body("/admin/fetchmetatags2.php3?url=" +
                              Enc("127.0.0.1:" + port + "/demo/site/none.html")),
                         "httpstatus"),
              "404");
}

TEST_F(ServiceScripts, SiteRankerNamesThePosition) {
    struct Case {
        std::string query;
        std::string expected;  // a part of the result sentence
    };
    // The engine name is matched regardless of case, and the reply uses its capitalised form. For
    // the page count, pages=1 and pages=5 both give one result page and pages=10 gives two. A
    // non-number, an empty keyword or a missing site address each get a message naming the field.
    const Case cases[] = {
        // the program joins keywords with "%2b"; encoded once more by the
        // client it arrives as %252b
        {"engine=Altavista&url=www.bluewidgetworks.test&key1=blue%2bwidgets&pages=5",
         "is ranked number 7 on Altavista for \"blue widgets\" (result page 1)"},
        {"engine=Google&url=www.bluewidgetworks.test&key1=blue%252bwidgets&pages=5",
         "is ranked number 7 on Google"},
        {"engine=lycos&url=bluewidgetworks.test&key1=hand-made&pages=5",
         "is ranked number 1 on Lycos"},
        {"engine=Yahoo&url=www.bluewidgetworks.test&key1=travel&pages=5",
         "was not found in the first 1 page of Yahoo"},
        {"engine=Yahoo&url=www.nowhere.test&key1=widgets&pages=1",
         "was not found in the first 1 page of Yahoo"},
        {"engine=Yahoo&url=www.nowhere.test&key1=widgets&pages=10",
         "was not found in the first 2 pages of Yahoo"},
        {"engine=Excite&url=www.bluewidgetworks.test&key1=widgets&pages=5",
         "\"Excite\" is not supported"},
        {"engine=Google&url=www.bluewidgetworks.test&key1=widgets&pages=many",
         "must be a whole number"},
        {"engine=Google&url=www.bluewidgetworks.test&key1=&pages=5", "keywords"},
        {"engine=Google&key1=widgets&pages=5", "address of your site"},
        {"", "address of your site"},
    };
    for (const Case& c : cases) {
        std::string result = ReplyValue(Body("/admin/vanta/siteranker.php3?" + c.query), "result");
        // Only a part of the sentence is checked; the full sentence is printed on failure.
        EXPECT_NE(result.find(c.expected), std::string::npos) << c.query << "\n" << result;
    }
    // Ranks beyond the first page count across pages.
    std::string page2 = ReplyValue(
        Body("/admin/vanta/siteranker.php3?engine=Google&url=www.computer-help.test"
             "&key1=widgets%2brepair&pages=5"),
        "result");
    // A hit found past the first result page is reported with its page number.
    EXPECT_NE(page2.find("(result page 2)"), std::string::npos) << page2;
}

TEST_F(ServiceScripts, TemplateHoldsAFormPerPublishedTarget) {
    std::string page = Body(
        "/sql/wendrack30.php3?url=www.x.test&email=a%40b.test&title=A+title&category=Autos");
    std::size_t forms = 0;
    // Counts every "<form " in the page; pos moves one character past each match so the search
    // continues forward.
    for (std::size_t pos = 0; (pos = page.find("<form ", pos)) != std::string::npos; ++pos) ++forms;
    // One form per published target, 13 in the sample.
    EXPECT_EQ(forms, 13u);
    std::string base = harness_->Base();
    EXPECT_NE(page.find("<form action=\"" + base + "/demo/ffa/a\" method=\"get\">"),
              std::string::npos);
    EXPECT_NE(page.find("<form action=\"" + base + "/demo/ffa/b\" method=\"post\">"),
              std::string::npos);
    // Values are left as placeholders such as ZOVURL for the program to fill in.
    EXPECT_NE(page.find("name=\"url\" value=\"ZOVURL\""), std::string::npos);
    EXPECT_NE(page.find("name=\"email\" value=\"ZOVJUNKEMAIL\""), std::string::npos);
    // the directory's category parameter, chosen by the category name
    EXPECT_NE(page.find("<select name=\"cat\" data-chosen=\"ZOVCATEGORY\">"), std::string::npos);
    EXPECT_NE(page.find("<option value=\"16\">Small Business</option>"), std::string::npos);
    // fixed values travel as hidden fields
    EXPECT_NE(page.find("<input type=\"hidden\" name=\"delay\" value=\"6\">"), std::string::npos);
    // the query is not filled in: the program fills the placeholders itself
    EXPECT_EQ(page.find("www.x.test"), std::string::npos);

    // A new publication raises the version the login hands out.
    ASSERT_EQ(harness_->Command({"publish-engines", ServerHarness::Sample("engines.json"),
                                 "--base-url", base}),
              0);
    // The publication through the command line raised the template version from 1 to 2.
    EXPECT_EQ(ReplyValue(Login("demo@kestrix.test", "demo"), "versionmanual"), "2");
}

TEST_F(ServiceScripts, PagesAreServed) {
    struct Case {
        std::string path;
        std::string type;
        std::string contains;
    };
    // The three update cases check the same version, an older version offered 4.03, and a version
    // with markup, which must come back escaped.
    const Case cases[] = {
        {"/support.html", "text/html", "Kestrix support"},
        {"/about.html", "text/html", "About Kestrix"},
        {"/useragr.html", "text/html", "User agreement"},
        {"/zovlink5.html", "text/html", "Kestrix news"},
        {"/zovbanner5.gif", "image/gif", "GIF89a"},
        {"/admin/ffalinks.html", "text/html", "href=\"" + harness_->Base() + "/demo/ffa/a\""},
        {"/update_vanta.php3?version=4.03", "text/html", "the latest version"},
        {"/update_vanta.php3?version=4.02", "text/html", "Version 4.03 is available"},
        {"/update_vanta.php3?version=%3Cscript%3E", "text/html", "&lt;script&gt;"},
    };
    for (const Case& c : cases) {
        auto [status, body] = harness_->Get(c.path);
        EXPECT_EQ(status, 200) << c.path;
        EXPECT_NE(body.find(c.contains), std::string::npos) << c.path;
    }
    // An unknown page is a plain 404, while the scripts answer 200 with a result value even for
    // bad input.
    EXPECT_EQ(harness_->Get("/nothing-here.html").first, 404);
}

TEST_F(ServiceScripts, MalformedRequestsGetAResultNamingTheFailure) {
    const std::string paths[] = {"/admin/vanta/login.php3", "/admin/forgot.php3",
                                 "/admin/readdata.php3", "/admin/fetchmetatags.php3",
                                 "/admin/fetchmetatags2.php3", "/admin/vanta/siteranker.php3"};
    // The queries are empty, a bare "?", a key with no "=", broken percent escapes, a
    // 6000-character value with a huge page number, encoded NUL/CR/LF with "result=OK" inside a
    // value, empty and negative values, and a 3000-character URL.
    const std::string queries[] = {"",
                                   "?",
                                   "?email",
                                   "?email=%&pass=%zz&url=%&key1=%2&pages=%",
                                   "?email=" + std::string(6000, 'a') + "&pages=99999999999",
                                   "?url=%00%0d%0a&email=%0d%0aresult=OK&pages=0",
                                   "?url=http://&engine=&pages=-3",
                                   "?url=" + std::string(3000, 'x') + ".test"};
    for (const auto& path : paths) {
        for (const auto& query : queries) {
            // Every script and query pair must answer 200 with a result that is not empty and is
            // not "OK".
            auto [status, body] = harness_->Get(path + query);
            EXPECT_EQ(status, 200) << path << query;
            std::string result = ReplyValue(body, "result");
            EXPECT_FALSE(result.empty()) << path << query;
            EXPECT_NE(result, "OK") << path << query;
            // a value never spills into a line of its own
            for (const auto& line : ReplyLines(body))
                EXPECT_NE(line.find('='), std::string::npos) << path << query << ": " << line;
        }
    }
    // An oversized body is refused before any handler reads it.
    EXPECT_EQ(harness_->PostForm("/admin/forgot.php3", "email=" + std::string(100000, 'a')).first,
              413);
}

TEST_F(ServiceScripts, DemoTargetsAnswerLikeRealOnes) {
    struct Case {
        std::string path;
        std::string form;  // request body; GET when empty
        int status;
        std::string contains;
    };
    // The targets answer in as many ways as real ones do: different success wordings, a full
    // queue, server errors, 404 and 403, a validation page, messages about empty or missing
    // fields, and a bare form when called with no parameters.
    const Case cases[] = {
        {"/demo/ffa/a?url=www.x.test&title=X", "", 200, "has been added"},
        {"/demo/ffa/b", "url=www.x.test&title=X", 200, "Thank you!"},
        {"/demo/ffanet", "url=www.x.test", 200, "added to 12 pages"},
        {"/demo/dir/submit", "url=www.x.test&cat=16", 200,
         "has been submitted to the category Small Business"},
        {"/demo/dir/submit?url=www.x.test&cat=", "", 200, "Please choose one of our categories"},
        {"/demo/engine/addurl?url=http://www.x.test", "", 200, "URL received: http://www.x.test"},
        {"/demo/engine/plain", "url=www.x.test", 200, "Thank you for your submission."},
        {"/demo/engine/busy?url=www.x.test", "", 200, "queue is full"},
        {"/demo/engine/broken?url=www.x.test", "", 500, "Server Error"},
        {"/demo/missing/addurl?url=www.x.test", "", 404, "404 Not Found"},
        {"/demo/forbidden", "url=www.x.test", 403, "Forbidden"},
        {"/demo/validate", "url=www.x.test", 200, "Validate"},
        {"/demo/slow?url=www.x.test&delay=0", "", 200, "URL received"},
        {"/demo/ffa/a?url=", "", 200, "the URL field is empty"},
        // without parameters a target shows its own submission form
        {"/demo/dir/submit", "", 200, "<select name=\"cat\">"},
    };
    for (const Case& c : cases) {
        // The same case table drives both methods: GET when there is no form body, POST otherwise.
        auto [status, body] = c.form.empty() ? harness_->Get(c.path)
                                             : harness_->PostForm(c.path, c.form);
        EXPECT_EQ(status, c.status) << c.path;
        EXPECT_NE(body.find(c.contains), std::string::npos) << c.path << "\n" << body;
    }
    // The FFA page lists what was added, escaped.
    harness_->Get("/demo/ffa/c?url=" + Enc("www.<b>.test") + "&title=" + Enc("<script>"));
    std::string page = harness_->Get("/demo/ffa/c").second;
    // The title must appear escaped, and the raw tag must not appear anywhere on the page.
    EXPECT_NE(page.find("&lt;script&gt;"), std::string::npos);
    EXPECT_EQ(page.find("<script>"), std::string::npos);
}

}  // namespace
}  // namespace kestrix::test
