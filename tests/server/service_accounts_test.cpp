// Password reset by mail, login failure limits, the address refusal of the
// meta-tag scripts and the FTP download of the engine database: each test
// with a server of its own, since they change its state or its options.

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "Query.h"
#include "ServerHarness.h"
#include "core/engines/EngineDatabase.h"
#include "core/service/Cipher.h"

namespace kestrix::test {
namespace {

namespace fs = std::filesystem;
using kestrix::server::EncodeComponent;

// Sends a GET through the harness and returns only the "result" value of the reply body. The HTTP
// status, the first member of the pair, is dropped, so a failed request shows up only as whatever
// ReplyValue finds in that body.
std::string Result(const ServerHarness& h, const std::string& pathAndQuery) {
    return ReplyValue(h.Get(pathAndQuery).second, "result");
}

// Builds the same login query the program sends, with a fixed version of 4.03. Address and
// password both go through EncodeComponent, so a password with a space, such as "n3w pass",
// reaches the script intact.
std::string LoginResult(const ServerHarness& h, const std::string& email, const std::string& pass) {
    return Result(h, "/admin/vanta/login.php3?email=" + EncodeComponent(email) +
                         "&pass=" + EncodeComponent(pass) + "&version=4.03");
}

// Lists the mail files the server wrote into its data folder's outbox. They are sorted because
// directory_iterator order is unspecified, which keeps mails[0] stable. If the folder is missing,
// the iterator throws instead of returning an empty list.
std::vector<fs::path> Outbox(const ServerHarness& h) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(h.Data() / "outbox")) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Reads the whole file in binary mode so the "\r\n" line ends in mail headers survive for the
// checks. If the file does not exist, nothing is streamed and the result is an empty string; the
// port-polling loop relies on that.
std::string ReadText(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The steps run in a fixed order on one server: first refusals with no mail, then one mail whose
// token is reused through failed and successful resets, then the single use of the token, then the
// hourly cap.
TEST(ServiceAccounts, ForgottenPasswordMailsAOneTimeResetLink) {
    ServerHarness h;
    ASSERT_TRUE(h.Ok()) << h.Error();

    EXPECT_EQ(Result(h, "/admin/forgot.php3?email=nobody%40kestrix.test"), "bad");
    EXPECT_EQ(Result(h, "/admin/forgot.php3?email="), "bad");
    // Neither refusal may write mail, so the one mail counted next comes from the known address
    // alone.
    EXPECT_TRUE(Outbox(h).empty());

    EXPECT_EQ(Result(h, "/admin/forgot.php3?email=demo%40kestrix.test"), "found");
    auto mails = Outbox(h);
    ASSERT_EQ(mails.size(), 1u);
    std::string mail = ReadText(mails[0]);
    EXPECT_NE(mail.find("To: <demo@kestrix.test>\r\n"), std::string::npos);
    EXPECT_EQ(mail.find("demo\r\n"), std::string::npos);  // no password in the mail
    std::smatch m;
    // The link must start with this server's base URL. Group 1 keeps the path and query for h.Get,
    // and group 2 keeps only the 64 hex digits for the POST bodies.
    ASSERT_TRUE(std::regex_search(mail, m, std::regex(h.Base() + "(/admin/reset\\.php3\\?token=([0-9a-f]{64}))")))
        << mail;
    std::string link = m[1], token = m[2];

    // Opening the link by GET shows the form without using up the token, since the same token
    // still changes the password further down.
    EXPECT_NE(h.Get(link).second.find("name=\"password\""), std::string::npos);
    // A confirmation that differs is refused, and the token stays usable afterwards.
    EXPECT_NE(h.PostForm("/admin/reset.php3", "token=" + token + "&password=newpass&confirm=other")
                  .second.find("differ"),
              std::string::npos);
    // "abc" has three characters, one below the 4 to 128 range the message names.
    EXPECT_NE(h.PostForm("/admin/reset.php3", "token=" + token + "&password=abc&confirm=abc")
                  .second.find("4 to 128"),
              std::string::npos);
    EXPECT_EQ(LoginResult(h, "demo@kestrix.test", "demo"), "OK");  // unchanged so far
    // Someone guessed meanwhile and closed the account; the reset opens it.
    for (int i = 0; i < 5; ++i) LoginResult(h, "demo@kestrix.test", "guess");
    // Five wrong guesses are enough to lock the account, so even the right password is refused
    // from here on.
    EXPECT_EQ(LoginResult(h, "demo@kestrix.test", "demo"), "invalidpassword");
    // In form encoding "+" becomes a space, so the new password is "n3w pass". The successful
    // reset also lifts the lock, as the next login shows.
    EXPECT_NE(h.PostForm("/admin/reset.php3", "token=" + token + "&password=n3w+pass&confirm=n3w+pass")
                  .second.find("has been changed"),
              std::string::npos);
    EXPECT_EQ(LoginResult(h, "demo@kestrix.test", "n3w pass"), "OK");
    // The old password is rejected once the reset has gone through.
    EXPECT_EQ(LoginResult(h, "demo@kestrix.test", "demo"), "invalidpassword");

    // The link works once; a made-up one never.
    EXPECT_NE(h.PostForm("/admin/reset.php3", "token=" + token + "&password=again1&confirm=again1")
                  .second.find("not valid"),
              std::string::npos);
    // A token of the right shape, 64 hex characters, that was never issued is refused on GET as
    // well.
    EXPECT_NE(h.Get("/admin/reset.php3?token=" + std::string(64, 'a')).second.find("not valid"),
              std::string::npos);
    // A token that is not hex at all must also get the normal "not valid" page.
    EXPECT_NE(h.Get("/admin/reset.php3?token=%27%3B--").second.find("not valid"),
              std::string::npos);

    // At most three mails an hour per account; the answer stays "found".
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Result(h, "/admin/forgot.php3?email=demo%40kestrix.test"), "found");
    // One mail went out earlier, so only two of these four requests can add mail: 1 + 2 = 3, the
    // hourly cap. Every reply still says "found", so the reply does not show that mail was held
    // back.
    EXPECT_EQ(Outbox(h).size(), 3u);
}

TEST(ServiceAccounts, ResetMailGoesToTheConfiguredSmtpServer) {
    // A small SMTP server that appends every message it receives to a file.
    const char* script =
        "import asyncore, os, smtpd, sys\n"
        "class Sink(smtpd.SMTPServer):\n"
        "    def process_message(self, peer, sender, rcpts, data, **kw):\n"
        "        with open(sys.argv[2], 'ab') as f:\n"
        "            f.write(('RCPT ' + ','.join(rcpts) + '\\n').encode() + data)\n"
        "s = Sink(('127.0.0.1', 0), None, decode_data=False)\n"
        "open(sys.argv[1] + '.tmp', 'w').write('%d\\n' % s.socket.getsockname()[1])\n"
        "os.replace(sys.argv[1] + '.tmp', sys.argv[1])\n"
        "asyncore.loop()\n";
    // The process id in the folder name keeps test processes that run at the same time on one
    // machine from sharing files.
    std::string dir = (fs::temp_directory_path() / ("kestrix-smtp-" + std::to_string(getpid()))).string();
    fs::create_directories(dir);
    // The script writes its port to a .tmp file and renames it into place, so the loop below never
    // reads a half-written file. The trailing newline marks the file as complete. The third path
    // is the log shown if no port appears.
    Process smtp({"/usr/bin/python3", "-W", "ignore", "-c", script, dir + "/port", dir + "/mail"},
                 dir + "/log");
    int port = 0;
    // Polls up to 500 times with 20 ms pauses, about 10 seconds in all. While the file is missing,
    // ReadText returns "" and the loop waits.
    for (int i = 0; i < 500 && port == 0; ++i) {
        std::string text = ReadText(dir + "/port");
        if (!text.empty() && text.back() == '\n') port = std::stoi(text);
        else std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A port of 0 means the sink never reported a port; its log is printed to show why.
    ASSERT_GT(port, 0) << ReadText(dir + "/log");

    ServerOptions options;
    options.configPatch = R"({"mail": {"smtp_url": "smtp://127.0.0.1:)" + std::to_string(port) +
                          R"(", "from": "Kestrix <service@kestrix.test>"}})";
    ServerHarness h(options);
    ASSERT_TRUE(h.Ok()) << h.Error();
    EXPECT_EQ(Result(h, "/admin/forgot.php3?email=demo%40kestrix.test"), "found");
    std::string mail = ReadText(dir + "/mail");
    EXPECT_NE(mail.find("RCPT demo@kestrix.test\n"), std::string::npos) << mail;
    EXPECT_NE(mail.find(h.Base() + "/admin/reset.php3?token="), std::string::npos) << mail;
    // With an SMTP server configured, the mail goes only to the sink and nothing is written to the
    // outbox.
    EXPECT_TRUE(Outbox(h).empty());
    // The sink is stopped before the next request so that delivery must fail.
    smtp.Stop();

    // With the SMTP server gone the mail cannot leave: the program is told.
    EXPECT_EQ(Result(h, "/admin/forgot.php3?email=demo%40kestrix.test"), "internal");
    // The error_code overload keeps a cleanup failure from throwing after all the checks have
    // passed.
    std::error_code ec;
    fs::remove_all(dir, ec);
}

TEST(ServiceAccounts, LoginFailuresAreLimitedPerAccountAndPerAddress) {
    ServerOptions options;
    options.configPatch =
        R"({"limits": {"login_failures_per_account": 3, "login_failures_per_address": 6}})";
    ServerHarness h(options);
    ASSERT_TRUE(h.Ok()) << h.Error();
    // The second account is created through the command line, with its password on standard input
    // and an exit status of 0 expected. It shows that a lock on one account leaves other accounts
    // alone.
    ASSERT_EQ(h.Command({"add-account", "other@kestrix.test", "--password-stdin"}, "other\n"), 0);

    // Three wrong passwords reach login_failures_per_account, which is 3 here.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(LoginResult(h, "demo@kestrix.test", "guess" + std::to_string(i)),
                  "invalidpassword");
    // The account is closed for the window, the right password included,
    // also for the account data script.
    EXPECT_EQ(LoginResult(h, "demo@kestrix.test", "demo"), "invalidpassword");
    // The account data script uses the same lock as the login script.
    EXPECT_EQ(Result(h, "/admin/readdata.php3?email=demo%40kestrix.test&pass=demo"),
              "invalidpassword");
    // The lock is per account, and the caller's address is still under its limit of 6 at this
    // point.
    EXPECT_EQ(LoginResult(h, "other@kestrix.test", "other"), "OK");

    // Unknown addresses count against the caller's address.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(LoginResult(h, "x" + std::to_string(i) + "@kestrix.test", "x"), "getlogin");
    // By now this address has at least six failures: the three guesses and the three unknown
    // addresses. That blocks even a correct login to an account that is not locked.
    EXPECT_EQ(LoginResult(h, "other@kestrix.test", "other"), "invalidpassword");

    // Nothing secret reaches the log.
    std::string log = ReadText(h.Data() / "server.log");
    // Neither the guessed passwords nor a raw "pass=" query may appear in the server log.
    EXPECT_EQ(log.find("guess"), std::string::npos);
    EXPECT_EQ(log.find("pass="), std::string::npos);
}

TEST(ServiceAccounts, MetaTagsRefuseLoopbackAndPrivateAddresses) {
    ServerOptions options;
    // The harness default lets the meta-tag scripts fetch its own loopback pages, which the other
    // suite relies on; this test switches that off.
    options.allowPrivateFetch = false;
    ServerHarness h(options);
    ASSERT_TRUE(h.Ok()) << h.Error();
    std::string port = std::to_string(h.Port());
    // The list covers loopback written several ways (a name, IPv6, one hex number, one decimal
    // number, the short dotted form, IPv4-mapped IPv6, the all-zero address), plus private,
    // link-local, shared and unique-local ranges. Entries with the harness port point at a live
    // server, so only the address check can refuse them.
    const std::string targets[] = {
        "127.0.0.1:" + port + "/demo/site/",
        "localhost:" + port + "/demo/site/",
        "http://[::1]:" + port + "/",
        "0x7f000001:" + port + "/",  // 127.0.0.1 written as one hex number
        "2130706433:" + port + "/",  // and as one decimal number
        "127.1:" + port + "/",
        "10.0.0.1/",
        "172.16.5.4/",
        "192.168.1.1/",
        "169.254.169.254/latest/meta-data/",
        "100.64.0.1/",
        "[fd00::1]/",
        "[::ffff:127.0.0.1]:" + port + "/",
        "0.0.0.0:" + port + "/",
    };
    for (const auto& target : targets) {
        // Both scripts must refuse every target in the same way.
        for (const char* script : {"/admin/fetchmetatags.php3", "/admin/fetchmetatags2.php3"}) {
            std::string reply = h.Get(std::string(script) + "?url=" + EncodeComponent(target)).second;
            // A refusal is an ordinary reply, with result "sitenotfound", an error that names the
            // cause, and the usual placeholder title.
            EXPECT_EQ(ReplyValue(reply, "result"), "sitenotfound") << target;
            EXPECT_EQ(ReplyValue(reply, "error"), "address not allowed") << target;
            EXPECT_EQ(ReplyValue(reply, "title"), "Not Available") << target;
        }
    }
}

// libcurl write callback that appends each chunk to the std::string given as CURLOPT_WRITEDATA. It
// returns the full byte count because returning less makes libcurl abort with a write error.
size_t Collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

// Downloads a file by FTP as the program does; the curl result.
CURLcode FtpGet(int port, const std::string& user, const std::string& password,
                const std::string& path, std::string& body) {
    CURL* curl = curl_easy_init();
    std::string url = "ftp://127.0.0.1:" + std::to_string(port) + "/" + path;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
    // Binary transfer mode keeps the database bytes exactly as stored for the parser.
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
    // A 20-second limit makes a stalled server fail the test instead of hanging it.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    // The tests compare this code directly: CURLE_OK on success and CURLE_LOGIN_DENIED for a wrong
    // password.
    CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return rc;
}

TEST(ServiceFtp, EngineDatabaseDownloadsWithTheDecipheredAccount) {
    ServerHarness h;
    ASSERT_TRUE(h.Ok()) << h.Error();
    // StartFtp gives the listening port, and anything above 0 is treated as started.
    int port = h.StartFtp();
    ASSERT_GT(port, 0);

    std::string reply = h.Get("/admin/vanta/login.php3?email=demo%40kestrix.test&pass=demo"
                              "&version=4.03")
                            .second;
    ASSERT_EQ(ReplyValue(reply, "result"), "OK");
    CipherSettings cipher = CipherSettings::Defaults();
    // The login reply carries "anv" and "losen" enciphered. Deciphering them with the program's
    // default key and fill gives values that test false when deciphering fails.
    auto user = decryptMe(ReplyValue(reply, "anv"), cipher.CipherKey, cipher.KeyFill);
    auto password = decryptMe(ReplyValue(reply, "losen"), cipher.CipherKey, cipher.KeyFill);
    ASSERT_TRUE(user && password);

    std::string bytes;
    // The path is relative to the FTP account's root, the same tree that the final check looks for
    // under the data folder's "ftp" directory.
    ASSERT_EQ(FtpGet(port, *user, *password, "zorvane-www/admin/newengines.dat", bytes), CURLE_OK);
    std::vector<Engine> engines;
    std::string error;
    ASSERT_TRUE(ParseEngineDatabase(bytes, engines, error)) << error;
    // The sample database holds 13 engines, the same number as the forms on the published template
    // page.
    ASSERT_EQ(engines.size(), 13u);
    EXPECT_EQ(engines[0].Name, "Demo FFA Links A");
    EXPECT_EQ(engines[0].URL, h.Base() + "/demo/ffa/a");
    EXPECT_EQ(engines[0].Method, "G");
    // rfind with position 0 works as a starts-with test on the fourth engine's category map.
    EXPECT_EQ(engines[3].CategoryMap.rfind("&ZOVCATEGORYNAME=cat&ZOVAUTOS=1", 0), 0u);

    // A wrong password is refused, and the folder cannot be written to.
    std::string ignored;
    // The same user with a wrong password must get the specific login-denied code, not some other
    // failure.
    EXPECT_EQ(FtpGet(port, *user, "wrong", "zorvane-www/admin/newengines.dat", ignored),
              CURLE_LOGIN_DENIED);
    CURL* curl = curl_easy_init();
    std::string url = "ftp://127.0.0.1:" + std::to_string(port) + "/zorvane-www/admin/x.dat";
    std::string payload = "x";
    // fmemopen wraps the one-byte payload as a FILE*, which libcurl reads for the upload when no
    // read callback is set.
    FILE* in = fmemopen(payload.data(), payload.size(), "rb");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERNAME, user->c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password->c_str());
    // With UPLOAD set, the request tries to store x.dat in the engine folder.
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READDATA, in);
    EXPECT_NE(curl_easy_perform(curl), CURLE_OK);
    curl_easy_cleanup(curl);
    fclose(in);
    // A failed transfer alone proves little, so the check also confirms that no file reached the
    // FTP tree on disk.
    EXPECT_FALSE(fs::exists(h.Data() / "ftp" / "zorvane-www" / "admin" / "x.dat"));
}

}  // namespace
}  // namespace kestrix::test
