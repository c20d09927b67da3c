#include "ZLUpload/Model/JsonFile.h"

#include <json/writer.h>

#include "platform/fundo/logging.h"

JsonFileResult ReadJsonFile(const std::wstring& path, Json::Value* root) {
  return os::ReadJsonFile(path, kMaxUploadStateFileSize, root);
}

bool ParseJsonText(const std::string& text, Json::Value* root) { return os::ParseJson(text, root); }

bool WriteJsonFile(const std::wstring& path, const Json::Value& root, unsigned mode) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "\t";
  builder["emitUTF8"] = true;
  if (os::WriteFileAtomically(path, Json::writeString(builder, root) + "\n", mode)) return true;
  LOG(ERROR) << "cannot write " << path << "; the previous content is kept";
  return false;
}

std::string CompactJsonText(const Json::Value& root) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, root);
}
