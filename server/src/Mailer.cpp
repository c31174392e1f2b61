/*
 * Sends outgoing mail through an SMTP server when a URL for one is configured; otherwise it writes
 * the message as an .eml file in the outbox folder. Send first rejects recipient addresses that
 * could break a header. FormatMail then builds the full message text, with CR LF line ends, date,
 * Message-ID and MIME headers. That same text is either streamed to curl by ReadChunk through an
 * UploadState cursor or written to disk.
 */
#include "Mailer.h"

#include <curl/curl.h>

#include <chrono>
#include <cstring>
#include <ctime>

#include "Passwords.h"

namespace kestrix::server {
namespace {

std::string AddressPart(const std::string& mailbox) {
    std::size_t lt = mailbox.find('<');
    std::size_t gt = mailbox.find('>', lt == std::string::npos ? 0 : lt);
    if (lt != std::string::npos && gt != std::string::npos) return mailbox.substr(lt + 1, gt - lt - 1);
    return mailbox;
}

// Formats the current time in UTC, which is why the offset is always +0000.
std::string RfcDate() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S +0000", &tm);
    return buf;
}

// This cursor into the finished message is advanced by ReadChunk as curl pulls data.
struct UploadState {
    const std::string* text;
    std::size_t pos = 0;
};

// Copies as much of the rest of the message as curl's buffer holds. Returning 0 once everything is
// sent tells curl the upload is over.
std::size_t ReadChunk(char* buffer, std::size_t size, std::size_t nitems, void* userdata) {
    auto* st = static_cast<UploadState*>(userdata);
    std::size_t room = size * nitems;
    std::size_t n = std::min(room, st->text->size() - st->pos);
    std::memcpy(buffer, st->text->data() + st->pos, n);
    st->pos += n;
    return n;
}

}  // namespace

bool IsPlainMailAddress(const std::string& address) {
    // Accepts at most 254 characters and exactly one '@', which may be neither first nor last.
    // Spaces, control characters and the header delimiters listed below are rejected.
    if (address.empty() || address.size() > 254) return false;
    std::size_t at = address.find('@');
    if (at == 0 || at == std::string::npos || at + 1 >= address.size() ||
        address.find('@', at + 1) != std::string::npos)
        return false;
    for (unsigned char c : address) {
        if (c <= 0x20 || c == 0x7f || c == '<' || c == '>' || c == ',' || c == ';' || c == '"' ||
            c == '\\')
            return false;
    }
    return true;
}

std::string FormatMail(const MailMessage& message, const std::string& from) {
    std::string body;
    for (std::size_t i = 0; i < message.body.size(); ++i) {
        char c = message.body[i];
        // A bare LF becomes CR LF, while an existing CR LF is kept. For example, "a\nb\r\nc"
        // becomes "a\r\nb\r\nc".
        if (c == '\n' && (i == 0 || message.body[i - 1] != '\r')) body += '\r';
        body += c;
    }
    std::string domain = AddressPart(from);
    // The Message-ID domain is whatever follows '@' in the sender address. It falls back to
    // kestrix.test when there is none.
    domain = domain.substr(domain.find('@') == std::string::npos ? domain.size()
                                                                  : domain.find('@') + 1);
    if (domain.empty()) domain = "kestrix.test";
    return "Date: " + RfcDate() + "\r\nFrom: " + from + "\r\nTo: <" + message.to +
           ">\r\nSubject: " + message.subject + "\r\nMessage-ID: <" + RandomHex(12) + "@" +
           domain +
           ">\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
           "Content-Transfer-Encoding: 8bit\r\n\r\n" +
           body + (body.ends_with("\r\n") ? "" : "\r\n");
}

bool Mailer::Send(const MailMessage& message, std::string& error) {
    if (!IsPlainMailAddress(message.to)) {
        error = "unusable recipient address";
        return false;
    }
    std::string text = FormatMail(message, config_.mailFrom);
    if (!config_.smtpUrl.empty()) return SendSmtp(message.to, text, error);
    auto stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    // The millisecond stamp keeps outbox files in sending order, and the random suffix separates
    // messages sent in the same millisecond.
    std::filesystem::path file = outbox_ / (std::to_string(stamp) + "-" + RandomHex(4) + ".eml");
    return WriteFileAtomic(file, text, error, true);
}

bool Mailer::SendSmtp(const std::string& to, const std::string& text, std::string& error) {
    CURL* curl = curl_easy_init();
    if (!curl) {
        error = "mail client unavailable";
        return false;
    }
    UploadState state{&text};
    curl_slist* rcpt = curl_slist_append(nullptr, ("<" + to + ">").c_str());
    // The SMTP envelope sender is the bare address in angle brackets, without any display name
    // from mailFrom.
    std::string from = "<" + AddressPart(config_.mailFrom) + ">";
    curl_easy_setopt(curl, CURLOPT_URL, config_.smtpUrl.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // CURLUSESSL_TRY upgrades to TLS when the server offers it and otherwise carries on in plain
    // text.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    // Credentials are sent only when a user name is configured; a password without a user is never
    // sent.
    if (!config_.smtpUser.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, config_.smtpUser.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, config_.smtpPassword.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadChunk);
    curl_easy_setopt(curl, CURLOPT_READDATA, &state);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    // NOSIGNAL keeps curl from using signals for timeouts, which matters because mail is sent from
    // request threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    CURLcode rc = curl_easy_perform(curl);
    // The recipient list and the handle are freed before rc is checked, so neither leaks on
    // failure.
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) {
        error = std::string("SMTP: ") + curl_easy_strerror(rc);
        return false;
    }
    return true;
}

}  // namespace kestrix::server
