/*
 * Prepares and undoes the environment of each simulator page test, and sends requests to the
 * simulator. SetUp's order matters: the network factory gets the simulator's CA file before
 * anything talks to it, a fresh persist config replaces the registered one, logging goes to a
 * file, and a script named xdg-open is put first on PATH. TearDown restores the program folder,
 * PATH, the log file and the MainOperation entry. Call and CallJson share the factory's
 * synchronous client.
 */
#include "tests/ZLMain/sim_page_test.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "ZLUtils/ShareDataManager.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/netvane/netvane.h"
#include "platform/os/paths.h"

namespace zl::test {

namespace fs = std::filesystem;

void SimulatorPageTest::SetUp() {
  ASSERT_TRUE(sim_.ok());
  nvane::GetNetvaneFactory()->Init();
  nvane::GetNetvaneFactory()->SetCaFile(sim_.ca_file());
  // The fixed settings point at this simulator.
  sim_.WriteClientConfig(temp_.path() / "bin");
  // The old entry is removed before config_ is replaced, so the registry never names the object
  // being swapped out.
  getShareDataManager()->Unregister("ZLPersistConfig");
  config_.reset(
      create_persist_config(base::UTF8ToWide((temp_.path() / "data/fixedConfig.json").string()),
                            base::UTF8ToWide((env_.home() / "varConfig.json").string())));
  getShareDataManager()->Register("ZLPersistConfig", config_.get());
  getShareDataManager()->Register("MainOperation", static_cast<IMainOperation*>(op_.get()));

  logging::LoggingSettings settings;
  settings.logging_dest = logging::LOG_TO_FILE;
  settings.log_file = base::UTF8ToWide(log_file().string());
  ASSERT_TRUE(logging::InitLogging(settings));

  ZLFixedInfo& fixed = fixed_info_record();
  fixed.ptid = "01013531010000000000";
  fixed.clientId = "client-7f3a";

  // A stand-in for the desktop's opener that notes the address it was given.
  const fs::path bin = temp_.path() / "fakebin";
  // printf '%s' writes the first argument with no added newline, so the file holds exactly the
  // address that was opened.
  WriteTextFile(bin / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"$ZL_TEST_OPENED\"\n");
  chmod((bin / "xdg-open").c_str(), 0755);
  path_ = getenv("PATH");
  // Prepending makes this folder win over any other xdg-open on PATH; TearDown puts the saved
  // value back.
  setenv("PATH", (bin.string() + ":" + path_).c_str(), 1);
  setenv("ZL_TEST_OPENED", opened().c_str(), 1);
}

void SimulatorPageTest::InstallProgramAt(const fs::path& program) {
  fs::create_directories(program);
  fs::create_directories(program.parent_path() / "data/license");
  fs::copy_file(StageDir() / "data/license/license.html",
                program.parent_path() / "data/license/license.html");
  fs::create_symlink(StageDir() / "bin/libwebvane.so", program / "libwebvane.so");
  os::SetProgramDirForTesting(base::UTF8ToWide(program.string()));
}

void SimulatorPageTest::TearDown() {
  os::SetProgramDirForTesting(L"");
  setenv("PATH", path_.c_str(), 1);
  logging::CloseLogFile();
  getShareDataManager()->Unregister("MainOperation");
}

std::string SimulatorPageTest::Call(const char* method, const std::string& path,
                                    const std::string& body) {
  nvane::Client* client = nvane::GetNetvaneFactory()->GetSyncClient();
  std::unique_ptr<nvane::Task> task(client->CreateTask(sim_.Url(path), {}));
  if (std::string(method) != "GET") task->SetBody(body);
  // EXPECT rather than ASSERT: after a failed send the code still reads the answer, and it yields
  // an empty string when the reader is not a string response.
  EXPECT_TRUE(client->Send(task.get())) << method << " " << path;
  auto* answer = dynamic_cast<nvane::ResponseAsString*>(task->GetReader());
  return answer ? answer->GetString() : std::string();
}

Json::Value SimulatorPageTest::CallJson(const char* method, const std::string& path,
                                        const std::string& body) {
  Json::Value reply;
  // The parse result is ignored: a body that is not JSON leaves a null value, so a caller's check
  // of "code" fails rather than the call itself.
  Json::Reader().parse(Call(method, path, body), reply);
  return reply;
}

}  // namespace zl::test
