// Shutting the computer down after the last upload: the system bus is a
// private dbus-daemon on which the test owns the login manager's name and
// records what reaches it.
#include <gtest/gtest.h>

#include <filesystem>

#include "ZLUpload/Model/IUploadTask.h"
#include "ZLUpload/Page/IListItemUploading.h"
#include "tests/ZLUpload/pages/upload_pages_fixture.h"
#include "tests/platform/os/os_test_util.h"
#include "tests/support/private_bus.h"
#include "tests/support/ui_driver.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;

using os_test::ScopedEnvVar;

constexpr char kLogin[] = "org.freedesktop.login1.Manager";

HWND FindCountDown() { return UiDriver::FindWindowByTitle(L"wnd_timeout_dlg.xml"); }

class UploadShutdownTest : public UploadPagesTest {
 protected:
  void SetUp() override {
    UploadPagesTest::SetUp();
    ASSERT_TRUE(bus_.Start());
    systemBus_ = std::make_unique<ScopedEnvVar>("DBUS_SYSTEM_BUS_ADDRESS", bus_.address());
    bus_.SetReply(kLogin, "PowerOff", [](GVariant*) { return PrivateBus::Reply::Empty(); });
    ASSERT_TRUE(bus_.OwnName("org.freedesktop.login1"));
  }

  int PowerOffCalls() const {
    int calls = 0;
    for (const PrivateBus::Call& call : bus_.Calls())
      calls += call.interface_name == kLogin && call.member == "PowerOff";
    return calls;
  }
  size_t Videos() const { return SimState("platform/state.json")["videos"].size(); }
  void Queue(const std::string& name) {
    const size_t before = Rows().size();
    ASSERT_TRUE(DropOnQueue({MakeClip(work() / (name + ".mp4"), 3.0, 400)},
                            &UploadPagesTest::FillAndConfirm));
    ASSERT_TRUE(UiDriver::PumpUntil([&] { return Rows().size() == before + 1; }, kSlow));
  }
  void TickAutoShutdown() {
    std::wstring notice;
    AnswerBox(&notice, true);
    ASSERT_TRUE(UiDriver::Click(MainWindow(), L"auto_shutdown"));
    UiDriver::PumpUntilIdle();
    // The box shows the text after the line break on a second line.
    EXPECT_EQ(notice, L"已开启任务完成后自动关机功能。");
  }

  PrivateBus bus_;
  std::unique_ptr<ScopedEnvVar> systemBus_;
};

TEST_F(UploadShutdownTest, PowersOffOnceAfterTheLastOfThreeJobs) {
  // The first job keeps asking for its slot until all three are queued.
  Json::Value rule(Json::objectValue);
  rule["path"] = "/split_upload_request";
  rule["fail"] = 503;
  ASSERT_TRUE(sim().AddFault(rule));
  LoadClient();
  SetLimit(1);
  Queue("a");
  Queue("b");
  Queue("c");
  ASSERT_EQ(Rows()[0]->GetTask()->GetStatus(), UploadStatusUploading);
  TickAutoShutdown();

  int dialogs = 0;
  size_t rowsAtDialog = 99;
  size_t videosAtDialog = 0;
  UiDriver::WhenWindow(
      FindCountDown,
      [&](HWND dialog) {
        ++dialogs;
        rowsAtDialog = Rows().size();
        videosAtDialog = Videos();
        EXPECT_EQ(PowerOffCalls(), 0);
        UiDriver::Click(dialog, L"btn1");
      },
      kSlow);
  sim().ClearFaults();
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return Rows().empty() && dialogs > 0; }, kSlow));
  ASSERT_TRUE(bus_.WaitForCall(kLogin, "PowerOff").has_value());
  UiDriver::PumpFor(base::TimeDelta::FromSeconds(1));
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(rowsAtDialog, 0u);
  EXPECT_EQ(videosAtDialog, 3u);
  EXPECT_EQ(PowerOffCalls(), 1);
  EXPECT_EQ(Videos(), 3u);
}

TEST_F(UploadShutdownTest, SecondButtonCallsNothingAndNoBusShowsTheFailure) {
  // The job waits for its slot until the box is ticked (the box shows with the list).
  Json::Value rule(Json::objectValue);
  rule["path"] = "/split_upload_request";
  rule["fail"] = 503;
  ASSERT_TRUE(sim().AddFault(rule));
  LoadClient();
  Queue("a");
  TickAutoShutdown();
  int dialogs = 0;
  UiDriver::WhenWindow(
      FindCountDown,
      [&](HWND dialog) {
        ++dialogs;
        UiDriver::Click(dialog, L"btn2");
      },
      kSlow);
  sim().ClearFaults();
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return Rows().empty() && dialogs == 1; }, kSlow));
  UiDriver::PumpFor(base::TimeDelta::FromSeconds(1));
  EXPECT_EQ(PowerOffCalls(), 0);

  // No system bus: the first button ends in the failure box.
  ScopedEnvVar noBus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (work() / "no-bus").string());
  UiDriver::WhenWindow(
      FindCountDown,
      [&](HWND dialog) {
        ++dialogs;
        UiDriver::Click(dialog, L"btn1");
      },
      kSlow);
  std::wstring failure;
  AnswerBox(&failure, true);
  Queue("b");
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return Rows().empty() && !failure.empty(); }, kSlow));
  EXPECT_EQ(dialogs, 2);
  EXPECT_EQ(failure, L"自动关机失败，请手动关机");
  EXPECT_EQ(PowerOffCalls(), 0);
}

}  // namespace
}  // namespace zl::test
