// Quitting while the upload's own read of the video file stalls in its open
// (as on a dead mount): at the upload thread's look at the file when a job
// resumes, or at a block's body being sent. The client unloads while the
// stall still stands, without opening the file again, and the next start
// resumes the job from its task file with the same slot and finishes it with
// the same bytes on the service.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "ZLUpload/Model/IUploadTask.h"
#include "ZLUpload/Page/IListItemUploading.h"
#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/skindo/window/window_api.h"
#include "tests/ZLUpload/pages/upload_pages_fixture.h"
#include "tests/support/stalled_file.h"
#include "tests/support/test_environment.h"
#include "tests/support/ui_driver.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int64_t kBlock = 1 << 20;

// Where the read stalls.
struct StalledRead {
  const char* name;
  bool atBlock;  // a block's body; else the look at the file when the job resumes
};

void PrintTo(const StalledRead& read, std::ostream* out) { *out << read.name; }

using Case = std::tuple<QuitRoad, StalledRead>;

// One block of 1 MiB at a time.
class UploadQuitWhileReadingTest : public UploadPagesTest,
                                   public ::testing::WithParamInterface<Case> {
 protected:
  Json::Value UploadSection() const override {
    Json::Value upload = UploadPagesTest::UploadSection();
    upload["blockParallel"] = 1;
    upload["blockSizeMB"] = 1;
    return upload;
  }

  // A lease on `clip` once nothing has it open.
  static std::unique_ptr<StalledFile> TryLease(const fs::path& clip) {
    auto lease = std::make_unique<StalledFile>(clip);
    return lease->ok() ? std::move(lease) : nullptr;
  }
};

TEST_P(UploadQuitWhileReadingTest, TheQuitLeavesTheStalledReadBehindAndTheJobResumes) {
  const auto& [road, read] = GetParam();
  GetSharedObject<ZLPersistConfig>("ZLPersistConfig")
      ->SetBool("upload", "resumeUploadAfterLaunch", true);
  // Three blocks.
  const fs::path clip = MakeClip(work() / "clip.mp4", 3.0, 7000);
  ASSERT_GT(fs::file_size(clip), uintmax_t{2 * kBlock});
  Json::Value rule(Json::objectValue);
  rule["path"] = "/upload/block";
  if (read.atBlock) {
    // The first block fails a few times; each retry waits a while, with the
    // file closed, and then opens it for the body.
    rule["fail"] = 503;
    rule["count"] = 4;
  } else {
    rule["rate"] = 400000;  // slow: the client closes mid-upload
  }
  ASSERT_TRUE(sim().AddFault(rule));
  LoadClient();
  SetLimit(1);
  ASSERT_TRUE(DropOnQueue({clip}, &UploadPagesTest::FillAndConfirm));
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return Rows().size() == 1; }, kSlow));

  std::unique_ptr<StalledFile> stalled;
  if (read.atBlock) {
    ASSERT_TRUE(UiDriver::PumpUntil(
        [&] {
          if (!stalled && !sim().Requests("/upload/block").empty()) stalled = TryLease(clip);
          return stalled != nullptr;
        },
        kSlow))
        << "the file was never closed between two tries of the block";
  } else {
    // The first block confirmed, then the client closes and starts again.
    ASSERT_TRUE(
        UiDriver::PumpUntil([&] { return !sim().Requests("/upload/block").empty(); }, kSlow));
    UnloadClient();
    ASSERT_TRUE(UiDriver::PumpUntil([&] { return (stalled = TryLease(clip)) != nullptr; }, kSlow));
    LoadClient();
  }
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return stalled->WaitingOpens() == 1; }, kSlow))
      << "the upload's read never waited on the file";
  const std::map<std::string, ByteRanges> unconfirmed = UnconfirmedRanges();
  ASSERT_EQ(unconfirmed.size(), 1u);
  ASSERT_FALSE(unconfirmed.begin()->second.empty());

  const HWND main = MainWindow();
  // The close button asks first while a job runs; the user says yes.
  const bool asks = road.quit == &CloseMainWindow;
  std::wstring box;
  if (asks) AnswerBox(&box, true);
  std::optional<Clock::time_point> quitAt;
  Once([] { return true; },
       [&] {
         quitAt = Clock::now();
         road.quit(main);
       });
  // Every loop ends with the quit, this one too.
  UiDriver::PumpUntil([&] { return quitAt.has_value(); }, kSlow);
  ASSERT_TRUE(quitAt.has_value());
  UiDriver::PumpUntilIdle();
  UnloadClient();
  std::printf("%s, %s: unloaded %.2f s after the quit, with the read stalled\n", road.name,
              read.name, std::chrono::duration<double>(Clock::now() - *quitAt).count());
  // A quit that waited on the read could only end once the stall did (the
  // kernel breaks the lease after its break time).
  EXPECT_TRUE(stalled->Standing()) << "the quit waited on the stalled read";
  EXPECT_EQ(stalled->WaitingOpens(), 1) << "the file was opened again";
  EXPECT_FALSE(::IsWindow(main));
  EXPECT_EQ(box, asks ? L"仍有任务正在上传, 是否确定退出？" : L"");
  EXPECT_EQ(UnconfirmedRanges(), unconfirmed) << "the quit changed the saved ranges";

  // The next start resumes the job and sends only what was unconfirmed.
  stalled->Release();
  sim().ClearFaults();
  // Blocks cut by the quit are logged before the count.
  ASSERT_TRUE(sim().WaitForAnswersLogged());
  const size_t blocksBefore = sim().Requests("/upload/block").size();
  LoadClient();
  SetLimit(1);
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return Rows().empty(); }, kSlow));
  EXPECT_EQ(sim().Requests("/split_upload_request").size(), 1u) << "the slot was not kept";
  // Exactly the unconfirmed ranges, no byte twice (how many blocks follows
  // the rate measured).
  const SentBlocks sent = BlocksSentSince(blocksBefore);
  ASSERT_EQ(sent.size(), 1u);
  const auto& [fileId, ranges] = *unconfirmed.begin();
  ASSERT_EQ(sent.begin()->first, fileId);
  EXPECT_EQ(Merged(sent.begin()->second), ranges);
  EXPECT_EQ(BytesOf(sent.begin()->second), BytesOf(ranges)) << "bytes sent twice";
  const Json::Value videos = SimState("platform/state.json")["videos"];
  ASSERT_EQ(videos.size(), 1u);
  EXPECT_EQ(Md5Of(sim().data_dir() / "upload" / videos[0]["fileId"].asString() / "file"),
            Md5Of(clip));
}

INSTANTIATE_TEST_SUITE_P(Roads, UploadQuitWhileReadingTest,
                         ::testing::Combine(::testing::Values(kCloseButtonRoad, kSigtermRoad),
                                            ::testing::Values(StalledRead{"ResumeLook", false},
                                                              StalledRead{"BlockBody", true})),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace zl::test
