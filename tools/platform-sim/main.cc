// platform-sim: a local stand-in for the platform's services, on loopback.
//
//   platform-sim [--port N] [--tls] [--plain-port N] [--tls-name NAME]...
//                [--data DIR] [--config FILE] [--fault RULE]... [--link SETTINGS]
//                [--parent-pid PID] [--threads N] [--verbose]
//
// --port 0 (the default) picks a free port; --data defaults to
// $TMPDIR/platform-sim-<uid>. --tls serves HTTPS with a test CA
// made in DATA/tls (ca.pem is the file clients trust); --tls-name replaces the
// names the server certificate is issued for (default localhost, 127.0.0.1,
// ::1). --plain-port adds a plain HTTP listener beside it (0: a free port).
// --config names the client's fixedConfig.json, whose shared constants the
// services check against. A fault rule reads "path=/b,fail=503,share=0.5"
// (keys: method path share count fail code msg nonJson drop stall latency
// rate). --link "rate=BYTES_PER_S,latency=MS[,fifo=1]" shapes the link that
// every connection shares (MS is the round trip; fifo=1 serves one connection
// at a time rather than in turns). Once listening it prints one line:
//   platform-sim ready port=P scheme=http|https plain_port=Q|-1 ca=FILE data=DIR
// The shipped client settings (data/fixedConfig.json) expect
//   platform-sim --tls --port 17443 --plain-port 17380
// and a client started with ZL_CA_FILE=DATA/tls/ca.pem.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "simulator.h"

#ifndef ZL_SIM_DEFAULT_CONFIG
#define ZL_SIM_DEFAULT_CONFIG ""
#endif

namespace {

int Usage(const std::string& problem) {
  std::cerr
      << "platform-sim: " << problem
      << "\nusage: platform-sim [--port N] [--tls] [--plain-port N] [--tls-name NAME]... "
         "[--data DIR] [--config FILE] [--fault RULE]... [--link SETTINGS] [--parent-pid PID] "
         "[--threads N] [--verbose]\n";
  return 2;
}

bool ParseInt(const std::string& text, int* out) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < 0 || value > 1 << 30) return false;
  *out = static_cast<int>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  sim::Options options;
  options.data_dir =
      std::filesystem::temp_directory_path() / ("platform-sim-" + std::to_string(getuid()));
  options.config_path = ZL_SIM_DEFAULT_CONFIG;
  bool names_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string text;
    if (argument == "--tls") {
      options.tls = true;
    } else if (argument == "--verbose") {
      options.verbose = true;
    } else if (argument == "--port") {
      if (!value(&text) || !ParseInt(text, &options.port)) return Usage("bad --port");
    } else if (argument == "--plain-port") {
      if (!value(&text) || !ParseInt(text, &options.plain_port)) return Usage("bad --plain-port");
    } else if (argument == "--threads") {
      if (!value(&text) || !ParseInt(text, &options.threads) || options.threads == 0)
        return Usage("bad --threads");
    } else if (argument == "--parent-pid") {
      if (!value(&text) || !ParseInt(text, &options.parent_pid)) return Usage("bad --parent-pid");
    } else if (argument == "--tls-name") {
      if (!value(&text)) return Usage("--tls-name needs a name");
      if (!names_given) options.tls_names.clear();
      names_given = true;
      options.tls_names.push_back(text);
    } else if (argument == "--data") {
      if (!value(&text)) return Usage("--data needs a folder");
      options.data_dir = text;
    } else if (argument == "--config") {
      if (!value(&text)) return Usage("--config needs a file");
      options.config_path = text;
    } else if (argument == "--fault") {
      sim::FaultRule rule;
      std::string error;
      if (!value(&text) || !sim::FaultRule::FromText(text, &rule, &error))
        return Usage("bad --fault: " + error);
      options.faults.push_back(rule);
    } else if (argument == "--link") {
      std::string error;
      if (!value(&text) || !sim::LinkSettings::FromText(text, &options.link, &error))
        return Usage("bad --link: " + error);
    } else {
      return Usage("unknown argument " + argument);
    }
  }
  return sim::Simulator(std::move(options)).Run();
}
