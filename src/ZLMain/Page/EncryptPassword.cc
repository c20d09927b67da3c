/*
 * Turns a password into RSA ciphertext in three steps: the stored key text is wrapped into PEM and
 * parsed by OpenSSL, its block size is checked against the password length, and an EVP context
 * encrypts with PKCS #1 v1.5 padding. Every failing step goes through Fail, which sets the error
 * code when asked for one and returns an empty string, so callers can treat an empty result as
 * failure.
 */
#include "ZLMain/Page/EncryptPassword.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

#include "ZLMain/Page/PageHelpers.h"

namespace {

// PKCS #1 v1.5 padding takes 11 bytes of every block.
constexpr int kPaddingBytes = 11;
// PEM bodies are broken into lines of 64 Base64 characters. For example, 392 characters of key
// text become six full lines and a seventh line of 8.
constexpr std::size_t kPemLine = 64;

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Rebuilds a PEM "PUBLIC KEY" block around the Base64 text and parses it. The result is null when
// the memory BIO cannot be made, when the text does not parse, or when the key is not RSA.
PkeyPtr ReadPublicKey(const std::string& keyBase64) {
  std::string pem = "-----BEGIN PUBLIC KEY-----\n";
  for (std::size_t at = 0; at < keyBase64.size(); at += kPemLine)
    pem += keyBase64.substr(at, kPemLine) + "\n";
  pem += "-----END PUBLIC KEY-----\n";
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  EVP_PKEY* key = bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr;
  PkeyPtr owned(key, &EVP_PKEY_free);
  // A key that parses but is of another type, such as EC, is released here, so the caller reports
  // kBadKey for it as well.
  if (owned && EVP_PKEY_get_base_id(owned.get()) != EVP_PKEY_RSA) owned.reset();
  return owned;
}

// Records `value` only when the caller passed an error pointer, and always yields the empty string
// used as the failure result.
std::string Fail(PasswordCipherError* error, PasswordCipherError value) {
  if (error) *error = value;
  return {};
}

}  // namespace

std::string encrypt_password_with_key(const std::string& keyBase64, const std::string& plain,
                                      PasswordCipherError* error) {
  // Reset first, so a call that succeeds leaves kNone even if the pointer held an earlier failure.
  if (error) *error = PasswordCipherError::kNone;
  const PkeyPtr key =
      keyBase64.empty() ? PkeyPtr(nullptr, &EVP_PKEY_free) : ReadPublicKey(keyBase64);
  if (!key) return Fail(error, PasswordCipherError::kBadKey);
  const int blockSize = EVP_PKEY_get_size(key.get());
  // For a 2048-bit key, blockSize is 256 and at most 245 bytes fit. A 246-byte password is
  // kTooLong. The first test keeps `blockSize - kPaddingBytes` from reaching zero or below before
  // it is cast to size_t.
  if (blockSize <= kPaddingBytes ||
      plain.size() > static_cast<std::size_t>(blockSize - kPaddingBytes))
    return Fail(error, PasswordCipherError::kTooLong);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
      EVP_PKEY_CTX_new(key.get(), nullptr), &EVP_PKEY_CTX_free);
  // `size` goes in as the buffer's capacity, and EVP_PKEY_encrypt overwrites it with the number of
  // bytes it actually wrote.
  std::size_t size = static_cast<std::size_t>(blockSize);
  std::string cipher(size, '\0');
  if (!context || EVP_PKEY_encrypt_init(context.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0 ||
      EVP_PKEY_encrypt(context.get(), reinterpret_cast<unsigned char*>(cipher.data()), &size,
                       reinterpret_cast<const unsigned char*>(plain.data()), plain.size()) <= 0)
    return Fail(error, PasswordCipherError::kEncryptFail);
  // Cut down to the length the library reported.
  cipher.resize(size);
  return cipher;
}

// The key text is looked up again through FixedSettingOf on every call, so a changed setting takes
// effect on the next encryption.
std::string encrypt_password(const std::string& plain, PasswordCipherError* error) {
  return encrypt_password_with_key(FixedSettingOf("account", "publicKey"), plain, error);
}
