#pragma once
// The import of the site data stored with the account, on a first run right
// after the first successful login: record 1 of the service's reply becomes a
// new URL of the current project.

#include "core/store/Records.h"

#include <functional>
#include <string>

namespace kestrix::gui {

class TForm1;

// The URL record of reply record 1 ("url1", "email1", ..., "country1"); a
// missing key gives an empty field. Project is the given project name, Junk
// stays empty.
kestrix::User AccountRecord(const std::function<std::string(const std::string&)>& replyValue,
                            const std::string& project);

// Fetches the account's site data with the login window's e-mail address and
// password and appends record 1 to the current project's URL table, which is
// written at once. A failed fetch ends it after the fetch's message; a server
// error is reported; any other refusal imports nothing, silently.
void ImportAccountData(TForm1& form);

}  // namespace kestrix::gui
