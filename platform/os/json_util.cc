/*
 * Wraps jsoncpp so that parsing and reading numbers never throw. ParseJson builds a fresh reader
 * for each call, with comments dropped and a nesting cap. ReadJsonFile turns each file-read
 * outcome into a JsonFileResult before parsing, and LoadJsonObjectFile adds the object-root check
 * and setting aside on top. The accessors start from JsonMember, which returns a shared null for
 * anything absent, so chains like JsonInt64(JsonMember(root, "size")) never index a non-object.
 */
#include "platform/os/json_util.h"

#include <json/reader.h>

#include <cmath>
#include <exception>
#include <limits>
#include <memory>

#include "platform/fundo/file_util.h"
#include "platform/os/atomic_file.h"

namespace os {
namespace {

std::unique_ptr<Json::CharReader> NewReader() {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  // With stackLimit set, the reader throws once nesting passes kJsonMaxDepth; ParseJson catches
  // that.
  builder["stackLimit"] = kJsonMaxDepth;
  return std::unique_ptr<Json::CharReader>(builder.newCharReader());
}

}  // namespace

bool ParseJson(std::string_view text, Json::Value* root) {
  *root = Json::Value();
  // Parsing into a local and moving it in only on success keeps `root` null after a partial parse.
  Json::Value parsed;
  try {
    const std::unique_ptr<Json::CharReader> reader = NewReader();
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors)) return false;
  } catch (const std::exception&) {
    return false;
  }
  *root = std::move(parsed);
  return true;
}

JsonFileResult ReadJsonFile(const std::wstring& path, std::size_t max_size, Json::Value* root) {
  *root = Json::Value();
  std::string text;
  switch (base::ReadRegularFile(path, max_size, &text)) {
    case base::FileReadResult::kOk:
      return ParseJson(text, root) ? JsonFileResult::kOk : JsonFileResult::kDamaged;
    case base::FileReadResult::kMissing:
      return JsonFileResult::kMissing;
    case base::FileReadResult::kUnreadable:
      return JsonFileResult::kUnreadable;
    // These two fall out of the switch to kDamaged, so a folder or an oversized file is reported
    // for setting aside rather than left alone.
    case base::FileReadResult::kNotRegular:
    case base::FileReadResult::kTooLarge:
      break;
  }
  return JsonFileResult::kDamaged;
}

Json::Value LoadJsonObjectFile(const std::wstring& path, std::size_t max_size) {
  Json::Value root;
  const JsonFileResult result = ReadJsonFile(path, max_size, &root);
  if (result == JsonFileResult::kOk && root.isObject()) return root;
  // A file that parsed but whose root is not an object is set aside like a damaged one; missing
  // and unreadable files are never touched.
  if (result == JsonFileResult::kDamaged || result == JsonFileResult::kOk)
    SetAsideDamagedFile(path);
  return Json::objectValue;
}

const Json::Value& JsonMember(const Json::Value& value, std::string_view key) {
  // A single static null is returned by reference, so the reference stays valid for the whole
  // program.
  static const Json::Value kNull;
  if (!value.isObject()) return kNull;
  const Json::Value* member = value.find(key.data(), key.data() + key.size());
  return member ? *member : kNull;
}

std::string JsonString(const Json::Value& value, std::string_view key,
                       const std::string& fallback) {
  const Json::Value& member = JsonMember(value, key);
  return member.isString() ? member.asString() : fallback;
}

std::optional<std::int64_t> JsonInt64(const Json::Value& value) {
  // isInt64() checks the range, also of whole doubles; isIntegral() does not.
  if (!value.isNumeric() || !value.isInt64()) return std::nullopt;
  return value.asInt64();
}

std::optional<int> JsonInt(const Json::Value& value) {
  // isInt() checks the int range, so 3.0 gives 3 while 2147483648 or 1.5 gives nullopt.
  if (!value.isNumeric() || !value.isInt()) return std::nullopt;
  return value.asInt();
}

std::optional<std::uint32_t> JsonUInt32(const Json::Value& value) {
  if (!value.isNumeric() || !value.isUInt()) return std::nullopt;
  return value.asUInt();
}

std::optional<double> JsonDouble(const Json::Value& value) {
  if (!value.isNumeric()) return std::nullopt;
  const double number = value.asDouble();
  // NaN and infinities give nullopt; every finite number passes.
  if (!std::isfinite(number)) return std::nullopt;
  return number;
}

}  // namespace os
