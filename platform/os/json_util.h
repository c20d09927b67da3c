// Reading JSON that outside hands wrote (server answers, state files, caches)
// with jsoncpp, without letting it abort the process.
//
//   Json::Value root;
//   switch (os::ReadJsonFile(path, 1 << 20, &root)) {
//     case os::JsonFileResult::kOk: ...
//     case os::JsonFileResult::kDamaged: os::SetAsideDamagedFile(path); break;  // then defaults
//     default: break;                                                           // defaults
//   }
//   const std::int64_t size = os::JsonInt64(os::JsonMember(root, "size")).value_or(0);
//
// jsoncpp throws on nesting past its stack limit and from asInt64() and the
// like on numbers out of range (isIntegral() is true for 2^64 and 1e19); these
// helpers never throw, and numbers are taken only through the range-checked
// accessors below.
#pragma once

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace os {

// Arrays and objects nest at most this deep.
inline constexpr unsigned kJsonMaxDepth = 200;

// Parses `text`; false (and a null `root`) on a syntax error, nesting past
// kJsonMaxDepth or anything else the parser throws on.
bool ParseJson(std::string_view text, Json::Value* root);

enum class JsonFileResult {
  kOk,
  kMissing,     // no file
  kUnreadable,  // there but cannot be opened now: leave it alone
  kDamaged,     // not JSON, not a regular file, or over the cap: set it aside
};

// Reads a regular file of at most `max_size` bytes and parses it; `root` is
// null unless kOk.
JsonFileResult ReadJsonFile(const std::wstring& path, std::size_t max_size, Json::Value* root);

// Reads a state file whose root must be a JSON object, for a caller that will
// write it back: a damaged file, or one whose root is no object, is set aside
// (SetAsideDamagedFile) first. An empty object unless the file held one.
Json::Value LoadJsonObjectFile(const std::wstring& path, std::size_t max_size);

// The member `key` of `value`, or null when `value` is no object or lacks it
// (jsoncpp throws when a non-object is indexed).
const Json::Value& JsonMember(const Json::Value& value, std::string_view key);
// The string at `key`, or `fallback` when it is not a string.
std::string JsonString(const Json::Value& value, std::string_view key,
                       const std::string& fallback = {});

// Range-checked numbers: the value when it is a JSON number that the type holds
// exactly (integral numbers for the integer forms, whole floats like 3.0
// included), otherwise nullopt (strings, booleans, 2^64, 1e19, 1.5, null).
std::optional<std::int64_t> JsonInt64(const Json::Value& value);
std::optional<int> JsonInt(const Json::Value& value);
std::optional<std::uint32_t> JsonUInt32(const Json::Value& value);
// Any finite number.
std::optional<double> JsonDouble(const Json::Value& value);

}  // namespace os
