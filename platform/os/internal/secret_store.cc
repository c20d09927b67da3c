/*
 * Keeps one base64-encoded key per purpose in the user's default keyring through libsecret, tagged
 * with the login name as its only attribute. When built with OS_SECRET_LAZY, libsecret is opened
 * at run time, and if the library cannot be loaded every call reports the keyring as unavailable.
 */
#include "platform/os/internal/secret_store.h"

#include <libsecret/secret.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/fundo/base64.h"
#include "platform/fundo/logging.h"

#if defined(OS_SECRET_LAZY)
// Written by cmake/LazyStubs.cmake.
#include "os_secret_stubs.h"

namespace {

std::once_flag g_secret_once;
const std::vector<std::string> kSecretLibraries = {"libsecret-1.so.0"};

}  // namespace

// Resolves entry point `index` on first use; it shares g_secret_once with LibraryLoaded.
void* os_secret_bind(std::size_t index) {
  return base::BindLazyEntryPoint(g_secret_once, kSecretLibraries, os_secret_entry_points(), index);
}
#endif

namespace os::internal {
namespace {

constexpr char kLabel[] = "Zelvio";
constexpr char kUserAttribute[] = "user";

constexpr char kSchemaName[] = "net.ikavo.Zelvio.ProtectionKey";

// The item's schema; `name` outlives it.
SecretSchema Schema(const std::string& name) {
  return {
      name.c_str(),
      SECRET_SCHEMA_NONE,
      {{kUserAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
}

// Each purpose gets its own schema name and so its own keyring item: an empty purpose uses
// kSchemaName, and "sync" gives kSchemaName followed by ".sync".
std::string SchemaName(std::string_view purpose) {
  return purpose.empty() ? std::string(kSchemaName)
                         : std::string(kSchemaName) + "." + std::string(purpose);
}

// False when libsecret is not installed: the keyring is then unavailable.
bool LibraryLoaded() {
#if defined(OS_SECRET_LAZY)
  // The static keeps the first attempt's result, so a library that was missing then stays
  // unavailable for the rest of the process.
  static const bool loaded =
      base::TryBindLazyEntryPoints(g_secret_once, kSecretLibraries, os_secret_entry_points());
  return loaded;
#else
  return true;
#endif
}

// Takes ownership of `error` and frees it, so callers must not use it afterwards; null is allowed.
std::string ErrorText(GError* error) {
  std::string text = error ? error->message : "no answer";
  if (error) g_error_free(error);
  return text;
}

}  // namespace

KeyringAnswer LookUpKeyringKey(std::string* key, std::string_view purpose) {
  if (!LibraryLoaded()) return KeyringAnswer::kUnavailable;
  const std::string name = SchemaName(purpose);
  const SecretSchema schema = Schema(name);
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(&schema, nullptr, &error, kUserAttribute,
                                              g_get_user_name(), nullptr);
  // Any error counts as unavailable, even when a secret also came back; that secret is freed here.
  if (error) {
    VLOG(3) << "keyring lookup: " << ErrorText(error);
    if (secret) secret_password_free(secret);
    return KeyringAnswer::kUnavailable;
  }
  // No error and no secret means the keyring answered and holds no item for this user and purpose.
  if (!secret) return KeyringAnswer::kMissing;
  // Text that does not decode as base64 is reported as unavailable, not missing.
  const bool decoded = base::Base64Decode(secret, key);
  secret_password_free(secret);
  return decoded ? KeyringAnswer::kFound : KeyringAnswer::kUnavailable;
}

bool StoreKeyringKey(std::string_view key, std::string_view purpose) {
  if (!LibraryLoaded()) return false;
  const std::string name = SchemaName(purpose);
  const SecretSchema schema = Schema(name);
  std::string encoded;
  base::Base64Encode(key, &encoded);
  GError* error = nullptr;
  const gboolean stored =
      secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, kLabel, encoded.c_str(),
                                 nullptr, &error, kUserAttribute, g_get_user_name(), nullptr);
  // The text held the key: clear this copy.
  std::fill(encoded.begin(), encoded.end(), '\0');
  // Fails when the call returns false or sets an error.
  if (!stored || error) {
    VLOG(3) << "keyring store: " << ErrorText(error);
    return false;
  }
  return true;
}

}  // namespace os::internal
