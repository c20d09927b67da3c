#include "ZLUpload/Model/JsonFile.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/os/atomic_file.h"

bool ParseJsonText(const std::string& text, Json::Value* root) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  std::string errors;
  std::istringstream in(text);
  Json::Value parsed;
  if (!Json::parseFromStream(builder, in, &parsed, &errors)) return false;
  *root = std::move(parsed);
  return true;
}

JsonFileResult ReadJsonFile(const std::wstring& path, Json::Value* root) {
  *root = Json::Value();
  std::ifstream in(base::WideToUTF8(path), std::ios::binary);
  if (!in) return JsonFileResult::kMissing;
  std::ostringstream text;
  text << in.rdbuf();
  return ParseJsonText(text.str(), root) ? JsonFileResult::kOk : JsonFileResult::kDamaged;
}

bool WriteJsonFile(const std::wstring& path, const Json::Value& root, unsigned mode) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "\t";
  builder["emitUTF8"] = true;
  if (os::WriteFileAtomically(path, Json::writeString(builder, root) + "\n", mode)) return true;
  LOG(ERROR) << "cannot write " << path << "; the previous content is kept";
  return false;
}

const Json::Value& JsonMember(const Json::Value& value, const char* key) {
  static const Json::Value kNull;
  if (!value.isObject()) return kNull;
  const Json::Value* member = value.find(key, key + std::strlen(key));
  return member ? *member : kNull;
}

std::string JsonString(const Json::Value& value, const char* key, const std::string& fallback) {
  const Json::Value& member = JsonMember(value, key);
  return member.isString() ? member.asString() : fallback;
}

std::string CompactJsonText(const Json::Value& root) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, root);
}

void SetAsideDamagedFile(const std::wstring& path) {
  const std::wstring aside = path + L".bad";
  if (std::rename(base::WideToUTF8(path).c_str(), base::WideToUTF8(aside).c_str()) == 0)
    LOG(ERROR) << "damaged file " << path << " set aside as " << aside;
  else
    LOG(ERROR) << "damaged file " << path << " cannot be set aside";
}
