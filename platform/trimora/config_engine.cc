/*
 * Holds the engine's JSON configuration and reads values out of it. Every path that could give a
 * non-object falls back to an empty object: a failed read, a parse error, a constructor argument
 * or a missing section.
 */
#include "platform/trimora/config_engine.h"

#include <json/reader.h>

#include <sstream>
#include <utility>

#include "platform/fundo/file_util.h"
#include "platform/fundo/logging.h"
#include "platform/os/paths.h"

namespace trimora {

namespace {

// Any non-object, null included, becomes {}. Moving the value avoids copying a large object.
Json::Value AsObject(Json::Value value) {
  return value.isObject() ? std::move(value) : Json::Value(Json::objectValue);
}

}  // namespace

ConfigEngine::ConfigEngine(Json::Value config) : config_(AsObject(std::move(config))) {}

ConfigEngine::~ConfigEngine() = default;

std::unique_ptr<ConfigEngine> ConfigEngine::LoadFromFile(const std::wstring& path) {
  std::string text;
  Json::Value config(Json::objectValue);
  if (!base::ReadFileToString(path, &text)) {
    LOG(ERROR) << "engine configuration missing: " << path;
  } else {
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream stream(text);
    Json::Value parsed;
    // A file that parses but holds something other than an object, an array say, is rejected too,
    // so config stays empty.
    if (!Json::parseFromStream(builder, stream, &parsed, &errors) || !parsed.isObject()) {
      LOG(ERROR) << "engine configuration unreadable: " << path << " " << errors;
    } else {
      config = std::move(parsed);
    }
  }
  // Never null: the caller always gets a service, at worst an empty one.
  return std::make_unique<ConfigEngine>(std::move(config));
}

std::wstring ConfigEngine::DefaultPath() { return os::ProgramDir() + L"/../data/engine.json"; }

Json::Value ConfigEngine::GetSection(const std::string& name) const {
  return AsObject(config_.get(name, Json::Value()));
}

int ConfigEngine::GetInt(const std::string& section, const std::string& key, int fallback) const {
  const Json::Value value = GetSection(section).get(key, Json::Value());
  // A missing section or key lands here as null, which is no int, so it also gives the fallback.
  return value.isInt() ? value.asInt() : fallback;
}

}  // namespace trimora
