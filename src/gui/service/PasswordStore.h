#pragma once
// Protection of the stored account password. Two stored forms:
//   "keychain:" + account  the password lies in the desktop's secret store
//                          (Secret Service through QtKeychain);
//   "enc1:" + base64       nonce and libsodium secretbox of the password under
//                          a per-user key file readable by the user alone.
// The secret store is used when one answers on the session bus, the key file
// otherwise. The empty password is stored as the empty text.

#include <QString>

#include <optional>

namespace kestrix::gui {

inline constexpr const char* kKeychainPrefix = "keychain:";
inline constexpr const char* kSealedPrefix = "enc1:";

// The stored form of a password; nullopt when it cannot be protected (no
// secret store and no usable key file). Never the password in the clear.
std::optional<QString> ProtectPassword(const QString& password);

// The password of a stored form. A value in neither form is taken as the
// password itself; a protected value that cannot be opened (lost key, damaged
// text) gives the empty text.
QString UnprotectPassword(const QString& stored);

// The key file used for the "enc1:" form (beside the settings file).
QString PasswordKeyFile();

// Whether a secret store answers on the session bus. KESTRIX_NO_KEYCHAIN=1
// makes it false (tests, machines whose secret store should not be used).
bool SecretStoreAvailable();

}  // namespace kestrix::gui
