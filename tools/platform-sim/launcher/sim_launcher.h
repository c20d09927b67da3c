// Runs platform-sim as a child process and talks to its control endpoint;
// for tests and benchmarks.
#pragma once

#include <json/json.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sim {

class Launcher {
 public:
  struct Options {
    std::filesystem::path program;  // empty: the simulator of this build
    std::filesystem::path data_dir;
    std::filesystem::path config;  // the client's fixedConfig.json; empty: none
    bool tls = false;
    bool plain_listener = false;  // a plain HTTP listener beside an HTTPS one
    std::vector<std::string> extra_args;
  };

  Launcher() = default;
  ~Launcher();
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  // Starts it and waits (up to 15 s) until it listens. False with `error` set
  // when it does not come up.
  bool Start(const Options& options, std::string* error);
  // Ends it (SIGTERM, then SIGKILL after 5 s) and reaps it.
  void Stop();
  bool running() const { return pid_ > 0; }

  int port() const { return port_; }
  int plain_port() const { return plain_port_; }
  const std::string& scheme() const { return scheme_; }
  const std::string& ca_file() const { return ca_file_; }
  // "https://127.0.0.1:PORT" (the main listener), "http://127.0.0.1:PORT".
  std::string base_url() const;
  std::string plain_url() const;

  // The control endpoint. A rule is a JSON object such as
  // {"path": "/b", "fail": 503}; see the simulator's FaultRule.
  bool AddFault(const Json::Value& rule);
  bool ClearFaults();
  // Shapes the link every connection shares ({"rate": bytes/s, "latency":
  // round-trip ms, "fifo": true to serve one connection at a time}; rate 0
  // and latency 0: unshaped).
  bool SetLink(const Json::Value& settings);
  // {"rate", "latency", "up", "down"}: the bytes that passed each way since
  // the link was set; null on failure.
  Json::Value LinkState();
  // The fault rules, each with what is left of its count.
  Json::Value Faults();
  // Logged requests with an id above `since`.
  Json::Value RequestLog(int64_t since = 0);
  // How many requests are being answered and not logged yet; -1 on failure.
  int64_t AnsweringCount();
  bool ClearRequestLog();

 private:
  // Sends a control request; the parsed answer, null on failure.
  Json::Value Control(const std::string& method, const std::string& path,
                      const std::string& body = "");

  pid_t pid_ = -1;
  int port_ = -1;
  int plain_port_ = -1;
  std::string scheme_;
  std::string ca_file_;
};

// The simulator program of this build.
std::filesystem::path DefaultSimulatorProgram();

}  // namespace sim
