// Every look at a video hangs, as on a dead network mount that stops
// answering: stat, access and open of it wait until the test releases it
// (tests/support/stall_shim.cc: the test runs again with it preloaded). At the start with
// a saved job for it, and when it is dropped on the queue, the window stays
// live: the restored row shows at once, the tabs switch, and either quit
// ends the client while the stall still stands, with the saved job kept.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "ZLUtils/ComDef.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/window/window_api.h"
#include "tests/ZLUpload/pages/upload_pages_fixture.h"
#include "tests/support/stalled_path.h"
#include "tests/support/test_environment.h"
#include "tests/support/ui_driver.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A look of the client's UI thread (this test's main thread) that waits this
// long is released, so that the test can go on and fail.
constexpr std::chrono::seconds kStuck{5};
constexpr uintmax_t kVideoBytes = 3 * 4096;

class UploadStalledFileTest : public UploadPagesTest,
                              public ::testing::WithParamInterface<QuitRoad> {
 protected:
  void SetUp() override {
    StalledPath::RerunPreloaded();
    if (!StalledPath::Preloaded())
      GTEST_SKIP() << "needs the stall library preloaded (LD_PRELOAD=" ZL_STALL_PRELOAD ")";
    UploadPagesTest::SetUp();
    video_ = work() / "stalled.mp4";
    WriteTextFile(video_, std::string(kVideoBytes, 'v'));
  }

  // A saved job for the video, as a client closed mid-upload leaves it.
  fs::path SaveJob() const {
    Json::Value task(Json::objectValue);
    task["meta"]["src"] = video_.string();
    task["meta"]["title"] = "stalled";
    task["meta"]["type"] = 1;
    task["meta"]["acgnTag"] = 1;
    const fs::path file = UploadFolder() / "stalled_1700000000_1.json";
    fs::create_directories(file.parent_path());
    WriteTextFile(file, task.toStyledString());
    return file;
  }

  // What the UI loop saw while the look at the video waited.
  struct Live {
    bool over = false;  // the test has ended: tasks still posted do nothing
    std::optional<Clock::time_point> lookedAt;
    std::optional<Clock::time_point> switchedAt;
    bool standingAtSwitch = false;
  };

  // From the UI loop, nested loops too (the add-file checks run one while
  // they wait): once a look at the video waits, selects the my-videos tab;
  // once it shows, quits by the test's road. Answers how many seconds the
  // client took from the quit until it was unloaded, or -1 when the loop
  // never got that far.
  double SwitchTabThenQuit(StalledPath* stall, Live* seen) {
    const auto live = std::make_shared<Live>();
    const HWND main = MainWindow();
    const QuitRoad road = GetParam();
    std::optional<Clock::time_point> quitAt;
    auto* quitAtPtr = &quitAt;
    Once([live, stall] { return live->over || stall->Waiting() > 0; },
         [this, live, stall, main, road, quitAtPtr] {
           if (live->over) return;
           live->lookedAt = Clock::now();
           Once([this, live] { return live->over || ShowMyVideos(); },
                [live, stall, main, road, quitAtPtr] {
                  if (live->over) return;
                  live->switchedAt = Clock::now();
                  live->standingAtSwitch = stall->Standing();
                  *quitAtPtr = Clock::now();
                  road.quit(main);
                });
         });
    UiDriver::PumpUntil([&] { return quitAt.has_value(); }, kSlow);
    UiDriver::PumpUntilIdle();
    UnloadClient();
    live->over = true;
    *seen = *live;
    EXPECT_FALSE(::IsWindow(main));
    return quitAt ? std::chrono::duration<double>(Clock::now() - *quitAt).count() : -1;
  }

  static double Seconds(const std::optional<Clock::time_point>& from,
                        const std::optional<Clock::time_point>& to) {
    return from && to ? std::chrono::duration<double>(*to - *from).count() : -1;
  }

  fs::path video_;
};

TEST_P(UploadStalledFileTest, StartWithASavedJobOfAStalledVideo) {
  const fs::path job = SaveJob();
  const std::string saved = ReadTextFile(job);
  StalledPath stall(video_);
  stall.ReleaseWhenTheMainThreadWaits(kStuck);
  const auto start = Clock::now();
  LoadClient();
  const double listed = std::chrono::duration<double>(Clock::now() - start).count();
  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_TRUE(stall.Standing()) << "the start waited " << listed << " s on the video";
  EXPECT_EQ(RowText(0, L"title"), L"stalled");
  EXPECT_EQ(RowText(0, L"msg"), L"已暂停");
  Live seen;
  const double quit = SwitchTabThenQuit(&stall, &seen);
  std::printf(
      "%s: the row listed %.2f s after the start, the tab switched %.2f s after the "
      "look began to wait, the client unloaded %.2f s after the quit, with the look at "
      "the video stalled\n",
      GetParam().name, listed, Seconds(seen.lookedAt, seen.switchedAt), quit);
  EXPECT_TRUE(seen.lookedAt.has_value()) << "the row's size was never looked for while the "
                                            "loop ran";
  EXPECT_TRUE(seen.switchedAt.has_value()) << "the tab did not switch";
  EXPECT_TRUE(seen.standingAtSwitch) << "the tab switch waited on the video";
  EXPECT_GE(quit, 0) << "no quit";
  EXPECT_TRUE(stall.Standing()) << "the quit waited on the video";
  EXPECT_EQ(ReadTextFile(job), saved) << "the quit changed the saved job";

  // The mount answers again: the next start lists the job with its size.
  stall.Release();
  LoadClient();
  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_TRUE(UiDriver::PumpUntil(
      [&] { return RowText(0, L"total_size") == get_file_size_str(kVideoBytes); }, kSlow))
      << "size shown: " << base::WideToUTF8(RowText(0, L"total_size"));
}

TEST_P(UploadStalledFileTest, DropAStalledVideo) {
  LoadClient();
  StalledPath stall(video_);
  stall.ReleaseWhenTheMainThreadWaits(kStuck);
  ASSERT_TRUE(DropOnQueue({video_}, [](HWND form) {
    ADD_FAILURE() << "the form opened";
    UiDriver::Click(form, L"btn_close");
  }));
  Live seen;
  const double quit = SwitchTabThenQuit(&stall, &seen);
  std::printf(
      "%s: the tab switched %.2f s after the look began to wait, the client unloaded "
      "%.2f s after the quit, with the look at the dropped video stalled\n",
      GetParam().name, Seconds(seen.lookedAt, seen.switchedAt), quit);
  EXPECT_TRUE(seen.lookedAt.has_value()) << "the drop's checks never looked at the video while "
                                            "the loop ran";
  EXPECT_TRUE(seen.switchedAt.has_value()) << "the tab did not switch";
  EXPECT_TRUE(seen.standingAtSwitch) << "the tab switch waited on the video";
  EXPECT_GE(quit, 0) << "no quit";
  EXPECT_TRUE(stall.Standing()) << "the quit waited on the video";
  EXPECT_TRUE(fs::is_empty(UploadFolder())) << "a job was saved for the unchecked file";
}

INSTANTIATE_TEST_SUITE_P(Roads, UploadStalledFileTest,
                         ::testing::Values(kCloseButtonRoad, kSigtermRoad),
                         [](const ::testing::TestParamInfo<QuitRoad>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace zl::test
