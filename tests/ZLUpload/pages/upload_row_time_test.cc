// What a row says on a slow or stuck link: no remaining time until the rate
// is measured, then one that matches the upload; words when nothing moves or
// attempts keep failing, gone once bytes move again; the toggle still pauses
// and resumes. The simulator's block and finish faults stand in for the link.
#include <gtest/gtest.h>

#include <chrono>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ZLUpload/Model/IUploadTask.h"
#include "ZLUpload/Page/IListItemUploading.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/controls/progress.h"
#include "tests/ZLUpload/pages/upload_pages_fixture.h"
#include "tests/support/ui_driver.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr wchar_t kTimePrefix[] = L"剩余时间：";
constexpr wchar_t kStalled[] = L"发生错误：网络不稳定，上传暂无进展，仍在重试";
constexpr wchar_t kUnstable[] = L"发生错误：网络不稳定";

// Waits that include the row's own stall limit (30 s) and a slow link.
const base::TimeDelta kLong = base::TimeDelta::FromSeconds(240);

// "剩余时间：hh:mm:ss" in seconds; nothing for another text.
std::optional<int64_t> ShownSeconds(const std::wstring& text) {
  const std::wstring prefix = kTimePrefix;
  if (text.rfind(prefix, 0) != 0) return std::nullopt;
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  if (std::swscanf(text.c_str() + prefix.size(), L"%d:%d:%d", &hours, &minutes, &seconds) != 3)
    return std::nullopt;
  return (hours * 60 + minutes) * 60 + seconds;
}

// One look at the first row.
struct Seen {
  double at;  // seconds since the test's mark
  std::wstring msg;
  int bar;  // -1 without a row
  int status;
};

class UploadRowTimeTest : public UploadPagesTest {
 protected:
  // One block request at a time: the rate of a fault is the link's.
  Json::Value UploadSection() const override {
    Json::Value upload = UploadPagesTest::UploadSection();
    upload["blockParallel"] = 1;
    return upload;
  }
  void AddFault(const char* path, const char* key, const Json::Value& value, int count = -1) {
    Json::Value rule(Json::objectValue);
    rule["path"] = path;
    rule[key] = value;
    if (count > 0) rule["count"] = count;
    ASSERT_TRUE(sim().AddFault(rule));
  }
  void Queue(const fs::path& clip) {
    ASSERT_TRUE(DropOnQueue({clip}, &UploadPagesTest::FillAndConfirm));
    ASSERT_TRUE(UiDriver::PumpUntil([&] { return Rows().size() == 1; }, kSlow));
  }
  // Looks at the first row, keeping what changed.
  Seen Look() {
    Seen seen{std::chrono::duration<double>(Clock::now() - mark_).count(), L"", -1, -1};
    const auto rows = Rows();
    if (!rows.empty()) {
      seen.msg = RowText(0, L"msg");
      auto* bar = dynamic_cast<DuiLib::CProgressUI*>(rows[0]->FindControl(L"progress"));
      seen.bar = bar ? bar->GetValue() : -1;
      seen.status = rows[0]->GetTask()->GetStatus();
    }
    if (log_.empty() || log_.back().msg != seen.msg || log_.back().bar != seen.bar ||
        log_.back().status != seen.status)
      log_.push_back(seen);
    return seen;
  }
  // Pumps, looking at the row, until `done` holds for what was seen.
  bool WatchUntil(const std::function<bool(const Seen&)>& done, base::TimeDelta ceiling = kLong) {
    return UiDriver::PumpUntil([&] { return done(Look()); }, ceiling);
  }
  std::string Log() const {
    std::string text;
    for (const Seen& seen : log_)
      text += std::to_string(seen.at) + " s  bar " + std::to_string(seen.bar) + "  status " +
              std::to_string(seen.status) + "  " + base::WideToUTF8(seen.msg) + "\n";
    return text;
  }
  void ClickToggle() {
    DuiLib::CControlUI* toggle = Rows().at(0)->FindControl(L"check_toggle");
    ASSERT_NE(toggle, nullptr);
    const RECT& at = toggle->GetPos();
    const POINT center{(at.left + at.right) / 2, (at.top + at.bottom) / 2};
    ASSERT_TRUE(UiDriver::ClickAt(UiDriver::WindowOf(MainWindow(), L"upload_list"), center));
    UiDriver::PumpUntilIdle();
  }
  void ExpectStoredWhole(const fs::path& clip) {
    const Json::Value videos = SimState("platform/state.json")["videos"];
    ASSERT_EQ(videos.size(), 1u);
    const std::string fileId = videos[0]["fileId"].asString();
    EXPECT_EQ(Md5Of(sim().data_dir() / "upload" / fileId / "file"), Md5Of(clip));
  }

  Clock::time_point mark_ = Clock::now();
  std::vector<Seen> log_;
};

// A slow link with 1 MB blocks: on loopback the sockets' buffers take each
// block request's body at once, so the count climbs a block at a time and
// stands still while the block drains at the link's rate. The row shows no
// figure before a few seconds of progress, then figures that match when the
// bytes are all sent: never seconds when much more is left, never a wild one.
TEST_F(UploadRowTimeTest, SlowLinkShowsNoTimeUntilMeasuredThenOneThatHolds) {
  const fs::path clip = MakeClip(work() / "slow.mp4", 25.0, 1600);
  ASSERT_GT(fs::file_size(clip), 4000000u) << "four blocks or more";
  // A block drains in 10 s, inside the block request's no-progress limit.
  AddFault("/upload/block", "rate", 100000);
  LoadClient();
  Queue(clip);
  mark_ = Clock::now();
  // Until every byte is stored: the bar at 100, or the row gone with its job.
  ASSERT_TRUE(WatchUntil([](const Seen& seen) { return seen.bar == 100 || seen.bar < 0; }))
      << Log();
  const double end = log_.back().at;

  std::optional<double> moved;
  std::optional<double> firstShown;
  int shown = 0;
  for (const Seen& seen : log_) {
    if (!moved && seen.bar > 0) moved = seen.at;
    const std::optional<int64_t> seconds = ShownSeconds(seen.msg);
    if (!seconds) continue;
    ++shown;
    if (!firstShown) firstShown = seen.at;
    const double left = end - seen.at;
    SCOPED_TRACE(base::WideToUTF8(seen.msg) + " at " + std::to_string(seen.at) + " s, " +
                 std::to_string(left) + " s before the last byte");
    // Seconds when much more is left: the fault. A slow machine only makes
    // `left` longer, so this holds with a margin.
    if (left > 15) {
      EXPECT_GE(static_cast<double>(*seconds), left / 3);
    }
    EXPECT_LE(static_cast<double>(*seconds), 3 * left + 30);
  }
  EXPECT_GT(shown, 0) << "a figure once measured\n" << Log();
  ASSERT_TRUE(moved.has_value()) << Log();
  ASSERT_TRUE(firstShown.has_value()) << Log();
  // Measured for a few seconds of progress before the first figure.
  EXPECT_GE(*firstShown - *moved, 3.0) << Log();
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return Rows().empty(); }, kSlow));
  ExpectStoredWhole(clip);
}

// Block requests that stop in the middle of their body: the figure goes, the
// row says the network is unstable and nothing moves, and the toggle pauses
// and resumes the job. Once the link carries bytes again the words go, while
// the job still uploads, and the upload completes.
TEST_F(UploadRowTimeTest, StalledBlocksSaySoAndStayResumable) {
  const fs::path clip = MakeClip(work() / "stall.mp4", 12.0, 1600);
  ASSERT_GT(fs::file_size(clip), 2000000u) << "three blocks: the last ones move after the stall";
  AddFault("/upload/block", "rate", 100000);
  AddFault("/upload/block", "stall", 45);
  LoadClient();
  Queue(clip);
  mark_ = Clock::now();
  auto stalled = [](const Seen& seen) { return seen.msg == kStalled; };
  ASSERT_TRUE(WatchUntil(stalled)) << Log();
  EXPECT_EQ(log_.back().status, UploadStatusUploading);
  // The figure went before the words came (once nothing had moved for a while).
  const double words = log_.back().at;
  for (const Seen& seen : log_) {
    if (seen.at > words - 10) {
      EXPECT_FALSE(ShownSeconds(seen.msg)) << Log();
    }
  }

  // Still under the user's hand: paused, then started again, still stalled.
  ClickToggle();
  ASSERT_TRUE(WatchUntil([](const Seen& seen) {
    return seen.msg == L"已暂停" && seen.status == UploadStatusPaused;
  })) << Log();
  ClickToggle();
  ASSERT_TRUE(
      WatchUntil([](const Seen& seen) { return seen.status == UploadStatusUploading; }, kSlow))
      << Log();
  ASSERT_TRUE(WatchUntil(stalled)) << Log();

  // The link carries bytes again: the words go while the job uploads.
  ASSERT_TRUE(sim().ClearFaults());
  AddFault("/upload/block", "rate", 100000);
  const size_t before = log_.size();
  ASSERT_TRUE(WatchUntil([](const Seen& seen) { return seen.bar < 0 || seen.msg != kStalled; }))
      << Log();
  EXPECT_EQ(log_.back().status, UploadStatusUploading) << Log();
  EXPECT_GT(log_.size(), before);
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return Rows().empty(); }, kLong)) << Log();
  ExpectStoredWhole(clip);
}

// Closing the upload fails again and again: the row keeps saying the network
// is unstable between the attempts (not "上传中" or "上传完毕" as if all
// were well), and the job completes once an attempt goes through.
TEST_F(UploadRowTimeTest, RepeatedFailuresKeepTheWords) {
  const fs::path clip = MakeClip(work() / "finish.mp4", 3.0, 400);
  AddFault("/split_upload_finish", "fail", 503);
  LoadClient();
  Queue(clip);
  mark_ = Clock::now();
  // Every byte sent (the bar full), the closing attempts failing.
  ASSERT_TRUE(
      WatchUntil([](const Seen& seen) { return seen.msg == kUnstable && seen.bar == 100; }, kSlow))
      << Log();
  // Three more failed attempts (one every 2 s), watched throughout.
  const size_t first = sim().Requests("/split_upload_finish").size();
  const size_t from = log_.size() - 1;
  ASSERT_TRUE(WatchUntil(
      [&](const Seen&) { return sim().Requests("/split_upload_finish").size() >= first + 3; },
      kSlow));
  for (size_t i = from; i < log_.size(); ++i) {
    EXPECT_EQ(log_[i].msg, kUnstable) << Log();
    EXPECT_EQ(log_[i].status, UploadStatusUploading);
  }
  ASSERT_TRUE(sim().ClearFaults());
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return Rows().empty(); }, kSlow)) << Log();
  ExpectStoredWhole(clip);
}

}  // namespace
}  // namespace zl::test
