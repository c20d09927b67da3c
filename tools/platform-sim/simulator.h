// The simulator: one or two loopback listeners (gateways) in front of one
// internal listener that runs the services, the fault rules, the request log
// and the control endpoint.
//
// Control endpoint (never logged, never faulted):
//   GET    /__sim/health            {"ok": true}
//   GET    /__sim/log?since=ID      {"entries": [...]}: method, path, query,
//                                   headers, form, parts, bodySize, bodyMd5,
//                                   status, fault; "answering": how many
//                                   requests are not logged yet
//   DELETE /__sim/log
//   GET    /__sim/faults            the rules in force
//   POST   /__sim/faults            add a rule (JSON, see FaultRule); {"id": n}
//   DELETE /__sim/faults            remove every rule
//   GET    /__sim/link              the shared link: {"rate", "latency", "fifo",
//                                   "up", "down"} (bytes passed each way since set)
//   POST   /__sim/link              shape it: {"rate": bytes/s, "latency": ms,
//                                   "fifo": 0 | 1 (one connection at a time)}
//   DELETE /__sim/link              no shaping
//   POST   /__sim/shutdown
#pragma once

#include <httplib.h>
#include <json/json.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "faults.h"
#include "gateway.h"
#include "link.h"
#include "request_log.h"
#include "service.h"

namespace sim {

struct Options {
  std::string host = "127.0.0.1";
  int port = 0;         // 0 picks a free port
  bool tls = false;     // the main listener speaks HTTPS
  int plain_port = -1;  // an extra plain HTTP listener: -1 none, 0 any free port
  std::vector<std::string> tls_names = {"localhost", "127.0.0.1", "::1"};
  std::filesystem::path data_dir;
  std::filesystem::path config_path;  // the client's fixedConfig.json
  std::vector<FaultRule> faults;
  LinkSettings link;   // the shared link at start
  int parent_pid = 0;  // exit when this process goes away
  int threads = 64;
  bool verbose = false;
};

class Simulator {
 public:
  explicit Simulator(Options options);
  ~Simulator();

  // Serves until SIGINT, SIGTERM or /__sim/shutdown; the exit status.
  int Run();

 private:
  // Stops everything that runs; `status` passes through.
  int Shutdown(std::thread& internal, int status);
  void Install(httplib::Server& server);
  void InstallControl(httplib::Server& server);
  void Dispatch(const Routes::Route& route, const httplib::Request& request,
                httplib::Response& response, const httplib::ContentReader* reader);
  Json::Value Describe(const httplib::Request& request, bool streamed) const;
  void RequestStop();

  Options options_;
  Context context_;
  std::vector<std::unique_ptr<Service>> services_;
  Routes routes_;
  FaultInjector faults_;
  SharedLink link_;
  RequestLog log_;
  std::string ca_file_, cert_file_, key_file_;
  std::unique_ptr<httplib::Server> server_;  // the internal listener
  std::vector<std::unique_ptr<Gateway>> gateways_;
};

}  // namespace sim
