/*
 * Keeps the account password in one of two protected forms. ProtectPassword uses the desktop
 * secret store through QtKeychain when SecretStoreAvailable says one answers, and otherwise seals
 * the password with libsodium's secretbox under a random key file beside the settings.
 * UnprotectPassword picks the way back from the stored prefix. Keychain jobs are run to completion
 * synchronously by RunJob's nested event loop. Only sealing may create the key file; unsealing
 * only reads it.
 */
#include "gui/service/PasswordStore.h"

#include "gui/service/Settings.h"

#include <qt6keychain/keychain.h>
#include <sodium.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrix::gui {

namespace {

// The keychain entry lives under this service and key; the "keychain:" form stores the key after
// the prefix, and UnprotectPassword reads back whatever follows the prefix as the key.
const QString kKeychainService = QStringLiteral("Zorvane Kestrix");
const QString kKeychainAccount = QStringLiteral("pass");

bool SodiumReady() {
    // A function-local static, so sodium_init runs once and every later call reuses its result.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

struct JobOutcome {
    bool ok = false;
    QString text;
};

// Runs a keychain job to its end, keeping the event loop alive; a job that
// does not finish within a few seconds counts as failed. The job deletes
// itself when it finishes, also after we gave up waiting.
JobOutcome RunJob(QKeychain::Job* job) {
    JobOutcome outcome;
    bool finished = false;
    QEventLoop loop;
    job->setAutoDelete(true);
    // Connected with the loop as context, so the connection goes away with the loop when this
    // function returns and a job that finishes late never writes to these dead locals.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* j) {
        finished = true;
        outcome.ok = j->error() == QKeychain::NoError;
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(j)) {
            outcome.text = read->textData();
        }
        loop.quit();
    });
    // Caps the wait at 5000 ms; an early quit from the lambda makes this timer harmless.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    job->start();
    // A job that finished inside start() already called quit, and a quit made before exec does not
    // stop a later exec; without this check the loop would wait out the full timeout.
    if (!finished) {
        // User input is held back while waiting, so the user cannot act on windows during a
        // keychain call, while other events still run.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // After a timeout the result is the default outcome, ok false and empty text, even when the
    // job later succeeds.
    return finished ? outcome : JobOutcome{};
}

// Reads the key, creating it (mode 0600) when missing or unusable.
std::optional<QByteArray> LoadKey(bool create) {
    const QString path = PasswordKeyFile();
    const QByteArray native = QFile::encodeName(path);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        // Asking for one byte more than a key makes a longer file fail the size check below, just
        // as a shorter one does.
        const QByteArray key = file.read(crypto_secretbox_KEYBYTES + 1);
        file.close();
        if (key.size() == static_cast<int>(crypto_secretbox_KEYBYTES)) {
            // A key others can read is no secret: tighten it.
            struct stat st {};
            // The mask 077 keeps the group and other permission bits; any of them set means the
            // file is narrowed to owner read and write.
            if (::stat(native.constData(), &st) == 0 && (st.st_mode & 077) != 0) {
                ::chmod(native.constData(), 0600);
            }
            return key;
        }
    }
    // Unsealing passes false: a freshly made key could open nothing sealed earlier, so a missing
    // key yields nullopt instead.
    if (!create) {
        return std::nullopt;
    }
    // The settings folder may not exist yet on a first run, and the open below would fail without
    // it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray key(crypto_secretbox_KEYBYTES, '\0');
    randombytes_buf(key.data(), static_cast<size_t>(key.size()));
    // Written to a private temporary file, then renamed over an unusable one.
    const QByteArray temp = native + ".tmp";
    ::unlink(temp.constData());
    // O_EXCL refuses any path that already exists, which is why a leftover temporary file is
    // unlinked first; 0600 gives the owner alone read and write from the moment of creation.
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return std::nullopt;
    }
    const bool written = ::write(fd, key.constData(), static_cast<size_t>(key.size())) ==
                         static_cast<ssize_t>(key.size());
    const bool closed = ::close(fd) == 0;
    // The rename replaces an unusable key file in one step; any failed step removes the temporary
    // file and reports nullopt.
    if (!written || !closed || ::rename(temp.constData(), native.constData()) != 0) {
        ::unlink(temp.constData());
        return std::nullopt;
    }
    return key;
}

std::optional<QString> Seal(const QString& password) {
    if (!SodiumReady()) {
        return std::nullopt;
    }
    const std::optional<QByteArray> key = LoadKey(true);
    if (!key) {
        return std::nullopt;
    }
    const QByteArray plain = password.toUtf8();
    // Layout is nonce, then MAC, then ciphertext; an 8-byte password gives 24 + 16 + 8 = 48 bytes,
    // which base64 makes 64 characters.
    QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    // crypto_secretbox_easy writes the MAC followed by the ciphertext just after the nonce,
    // filling the rest of out.
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          static_cast<unsigned long long>(plain.size()), nonce,
                          reinterpret_cast<const unsigned char*>(key->constData()));
    return QString::fromLatin1(kSealedPrefix) + QString::fromLatin1(out.toBase64());
}

QString Unseal(const QString& text) {
    if (!SodiumReady()) {
        return {};
    }
    const std::optional<QByteArray> key = LoadKey(false);
    const QByteArray sealed = QByteArray::fromBase64(text.toLatin1());
    // Anything shorter than nonce plus MAC, 40 bytes, cannot hold even an empty sealed password
    // and gives the empty text.
    const int overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    if (!key || sealed.size() < overhead) {
        return {};
    }
    QByteArray plain(sealed.size() - overhead, '\0');
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
    // The MAC is checked first, so a wrong key or altered text makes this nonzero and the result
    // is the empty text.
    if (crypto_secretbox_open_easy(
            reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
            static_cast<unsigned long long>(sealed.size() - crypto_secretbox_NONCEBYTES), nonce,
            reinterpret_cast<const unsigned char*>(key->constData())) != 0) {
        return {};
    }
    const QString password = QString::fromUtf8(plain);
    // The decrypted bytes are wiped once they have been turned into the returned text.
    sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
    return password;
}

}  // namespace

QString PasswordKeyFile() {
    // The key file sits in the settings file's folder, so KESTRIX_SETTINGS_DIR moves both
    // together.
    return QFileInfo(Settings::FileName()).absoluteDir().filePath(QStringLiteral("Kestrix.key"));
}

bool SecretStoreAvailable() {
    // Any nonzero integer value turns the store off; text that does not parse as an integer reads
    // as 0 and leaves it on.
    if (qEnvironmentVariableIntValue("KESTRIX_NO_KEYCHAIN") != 0) {
        return false;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr) {
        return false;
    }
    const QString name = QStringLiteral("org.freedesktop.secrets");
    // A secret service counts when it is running now, or when the bus can start it on demand.
    if (bus.interface()->isServiceRegistered(name).value()) {
        return true;
    }
    return bus.interface()->activatableServiceNames().value().contains(name);
}

std::optional<QString> ProtectPassword(const QString& password) {
    if (password.isEmpty()) {
        // The empty password is stored as the empty text without touching the secret store or the
        // key file.
        return QString();
    }
    if (SecretStoreAvailable()) {
        auto* job = new QKeychain::WritePasswordJob(kKeychainService);
        job->setKey(kKeychainAccount);
        job->setTextData(password);
        // A failed or timed-out keychain write is not an error: the key file form is tried next.
        if (RunJob(job).ok) {
            return QString::fromLatin1(kKeychainPrefix) + kKeychainAccount;
        }
    }
    return Seal(password);
}

QString UnprotectPassword(const QString& stored) {
    if (stored.startsWith(QLatin1String(kSealedPrefix))) {
        // The part after "enc1:" is the base64 that Unseal decodes.
        return Unseal(stored.mid(static_cast<int>(qstrlen(kSealedPrefix))));
    }
    if (stored.startsWith(QLatin1String(kKeychainPrefix))) {
        auto* job = new QKeychain::ReadPasswordJob(kKeychainService);
        job->setKey(stored.mid(static_cast<int>(qstrlen(kKeychainPrefix))));
        // A failed or timed-out read gives the empty text, as the header promises for values that
        // cannot be opened.
        return RunJob(job).text;
    }
    // A value with neither prefix is handed back unchanged, taken as the password itself.
    return stored;
}

}  // namespace kestrix::gui
