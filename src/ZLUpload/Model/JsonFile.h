// The JSON state and cache files of the upload plug-in: read whole, written
// whole through the atomic writer, and a damaged file set aside.
#pragma once

#include <json/value.h>

#include <string>

enum class JsonFileResult { kOk, kMissing, kDamaged };

// Parses the file into `root` (left null unless kOk).
JsonFileResult ReadJsonFile(const std::wstring& path, Json::Value* root);
// Parses a text; false when it is not JSON.
bool ParseJsonText(const std::string& text, Json::Value* root);
// Writes `root` indented with tabs; the old file stays whole on failure
// (logged). `mode` applies to the new file.
bool WriteJsonFile(const std::wstring& path, const Json::Value& root, unsigned mode = 0600);
// The member `key` of `value`, or null when `value` is no object or lacks it
// (jsoncpp throws when a non-object is indexed).
const Json::Value& JsonMember(const Json::Value& value, const char* key);
// The string at `key`, or `fallback` when it is not a string.
std::string JsonString(const Json::Value& value, const char* key, const std::string& fallback = {});
// Compact text, as request bodies are written.
std::string CompactJsonText(const Json::Value& root);
// Renames a file that cannot be parsed to path + ".bad" (replacing an older
// one) and logs it, so it is neither lost nor read again.
void SetAsideDamagedFile(const std::wstring& path);
