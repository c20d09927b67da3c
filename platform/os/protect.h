// Per-user protection of secrets stored in files.
//
// A protected value is "enc1:" + Base64(nonce || AES-256-GCM ciphertext || tag)
// under a random 32-byte key kept in ProductConfigDir() + "/protect.key"
// (mode 0600), made on first use.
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
