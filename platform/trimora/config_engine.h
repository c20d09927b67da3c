// The engine's configuration: the JSON object in the shipped "engine.json" of
// the program's data folder ("../data" beside the program's folder).
//
// Sections in use: "graphWorker" (how output jobs run: "standaloneExe",
// "standaloneBlockingDectectSecs", "standaloneCmdlineExtra") and "imageCache"
// ("maxMegabytes": the picture cache's budget).
#pragma once

#include <json/value.h>

#include <memory>
#include <string>

#include "platform/trimora/edit_engine.h"

namespace trimora {

class ConfigEngine : public Service {
 public:
  static constexpr char kServiceName[] = "ConfigEngine";

  // `config` should be an object; anything else is taken as an empty one.
  explicit ConfigEngine(Json::Value config);
  ~ConfigEngine() override;

  // Reads the file; a missing or malformed file gives an empty configuration
  // (and an error in the log).
  static std::unique_ptr<ConfigEngine> LoadFromFile(const std::wstring& path);
  // "<program folder>/../data/engine.json".
  static std::wstring DefaultPath();

  // The whole configuration, always an object. Fixed after construction, so
  // safe to read from any thread.
  const Json::Value& GetConfig() const { return config_; }
  // The object under `name`, or an empty object when it is missing or no object.
  Json::Value GetSection(const std::string& name) const;
  // config[section][key] when it is an integer that fits an int, else `fallback`.
  int GetInt(const std::string& section, const std::string& key, int fallback) const;

 private:
  const Json::Value config_;
};

}  // namespace trimora
