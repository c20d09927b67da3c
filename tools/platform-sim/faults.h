// Fault injection: rules that match requests by method and path prefix and
// fail, refuse, slow down, stall or cut a share of them.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

struct FaultRule {
  std::string method;  // empty: any
  std::string path;    // a prefix of the request path; empty: any
  double share = 1.0;  // of the matching requests, spread evenly
  int count = -1;      // applications left; -1: no limit

  int fail_status = 0;  // answer this status instead of the service
  std::string code;     // answer {"code": code, "msg": msg, "data": {}} instead
  std::string msg = "injected";
  bool non_json = false;     // replace the answer body with HTML
  bool drop = false;         // cut the connection in the middle of a body
  double stall_seconds = 0;  // pause in the middle of a body
  int latency_ms = 0;        // wait before answering
  int64_t rate = 0;          // bytes per second per connection, both directions

  // From {"path": ..., "fail": 503, ...}; false with `error` set on a bad rule.
  static bool FromJson(const Json::Value& json, FaultRule* rule, std::string* error);
  // From "path=/b,fail=503,share=0.5" (the same keys as the JSON form).
  static bool FromText(const std::string& text, FaultRule* rule, std::string* error);
  Json::Value ToJson() const;
};

// What applies to one request (the effects of every rule that fired).
struct FaultDecision {
  int fail_status = 0;
  std::string code;
  std::string msg;
  bool non_json = false;
  bool drop = false;
  double stall_seconds = 0;
  int latency_ms = 0;
  int64_t rate = 0;

  bool ShapesBody() const { return drop || stall_seconds > 0 || rate > 0; }
  // "fail=503 drop ..." for the request log; empty when nothing applies.
  std::string Describe() const;
};

class FaultInjector {
 public:
  int Add(FaultRule rule);
  void Clear();
  Json::Value List() const;
  FaultDecision Decide(const std::string& method, const std::string& path);

 private:
  struct Entry {
    int id;
    FaultRule rule;
    double credit = 0;  // share accumulated; fires at 1
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  int next_id_ = 1;
};

}  // namespace sim
