#include "platform/os/protect.h"

#include <errno.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/fundo/base64.h"
#include "platform/fundo/strings.h"
#include "platform/os/internal/file_util.h"
#include "platform/os/paths.h"

namespace os {
namespace {

using internal::ScopedFd;

constexpr std::string_view kMark = "enc1:";
constexpr char kKeyFileName[] = "/protect.key";
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

using Key = std::array<unsigned char, kKeySize>;

enum class KeyFile { kRead, kMissing, kBad };

KeyFile ReadKeyFile(const std::string& path, Key* key) {
  // O_NONBLOCK: a FIFO in the key's place must not block the start.
  const ScopedFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return errno == ENOENT ? KeyFile::kMissing : KeyFile::kBad;
  struct stat info;
  std::string bytes;
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      !internal::ReadFdToString(fd.get(), &bytes, kKeySize + 1) || bytes.size() != kKeySize) {
    return KeyFile::kBad;
  }
  if ((info.st_mode & 077) != 0) ::fchmod(fd.get(), 0600);
  std::copy(bytes.begin(), bytes.end(), key->begin());
  return KeyFile::kRead;
}

// Publishes a fully written key file under `path` unless one is there already
// (link() and RENAME_NOREPLACE never replace), so every process ends up
// using the first key published.
bool PublishNoReplace(const std::string& temp, const std::string& path) {
  if (::link(temp.c_str(), path.c_str()) == 0) return true;
  if (errno == EEXIST) return false;
  // Some file systems have no hard links.
  return ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0;
}

bool CreateKeyFile(const std::string& path) {
  Key key;
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return false;
  std::string temp = path + ".tmp-XXXXXX";
  ScopedFd fd(::mkostemp(temp.data(), O_CLOEXEC));  // Created 0600.
  if (!fd.valid()) return false;
  const bool written =
      internal::WriteAll(fd.get(), reinterpret_cast<const char*>(key.data()), key.size()) &&
      ::fsync(fd.get()) == 0;
  fd.Reset();
  if (written) PublishNoReplace(temp, path);
  ::unlink(temp.c_str());  // Gone already after a rename.
  return written;
}

// Reads the key, making it first when there is none and `create` is set.
std::optional<Key> LoadKey(const std::string& path, bool create) {
  Key key;
  for (int attempt = 0; attempt < 2; ++attempt) {
    switch (ReadKeyFile(path, &key)) {
      case KeyFile::kRead:
        return key;
      case KeyFile::kBad:
        return std::nullopt;
      case KeyFile::kMissing:
        if (!create || !CreateKeyFile(path)) return std::nullopt;
        break;  // Read back whichever key won.
    }
  }
  return std::nullopt;
}

// The key of the current key file, cached per file path.
std::optional<Key> UserKey(bool create) {
  static std::mutex mutex;
  static std::string cached_path;
  static Key cached_key;
  const std::wstring dir = ProductConfigDir();
  if (dir.empty()) return std::nullopt;
  const std::string path = base::WideToUTF8(dir) + kKeyFileName;
  const std::lock_guard lock(mutex);
  if (path == cached_path) return cached_key;
  const std::optional<Key> key = LoadKey(path, create);
  if (key) {
    cached_path = path;
    cached_key = *key;
  }
  return key;
}

struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

unsigned char* Bytes(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

// nonce || ciphertext || tag
bool Seal(const Key& key, std::string_view clear, std::string* sealed) {
  std::string out(kNonceSize + clear.size() + kTagSize, '\0');
  if (RAND_bytes(Bytes(out), static_cast<int>(kNonceSize)) != 1) return false;
  const CipherContext context(EVP_CIPHER_CTX_new());
  int length = 0;
  int final_length = 0;
  if (!context ||
      EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), Bytes(out)) != 1 ||
      EVP_EncryptUpdate(context.get(), Bytes(out) + kNonceSize, &length, Bytes(clear),
                        static_cast<int>(clear.size())) != 1 ||
      EVP_EncryptFinal_ex(context.get(), Bytes(out) + kNonceSize + length, &final_length) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                          Bytes(out) + kNonceSize + clear.size()) != 1) {
    return false;
  }
  *sealed = std::move(out);
  return true;
}

bool Open(const Key& key, std::string_view sealed, std::string* clear) {
  if (sealed.size() < kNonceSize + kTagSize) return false;
  const std::string_view nonce = sealed.substr(0, kNonceSize);
  const std::string_view body = sealed.substr(kNonceSize, sealed.size() - kNonceSize - kTagSize);
  std::string tag(sealed.substr(sealed.size() - kTagSize));
  std::string out(body.size(), '\0');
  const CipherContext context(EVP_CIPHER_CTX_new());
  int length = 0;
  int final_length = 0;
  if (!context ||
      EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), Bytes(nonce)) !=
          1 ||
      EVP_DecryptUpdate(context.get(), Bytes(out), &length, Bytes(body),
                        static_cast<int>(body.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                          Bytes(tag)) != 1 ||
      EVP_DecryptFinal_ex(context.get(), Bytes(out) + length, &final_length) != 1) {
    return false;
  }
  *clear = std::move(out);
  return true;
}

}  // namespace

bool ProtectData(std::string_view clear, std::string* stored) {
  if (!stored) return false;
  const std::optional<Key> key = UserKey(/*create=*/true);
  std::string sealed;
  if (!key || !Seal(*key, clear, &sealed)) return false;
  std::string encoded;
  base::Base64Encode(sealed, &encoded);
  *stored = std::string(kMark) + encoded;
  return true;
}

bool UnprotectData(std::string_view stored, std::string* clear) {
  if (!clear) return false;
  if (!IsProtectedData(stored)) {
    *clear = std::string(stored);
    return true;
  }
  std::string sealed;
  if (!base::Base64Decode(stored.substr(kMark.size()), &sealed)) return false;
  // Without a key file nothing marked can be read; do not make one here.
  const std::optional<Key> key = UserKey(/*create=*/false);
  return key && Open(*key, sealed, clear);
}

bool IsProtectedData(std::string_view stored) { return stored.starts_with(kMark); }

}  // namespace os
