/*
 * Keeps a bounded, mutex-guarded list of request entries and a count of requests in progress.
 * Append stamps each entry with a rising id, Since filters by that id, and Answering objects move
 * the in-progress count up and down.
 */
#include "request_log.h"

namespace sim {

int64_t RequestLog::Append(Json::Value entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int64_t id = next_id_++;
  entry["id"] = static_cast<Json::Int64>(id);
  entries_.push_back(std::move(entry));
  // Past kMaxEntries, each new entry evicts the oldest one.
  if (entries_.size() > kMaxEntries) entries_.pop_front();
  return id;
}

Json::Value RequestLog::Since(int64_t since) const {
  std::lock_guard<std::mutex> lock(mutex_);
  Json::Value list(Json::arrayValue);
  for (const Json::Value& entry : entries_)
    if (entry["id"].asInt64() > since) list.append(entry);
  return list;
}

// next_id_ is left as it is, so ids stay unique after a clear and a reader's last seen id still
// works with Since.
void RequestLog::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
}

RequestLog::Answering::Answering(RequestLog& log) : log_(log) {
  std::lock_guard<std::mutex> lock(log_.mutex_);
  ++log_.answering_;
}

RequestLog::Answering::~Answering() {
  std::lock_guard<std::mutex> lock(log_.mutex_);
  --log_.answering_;
}

int64_t RequestLog::AnsweringCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return answering_;
}

}  // namespace sim
