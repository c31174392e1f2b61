/*
 * Answers the web requests of the desktop program and the service's own pages. Handle matches the
 * exact path to a handler. The ".php3" scripts reply with plain-text Reply lines, and the pages
 * reply with HTML framed by PageFrame. Login and ReadData share CheckCredentials, which counts
 * failures per account and per address in failures_. Forgot stores a digest of a random token and
 * mails the token. ResetPage later checks and consumes that digest, sets the new hash and clears
 * the account's failures. The store, configuration and both limiters are shared by all requests.
 */
#include "Service.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <iostream>
#include <sstream>

#include "Assets.h"
#include "EngineList.h"
#include "HtmlMeta.h"
#include "Mailer.h"
#include "PageFetcher.h"
#include "Passwords.h"
#include "RankChecker.h"
#include "Reply.h"
#include "Templates.h"
#include "core/service/Cipher.h"

namespace kestrix::server {
namespace {

// Shown in place of a page title, description or keywords that came out empty.
constexpr const char* kNotAvailable = "Not Available";
constexpr std::size_t kMaxLinks = 100;
// Lifetime of a reset token in seconds, so a link stays usable for one hour after it is issued.
constexpr std::int64_t kResetLifetime = 3600;

void Text(WebResponse& response, const Reply& reply) {
    response.contentType = "text/plain; charset=utf-8";
    response.body = reply.Text();
}

// Unix time in seconds from the wall clock, used for token expiry and the hourly mail count.
std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string OrNotAvailable(const std::string& value) {
    return value.empty() ? std::string(kNotAvailable) : value;
}

// Compares dotted version texts number by number ("4.10" > "4.9").
int CompareVersions(const std::string& a, const std::string& b) {
    // A part that is missing counts as 0, so "4.1" equals "4.1.0". A part that stol cannot read at
    // all also counts as 0. For example, "4.10" against "4.9" compares 4 with 4 and then 10 with
    // 9, giving 1.
    std::istringstream sa(a), sb(b);
    std::string pa, pb;
    while (true) {
        bool ha = static_cast<bool>(std::getline(sa, pa, '.'));
        bool hb = static_cast<bool>(std::getline(sb, pb, '.'));
        if (!ha && !hb) return 0;
        long na = 0, nb = 0;
        try {
            na = ha ? std::stol(pa) : 0;
        } catch (...) {
        }
        try {
            nb = hb ? std::stol(pb) : 0;
        } catch (...) {
        }
        // The first pair of numbers that differ decides, and the loop ends only when both texts
        // run out.
        if (na != nb) return na < nb ? -1 : 1;
    }
}

// A file in the www directory takes precedence over the built-in copy. The text is empty when
// neither exists.
std::string SearchIndexText(const DataPaths& paths) {
    std::string text;
    if (ReadFile(paths.Www() / "demo-search.txt", text)) return text;
    auto builtin = BuiltinAsset("demo-search.txt");
    return builtin ? std::string(*builtin) : std::string{};
}

}  // namespace

// Both limiters use the configured window but never less than one second, so a zero or negative
// setting still gives a working window.
Service::Service(DataPaths paths, Config config, Store& store, ServeOptions options)
    : paths_(std::move(paths)),
      config_(std::move(config)),
      store_(store),
      options_(std::move(options)),
      failures_(std::chrono::seconds(std::max(1, config_.failureWindowSeconds))),
      resetRequests_(std::chrono::seconds(std::max(1, config_.failureWindowSeconds))),
      demo_(SearchIndexText(paths_)) {}

void Service::Handle(const WebRequest& request, WebResponse& response) {
    const std::string& p = request.path;
    try {
        if (p == "/admin/vanta/login.php3") {
            Login(request, response);
        } else if (p == "/admin/forgot.php3") {
            Forgot(request, response);
        } else if (p == "/admin/readdata.php3") {
            ReadData(request, response);
        } else if (p == "/admin/fetchmetatags.php3") {
            MetaTags(request, response, true);
        } else if (p == "/admin/fetchmetatags2.php3") {
            MetaTags(request, response, false);
        } else if (p == "/admin/vanta/siteranker.php3") {
            SiteRanker(request, response);
        } else if (p == "/sql/wendrack30.php3") {
            Template(request, response);
        } else if (p == "/update_vanta.php3") {
            UpdatePage(request, response);
        } else if (p == "/admin/reset.php3") {
            ResetPage(request, response);
        } else if (p == "/admin/ffalinks.html") {
            // The links page is taken from the www file or built-in asset first, then from the
            // generated file, and last from a page built from an empty list.
            if (!StaticPage("ffalinks.html", response)) {
                std::string page;
                response.body = ReadFile(paths_.Generated() / kLinksFile, page)
                                    ? page
                                    : BuildLinksPage({});
            }
        } else if (p == "/" || p == "/index.html") {
            StaticPage("index.html", response);
        } else if (p == "/support.html" || p == "/about.html" || p == "/useragr.html" ||
                   p == "/zovlink5.html" || p == "/zovbanner5.gif") {
            StaticPage(p.substr(1), response);
        } else if (demo_.Handle(request, response)) {
        } else {
            response.status = 404;
            response.body = PageFrame("Not found", "<p>There is no page at this address.</p>");
        }
    } catch (const std::exception&) {
        // A script answers with a result the program understands; a page
        // with a plain error. Nothing about the fault goes to the client.
        response = WebResponse{};
        if (p.ends_with(".php3")) {
            Text(response, Reply().Add("result", "internal"));
        } else {
            response.status = 500;
            response.body = PageFrame("Server error", "<p>Sorry, a server error occurred.</p>");
        }
    }
}

// The content type is set from the name before reading. When neither the file nor a built-in asset
// exists, it falls back to HTML and the body is left for the caller to fill.
bool Service::StaticPage(const std::string& name, WebResponse& response) {
    std::string bytes;
    response.contentType = ContentTypeFor(name);
    if (ReadFile(paths_.Www() / name, bytes)) {
        response.body = std::move(bytes);
        return true;
    }
    if (auto builtin = BuiltinAsset(name)) {
        response.body = std::string(*builtin);
        return true;
    }
    response.contentType = "text/html; charset=utf-8";
    return false;
}

// The throttle check comes first, so a locked account or address costs no store lookup and no
// password verification. An unknown account records a failure against the address only, while a
// wrong password records one against both keys. On success, a hash made with older limits is
// replaced. If that new hash cannot be made, the old one stays.
Service::Check Service::CheckCredentials(const std::string& email, const std::string& password,
                                         const std::string& address, Account& account) {
    const std::string accountKey = "account:" + Lower(CollapseSpace(email));
    const std::string addressKey = "address:" + address;
    if (failures_.Count(accountKey) >= config_.maxFailuresPerAccount ||
        failures_.Count(addressKey) >= config_.maxFailuresPerAddress) {
        return Check::Throttled;
    }
    auto found = store_.FindAccount(email);
    if (!found) {
        failures_.Record(addressKey);
        return Check::UnknownAccount;
    }
    if (!VerifyPassword(found->passwordHash, password)) {
        failures_.Record(accountKey);
        failures_.Record(addressKey);
        return Check::BadPassword;
    }
    if (NeedsRehash(found->passwordHash, config_.pwhashOpsLimit, config_.pwhashMemLimit)) {
        std::string hash = HashPassword(password, config_.pwhashOpsLimit, config_.pwhashMemLimit);
        if (!hash.empty()) store_.SetPasswordHash(found->id, hash);
    }
    account = *found;
    return Check::Ok;
}

void Service::Login(const WebRequest& request, WebResponse& response) {
    std::string email = CollapseSpace(request.params.GetOr("email"));
    std::string password = request.params.GetOr("pass");
    Reply reply;
    if (email.empty()) {
        // An empty email asks the program for a login, with the same three lines as every other
        // failure answer.
        Text(response, reply.Add("result", "getlogin").Add("anv", "").Add("losen", ""));
        return;
    }
    Account account;
    switch (CheckCredentials(email, password, request.remoteAddr, account)) {
        case Check::UnknownAccount:
            Text(response, reply.Add("result", "getlogin").Add("anv", "").Add("losen", ""));
            return;
        case Check::BadPassword:
        // A throttled login gets the same answer as a wrong password, so a client cannot tell the
        // two apart.
        case Check::Throttled:
            Text(response, reply.Add("result", "invalidpassword").Add("anv", "").Add("losen", ""));
            return;
        case Check::Ok:
            break;
    }
    auto hints = store_.GetHints();
    if (!hints) {
        Text(response, reply.Add("result", "internal").Add("anv", "").Add("losen", ""));
        return;
    }
    // The OK reply carries the configured ftp user and password passed through encryptMe. It also
    // carries the manual version, which defaults to "0", and the number of hints.
    reply.Add("result", "OK")
        .Add("anv", encryptMe(config_.ftpUser, config_.cipherKey, config_.keyFill))
        .Add("losen", encryptMe(config_.ftpPassword, config_.cipherKey, config_.keyFill))
        .Add("versionmanual", store_.GetSetting("versionmanual").value_or("0"))
        .Add("nbbutler", static_cast<long long>(hints->size()));
    // Hints are numbered from 1, as Idx1/Message1, Idx2/Message2 and so on.
    long long n = 0;
    for (const auto& [idx, text] : *hints) {
        ++n;
        reply.Add("Idx" + std::to_string(n), idx);
        reply.Add("Message" + std::to_string(n), text);
    }
    Text(response, reply);
}

void Service::Forgot(const WebRequest& request, WebResponse& response) {
    std::string email = CollapseSpace(request.params.GetOr("email"));
    Reply reply;
    if (email.empty()) {
        Text(response, reply.Add("result", "bad"));
        return;
    }
    // The per-address quota is used before the account lookup, so requests for unknown addresses
    // count as well.
    if (!resetRequests_.TryRecord("address:" + request.remoteAddr,
                                  config_.maxResetRequestsPerAddress)) {
        Text(response, reply.Add("result", "toomanyrequests"));
        return;
    }
    auto account = store_.FindAccount(email);
    if (!account) {
        Text(response, reply.Add("result", "bad"));
        return;
    }
    // A few mails per hour at most: a stranger must not flood the inbox.
    // The links sent before stay valid, so the answer is still "found".
    if (store_.CountResetTokensSince(account->id, Now() - 3600) >= config_.maxResetMailsPerHour) {
        Text(response, reply.Add("result", "found"));
        return;
    }
    // 32 random bytes give 64 hex characters, the shape ResetPage accepts. Only the token's digest
    // is stored, and the plain token goes out only in the mail.
    std::string token = RandomHex(32);
    if (!store_.AddResetToken(TokenDigest(token), account->id, Now() + kResetLifetime)) {
        Text(response, reply.Add("result", "internal"));
        return;
    }
    std::string link = baseUrl_ + "/admin/reset.php3?token=" + token;
    MailMessage mail;
    mail.to = account->email;
    mail.subject = "Your Kestrix login";
    mail.body =
        "Hello,\n\nsomeone (hopefully you) asked for the login information of the Kestrix "
        "account " +
        account->email +
        ".\n\nWe keep no readable copy of your password, so we cannot send it. To choose a new "
        "password, open this link within the next hour:\n\n" +
        link +
        "\n\nThe link works once. If you did not ask for it, ignore this mail; your password "
        "stays as it is.\n\nThe Kestrix service\n";
    std::string error;
    Mailer mailer(config_, paths_.Outbox());
    // The token is already stored at this point, so a failed send still leaves a valid token
    // behind while the program is told "internal".
    if (!mailer.Send(mail, error)) {
        if (!options_.quiet) std::cerr << "reset mail not sent: " << error << "\n";
        Text(response, reply.Add("result", "internal"));
        return;
    }
    Text(response, reply.Add("result", "found"));
}

// Uses the same credential check and failure accounting as Login. The store returns nothing on
// error and an empty map when no site data was saved.
void Service::ReadData(const WebRequest& request, WebResponse& response) {
    std::string email = CollapseSpace(request.params.GetOr("email"));
    std::string password = request.params.GetOr("pass");
    Reply reply;
    if (email.empty()) {
        Text(response, reply.Add("result", "getlogin"));
        return;
    }
    Account account;
    switch (CheckCredentials(email, password, request.remoteAddr, account)) {
        case Check::UnknownAccount:
            Text(response, reply.Add("result", "getlogin"));
            return;
        case Check::BadPassword:
        case Check::Throttled:
            Text(response, reply.Add("result", "invalidpassword"));
            return;
        case Check::Ok:
            break;
    }
    auto site = store_.GetSite(account.id);
    if (!site) {
        Text(response, reply.Add("result", "internal"));
        return;
    }
    if (site->empty()) {
        Text(response, reply.Add("result", "nodata"));
        return;
    }
    reply.Add("result", "OK");
    // SiteKeys fixes which lines appear and in what order. Each key gets a "1" suffix, and a key
    // missing from the stored data is sent with an empty value.
    for (const std::string& key : SiteKeys()) {
        auto it = site->find(key);
        reply.Add(key + "1", it == site->end() ? std::string{} : it->second);
    }
    Text(response, reply);
}

void Service::MetaTags(const WebRequest& request, WebResponse& response, bool withLinks) {
    // The address is the script's only parameter; taking the rest of the
    // query keeps an unencoded address with its own "&" whole.
    std::optional<std::string> typed = RawTail(request.query, "url");
    // The parsed parameter is the fallback for queries in which no raw "url=" starts a parameter.
    if (!typed) typed = request.params.Get("url");

    auto answer = [&](const std::string& result, const std::string& url, const PageMeta* meta,
                      long status, const std::string& error,
                      const std::vector<std::string>& links) {
        // Always eight lines before the links: the program counts the links
        // as the number of lines less eight.
        Reply reply;
        reply.Add("result", result)
            .Add("url", url)
            .Add("title", OrNotAvailable(meta ? meta->title : ""))
            .Add("descr", OrNotAvailable(meta ? meta->description : ""))
            .Add("keywords", OrNotAvailable(meta ? meta->keywords : ""))
            .Add("nblinks", static_cast<long long>(links.size()))
            .Add("httpstatus", status)
            .Add("error", error);
        for (std::size_t i = 0; i < links.size(); ++i)
            reply.Add("link" + std::to_string(i), links[i]);
        Text(response, reply);
    };

    // An address made only of white space counts as missing.
    if (!typed || CollapseSpace(*typed).empty()) {
        answer("missingurl", "", nullptr, 0, "no address given", {});
        return;
    }
    std::string url, error;
    if (!NormaliseWebAddress(*typed, url, error)) {
        answer("badurl", "", nullptr, 0, error, {});
        return;
    }
    FetchOptions options;
    // Whether private network addresses may be fetched is set by the serve options, because this
    // address comes from the user.
    options.allowPrivate = options_.allowPrivateFetch;
    FetchResult fetched = FetchPage(url, options);
    if (!fetched.ok) {
        answer("sitenotfound", url, nullptr, 0, fetched.error, {});
        return;
    }
    // An HTTP error from the site is reported with the final address after redirects and the
    // status code.
    if (fetched.status >= 400) {
        answer("sitenotfound", fetched.finalUrl, nullptr, fetched.status,
               "HTTP status " + std::to_string(fetched.status), {});
        return;
    }
    PageMeta meta = ParseHtml(PageToUtf8(fetched.body, fetched.contentType));
    std::vector<std::string> links;
    // Links are resolved against the address after redirects, or against the requested one when no
    // final address is given.
    std::string finalUrl = fetched.finalUrl.empty() ? url : fetched.finalUrl;
    if (withLinks) links = SiteLinks(meta, finalUrl, kMaxLinks);
    answer("OK", finalUrl, &meta, fetched.status, fetched.truncated ? "page cut at 2 MiB" : "",
           links);
}

// The reply always has four lines. position and pagessearched are 0 when nothing was searched or
// nothing was found.
void Service::SiteRanker(const WebRequest& request, WebResponse& response) {
    RankRequest rank;
    rank.engine = request.params.GetOr("engine");
    rank.site = request.params.GetOr("url");
    rank.keywords = request.params.GetOr("key1");
    rank.pages = request.params.GetOr("pages");
    FetchOptions options;
    // Backends come from the configuration, not from the request, so their
    // addresses are trusted (the sample one is the service itself).
    options.allowPrivate = true;
    RankAnswer answer = CheckRank(config_, baseUrl_, rank, [&](const std::string& url) {
        return FetchPage(url, options);
    });
    Reply reply;
    reply.Add("result", answer.sentence)
        .Add("found", answer.found ? "yes" : "no")
        .Add("position", answer.position)
        .Add("pagessearched", answer.pagesSearched);
    Text(response, reply);
}

void Service::Template(const WebRequest&, WebResponse& response) {
    std::string page;
    // A generated template file takes precedence, and a template built from an empty list is the
    // fallback.
    if (!ReadFile(paths_.Generated() / kTemplateFile, page)) page = BuildSemiAutoTemplate({});
    response.body = std::move(page);
}

// The version comes from the user, so it is HTML-escaped before it is echoed. An equal or higher
// version is told there is nothing to update.
void Service::UpdatePage(const WebRequest& request, WebResponse& response) {
    std::string version = CollapseSpace(request.params.GetOr("version"));
    std::string latest = config_.latestVersion;
    std::string body;
    if (version.empty()) {
        body = "<p>The latest version of Kestrix is " + HtmlEscape(latest) + ".</p>";
    } else if (CompareVersions(version, latest) >= 0) {
        body = "<p>You are running version " + HtmlEscape(version) +
               ", the latest version of Kestrix. There is nothing to update.</p>";
    } else {
        body = "<p>You are running version " + HtmlEscape(version) + ". Version " +
               HtmlEscape(latest) +
               " is available; ask your Kestrix supplier for the new package. Your projects, "
               "reports and settings stay as they are.</p>";
    }
    body += "<p><a href=\"/support.html\">Support</a></p>";
    response.body = PageFrame("Kestrix updates", body);
}

// The token must be exactly 64 lower-case hex characters, the shape Forgot issues, before any
// store lookup. A GET only shows the form, and only for a token that is valid now. A POST checks
// the two fields, the length and the hashing before it consumes the token. A mismatch or hashing
// failure therefore leaves the link usable for another try. The page is marked no-store.
void Service::ResetPage(const WebRequest& request, WebResponse& response) {
    response.noStore = true;
    std::string token = request.params.GetOr("token");
    bool tokenShapeOk = token.size() == 64 && std::all_of(token.begin(), token.end(), [](char c) {
                            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                        });
    auto invalid = [&] {
        response.body = PageFrame("Choose a new password",
                                  "<p>This link is not valid any more. Ask the program for a new "
                                  "one with the Password button of the login window.</p>");
    };
    if (!tokenShapeOk) {
        invalid();
        return;
    }
    std::string digest = TokenDigest(token);
    auto form = [&](const std::string& message) {
        response.body = PageFrame(
            "Choose a new password",
            message + "<form action=\"/admin/reset.php3\" method=\"post\">\n"
                      "<input type=\"hidden\" name=\"token\" value=\"" +
                HtmlEscape(token) +
                "\">\n<div class=\"row\"><label>New password</label><input type=\"password\" "
                "name=\"password\"></div>\n<div class=\"row\"><label>Once more</label><input "
                "type=\"password\" name=\"confirm\"></div>\n<div class=\"row\"><input "
                "type=\"submit\" value=\"Set password\"></div>\n</form>");
    };
    if (request.method != "POST") {
        if (!store_.ResetTokenValid(digest, Now())) {
            invalid();
            return;
        }
        form("");
        return;
    }
    std::string password = request.params.GetOr("password");
    if (password != request.params.GetOr("confirm")) {
        form("<p>The two passwords differ; please type them again.</p>");
        return;
    }
    // The limits apply to bytes, not characters, so a password of multi-byte characters reaches
    // 128 sooner.
    if (password.size() < 4 || password.size() > 128) {
        form("<p>Please choose a password of 4 to 128 characters.</p>");
        return;
    }
    std::string hash = HashPassword(password, config_.pwhashOpsLimit, config_.pwhashMemLimit);
    if (hash.empty()) {
        form("<p>Sorry, a server error occurred. Please try again.</p>");
        return;
    }
    // The token is consumed only after the hash is ready. A token that expired or was used in the
    // meantime still ends on the invalid page.
    auto accountId = store_.UseResetToken(digest, Now());
    if (!accountId) {
        invalid();
        return;
    }
    if (!store_.SetPasswordHash(*accountId, hash)) {
        response.body = PageFrame("Choose a new password", "<p>Sorry, a server error occurred.</p>");
        return;
    }
    // The owner proved access to the mailbox: earlier failures no longer
    // hold the account closed.
    if (auto email = store_.EmailOf(*accountId)) failures_.Clear("account:" + Lower(*email));
    response.body = PageFrame("Choose a new password",
                              "<p>Your password has been changed. You can log in with it now.</p>");
}

}  // namespace kestrix::server
