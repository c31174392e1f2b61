#pragma once
// Outgoing mail: through an SMTP server when one is configured, otherwise
// as .eml files in the data folder's outbox (for a local setup and tests).

#include <filesystem>
#include <string>

#include "Config.h"

namespace kestrix::server {

struct MailMessage {
    std::string to;
    std::string subject;
    std::string body;  // plain text, UTF-8
};

// True for an address that is safe to put into a mail header.
bool IsPlainMailAddress(const std::string& address);

// The whole message in RFC 5322 form (CR LF line ends).
std::string FormatMail(const MailMessage& message, const std::string& from);

class Mailer {
public:
    Mailer(const Config& config, std::filesystem::path outbox)
        : config_(config), outbox_(std::move(outbox)) {}
    bool Send(const MailMessage& message, std::string& error);

private:
    bool SendSmtp(const std::string& to, const std::string& text, std::string& error);

    const Config& config_;
    std::filesystem::path outbox_;
};

}  // namespace kestrix::server
