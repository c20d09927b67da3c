// A signed-in client against a fresh simulator: the common environment with
// settings pointing at the simulator, the edit engine, an account with a
// session in the passport record, and a UI loop to pump.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZLUpload/Model/IUploadTask.h"
#include "platform/fundo/message_loop.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/test_environment.h"
#include "tests/support/wait.h"

namespace zl::test {

inline constexpr int64_t kMB = 1048576;

// Runs the calling thread's loop until `done` holds or the time is up; the
// last value of `done`.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kWaitCeiling);
void PumpFor(std::chrono::milliseconds duration);

// A JSON value from a text (null when it does not parse).
Json::Value ReadJsonText(const std::string& text);
// `size` bytes of a pattern seeded by `seed`.
void WriteTestFile(const std::filesystem::path& path, int64_t size, uint32_t seed = 1);
std::string Md5OfFile(const std::filesystem::path& path);
std::string Md5OfRange(const std::filesystem::path& path, int64_t offset, int64_t size);
// A 4 x 3 PNG picture.
void WriteCoverPicture(const std::filesystem::path& path);

// One event as the UI listener got it.
struct RecordedEvent {
  uint64_t uploaded;
  uint64_t total;
  UploadEventSource kind;
  int code;
  IUploadTask* job;
  int jobId;
};

class EventRecorder : public IUploadEventListener {
 public:
  void onEvent(uint64_t uploaded, uint64_t total, UploadEventSource kind, int code,
               IUploadTask* job, int jobId) override {
    events.push_back({uploaded, total, kind, code, job, jobId});
  }
  bool Has(UploadEventSource kind, int code = -1) const;
  std::vector<RecordedEvent> events;
};

// A block request as the simulator logged it.
struct LoggedBlock {
  int64_t id;  // the log entry's id
  int64_t offset;
  int64_t size;
  std::string md5;
  bool accepted;     // taken whole and answered without an injected failure
  int64_t received;  // body bytes the service read
};

class UploadSimTest : public ::testing::Test {
 protected:
  UploadSimTest();
  ~UploadSimTest() override;

  void SetUp() override;
  void TearDown() override;

  // The "upload" section of the client's settings for this test.
  virtual Json::Value UploadSection() const;

  SimulatorProcess& sim() { return *sim_; }
  const std::filesystem::path& work() const { return work_.path(); }
  const std::filesystem::path& program_dir() const { return program_dir_; }
  const std::string& uid() const { return uid_; }
  const std::string& cookie() const { return cookie_; }
  // The signed-in user's upload folder (UploadBaseDir).
  std::wstring BaseDir() const;
  std::filesystem::path UploadFolder() const;

  // Creates or changes an account of the simulator; its new session cookie.
  std::string PutAccount(const std::string& uid, const Json::Value& fields);
  // POSTs a JSON body to a route of the simulator; the parsed answer.
  Json::Value PostJson(const std::string& path, const Json::Value& body);
  Json::Value SimState(const std::string& relative) const;

  // The bytes the simulator assembled for an upload, once finished.
  std::filesystem::path AssembledFile(const std::string& fileId) const;
  std::vector<LoggedBlock> LoggedBlocks();
  int CountRequests(const std::string& path);

 private:
  base::MessageLoopForUI loop_;
  TempDir work_;
  std::filesystem::path program_dir_;
  std::unique_ptr<SimulatorProcess> sim_;
  std::string uid_ = "20240001";
  std::string cookie_;
};

}  // namespace zl::test
