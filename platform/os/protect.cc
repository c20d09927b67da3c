#include "platform/os/protect.h"

#include <errno.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/fundo/base64.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/os/atomic_file.h"
#include "platform/os/internal/file_util.h"
#include "platform/os/internal/secret_store.h"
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

enum class KeyFile {
  kRead,
  kMissing,
  kDamaged,     // not a key: of the wrong size, or no regular file (folder, FIFO, link)
  kUnreadable,  // there, but cannot be read now: left alone
};

KeyFile ReadKeyFile(const std::string& path, Key* key) {
  // O_NONBLOCK: a FIFO in the key's place must not block the start.
  const ScopedFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) {
    if (errno == ENOENT) return KeyFile::kMissing;
    // A link (O_NOFOLLOW) or a socket in the key's place.
    return errno == ELOOP || errno == ENXIO ? KeyFile::kDamaged : KeyFile::kUnreadable;
  }
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return KeyFile::kUnreadable;
  if (!S_ISREG(info.st_mode) || info.st_size != static_cast<off_t>(kKeySize))
    return KeyFile::kDamaged;
  std::string bytes;
  if (!internal::ReadFdToString(fd.get(), &bytes, kKeySize + 1)) return KeyFile::kUnreadable;
  if (bytes.size() != kKeySize) return KeyFile::kDamaged;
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

// A damaged key opens nothing: it is set aside so that a new key can be made.
// What it protected is lost; signing in again keeps a new sign-in.
bool SetAsideDamagedKey(const std::string& path) {
  LOG(WARNING) << "the data-protection key in " << path
               << " is damaged; a new key is made and values kept under the old one are lost";
  return SetAsideDamagedFile(base::UTF8ToWide(path));
}

// Reads the key file, making it first when there is none (or only a damaged
// one) and `create` is set.
std::optional<Key> LoadKeyFile(const std::string& path, bool create) {
  Key key;
  for (int attempt = 0; attempt < 2; ++attempt) {
    switch (ReadKeyFile(path, &key)) {
      case KeyFile::kRead:
        return key;
      case KeyFile::kUnreadable:
        return std::nullopt;
      case KeyFile::kDamaged:
        if (!create || !SetAsideDamagedKey(path)) return std::nullopt;
        [[fallthrough]];
      case KeyFile::kMissing:
        if (!create || !CreateKeyFile(path)) return std::nullopt;
        break;  // Read back whichever key won.
    }
  }
  return std::nullopt;
}

// The first key seals; every key opens. A key file that differs from the
// keyring's key (made while the keyring was away) is kept for what it sealed.
using KeySet = std::vector<Key>;

std::optional<Key> AsKey(std::string_view bytes) {
  if (bytes.size() != kKeySize) return std::nullopt;
  Key key;
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

std::string_view AsText(const Key& key) {
  return {reinterpret_cast<const char*>(key.data()), key.size()};
}

// Stores `key` in the keyring and answers the key the keyring then holds
// (another process may have stored one at the same moment).
std::optional<Key> StoreInKeyring(const Key& key, std::string_view purpose = {}) {
  std::string stored;
  if (!internal::StoreKeyringKey(AsText(key), purpose) ||
      internal::LookUpKeyringKey(&stored, purpose) != internal::KeyringAnswer::kFound)
    return std::nullopt;
  return AsKey(stored);
}

void LogFileFallback(const std::string& path) {
  static std::atomic<bool> logged{false};
  if (!logged.exchange(true))
    LOG(WARNING) << "no usable keyring: the data-protection key is kept in " << path;
}

// The keys from the keyring, moving a key file there once, or making the key
// there with `create`. Nullopt leaves it to the key file; `unavailable` is set
// when that is because the keyring could not be used.
std::optional<KeySet> LoadKeyringKeys(const std::string& path, bool create, bool* unavailable) {
  std::string stored;
  const internal::KeyringAnswer answer = internal::LookUpKeyringKey(&stored);
  Key file_key;
  const KeyFile file = ReadKeyFile(path, &file_key);
  if (answer == internal::KeyringAnswer::kFound) {
    const std::optional<Key> key = AsKey(stored);
    if (!key) {
      *unavailable = true;
      return std::nullopt;
    }
    if (file != KeyFile::kRead) return KeySet{*key};
    if (file_key != *key) return KeySet{*key, file_key};
    ::unlink(path.c_str());  // moved before; the deletion did not happen
    return KeySet{*key};
  }
  if (answer == internal::KeyringAnswer::kMissing && file == KeyFile::kRead) {
    const std::optional<Key> key = StoreInKeyring(file_key);
    if (key && *key == file_key) {
      ::unlink(path.c_str());
      LOG(INFO) << "the data-protection key moved from " << path << " into the keyring";
      return KeySet{*key};
    }
    if (key) return KeySet{*key, file_key};
  } else if (answer == internal::KeyringAnswer::kMissing && file == KeyFile::kMissing && create) {
    Key fresh;
    if (RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1) return std::nullopt;
    const std::optional<Key> key = StoreInKeyring(fresh);
    fresh.fill(0);
    if (key) return KeySet{*key};
  } else if (answer == internal::KeyringAnswer::kMissing) {
    return std::nullopt;  // nothing to move or make: the key file decides
  }
  *unavailable = true;
  return std::nullopt;
}

// Holds an exclusive lock on a folder while it lives.
class FolderLock {
 public:
  explicit FolderLock(const std::string& dir)
      : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    while (fd_.valid() && ::flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
  }

 private:
  internal::ScopedFd fd_;
};

std::optional<KeySet> LoadKeys(const std::string& dir, bool create) {
  const std::string path = dir + kKeyFileName;
  // One process at a time makes or moves the key.
  const FolderLock lock(dir);
  bool unavailable = false;
  if (std::optional<KeySet> keys = LoadKeyringKeys(path, create, &unavailable)) return keys;
  const std::optional<Key> key = LoadKeyFile(path, create);
  if (!key) return std::nullopt;
  if (unavailable) LogFileFallback(path);
  return KeySet{*key};
}

// This user's keys, cached per configuration folder.
std::optional<KeySet> UserKeys(bool create) {
  static std::mutex mutex;
  static std::string cached_dir;
  static KeySet cached_keys;
  const std::wstring dir = ProductConfigDir();
  if (dir.empty()) return std::nullopt;
  const std::string utf8_dir = base::WideToUTF8(dir);
  const std::lock_guard lock(mutex);
  if (utf8_dir == cached_dir) return cached_keys;
  std::optional<KeySet> keys = LoadKeys(utf8_dir, create);
  if (keys) {
    cached_dir = utf8_dir;
    cached_keys = *keys;
  }
  return keys;
}

bool ValidPurpose(std::string_view purpose) {
  return !purpose.empty() && std::all_of(purpose.begin(), purpose.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

std::string PurposeKeyPath(const std::string& dir, std::string_view purpose) {
  return dir + "/protect-" + std::string(purpose) + ".key";
}

std::optional<Key> FreshKey() {
  Key key;
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return std::nullopt;
  return key;
}

// The purpose's keys, the keyring's first, then the key file's; with `create`
// and neither there, one is made (in the keyring when it answers).
std::optional<KeySet> LoadPurposeKeys(std::string_view purpose, bool create) {
  const std::wstring wide_dir = ProductConfigDir();
  if (wide_dir.empty()) return std::nullopt;
  const std::string dir = base::WideToUTF8(wide_dir);
  const std::string path = PurposeKeyPath(dir, purpose);
  const FolderLock lock(dir);
  KeySet keys;
  std::string stored;
  const internal::KeyringAnswer answer = internal::LookUpKeyringKey(&stored, purpose);
  if (answer == internal::KeyringAnswer::kFound) {
    if (const std::optional<Key> key = AsKey(stored)) keys.push_back(*key);
  }
  Key file_key;
  if (ReadKeyFile(path, &file_key) == KeyFile::kRead) keys.push_back(file_key);
  if (!keys.empty()) return keys;
  if (!create) return std::nullopt;
  if (answer == internal::KeyringAnswer::kMissing) {
    if (const std::optional<Key> fresh = FreshKey()) {
      if (const std::optional<Key> key = StoreInKeyring(*fresh, purpose)) return KeySet{*key};
    }
  }
  const std::optional<Key> key = LoadKeyFile(path, /*create=*/true);
  if (!key) return std::nullopt;
  LogFileFallback(path);
  return KeySet{*key};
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

bool SealMarked(const std::optional<KeySet>& keys, std::string_view clear, std::string* stored) {
  std::string sealed;
  if (!keys || !Seal(keys->front(), clear, &sealed)) return false;
  std::string encoded;
  base::Base64Encode(sealed, &encoded);
  *stored = std::string(kMark) + encoded;
  return true;
}

// `stored` is marked.
bool OpenMarked(const KeySet& keys, std::string_view stored, std::string* clear) {
  std::string sealed;
  if (!base::Base64Decode(stored.substr(kMark.size()), &sealed)) return false;
  return std::any_of(keys.begin(), keys.end(),
                     [&](const Key& key) { return Open(key, sealed, clear); });
}

}  // namespace

bool ProtectData(std::string_view clear, std::string* stored) {
  return stored && SealMarked(UserKeys(/*create=*/true), clear, stored);
}

bool UnprotectData(std::string_view stored, std::string* clear) {
  if (!clear) return false;
  if (!IsProtectedData(stored)) {
    *clear = std::string(stored);
    return true;
  }
  // Without a key nothing marked can be read; do not make one here.
  const std::optional<KeySet> keys = UserKeys(/*create=*/false);
  return keys && OpenMarked(*keys, stored, clear);
}

bool ProtectData(std::string_view clear, std::string* stored, std::string_view purpose) {
  return stored && ValidPurpose(purpose) &&
         SealMarked(LoadPurposeKeys(purpose, /*create=*/true), clear, stored);
}

bool UnprotectData(std::string_view stored, std::string* clear, std::string_view purpose) {
  if (!clear || !ValidPurpose(purpose)) return false;
  const std::optional<KeySet> keys = LoadPurposeKeys(purpose, /*create=*/false);
  // Stored before the purpose had a key of its own.
  if (!keys) return UnprotectData(stored, clear);
  return IsProtectedData(stored) && OpenMarked(*keys, stored, clear);
}

int RenewProtectionKey(std::string_view purpose) {
  if (!ValidPurpose(purpose)) return EINVAL;
  const std::wstring wide_dir = ProductConfigDir();
  if (wide_dir.empty()) return errno != 0 ? errno : EACCES;
  const std::string dir = base::WideToUTF8(wide_dir);
  const std::string path = PurposeKeyPath(dir, purpose);
  const FolderLock lock(dir);
  std::optional<Key> fresh = FreshKey();
  if (!fresh) return EIO;
  std::string stored;
  if (internal::LookUpKeyringKey(&stored, purpose) != internal::KeyringAnswer::kUnavailable &&
      StoreInKeyring(*fresh, purpose) == fresh) {
    // A key file of before would still open what it sealed.
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return 0;
    return errno;
  }
  if (!WriteFileAtomically(base::UTF8ToWide(path), AsText(*fresh), 0600)) return LastWriteError();
  return 0;
}

bool IsProtectedData(std::string_view stored) { return stored.starts_with(kMark); }

}  // namespace os
