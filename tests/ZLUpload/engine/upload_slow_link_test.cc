// The upload engine through its real layers (the HTTP library over HTTPS
// against the simulator) through a kernel tbf queue in a network namespace of
// the test's own, with the shipped settings: the job finishes, the service
// holds the same bytes, and no byte goes twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "ZLUpload/Model/UploadTaskManager.h"
#include "ZLUpload/Model/UploadVideoInfo.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/strings.h"
#include "tests/ZLUpload/engine/upload_fixture.h"
#include "tests/support/shaped_link.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;

struct SlowLink {
  const char* name;
  LinkShape shape;
  int64_t fileSize;  // a minute or so of the link
};

void PrintTo(const SlowLink& link, std::ostream* out) { *out << link.name; }

// The longest a job may go without a confirmed block (what a pause or a crash
// loses): a block sized for the link takes well under it.
constexpr auto kMostWithoutABlock = std::chrono::seconds(60);

// The bytes of the task file's unconfirmed ranges; -1 before the first save
// with them.
int64_t Unconfirmed(IUploadTask* job) {
  const Json::Value doc = job->GetJson();
  if (!doc.isMember("incompleteBlocks")) return -1;
  int64_t bytes = 0;
  for (const Json::Value& block : doc["incompleteBlocks"]) bytes += block["size"].asInt64();
  return bytes;
}

class UploadSlowLinkTest : public UploadSimTest, public ::testing::WithParamInterface<SlowLink> {
 protected:
  void SetUp() override {
    // Before the simulator and the library thread start: they share it.
    if (const std::string why = ShapeLoopback(GetParam().shape); !why.empty()) GTEST_SKIP() << why;
    shaped_ = true;
    UploadSimTest::SetUp();
  }
  void TearDown() override {
    if (shaped_) UploadSimTest::TearDown();
  }

  // The shipped "upload" settings.
  Json::Value UploadSection() const override {
    return ReadJsonText(R"({"blockParallel": 4, "blockSizeMB": 8})");
  }

  bool shaped_ = false;
};

TEST_P(UploadSlowLinkTest, TheJobFinishesAndSendsNoByteTwice) {
  const fs::path video = work() / "clip.mp4";
  WriteTestFile(video, GetParam().fileSize, 3);
  ZLPassportInfo& passport = passport_info_record();
  passport.userId = uid();
  passport.authCookie = cookie();
  EventRecorder recorder;
  UploadTaskManager manager;
  manager.SetListener(&recorder);
  ASSERT_TRUE(manager.Init(BaseDir()));
  IUploadTask* job = manager.CreateTask(base::UTF8ToWide(video.string()));
  ASSERT_NE(job, nullptr);
  Json::Value doc = job->GetJson();
  UploadVideoInfo info;
  info.title = L"slow";
  WriteInfoIntoMeta(info, {}, doc["meta"]);
  job->MergeJson(doc);
  job->Reset();
  job->Save(false, L"");
  manager.AddTask(job);

  using Clock = std::chrono::steady_clock;
  ASSERT_TRUE(job->Start());
  Clock::time_point confirmed = Clock::now();
  Clock::duration longest{};
  int64_t unconfirmed = GetParam().fileSize;
  ASSERT_TRUE(PumpUntil(
      [&] {
        // The task file's ranges shrink with every confirmed block.
        if (const int64_t now = Unconfirmed(job); now >= 0 && now < unconfirmed) {
          longest = std::max(longest, Clock::now() - confirmed);
          confirmed = Clock::now();
          unconfirmed = now;
        }
        return job->GetStatus() == UploadStatusCompleted;
      },
      std::chrono::minutes(4)))
      << "status " << job->GetStatus() << ", error " << base::WideToUTF8(job->GetErrorMessage());
  EXPECT_LT(longest, kMostWithoutABlock)
      << "a block took " << std::chrono::duration_cast<std::chrono::seconds>(longest).count()
      << " s";

  const std::string fileId = job->GetJson()["upload"]["id"].asString();
  EXPECT_EQ(Md5OfFile(AssembledFile(fileId)), Md5OfFile(video));
  int64_t received = 0;
  for (const LoggedBlock& block : LoggedBlocks()) {
    EXPECT_TRUE(block.accepted) << "block " << block.offset << "+" << block.size << " got "
                                << block.received << " bytes";
    received += block.received;
  }
  EXPECT_EQ(received, GetParam().fileSize) << "bytes the service read over all block requests";
}

INSTANTIATE_TEST_SUITE_P(
    Links, UploadSlowLinkTest,
    ::testing::Values(SlowLink{"Rate256kbit", {"256kbit", "16kb", "400ms"}, 1200 * 1000},
                      SlowLink{"Rate64kbit", {"64kbit", "8kb", "1000ms"}, 300 * 1000}),
    [](const ::testing::TestParamInfo<SlowLink>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zl::test
