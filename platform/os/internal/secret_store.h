// The data-protection key in the desktop keyring: the Secret Service on the
// session bus, reached through libsecret, which loads on the first call here.
// One item per user (schema "net.ikavo.Zelvio.ProtectionKey", attribute
// "user"), labelled with the program's name; the secret is the key in Base64.
// A purpose's key is an item of its own: the schema's name ends in "." and
// the purpose, so no look-up of one finds another.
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

// The key stored for this user (and `purpose`, when not empty), as stored.
KeyringAnswer LookUpKeyringKey(std::string* key, std::string_view purpose = {});
// Stores `key` for this user (and `purpose`), replacing the one stored before;
// false when the keyring is unavailable or refuses.
bool StoreKeyringKey(std::string_view key, std::string_view purpose = {});

}  // namespace os::internal
