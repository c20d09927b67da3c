// The platform simulator for integration tests: started on free loopback
// ports with a temporary data folder, stopped with the object.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_environment.h"
#include "tests/support/wait.h"
#include "tools/platform-sim/launcher/sim_launcher.h"

namespace zl::test {

class SimulatorProcess {
 public:
  struct Options {
    bool tls = true;                      // the main listener speaks HTTPS with the test CA
    bool plain_listener = true;           // plus a plain HTTP listener (services spoken over http)
    std::vector<std::string> extra_args;  // e.g. {"--fault", "path=/b,fail=503"}
  };

  // Fails the running test (fatally for the caller's ASSERT_TRUE(ok())) when
  // the simulator does not come up.
  SimulatorProcess();
  explicit SimulatorProcess(const Options& options);
  ~SimulatorProcess();

  bool ok() const { return launcher_.running(); }
  // Addresses on the main listener and on the plain one.
  std::string Url(const std::string& path) const { return launcher_.base_url() + path; }
  std::string PlainUrl(const std::string& path) const;
  const std::string& ca_file() const { return launcher_.ca_file(); }
  const std::filesystem::path& data_dir() const { return data_.path(); }
  sim::Launcher& launcher() { return launcher_; }

  // Writes <program_dir>/../data/fixedConfig.json: the shipped settings with
  // each shipped simulator address replaced by this simulator's.
  void WriteClientConfig(const std::filesystem::path& program_dir) const;
  // Makes `root` an installed client for a separate process: root/bin holds a
  // copy of the staged program (its folder is the program folder) and links
  // to the rest of the staged bin and data (the licence page is copied),
  // root/skin links to the staged skins, and the shipped settings point at
  // this simulator. The program is root/bin/KVUploader.
  void InstallClientCopy(const std::filesystem::path& root) const;

  bool AddFault(const Json::Value& rule) { return launcher_.AddFault(rule); }
  // Waits until every fault rule with a count has used it up: a rule with
  // "latency" and "count" 1 then holds the request it matched. False when the
  // time ran out. Callable from any thread.
  bool WaitForFaultsSpent(std::chrono::milliseconds timeout = kWaitCeiling);
  bool ClearFaults() { return launcher_.ClearFaults(); }
  // Logged requests, optionally only those for `path`.
  Json::Value Requests(const std::string& path = "");
  // Waits until `count` requests for `path` are logged; they, or fewer when
  // the time ran out.
  Json::Value WaitForRequests(const std::string& path, std::size_t count = 1,
                              std::chrono::milliseconds timeout = kWaitCeiling);
  // Waits until every request the simulator began to answer is logged, such
  // as a block its client stopped sending when it quit. False when the time
  // ran out.
  bool WaitForAnswersLogged(std::chrono::milliseconds timeout = kWaitCeiling);

 private:
  TempDir data_;
  sim::Launcher launcher_;
};

// A test with a running simulator whose CA the HTTP library trusts.
class SimulatorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // Also gives the real program folder back when InstallClientAt changed it.
  void TearDown() override;
  SimulatorProcess& sim() { return *sim_; }

  // Makes `program_dir` (created when missing) the client's program folder,
  // with shipped settings that point at this simulator.
  void InstallClientAt(const std::filesystem::path& program_dir);

 private:
  std::unique_ptr<SimulatorProcess> sim_;
  bool installed_ = false;
};

// The simulator addresses the shipped settings use.
inline constexpr char kShippedHttpsBase[] = "https://127.0.0.1:17443";
inline constexpr char kShippedHttpBase[] = "http://127.0.0.1:17380";

}  // namespace zl::test
