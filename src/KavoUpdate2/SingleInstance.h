// One updater per product at a time: an exclusive flock on a file in the
// user's runtime folder, held for the life of the object.
#pragma once

#include <string>

namespace kavo {

class SingleInstance {
 public:
  // `lock_path`: the lock file; created 0600 when missing.
  explicit SingleInstance(std::wstring lock_path);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  enum class Result { kAcquired, kHeldElsewhere, kUnavailable };
  // Takes the lock without waiting. kUnavailable when the file cannot be used.
  Result Acquire();
  void Release();

 private:
  std::wstring lock_path_;
  int fd_ = -1;
};

}  // namespace kavo
