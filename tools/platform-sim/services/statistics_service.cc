// The statistics endpoint: "/b", every key a query parameter. Each ping is
// kept, one JSON object a line, in DATA/statistics/pings.jsonl.
#include <httplib.h>

#include <fstream>
#include <mutex>

#include "../http_util.h"
#include "../service.h"

namespace sim {
namespace {

class StatisticsService final : public Service {
 public:
  explicit StatisticsService(const Context& context)
      : pings_file_(context.StateDir("statistics") / "pings.jsonl") {}

  void AddRoutes(Routes& routes) override {
    routes.Get("/b", [this](const httplib::Request& request, httplib::Response& response) {
      Json::Value ping(Json::objectValue);
      for (const auto& [key, value] : QueryOf(request)) ping[key] = value;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        std::ofstream(pings_file_, std::ios::app) << CompactJson(ping) << "\n";
      }
      response.status = 200;
      response.set_content("", "text/plain");
    });
  }

 private:
  const std::filesystem::path pings_file_;
  std::mutex mutex_;
};

[[maybe_unused]] const bool statistics_registered = RegisterService(
    "statistics",
    [](const Context& context) { return std::make_unique<StatisticsService>(context); });

}  // namespace
}  // namespace sim
