// Per-user protection of secrets stored in files.
//
// A protected value is "enc1:" + Base64(nonce || AES-256-GCM ciphertext || tag)
// under a random 32-byte key per user, made on first use. The key is held by
// the desktop keyring (the Secret Service, through libsecret) when the session
// has one; a key file ProductConfigDir() + "/protect.key" found there is moved
// into it once and deleted. Without a usable keyring (none, locked and not
// unlocked, or refusing) the key lives in that file (mode 0600), and one
// warning is logged. A key file made while the keyring was away is kept
// beside the keyring's key, so what either sealed still opens. A damaged key
// file (of the wrong size, or a folder, FIFO or link in its place) is set aside
// as "protect.key.bad" and a new key made when a value is next protected; what
// the old key protected no longer opens. The first use
// in a process may block on the keyring (which may ask to be unlocked).
#pragma once

#include <string>
#include <string_view>

namespace os {

bool ProtectData(std::string_view clear, std::string* stored);
// A value without the "enc1:" mark is clear text and comes back unchanged. A
// marked value that does not decode or authenticate under this user's key
// gives false.
bool UnprotectData(std::string_view stored, std::string* clear);
bool IsProtectedData(std::string_view stored);

}  // namespace os
