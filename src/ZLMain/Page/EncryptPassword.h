// The sign-in password cipher: RSA PKCS #1 v1.5 with the account service's
// public key (the setting "account"/"publicKey": Base64 of a DER
// SubjectPublicKeyInfo without line breaks). The key is read anew for every
// call. A password fits one block: at most the key's size in bytes minus 11.
#pragma once

#include <string>

enum class PasswordCipherError {
  kNone,
  kBadKey,       // the key text is missing or not an RSA public key
  kTooLong,      // the password does not fit one block
  kEncryptFail,  // the library refused
};

// The raw ciphertext of `plain` (UTF-8) under the configured key; empty with
// `error` set when it cannot be made.
std::string encrypt_password(const std::string& plain, PasswordCipherError* error = nullptr);
// The same with the key text given.
std::string encrypt_password_with_key(const std::string& keyBase64, const std::string& plain,
                                      PasswordCipherError* error = nullptr);
