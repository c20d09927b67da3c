/*
 * Runs the platform simulator through sim::Launcher with a temporary data folder and the staged
 * fixed configuration, and prepares clients that talk to it. WriteClientConfig rewrites the
 * shipped settings so their simulator addresses become this simulator's, and InstallClientCopy
 * builds a separate installed tree around that file. The wait helpers poll the launcher's request
 * log, fault list or answering count through WaitUntil. SimulatorTest starts one simulator for
 * each test, makes the HTTP library trust its CA, and undoes a changed program folder in TearDown.
 */
#include "tests/support/sim_fixture.h"

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/fundo/strings.h"
#include "platform/netvane/netvane.h"
#include "platform/os/paths.h"
#include "tests/support/wait.h"

namespace zl::test {

namespace fs = std::filesystem;

namespace {

void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains `from` is not
  // replaced again.
  for (auto at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
    text->replace(at, from.size(), to);
}

}  // namespace

SimulatorProcess::SimulatorProcess() : SimulatorProcess(Options()) {}

SimulatorProcess::SimulatorProcess(const Options& options) {
  sim::Launcher::Options launch;
  launch.data_dir = data_.path();
  launch.config = StageDir() / "data/fixedConfig.json";
  launch.tls = options.tls;
  // A plain listener is asked for only alongside TLS.
  launch.plain_listener = options.tls && options.plain_listener;
  launch.extra_args = options.extra_args;
  std::string error;
  // This failure is not fatal here; the caller's ASSERT_TRUE(ok()) is what stops the test.
  if (!launcher_.Start(launch, &error)) ADD_FAILURE() << "platform-sim: " << error;
}

SimulatorProcess::~SimulatorProcess() { launcher_.Stop(); }

std::string SimulatorProcess::PlainUrl(const std::string& path) const {
  // Without a plain port, the main listener's address stands in.
  return (launcher_.plain_port() > 0 ? launcher_.plain_url() : launcher_.base_url()) + path;
}

void SimulatorProcess::WriteClientConfig(const fs::path& program_dir) const {
  std::string config = ReadTextFile(StageDir() / "data/fixedConfig.json");
  ReplaceAll(&config, kShippedHttpsBase, launcher_.base_url());
  ReplaceAll(&config, kShippedHttpBase, PlainUrl(""));
  WriteTextFile(program_dir / ".." / "data" / "fixedConfig.json", config);
}

void SimulatorProcess::InstallClientCopy(const fs::path& root) const {
  const fs::path stage = StageDir();
  for (const char* folder : {"bin", "data"}) {
    fs::create_directories(root / folder);
    for (const auto& entry : fs::directory_iterator(stage / folder)) {
      const fs::path name = entry.path().filename();
      // The program is copied rather than linked, so its own folder is root/bin; the settings are
      // written fresh by WriteClientConfig.
      if (name == "KVUploader" || name == "fixedConfig.json") continue;
      // The browser loads local pages only from below the program's own data
      // folder, links resolved: the licence page is copied.
      if (name == "license")
        fs::copy(entry.path(), root / folder / name, fs::copy_options::recursive);
      else
        fs::create_symlink(entry.path(), root / folder / name);
    }
  }
  fs::create_directory_symlink(stage / "skin", root / "skin");
  fs::copy_file(stage / "bin/KVUploader", root / "bin/KVUploader");
  // root/bin/../data/fixedConfig.json lands in root/data, beside the links.
  WriteClientConfig(root / "bin");
}

Json::Value SimulatorProcess::Requests(const std::string& path) {
  const Json::Value all = launcher_.RequestLog();
  if (path.empty()) return all;
  Json::Value matching(Json::arrayValue);
  for (const Json::Value& entry : all)
    if (entry["path"].asString() == path) matching.append(entry);
  return matching;
}

bool SimulatorProcess::WaitForFaultsSpent(std::chrono::milliseconds timeout) {
  return WaitUntil(
      [&] {
        const Json::Value rules = launcher_.Faults();
        // A reply that is not a list means polling goes on until the timeout.
        if (!rules.isArray()) return false;
        for (const Json::Value& rule : rules)
          if (rule["count"].asInt() > 0) return false;
        return true;
      },
      timeout);
}

Json::Value SimulatorProcess::WaitForRequests(const std::string& path, std::size_t count,
                                              std::chrono::milliseconds timeout) {
  Json::Value found;
  // found keeps the last poll, so on timeout the fewer requests seen so far are returned.
  WaitUntil([&] { return (found = Requests(path)).size() >= count; }, timeout);
  return found;
}

bool SimulatorProcess::WaitForAnswersLogged(std::chrono::milliseconds timeout) {
  return WaitUntil([&] { return launcher_.AnsweringCount() == 0; }, timeout);
}

void SimulatorTest::SetUp() {
  sim_ = std::make_unique<SimulatorProcess>();
  ASSERT_TRUE(sim_->ok());
  // Reached only when the simulator runs, since ASSERT_TRUE returns from SetUp on failure.
  nvane::GetNetvaneFactory()->SetCaFile(sim_->ca_file());
}

void SimulatorTest::InstallClientAt(const std::filesystem::path& program_dir) {
  std::filesystem::create_directories(program_dir);
  sim_->WriteClientConfig(program_dir);
  os::SetProgramDirForTesting(base::UTF8ToWide(program_dir.string()));
  installed_ = true;
}

void SimulatorTest::TearDown() {
  // Only a test that called InstallClientAt changed the program folder, so every other test leaves
  // it as it was.
  if (installed_) os::SetProgramDirForTesting(L"");
  installed_ = false;
  // Destroying the process stops the simulator before the next test's SetUp.
  sim_.reset();
}

}  // namespace zl::test
