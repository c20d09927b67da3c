/*
 * Keeps registry-style values in JSON files: each normalized key path maps to an object, and each
 * normalized value name in it maps to an entry with a "type" ("sz" or "dword") and its "data". A
 * read loads the whole store for the root, finds the entry and accepts it only when its type
 * matches the call. Writes and deletions go only to the current user's store, through
 * EditUserStore, which takes an exclusive flock on a ".lock" file beside the store, then loads,
 * edits and rewrites the whole file. A per-root test override, guarded by a mutex, replaces the
 * file a root resolves to.
 */
#include "platform/os/registry.h"

#include <errno.h>
#include <fcntl.h>
#include <json/json.h>
#include <sys/file.h>

#include <functional>
#include <memory>
#include <mutex>

#include "platform/fundo/strings.h"
#include "platform/os/atomic_file.h"
#include "platform/os/internal/file_util.h"
#include "platform/os/json_util.h"
#include "platform/os/paths.h"

namespace os {
namespace {

constexpr char kUserStoreName[] = "/registry.json";
constexpr char kMachineStore[] = "/etc/IKAVO Video/registry.json";
constexpr char kLockSuffix[] = ".lock";
constexpr char kTypeString[] = "sz";
constexpr char kTypeDword[] = "dword";
// The store holds a few small values.
constexpr std::size_t kMaxStoreSize = 1u << 20;

// Test paths per root, where an empty string means the default store; the mutex guards both
// strings against SetRegistryStoreForTesting running while StorePath reads them.
struct StoreOverrides {
  std::mutex mutex;
  std::wstring current_user;
  std::wstring local_machine;

  std::wstring& For(RegistryRoot root) {
    return root == RegistryRoot::CurrentUser ? current_user : local_machine;
  }
};

// A function-local static, so it is built on first use rather than during static initialization.
StoreOverrides& Overrides() {
  static StoreOverrides overrides;
  return overrides;
}

// The override is copied out under the lock, which is released before any file I/O; an empty
// result (no config dir) makes reads see an empty store and writes fail.
std::string StorePath(RegistryRoot root) {
  {
    StoreOverrides& overrides = Overrides();
    const std::lock_guard lock(overrides.mutex);
    if (const std::wstring& file = overrides.For(root); !file.empty()) {
      return base::WideToUTF8(file);
    }
  }
  if (root == RegistryRoot::LocalMachine) return kMachineStore;
  const std::wstring dir = ProductConfigDir();
  return dir.empty() ? std::string() : base::WideToUTF8(dir) + kUserStoreName;
}

// Only A-Z change; every other byte, including UTF-8 sequences, passes through, so non-ASCII
// letters keep their case.
std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Both '\' and '/' separate levels, and empty levels vanish: "/Software//IKAVO\Video"
// becomes "software\ikavo\video".
std::string NormalizeKeyPath(const std::wstring& key_path) {
  const std::string text = AsciiLower(base::WideToUTF8(key_path));
  std::string normalized;
  std::size_t start = 0;
  // The <= lets the level after the last separator be taken; once start passes the end the loop
  // stops, and empty text yields an empty path.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\\/", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) {
      if (!normalized.empty()) normalized += '\\';
      normalized.append(text, start, end - start);
    }
    start = end + 1;
  }
  return normalized;
}

std::string NormalizeValueName(const std::wstring& value_name) {
  return AsciiLower(base::WideToUTF8(value_name));
}

// Any failure (no path, or a missing, unreadable, oversized or non-object file) reads as an empty
// object, so lookups simply find nothing.
Json::Value ReadStore(const std::string& path) {
  Json::Value store;
  if (path.empty() ||
      ReadJsonFile(base::UTF8ToWide(path), kMaxStoreSize, &store) != JsonFileResult::kOk ||
      !store.isObject())
    return Json::objectValue;
  return store;
}

// Gives null for non-objects so callers can chain lookups through missing levels; the (begin, end)
// find takes the name with its length.
const Json::Value* Member(const Json::Value& object, const std::string& name) {
  if (!object.isObject()) return nullptr;
  return object.find(name.data(), name.data() + name.size());
}

// The "data" of a value of the given type, or null.
const Json::Value* FindData(const Json::Value& store, const std::wstring& key_path,
                            const std::wstring& value_name, const char* type) {
  const Json::Value* key = Member(store, NormalizeKeyPath(key_path));
  const Json::Value* entry = key ? Member(*key, NormalizeValueName(value_name)) : nullptr;
  const Json::Value* entry_type = entry ? Member(*entry, "type") : nullptr;
  // A value stored under the other type is treated as absent: a "dword" entry makes
  // RegistryReadString return false.
  if (!entry_type || !entry_type->isString() || entry_type->asString() != type) return nullptr;
  return Member(*entry, "data");
}

std::string Serialize(const Json::Value& store) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "  ";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, store) + "\n";
}

// Retries only when a signal interrupts the wait; any other error fails the edit.
bool LockExclusive(int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Read-modify-write of the current user's store under its lock file.
// `edit` returns false when there is nothing to write.
bool EditUserStore(const std::function<bool(Json::Value&)>& edit) {
  const std::string path = StorePath(RegistryRoot::CurrentUser);
  if (path.empty()) return false;
  const std::string lock_path = path + kLockSuffix;
  // O_CREAT lets the first writer make the lock file, with mode 0600.
  const internal::ScopedFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!lock.valid() || !LockExclusive(lock.get())) return false;
  // A damaged store is kept aside before it is replaced.
  Json::Value store = LoadJsonObjectFile(base::UTF8ToWide(path), kMaxStoreSize);
  // Nothing is written when edit declines, and the caller gets false.
  if (!edit(store)) return false;
  return WriteFileAtomically(base::UTF8ToWide(path), Serialize(store), 0600);
}  // Closing the lock file releases the lock.

bool WriteEntry(RegistryRoot root, const std::wstring& key_path, const std::wstring& value_name,
                const char* type, Json::Value data) {
  if (root != RegistryRoot::CurrentUser) return false;
  return EditUserStore([&](Json::Value& store) {
    Json::Value& key = store[NormalizeKeyPath(key_path)];
    // A key that is missing or holds a non-object is replaced by an empty object before the entry
    // is added.
    if (!key.isObject()) key = Json::objectValue;
    Json::Value entry(Json::objectValue);
    entry["type"] = type;
    entry["data"] = std::move(data);
    // The whole entry is replaced, so writing a dword over a string changes its type.
    key[NormalizeValueName(value_name)] = std::move(entry);
    return true;
  });
}

}  // namespace

bool RegistryReadString(RegistryRoot root, const std::wstring& key_path,
                        const std::wstring& value_name, std::wstring* data) {
  const Json::Value store = ReadStore(StorePath(root));
  const Json::Value* value = FindData(store, key_path, value_name, kTypeString);
  if (!value || !value->isString()) return false;
  if (data) *data = base::UTF8ToWide(value->asString());
  return true;
}

bool RegistryReadDword(RegistryRoot root, const std::wstring& key_path,
                       const std::wstring& value_name, uint32_t* data) {
  const Json::Value store = ReadStore(StorePath(root));
  const Json::Value* value = FindData(store, key_path, value_name, kTypeDword);
  if (!value || !value->isUInt()) return false;
  if (data) *data = value->asUInt();
  return true;
}

bool RegistryWriteString(RegistryRoot root, const std::wstring& key_path,
                         const std::wstring& value_name, const std::wstring& data) {
  return WriteEntry(root, key_path, value_name, kTypeString, base::WideToUTF8(data));
}

bool RegistryWriteDword(RegistryRoot root, const std::wstring& key_path,
                        const std::wstring& value_name, uint32_t data) {
  return WriteEntry(root, key_path, value_name, kTypeDword, Json::UInt{data});
}

bool RegistryDeleteValue(RegistryRoot root, const std::wstring& key_path,
                         const std::wstring& value_name) {
  if (root != RegistryRoot::CurrentUser) return false;
  return EditUserStore([&](Json::Value& store) {
    const std::string key_name = NormalizeKeyPath(key_path);
    // isMember is checked first because operator[] on a missing name would add it to the store.
    Json::Value* key = store.isMember(key_name) ? &store[key_name] : nullptr;
    const std::string name = NormalizeValueName(value_name);
    if (!key || !key->isObject() || !key->isMember(name)) return false;
    key->removeMember(name);
    // An emptied key is removed too, so the store keeps no empty objects.
    if (key->empty()) store.removeMember(key_name);
    return true;
  });
}

void SetRegistryStoreForTesting(RegistryRoot root, const std::wstring& file) {
  StoreOverrides& overrides = Overrides();
  const std::lock_guard lock(overrides.mutex);
  overrides.For(root) = file;
}

}  // namespace os
