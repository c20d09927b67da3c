/*
 * Maps names to object pointers, and logs each duplicate registration, unknown removal or failed
 * lookup. A null name is treated as the empty name.
 */
#include "ZLUtils/ShareDataManager.h"

#include "platform/fundo/logging.h"

void ShareDataManager::Register(const char* name, void* object) {
  const std::string key = name ? name : "";
  // With a duplicate name, emplace keeps the first pointer and the new one is dropped.
  if (!objects_.emplace(key, object).second) LOG(ERROR) << "Conflict share data name: " << key;
}

void ShareDataManager::Unregister(const char* name) {
  const std::string key = name ? name : "";
  if (objects_.erase(key) == 0) LOG(ERROR) << "Try to unregister a non-exist share data: " << key;
}

void* ShareDataManager::Get(const char* name) {
  const std::string key = name ? name : "";
  const auto found = objects_.find(key);
  if (found == objects_.end()) {
    LOG(ERROR) << "Try to get a non-exist share data: " << key;
    return nullptr;
  }
  return found->second;
}

IShareDataManager* getShareDataManager() {
  // Built on the first call, and the same instance is returned for the rest of the process.
  static ShareDataManager registry;
  return &registry;
}
