#include "ZLMain/MainEventCenter.h"

void MainEventCenter::Subscribe(const char* event, const base::Callback<void(int)>& callback) {
  subscribers_[event ? event : ""].push_back(callback);
}

void MainEventCenter::Remove(const char* event) { subscribers_.erase(event ? event : ""); }

void MainEventCenter::Clear() { subscribers_.clear(); }

void MainEventCenter::Fire(const char* event, int value) {
  const auto found = subscribers_.find(event ? event : "");
  if (found == subscribers_.end()) return;
  // A copy: a subscriber that removes or clears events cannot pull the list
  // from under the loop.
  const std::vector<base::Callback<void(int)>> callbacks = found->second;
  for (const auto& callback : callbacks) callback.Run(value);
}
