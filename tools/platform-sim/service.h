// What a simulated service is made of. Each service lives in one file under
// services/ and registers itself:
//
//   class StatisticsService : public sim::Service { ... };
//   [[maybe_unused]] const bool registered = sim::RegisterService(
//       "statistics", [](const sim::Context& context) {
//         return std::make_unique<StatisticsService>(context);
//       });
//
// Its routes go through the simulator's dispatcher, which logs every request
// and applies the fault rules before and after the handler.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace sim {

// The body of a request that a streaming handler reads itself.
class BodyReader {
 public:
  using Sink = std::function<bool(const char* data, std::size_t size)>;
  virtual ~BodyReader() = default;
  // Hands the body to `sink` piece by piece; false when it was cut short (a
  // fault, the peer went away) or the sink said stop.
  virtual bool Read(const Sink& sink) = 0;
  // MD5 of the body for the request log; on by default.
  virtual void SetHashing(bool on) = 0;
};

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
using StreamHandler = std::function<void(const httplib::Request&, httplib::Response&, BodyReader&)>;

class Routes {
 public:
  struct Route {
    std::string method;
    std::string pattern;  // a regular expression for the whole path
    Handler handler;
    StreamHandler stream;  // set instead of `handler` for streaming routes
  };

  void Get(const std::string& pattern, Handler handler) { Add("GET", pattern, std::move(handler)); }
  void Post(const std::string& pattern, Handler handler) {
    Add("POST", pattern, std::move(handler));
  }
  void Put(const std::string& pattern, Handler handler) { Add("PUT", pattern, std::move(handler)); }
  void Delete(const std::string& pattern, Handler handler) {
    Add("DELETE", pattern, std::move(handler));
  }
  // Handlers that read a (large) body piece by piece instead of in memory.
  void PostStream(const std::string& pattern, StreamHandler handler) {
    routes_.push_back({"POST", pattern, nullptr, std::move(handler)});
  }
  void PutStream(const std::string& pattern, StreamHandler handler) {
    routes_.push_back({"PUT", pattern, nullptr, std::move(handler)});
  }

  const std::vector<Route>& all() const { return routes_; }

 private:
  void Add(const char* method, const std::string& pattern, Handler handler) {
    routes_.push_back({method, pattern, std::move(handler), nullptr});
  }
  std::vector<Route> routes_;
};

// What every service is given.
struct Context {
  // The client's fixed settings (fixedConfig.json): the shared constants.
  Json::Value config;
  // The simulator's data folder; a service keeps its state in StateDir(name).
  std::filesystem::path data_dir;

  std::string Setting(const char* section, const char* key) const;
  // data_dir/name, created on first use.
  std::filesystem::path StateDir(const std::string& name) const;
};

class Service {
 public:
  virtual ~Service() = default;
  virtual void AddRoutes(Routes& routes) = 0;
};

using ServiceFactory = std::function<std::unique_ptr<Service>(const Context&)>;

// Called once per service from a static initialiser in its file.
bool RegisterService(const std::string& name, ServiceFactory factory);
const std::vector<std::pair<std::string, ServiceFactory>>& RegisteredServices();

}  // namespace sim
