// The queue of the uploading page: the parallel limit and its change, the
// rows' states, a repeated sign-in under the rows' feet, a job that goes
// while its form is open, and the panel's registration.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "ZLMain/IMainLogin.h"
#include "ZLMain/IMainOperation.h"
#include "ZLMain/IPanels.h"
#include "ZLMain/MainEventCenter.h"
#include "ZLUpload/Model/IUploadTask.h"
#include "ZLUpload/Page/IListItemUploading.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/skindo/controls/progress.h"
#include "tests/ZLUpload/pages/upload_pages_fixture.h"
#include "tests/support/ui_driver.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;

class UploadQueueTest : public UploadPagesTest {
 protected:
  void SetUp() override {
    UploadPagesTest::SetUp();
    // Slow blocks keep the jobs uploading while the test looks.
    Json::Value rule(Json::objectValue);
    rule["path"] = "/upload/block";
    rule["rate"] = 2000;
    ASSERT_TRUE(sim().AddFault(rule));
  }

  // Queues clips through the form; their rows' count afterwards.
  size_t Queue(int count) {
    for (int i = 0; i < count; ++i) {
      const fs::path clip =
          MakeClip(work() / ("q" + std::to_string(Rows().size()) + ".mp4"), 3.0, 400);
      const size_t before = Rows().size();
      EXPECT_TRUE(DropOnQueue({clip}, &UploadPagesTest::FillAndConfirm));
      EXPECT_TRUE(UiDriver::PumpUntil([&] { return Rows().size() == before + 1; },
                                      base::TimeDelta::FromSeconds(120)));
    }
    return Rows().size();
  }
  int Count(int status) const {
    int n = 0;
    for (IListItemUploading* row : Rows()) n += row->GetTask()->GetStatus() == status;
    return n;
  }
};

TEST_F(UploadQueueTest, LimitOfThreeStartsThreeOfFiveAndFollowsItsSetting) {
  LoadClient();
  ASSERT_EQ(Queue(5), 5u);
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return Count(UploadStatusUploading) == 3; }, kSlow));
  EXPECT_EQ(Count(UploadStatusWaiting), 2);
  EXPECT_EQ(RowText(3, L"msg"), L"等待");
  EXPECT_EQ(RowText(4, L"msg"), L"等待");
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(Rows()[i]->GetTask()->GetStatus(), UploadStatusUploading);

  // Down to one: the newest uploading jobs wait again; back up: row order.
  SetLimit(1);
  EXPECT_EQ(Count(UploadStatusUploading), 1);
  EXPECT_EQ(Rows()[0]->GetTask()->GetStatus(), UploadStatusUploading);
  EXPECT_EQ(Count(UploadStatusWaiting), 4);
  // Raised at once, before the stopped jobs have reported their stop: never
  // more than three run, the late reports start nobody extra.
  SetLimit(3);
  int most = 0;
  const auto running = [&] {
    most = std::max(most, Count(UploadStatusUploading));
    return Count(UploadStatusUploading) == 3;
  };
  ASSERT_TRUE(UiDriver::PumpUntil(running, kSlow));
  UiDriver::PumpFor(base::TimeDelta::FromSeconds(1));
  running();
  EXPECT_EQ(most, 3);
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(Rows()[i]->GetTask()->GetStatus(), UploadStatusUploading);

  // A row's progress: whole percent, a NaN shows nothing past the bar.
  auto* bar = dynamic_cast<DuiLib::CProgressUI*>(Rows()[4]->FindControl(L"progress"));
  Rows()[4]->SetProgress(0, 99.9);
  EXPECT_EQ(bar->GetValue(), 99);
  Rows()[4]->SetProgress(0, 0.0 / 0.0);
  EXPECT_EQ(bar->GetValue(), 0);
  Rows()[4]->SetRemainingTime(3725);
  EXPECT_EQ(RowText(4, L"msg"), L"剩余时间：01:02:05");
  Rows()[4]->SetRetryCountdown(0);
  Rows()[4]->SetErrorText(L"", true);
  EXPECT_EQ(RowText(4, L"msg"), L"剩余时间：01:02:05");
}

TEST_F(UploadQueueTest, RepeatedSignInRebuildsTheRowsFromTheTaskFiles) {
  LoadClient();
  ASSERT_EQ(Queue(2), 2u);
  // A confirming "Login" while signed in: the jobs are read again, the rows
  // follow them (the sanitizer watches for the old jobs).
  GetSharedObject<IMainEventCenter>("MainEventCenter")->Fire("Login", 1);
  UiDriver::PumpUntilIdle();
  ASSERT_EQ(Rows().size(), 2u);
  for (IListItemUploading* row : Rows()) EXPECT_NE(row->GetTask(), nullptr);
  EXPECT_EQ(RowText(0, L"title"), L"q0");
  EXPECT_EQ(RowText(1, L"title"), L"q1");

  // Signed out: no rows; signed in again: restored (paused, the setting off).
  auto* login = GetSharedObject<IMainLogin>("MainLogin");
  login->GetPassport()->isLogin = false;
  GetSharedObject<IMainEventCenter>("MainEventCenter")->Fire("Login", 0);
  UiDriver::PumpUntilIdle();
  EXPECT_TRUE(Rows().empty());
  login->GetPassport()->isLogin = true;
  GetSharedObject<IMainEventCenter>("MainEventCenter")->Fire("Login", 1);
  UiDriver::PumpUntilIdle();
  ASSERT_EQ(Rows().size(), 2u);
  EXPECT_EQ(Count(UploadStatusPaused), 2);
  EXPECT_EQ(RowText(0, L"msg"), L"已暂停");
}

TEST_F(UploadQueueTest, EditOfAJobThatGoesWhileTheFormIsOpenWritesNothing) {
  LoadClient();
  SetLimit(1);
  ASSERT_EQ(Queue(2), 2u);
  ASSERT_EQ(Rows()[1]->GetTask()->GetStatus(), UploadStatusWaiting);
  bool formSeen = false;
  UiDriver::WhenWindow([] { return UiDriver::FindWindowByTitle(L"wnd_upload_info_edit.xml"); },
                       [&](HWND form) {
                         formSeen = true;
                         EXPECT_EQ(UiDriver::FindControl(form, L"btn_run")->GetText(), L"修改");
                         EXPECT_FALSE(UiDriver::FindControl(form, L"edit_classify")->IsEnabled());
                         // Signed out meanwhile: the jobs are gone.
                         auto* login = GetSharedObject<IMainLogin>("MainLogin");
                         login->GetPassport()->isLogin = false;
                         GetSharedObject<IMainEventCenter>("MainEventCenter")->Fire("Login", 0);
                         UiDriver::Click(form, L"edit_name");
                         UiDriver::TypeText(form, L"x");
                         UiDriver::Click(form, L"btn_run");
                       });
  const auto edit = Rows()[1]->FindControl(L"btn_edit");
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(edit->Activate());
  EXPECT_TRUE(formSeen);
  EXPECT_TRUE(Rows().empty());
}

TEST_F(UploadQueueTest, ThePanelIsForgottenWithItsPage) {
  LoadClient();
  EXPECT_NE(GetSharedObject<IUploadPanel>("UploadPanel"), nullptr);
  UnloadClient();
  EXPECT_EQ(GetSharedObject<IUploadPanel>("UploadPanel"), nullptr);
}

}  // namespace
}  // namespace zl::test
