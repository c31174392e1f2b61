/*
 * Checks three pieces of reply handling. JudgeReply turns an engine's two success texts, the user,
 * the reply body and the transport reason into an Outcome of line suffix, status and success flag.
 * UpdateLog keeps one row per engine and URL in a TMlb2 log table, with submission and success
 * counts. DetailsPageName and ReportFileName make file names. When the first success text is
 * exactly "--" after placeholders are filled, error texts in the body decide; otherwise one of the
 * success texts must appear.
 */
#include <gtest/gtest.h>

#include "core/reports/ReportName.h"
#include "core/store/Mlb2.h"
#include "core/submit/ReplyJudge.h"

namespace kestrix {
namespace {

User SampleUser() {
    User u;
    u.URL = "http://shop.test/";
    u.Email = "owner@shop.test";
    u.Title = "Shoe Shop";
    return u;
}

// Only the two success texts vary; the URL, request and other fields are fixed.
Engine Target(const std::string& s1, const std::string& s2 = "") {
    return Engine{"Finder", "http://finder.test/add", "u=ZOVURL", s1, s2, "G", "", "", "Engine"};
}

TEST(JudgeReply, Table) {
    struct Case {
        const char* what;
        std::string s1, s2, body, reason;
        std::string suffix, status;
        bool success;
    };
    const Case cases[] = {
        // Targets without success texts: the error table, the last text found decides.
        {"nothing found", "--", "", "<html>thanks</html>", "OK", " - successful", "Success", true},
        {"empty reply", "--", "", "", "Connection refused", " - successful", "Success", true},
        {"404", "--", "", "Error 404", "OK", " - Not found", "Not found", false},
        {"Forbidden", "--", "", "403 Forbidden", "OK", " - Forbidden", "Forbidden", false},
        {"Server Error", "--", "", "Internal Server Error", "OK", " - Server Error", "Server Error",
         false},
        {"Not found", "--", "", "Page Not found", "OK", " - Not found", "Not found", false},
        {"Not Found", "--", "", "Page Not Found", "OK", " - Not found", "Not found", false},
        {"System Error", "--", "", "A System Error occurred", "OK", " - System Error",
         "System error", false},
        {"404 then Validate", "--", "", "404 ... please Validate", "OK", " - Must validate",
         "Validate", true},
        {"Validate wins over everything", "--", "", "Validate System Error Forbidden", "OK",
         " - Must validate", "Validate", true},
        {"404 then Forbidden", "--", "", "404 Forbidden", "OK", " - Forbidden", "Forbidden", false},
        {"Server Error then System Error", "--", "", "Server Error / System Error", "OK",
         " - System Error", "System error", false},
        {"case matters", "--", "", "system error, not found, validate", "OK", " - successful",
         "Success", true},
        {"reason ignored for error table", "--", "", "404", "Not Found", " - Not found",
         "Not found", false},
        // Targets with success texts.
        {"first text found", "Thank you", "", "Thank you for adding", "OK", " - successful",
         "Success", true},
        {"second text found", "Thank you", "Added", "Site Added", "OK", " - successful", "Success",
         true},
        {"texts are case-sensitive", "Thank you", "", "thank you", "OK", " - failed", "Failed",
         false},
        {"filled before the search", "Added ZOVURL", "", "Added http://shop.test/", "OK",
         " - successful", "Success", true},
        {"empty first text never found", "", "", "anything", "OK", " - failed", "Failed", false},
        {"reason shown", "Thanks", "", "", "Not Found", " - failed - Not Found", "Failed", false},
        {"reason OK hidden", "Thanks", "", "", "OK", " - failed", "Failed", false},
        {"reason 0 hidden", "Thanks", "", "", "0", " - failed", "Failed", false},
        {"reason empty hidden", "Thanks", "", "", "", " - failed", "Failed", false},
        {"error texts unused", "Thanks", "", "Validate", "OK", " - failed", "Failed", false},
        {"dash marker only when exact", "-- ", "", "Validate", "OK", " - failed", "Failed", false},
    };
    // As the table shows, "Validate" takes precedence over every other error text, and the reason
    // is used only for a failure against success texts. The reason is hidden when it is "OK", "0"
    // or empty.
    for (const Case& c : cases) {
        const Outcome o = JudgeReply(Target(c.s1, c.s2), SampleUser(), c.body, c.reason);
        EXPECT_EQ(o.LineSuffix, c.suffix) << c.what;
        EXPECT_EQ(o.Status, c.status) << c.what;
        EXPECT_EQ(o.Success, c.success) << c.what;
    }
}

TEST(JudgeReply, DashMarkerMayComeFromAPlaceholder) {
    User u = SampleUser();
    u.Title = "--";
    // The title "--" replaces ZOVTITLE, so the filled first text becomes the marker and the error
    // texts apply.
    const Outcome o = JudgeReply(Target("ZOVTITLE"), u, "Validate", "OK");
    EXPECT_EQ(o.Status, "Validate");
}

class LogUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        // Every column of the log table is added before a test writes any row.
        for (const auto& f : LogTableFields())
            log.AddField(f);
    }
    // The rows as "Engine|URL|Submitted|Status|Nbsubmit|Nbsuccess".
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        // Rows are numbered from 1. Value reads the row most recently chosen with GoToRow, so the
        // move must come first.
        for (long r = 1; r <= log.RowCount(); ++r) {
            log.GoToRow(r);
            rows.push_back(log.Value("Engine") + "|" + log.Value("URL") + "|" +
                           log.Value("Submitted") + "|" + log.Value("Status") + "|" +
                           log.Value("Nbsubmit") + "|" + log.Value("Nbsuccess"));
        }
        return rows;
    }
    void AddRow(const std::vector<std::string>& values) {
        log.AddRow();
        log.GoToRow(log.RowCount());
        // Values go in LogTableFields order, which starts with URL and then Engine, the reverse of
        // the order Rows prints.
        for (std::size_t k = 0; k < values.size(); ++k)
            log.SetValue(LogTableFields()[k], values[k]);
    }
    TMlb2 log;
};

TEST_F(LogUpdate, FirstAndRepeatedSubmissions) {
    UpdateLog(log, "Finder", "http://a.test/", "Success", "01/02/2026");
    EXPECT_EQ(Rows(), std::vector<std::string>{"Finder|http://a.test/|01/02/2026|Success|1|1"});
    UpdateLog(log, "Finder", "http://a.test/", "Failed", "03/02/2026");
    UpdateLog(log, "Finder", "http://b.test/", "Validate", "03/02/2026");
    UpdateLog(log, "Other", "http://a.test/", "Not found", "04/02/2026");
    UpdateLog(log, "Finder", "http://b.test/", "Success", "05/02/2026");
    // A repeat overwrites date and status and adds 1 to Nbsubmit. Nbsuccess grows only for
    // "Success", so "Validate" does not count. New engine and URL pairs are added at the end in
    // the order first seen.
    EXPECT_EQ(Rows(), (std::vector<std::string>{
                          "Finder|http://a.test/|03/02/2026|Failed|2|1",
                          "Finder|http://b.test/|05/02/2026|Success|2|1",
                          "Other|http://a.test/|04/02/2026|Not found|1|0",
                      }));
}

TEST_F(LogUpdate, FirstMatchingRowOnlyAndExactNames) {
    AddRow({"http://a.test/", "Finder", "x", "Success", "3", "2"});
    AddRow({"http://a.test/", "Finder", "y", "Failed", "7", "0"});  // a duplicate, never reached
    AddRow({"http://a.test/", "finder", "z", "Failed", "1", "0"});
    UpdateLog(log, "Finder", "http://a.test/", "Success", "today");
    // Only the first matching row changes, from 3|2 to 4|3. Engine names must match exactly, so
    // "finder" is a separate row.
    EXPECT_EQ(Rows(), (std::vector<std::string>{
                          "Finder|http://a.test/|today|Success|4|3",
                          "Finder|http://a.test/|y|Failed|7|0",
                          "finder|http://a.test/|z|Failed|1|0",
                      }));
}

TEST_F(LogUpdate, DamagedCountsAreRepairedNotFatal) {
    AddRow({"http://a.test/", "A", "d", "Success", "many", "lots"});
    AddRow({"http://a.test/", "B", "d", "Failed", "", ""});
    AddRow({"http://a.test/", "C", "d", "Failed", "-4", "2"});
    AddRow({"http://a.test/", "D", "d", "Failed", "9223372036854775807", "1"});
    UpdateLog(log, "A", "http://a.test/", "Success", "t");
    UpdateLog(log, "B", "http://a.test/", "Failed", "t");
    UpdateLog(log, "C", "http://a.test/", "Failed", "t");
    UpdateLog(log, "D", "http://a.test/", "Failed", "t");
    // Counts that are not numbers, or are empty or negative, restart at 0 before the increment,
    // which gives 1. The largest 64-bit value stays as it is. Nbsuccess may exceed Nbsubmit, as 1
    // against 2 shows.
    EXPECT_EQ(Rows(), (std::vector<std::string>{
                          "A|http://a.test/|t|Success|1|1",
                          "B|http://a.test/|t|Failed|1|0",
                          "C|http://a.test/|t|Failed|1|2",
                          "D|http://a.test/|t|Failed|9223372036854775807|1",
                      }));
}

TEST(FileNames, DetailsAndReportNames) {
    const std::tuple<std::string, std::string, std::string> details[] = {
        {"Finder", "http://shop.test/a?b=1", "Finder - http---shop.test-a-b=1.html"},
        {"A/B:C", "x", "A-B-C - x.html"},
        {"<*|\\>", "plain", "----- - plain.html"},
        {"\xe9t\xe9", "u", "\xe9t\xe9 - u.html"},
    };
    for (const auto& [name, url, want] : details)
        EXPECT_EQ(DetailsPageName(name, url), want);

    const std::pair<std::string, std::string> reports[] = {
        {"shop.test/index.html", "shop-test-index-Report.html"},
        {"myhtmlpage.test", "mypage-testReport.html"},
        {"Http://shop.test/", "shop-test-Report.html"},
        {"http://shop.test/", "http:--shop-test-Report.html"},  // only this capitalisation goes
        {"HTTP://a.htm", "HTTP:--a-Report.html"},
        {"a.xhtmlx", "a-xxReport.html"},
        {"", "Report.html"},
    };
    for (const auto& [url, want] : reports)
        EXPECT_EQ(ReportFileName(url), want) << url;
}

}  // namespace
}  // namespace kestrix
