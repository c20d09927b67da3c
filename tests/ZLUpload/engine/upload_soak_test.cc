// A long upload through a network that fails a fifth of the block requests
// and cuts one in twenty mid-body: it completes, byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "ZLUpload/Model/UploadTaskManager.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/strings.h"
#include "tests/ZLUpload/engine/upload_fixture.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;

class UploadSoakTest : public UploadSimTest {
 protected:
  Json::Value UploadSection() const override {
    return ReadJsonText(R"({"blockParallel": 4, "blockSizeMB": 8})");
  }
};

TEST_F(UploadSoakTest, FailingAndCutBlocksStillGiveTheSameBytes) {
  const int64_t size = 256 * kMB;
  const fs::path video = work() / "soak.mp4";
  WriteTestFile(video, size, 99);
  ASSERT_TRUE(
      sim().AddFault(ReadJsonText(R"({"path": "/upload/block", "share": 0.2, "fail": 503})")));

  UploadTaskManager manager;
  ASSERT_TRUE(manager.Init(BaseDir()));
  IUploadTask* job = manager.CreateTask(base::UTF8ToWide(video.string()));
  ASSERT_TRUE(manager.AddTask(job));
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(job->Start());
  // Offset from the failures, so that the two rules hit different requests.
  ASSERT_TRUE(PumpUntil([&] { return LoggedBlocks().size() >= 2; }));
  ASSERT_TRUE(
      sim().AddFault(ReadJsonText(R"({"path": "/upload/block", "share": 0.05, "drop": true})")));
  ASSERT_TRUE(PumpUntil([&] { return job->GetStatus() == UploadStatusCompleted; },
                        std::chrono::seconds(105)))
      << "status " << job->GetStatus();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  EXPECT_EQ(Md5OfFile(AssembledFile(job->GetJson()["upload"]["id"].asString())), Md5OfFile(video));
  int failed = 0;
  int cut = 0;
  for (const Json::Value& entry : sim().Requests("/upload/block")) {
    failed += entry["fault"].asString().find("fail=") != std::string::npos;
    // A drop that fires while the service is already answering ends the
    // connection without the body being marked as cut.
    cut += entry["bodyCut"].asBool() || entry["fault"].asString().find("drop") != std::string::npos;
  }
  EXPECT_GT(failed, 0);
  EXPECT_GT(cut, 0);
  RecordProperty("seconds", std::to_string(seconds));
  RecordProperty("block_requests", std::to_string(LoggedBlocks().size()));
  RecordProperty("failed", std::to_string(failed));
  RecordProperty("cut", std::to_string(cut));
}

}  // namespace
}  // namespace zl::test
