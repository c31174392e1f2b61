/*
 * Wraps QSettings in static helpers: every call builds a fresh QSettings through Store, and Write
 * syncs at once, so the next Read sees the value. Numeric values are parsed leniently and fall
 * back to the header's defaults, and the password passes through PasswordStore on its way in and
 * out.
 */
#include "gui/service/Settings.h"

#include "gui/service/PasswordStore.h"

#include <QSettings>

namespace kestrix::gui {

namespace {

QSettings Store() {
    // KESTRIX_SETTINGS_DIR keeps the settings of a run apart from the user's
    // own (the sample run); it takes the place of the configuration folder.
    static const bool redirected = [] {
        const QString dir = qEnvironmentVariable("KESTRIX_SETTINGS_DIR");
        if (!dir.isEmpty()) {
            QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir);
            QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir);
        }
        return !dir.isEmpty();
    }();
    Q_UNUSED(redirected);
    return QSettings(QStringLiteral("Zorvane"), QStringLiteral("Kestrix"));
}

long long PositiveNumber(const QString& text, long long fallback) {
    bool ok = false;
    // Surrounding blanks are dropped: " 42 " gives 42, while "0", "-5", "abc" or the empty text
    // give the fallback.
    const long long n = text.trimmed().toLongLong(&ok);
    return ok && n > 0 ? n : fallback;
}

}  // namespace

QString Settings::Read(const QString& name) {
    return Store().value(name).toString();
}

bool Settings::Write(const QString& name, const QString& value) {
    QSettings s = Store();
    s.setValue(name, value);
    // The sync forces the write now, so status reports a file that cannot be written.
    s.sync();
    return s.status() == QSettings::NoError;
}

bool Settings::EnsureDefaults() {
    const kestrix::CipherSettings cipher = kestrix::CipherSettings::Defaults();
    const std::pair<QString, QString> defaults[] = {
        {QStringLiteral("fetchtimeout"), QString::number(kDefaultFetchTimeoutMs)},
        {QStringLiteral("ftpport"), QString::fromLatin1(kDefaultFtpPort)},
        {QStringLiteral("bodycap"), QString::number(kDefaultBodyCap)},
        {QStringLiteral("cipherkey"), QString::fromStdString(cipher.CipherKey)},
        {QStringLiteral("keyfill"), QString::fromStdString(cipher.KeyFill)},
    };
    QSettings s = Store();
    bool changed = false;
    for (const auto& [name, value] : defaults) {
        // Only missing names are filled in; a stored value, even an empty one, is left as it is.
        if (!s.contains(name)) {
            s.setValue(name, value);
            changed = true;
        }
    }
    if (!changed) {
        // Nothing changed, so there is no write that could fail and no sync.
        return true;
    }
    s.sync();
    return s.status() == QSettings::NoError;
}

int Settings::FetchTimeoutMs() {
    // "90000" gives 90000 ms, "0" or garbage gives 60000, and anything above one day is cut to
    // 86,400,000 ms, which still fits in an int.
    return static_cast<int>(std::min<long long>(
        PositiveNumber(Read(QStringLiteral("fetchtimeout")), kDefaultFetchTimeoutMs),
        24LL * 3600 * 1000));
}

QString Settings::FtpPort() {
    const QString port = Read(QStringLiteral("ftpport")).trimmed();
    // A blank stored port falls back to "21"; any other text is returned as stored, unchecked.
    return port.isEmpty() ? QString::fromLatin1(kDefaultFtpPort) : port;
}

std::size_t Settings::BodyCap() {
    return static_cast<std::size_t>(
        PositiveNumber(Read(QStringLiteral("bodycap")), static_cast<long long>(kDefaultBodyCap)));
}

kestrix::CipherSettings Settings::Cipher() {
    kestrix::CipherSettings cipher = kestrix::CipherSettings::Defaults();
    const QString key = Read(QStringLiteral("cipherkey"));
    const QString fill = Read(QStringLiteral("keyfill"));
    // An empty stored value keeps the default, so clearing a value in the file restores the
    // built-in key or fill.
    if (!key.isEmpty()) {
        cipher.CipherKey = key.toStdString();
    }
    if (!fill.isEmpty()) {
        cipher.KeyFill = fill.toStdString();
    }
    return cipher;
}

QString Settings::ReadPassword() {
    return UnprotectPassword(Read(QStringLiteral("pass")));
}

bool Settings::WritePassword(const QString& password) {
    const std::optional<QString> stored = ProtectPassword(password);
    // Never fall back to writing the password in the clear.
    if (!stored) {
        return false;
    }
    return Write(QStringLiteral("pass"), *stored);
}

QString Settings::FileName() {
    return Store().fileName();
}

}  // namespace kestrix::gui
