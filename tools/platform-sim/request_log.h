// What the simulator was asked, in order, for tests to read through the
// control endpoint.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <deque>
#include <mutex>

namespace sim {

class RequestLog {
 public:
  // Entries beyond this many are dropped, oldest first.
  static constexpr std::size_t kMaxEntries = 20000;

  // Stores an entry, giving it the next id; returns the id.
  int64_t Append(Json::Value entry);
  // The entries with an id above `since`, oldest first.
  Json::Value Since(int64_t since) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::deque<Json::Value> entries_;
  int64_t next_id_ = 1;
};

}  // namespace sim
