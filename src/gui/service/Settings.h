#pragma once
// The program's machine-wide settings, kept with QSettings under the
// organisation "Zorvane", application "Kestrix" (on Linux an INI file in the
// user's configuration folder, or below KESTRIX_SETTINGS_DIR when that is
// set). A missing value reads as the empty text.
//
// Values: "email", "pass" (protected, see PasswordStore.h), "proxyhost",
// "proxyport", "used", "timeout", "versionmanual", and the connection values
// of this program: "fetchtimeout" (ms per attempt of a service fetch),
// "ftpport", "bodycap" (bytes kept of one reply), "cipherkey", "keyfill".

#include "core/service/Cipher.h"

#include <QString>

#include <cstddef>

namespace kestrix::gui {

inline constexpr int kDefaultFetchTimeoutMs = 60000;
inline constexpr const char* kDefaultFtpPort = "21";
inline constexpr std::size_t kDefaultBodyCap = 8 * 1024 * 1024;

class Settings {
public:
    static QString Read(const QString& name);
    // False when the settings file cannot be written.
    static bool Write(const QString& name, const QString& value);

    // Writes the defaults of our own connection values where none is stored,
    // so that they can be found and edited. False when that write fails.
    static bool EnsureDefaults();

    static int FetchTimeoutMs();
    static QString FtpPort();
    static std::size_t BodyCap();
    static kestrix::CipherSettings Cipher();

    // The account password: written in protected form, read back in the
    // clear. A stored value that is not in protected form is the password.
    static QString ReadPassword();
    static bool WritePassword(const QString& password);

    // The settings file, for messages.
    static QString FileName();
};

}  // namespace kestrix::gui
