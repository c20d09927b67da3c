/*
 * Keeps one process-wide list of named service factories and gives services their config lookups
 * and state folders.
 */
#include "service.h"

namespace sim {

namespace {

std::vector<std::pair<std::string, ServiceFactory>>& Registry() {
  // Built on first call, so registrations from static initialisers in other files find it ready in
  // any initialisation order.
  static std::vector<std::pair<std::string, ServiceFactory>> services;
  return services;
}

}  // namespace

std::string Context::Setting(const char* section, const char* key) const {
  // Missing or non-string settings read as "".
  const Json::Value& value = config[section][key];
  return value.isString() ? value.asString() : std::string();
}

std::filesystem::path Context::StateDir(const std::string& name) const {
  const std::filesystem::path dir = data_dir / name;
  std::filesystem::create_directories(dir);
  return dir;
}

bool RegisterService(const std::string& name, ServiceFactory factory) {
  Registry().emplace_back(name, std::move(factory));
  return true;
}

const std::vector<std::pair<std::string, ServiceFactory>>& RegisteredServices() {
  return Registry();
}

}  // namespace sim
