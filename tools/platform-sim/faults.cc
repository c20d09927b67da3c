/*
 * Parses fault rules from JSON or from comma-separated key=value text, writes them back as JSON,
 * and keeps them in a mutex-guarded list that Decide walks for each request. A matching rule
 * builds up its share as credit and fires when the credit reaches one. Each firing uses up one of
 * its count, and its effects merge with those of the other rules that fired into one
 * FaultDecision.
 */
#include "faults.h"

#include <algorithm>
#include <sstream>

namespace sim {

namespace {

bool ReadNumber(const Json::Value& value, double* out) {
  if (value.isNumeric()) {
    *out = value.asDouble();
    return true;
  }
  if (!value.isString()) return false;
  try {
    std::size_t used = 0;
    *out = std::stod(value.asString(), &used);
    // The whole string must be a number: "0.5" gives 0.5, while "503x" stops after three
    // characters and is refused.
    return used == value.asString().size();
  } catch (const std::exception&) {
    return false;
  }
}

bool ReadBool(const Json::Value& value) {
  if (value.isBool()) return value.asBool();
  // Only "1" and "true" count as true in text form, so "yes" or "True" give false.
  if (value.isString()) return value.asString() == "1" || value.asString() == "true";
  return value.isNumeric() && value.asDouble() != 0;
}

}  // namespace

bool FaultRule::FromJson(const Json::Value& json, FaultRule* rule, std::string* error) {
  if (!json.isObject()) {
    *error = "a fault rule is a JSON object";
    return false;
  }
  FaultRule result;
  for (const std::string& key : json.getMemberNames()) {
    const Json::Value& value = json[key];
    double number = 0;
    // A key not handled above as text or a flag must carry a number. Otherwise it is refused with
    // the combined message, whether the key is unknown or its value bad.
    const bool numeric = ReadNumber(value, &number);
    if (key == "method") {
      result.method = value.asString();
    } else if (key == "path") {
      result.path = value.asString();
    } else if (key == "code") {
      result.code = value.asString();
    } else if (key == "msg") {
      result.msg = value.asString();
    } else if (key == "nonJson") {
      result.non_json = ReadBool(value);
    } else if (key == "drop") {
      result.drop = ReadBool(value);
    } else if (!numeric) {
      *error = "unknown key or bad value: " + key;
      return false;
    } else if (key == "share") {
      result.share = std::clamp(number, 0.0, 1.0);
    } else if (key == "count") {
      result.count = static_cast<int>(number);
    } else if (key == "fail") {
      result.fail_status = static_cast<int>(number);
    } else if (key == "stall") {
      result.stall_seconds = number;
    } else if (key == "latency") {
      result.latency_ms = static_cast<int>(number);
    } else if (key == "rate") {
      result.rate = static_cast<int64_t>(number);
    } else {
      *error = "unknown key: " + key;
      return false;
    }
  }
  if (result.fail_status != 0 && (result.fail_status < 100 || result.fail_status > 599)) {
    *error = "fail needs an HTTP status";
    return false;
  }
  *rule = result;
  return true;
}

bool FaultRule::FromText(const std::string& text, FaultRule* rule, std::string* error) {
  Json::Value json(Json::objectValue);
  std::istringstream fields(text);
  std::string field;
  while (std::getline(fields, field, ',')) {
    const auto equals = field.find('=');
    // From text every value stays a string: "fail=503,drop" gives {"fail": "503", "drop": true},
    // and FromJson then reads "503" as a number.
    if (equals == std::string::npos)
      json[field] = true;  // a bare switch: "drop", "nonJson"
    else
      json[field.substr(0, equals)] = field.substr(equals + 1);
  }
  return FromJson(json, rule, error);
}

Json::Value FaultRule::ToJson() const {
  Json::Value json(Json::objectValue);
  json["method"] = method;
  json["path"] = path;
  json["share"] = share;
  json["count"] = count;
  if (fail_status) json["fail"] = fail_status;
  if (!code.empty()) json["code"] = code;
  if (non_json) json["nonJson"] = true;
  if (drop) json["drop"] = true;
  if (stall_seconds > 0) json["stall"] = stall_seconds;
  if (latency_ms > 0) json["latency"] = latency_ms;
  if (rate > 0) json["rate"] = static_cast<Json::Int64>(rate);
  return json;
}

std::string FaultDecision::Describe() const {
  std::string text;
  const auto add = [&text](const std::string& part) { text += (text.empty() ? "" : " ") + part; };
  if (fail_status) add("fail=" + std::to_string(fail_status));
  if (!code.empty()) add("code=" + code);
  if (non_json) add("nonJson");
  if (drop) add("drop");
  if (stall_seconds > 0) add("stall=" + std::to_string(stall_seconds));
  if (latency_ms > 0) add("latency=" + std::to_string(latency_ms));
  if (rate > 0) add("rate=" + std::to_string(rate));
  return text;
}

int FaultInjector::Add(FaultRule rule) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.push_back({next_id_, std::move(rule), 0});
  // Ids start at 1 and keep rising; Clear does not reset next_id_, so ids are not reused.
  return next_id_++;
}

void FaultInjector::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
}

Json::Value FaultInjector::List() const {
  std::lock_guard<std::mutex> lock(mutex_);
  Json::Value list(Json::arrayValue);
  for (const Entry& entry : entries_) {
    Json::Value item = entry.rule.ToJson();
    item["id"] = entry.id;
    list.append(item);
  }
  return list;
}

FaultDecision FaultInjector::Decide(const std::string& method, const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  FaultDecision decision;
  for (Entry& entry : entries_) {
    FaultRule& rule = entry.rule;
    // A count of 0 means the rule is used up; -1 never reaches 0 because only positive counts are
    // decremented.
    if (rule.count == 0) continue;
    if (!rule.method.empty() && rule.method != method) continue;
    // A prefix test: rule path "/b" matches "/b" and "/books", and an empty rule path matches
    // every request.
    if (path.compare(0, rule.path.size(), rule.path) != 0) continue;
    // Every 1/share-th matching request fires, so a share is met exactly.
    entry.credit += rule.share;
    // The tolerance matters because ten additions of 0.1 sum to 0.9999999999999999 in double
    // arithmetic, which must still fire on the tenth request. With share 0.5 the first request
    // leaves credit 0.5 and the second fires.
    if (entry.credit < 1.0 - 1e-9) continue;
    entry.credit -= 1.0;
    if (rule.count > 0) --rule.count;
    // When several rules fire, the later rule's status, code and message win, flags are or-ed, the
    // longest stall and latency are kept, and the lowest positive rate applies.
    if (rule.fail_status) decision.fail_status = rule.fail_status;
    if (!rule.code.empty()) {
      decision.code = rule.code;
      decision.msg = rule.msg;
    }
    decision.non_json |= rule.non_json;
    decision.drop |= rule.drop;
    decision.stall_seconds = std::max(decision.stall_seconds, rule.stall_seconds);
    decision.latency_ms = std::max(decision.latency_ms, rule.latency_ms);
    if (rule.rate > 0)
      decision.rate = decision.rate ? std::min(decision.rate, rule.rate) : rule.rate;
  }
  return decision;
}

}  // namespace sim
