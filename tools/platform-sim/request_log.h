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

  // A request being answered: counted from its start until its entry is
  // stored (or it ends without one), so that a test can wait for the entry of
  // a request its client gave up on.
  class Answering {
   public:
    explicit Answering(RequestLog& log);
    ~Answering();
    Answering(const Answering&) = delete;
    Answering& operator=(const Answering&) = delete;

   private:
    RequestLog& log_;
  };
  // How many requests are being answered.
  int64_t AnsweringCount() const;

 private:
  mutable std::mutex mutex_;
  std::deque<Json::Value> entries_;
  int64_t next_id_ = 1;
  int64_t answering_ = 0;
};

}  // namespace sim
