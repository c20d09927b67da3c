// The data-protection key in the desktop keyring: the Secret Service on the
// session bus, reached through libsecret, which loads on the first call here.
// One item per user (schema "net.ikavo.Zelvio.ProtectionKey", attribute
// "user"), labelled with the program's name; the secret is the key in Base64.
// Calls block until the service answers (a locked keyring asks to be
// unlocked first); any thread.
#pragma once

#include <string>
#include <string_view>

namespace os::internal {

enum class KeyringAnswer {
  kFound,
  kMissing,
  // No libsecret, no session bus or Secret Service, locked and not unlocked,
  // or an error of the service.
  kUnavailable,
};

// The key stored for this user, as stored.
KeyringAnswer LookUpKeyringKey(std::string* key);
// Stores `key` for this user, replacing the one stored before; false when the
// keyring is unavailable or refuses.
bool StoreKeyringKey(std::string_view key);

}  // namespace os::internal
