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
//
// Values of one kind that must be revocable on their own (a remembered
// sign-in) are protected for a purpose: sealed under that purpose's own key,
// kept as the user's key is (a keyring item of its own when the keyring
// answers, else the file "protect-<purpose>.key" beside "protect.key"; a key
// in either place opens). RenewProtectionKey(purpose) replaces that key, so
// everything protected for the purpose before no longer opens, while what the
// user's key protects stays readable. Purpose keys are not cached: each call
// asks the keyring.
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

// Protected for `purpose` (letters, digits and '-'). A value sealed under the
// user's key, or an unmarked one, was stored before the purpose had a key of
// its own: it is read only while the purpose has none.
bool ProtectData(std::string_view clear, std::string* stored, std::string_view purpose);
bool UnprotectData(std::string_view stored, std::string* clear, std::string_view purpose);
// Replaces the purpose's key with a new one. Answers 0, or why what was
// protected for the purpose may still open (an errno value: the old key file
// could not be replaced or removed).
int RenewProtectionKey(std::string_view purpose);

}  // namespace os
