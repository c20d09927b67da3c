// The rows' own buttons and the page's batch actions, the exit question, and
// what a row shows when its job fails or the network falters.
#include <gtest/gtest.h>

#include <filesystem>

#include "ZLMain/IMainOperation.h"
#include "ZLUpload/Model/IUploadTask.h"
#include "ZLUpload/Page/IListItemUploading.h"
#include "ZLUpload/Page/PageUploading.h"
#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/controls/check_box.h"
#include "platform/skindo/layouts/tab_layout.h"
#include "tests/ZLUpload/pages/upload_pages_fixture.h"
#include "tests/support/ui_driver.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;

class UploadRowActionsTest : public UploadPagesTest {
 protected:
  // Queues `count` clips through the form.
  void Queue(int count) {
    for (int i = 0; i < count; ++i) {
      const size_t before = Rows().size();
      const fs::path clip = MakeClip(work() / ("r" + std::to_string(before) + ".mp4"), 3.0, 400);
      ASSERT_TRUE(DropOnQueue({clip}, &UploadPagesTest::FillAndConfirm));
      ASSERT_TRUE(UiDriver::PumpUntil([&] { return Rows().size() == before + 1; }, kSlow));
    }
  }
  void SlowBlocks() {
    Json::Value rule(Json::objectValue);
    rule["path"] = "/upload/block";
    rule["rate"] = 2000;
    ASSERT_TRUE(sim().AddFault(rule));
  }
  static int StatusOf(IListItemUploading* row) { return row->GetTask()->GetStatus(); }
  // Clicks a control of a row where it is drawn.
  void ClickRow(size_t index, const wchar_t* control) {
    ASSERT_LT(index, Rows().size());
    DuiLib::CControlUI* found = Rows()[index]->FindControl(control);
    ASSERT_NE(found, nullptr) << control;
    const RECT& at = found->GetPos();
    const POINT center{(at.left + at.right) / 2, (at.top + at.bottom) / 2};
    ASSERT_TRUE(UiDriver::ClickAt(UiDriver::WindowOf(MainWindow(), L"upload_list"), center))
        << base::WideToUTF8(control);
    UiDriver::PumpUntilIdle();
  }
  void ClickPage(const wchar_t* name) {
    ASSERT_TRUE(UiDriver::Click(MainWindow(), name)) << base::WideToUTF8(name);
    UiDriver::PumpUntilIdle();
  }
  DuiLib::CControlUI* PageControl(const wchar_t* name) const {
    return UiDriver::FindControl(MainWindow(), name);
  }
  bool Checked(size_t index, const wchar_t* control) const {
    auto* box = dynamic_cast<DuiLib::CCheckBoxUI*>(Rows().at(index)->FindControl(control));
    return box && box->GetCheck();
  }
  size_t TaskFiles() const {
    size_t count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(UploadFolder(), error))
      count += entry.path().extension() == ".json";
    return count;
  }
  int SlotRequests() { return static_cast<int>(sim().Requests("/split_upload_request").size()); }
};

// A slot refused with "A00018": the row fails with the daily-limit message
// and stays failed (no second start brings the job back).
TEST_F(UploadRowActionsTest, RefusedSlotShowsFailureWithTheServiceMessage) {
  Json::Value rule(Json::objectValue);
  rule["path"] = "/split_upload_request";
  rule["code"] = "A00018";
  rule["msg"] = "今天上传次数已用完";
  rule["count"] = 1;
  ASSERT_TRUE(sim().AddFault(rule));
  LoadClient();
  Queue(1);
  const std::wstring kRefused = L"发生错误：今天上传次数已用完，请第二天重试";
  ASSERT_TRUE(
      UiDriver::PumpUntil([&] { return StatusOf(Rows()[0]) == UploadStatusFailed; }, kSlow));
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return RowText(0, L"msg") == kRefused; }, kSlow))
      << base::WideToUTF8(RowText(0, L"msg"));
  // Long enough for a stray start (and the engine's retry delay) to show.
  UiDriver::PumpFor(base::TimeDelta::FromSeconds(3));
  EXPECT_EQ(StatusOf(Rows()[0]), UploadStatusFailed);
  EXPECT_EQ(RowText(0, L"msg"), kRefused);
  EXPECT_EQ(SlotRequests(), 1);
  EXPECT_FALSE(
      dynamic_cast<DuiLib::CCheckBoxUI*>(Rows()[0]->FindControl(L"check_toggle"))->GetCheck());

  // The toggle starts it again; the one-time refusal is spent: it completes.
  ClickRow(0, L"check_toggle");
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return Rows().empty(); }, kSlow));
  EXPECT_EQ(SlotRequests(), 2);
  EXPECT_EQ(SimState("platform/state.json")["videos"].size(), 1u);
}

// A slot request that gets no answer: "网络不稳定", then the retry goes on.
TEST_F(UploadRowActionsTest, NetworkFaultShowsUnstableNetworkAndRetries) {
  Json::Value rule(Json::objectValue);
  rule["path"] = "/split_upload_request";
  rule["fail"] = 503;
  rule["count"] = 1;
  ASSERT_TRUE(sim().AddFault(rule));
  LoadClient();
  Queue(1);
  ASSERT_TRUE(
      UiDriver::PumpUntil([&] { return RowText(0, L"msg") == L"发生错误：网络不稳定"; }, kSlow))
      << base::WideToUTF8(RowText(0, L"msg"));
  EXPECT_EQ(StatusOf(Rows()[0]), UploadStatusUploading);
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return Rows().empty(); }, kSlow));
  EXPECT_EQ(SlotRequests(), 2);
  EXPECT_EQ(SimState("platform/state.json")["videos"].size(), 1u);
}

// One upload at a time and slow blocks: the toggle, the batch actions, delete
// and clear all, each on the jobs and the rows.
class UploadRowButtonsTest : public UploadRowActionsTest {
 protected:
  void LoadClient() {
    UploadRowActionsTest::LoadClient();
    SetLimit(1);
  }
};

TEST_F(UploadRowButtonsTest, ToggleAndBatchStartPauseFollowTheJobs) {
  SlowBlocks();
  LoadClient();
  Queue(2);
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return StatusOf(Rows()[0]) == UploadStatusUploading; }));
  EXPECT_EQ(StatusOf(Rows()[1]), UploadStatusWaiting);
  EXPECT_TRUE(Checked(0, L"check_toggle"));
  EXPECT_TRUE(Checked(1, L"check_toggle"));

  // Waiting -> paused; uploading -> paused (nothing else waits to start).
  ClickRow(1, L"check_toggle");
  EXPECT_EQ(StatusOf(Rows()[1]), UploadStatusPaused);
  EXPECT_EQ(RowText(1, L"msg"), L"已暂停");
  ClickRow(0, L"check_toggle");
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return RowText(0, L"msg") == L"已暂停"; }));
  EXPECT_EQ(StatusOf(Rows()[0]), UploadStatusPaused);
  EXPECT_FALSE(Checked(0, L"check_toggle"));
  // Paused -> waiting, and started as the one upload allowed.
  ClickRow(1, L"check_toggle");
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return StatusOf(Rows()[1]) == UploadStatusUploading; }));
  EXPECT_EQ(StatusOf(Rows()[0]), UploadStatusPaused);

  // The batch panel shows with a checked row; its buttons follow the
  // checked jobs' states; both checked also checks "select all".
  EXPECT_FALSE(PageControl(L"panel_batch")->IsVisible());
  ClickRow(0, L"check_element");
  EXPECT_TRUE(PageControl(L"panel_batch")->IsVisible());
  EXPECT_TRUE(PageControl(L"btn_batch_start")->IsEnabled());
  EXPECT_FALSE(PageControl(L"btn_batch_pause")->IsEnabled());
  auto* all = dynamic_cast<DuiLib::CCheckBoxUI*>(PageControl(L"check_select_all"));
  EXPECT_FALSE(all->GetCheck());
  ClickRow(1, L"check_element");
  EXPECT_TRUE(all->GetCheck());
  EXPECT_TRUE(PageControl(L"btn_batch_pause")->IsEnabled());

  ClickPage(L"btn_batch_pause");
  EXPECT_EQ(StatusOf(Rows()[0]), UploadStatusPaused);
  EXPECT_EQ(StatusOf(Rows()[1]), UploadStatusPaused);
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return RowText(1, L"msg") == L"已暂停"; }));
  ClickPage(L"btn_batch_start");
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return StatusOf(Rows()[0]) == UploadStatusUploading; }));
  EXPECT_EQ(StatusOf(Rows()[1]), UploadStatusWaiting);
  EXPECT_EQ(RowText(1, L"msg"), L"等待");

  // Unchecking one row unchecks "select all"; none checked hides the panel.
  ClickRow(1, L"check_element");
  EXPECT_FALSE(all->GetCheck());
  ClickRow(0, L"check_element");
  EXPECT_FALSE(PageControl(L"panel_batch")->IsVisible());
  // "Select all" checks every row.
  ClickPage(L"check_select_all");
  EXPECT_TRUE(Checked(0, L"check_element"));
  EXPECT_TRUE(Checked(1, L"check_element"));
}

TEST_F(UploadRowButtonsTest, DeleteOneDeleteCheckedAndClearAllAskFirst) {
  SlowBlocks();
  LoadClient();
  Queue(3);
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return StatusOf(Rows()[0]) == UploadStatusUploading; }));
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return TaskFiles() == 3; }));

  // Delete one: No keeps it; Yes cancels the job, the row and its task file go.
  std::wstring content;
  AnswerBox(&content, false);
  ClickRow(0, L"btn_del");
  EXPECT_EQ(content, L"确定要删除此任务？");
  EXPECT_EQ(Rows().size(), 3u);
  AnswerBox(&content, true);
  ClickRow(0, L"btn_del");
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return Rows().size() == 2; }));
  EXPECT_EQ(RowText(0, L"title"), L"r1");
  EXPECT_EQ(TaskFiles(), 2u);
  // The uploading job held a slot: the platform is told.
  EXPECT_EQ(sim().WaitForRequests("/cancelupload").size(), 1u);
  // The next job starts in its place.
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return StatusOf(Rows()[0]) == UploadStatusUploading; }));

  // Delete checked: only the checked row, after the question.
  ClickRow(1, L"check_element");
  AnswerBox(&content, true);
  ClickPage(L"btn_batch_delete");
  EXPECT_EQ(content, L"还有未完成的任务，是否仍然删除");
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return Rows().size() == 1; }));
  EXPECT_EQ(RowText(0, L"title"), L"r1");
  EXPECT_EQ(TaskFiles(), 1u);

  // Clear all: No keeps the queue; Yes empties it and shows the guide.
  AnswerBox(&content, false);
  ClickPage(L"btn_clear_all");
  EXPECT_EQ(content, L"还有未完成的任务，是否仍然清空");
  EXPECT_EQ(Rows().size(), 1u);
  AnswerBox(&content, true);
  ClickPage(L"btn_clear_all");
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(TaskFiles(), 0u);
  auto* tab = dynamic_cast<DuiLib::CTabLayoutUI*>(PageControl(L"tab"));
  EXPECT_EQ(tab->GetCurSel(), 0);
  EXPECT_FALSE(PageControl(L"btn_clear_all")->IsEnabled());
  // Events of the destroyed jobs find no row (the sanitizer watches).
  UiDriver::PumpFor(base::TimeDelta::FromSeconds(2));
  EXPECT_TRUE(Rows().empty());
}

// A job whose video file went before its start fails with the reason on its
// row and frees its place: the next job starts, and exiting asks nothing.
TEST_F(UploadRowButtonsTest, AJobWhoseFileVanishedFailsAndFreesItsPlace) {
  SlowBlocks();
  LoadClient();
  Queue(2);
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return StatusOf(Rows()[0]) == UploadStatusUploading; }));
  EXPECT_EQ(StatusOf(Rows()[1]), UploadStatusWaiting);
  ASSERT_TRUE(fs::remove(work() / "r1.mp4"));
  // Pausing the first starts the second, whose file is gone.
  ClickRow(0, L"check_toggle");
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return StatusOf(Rows()[1]) == UploadStatusFailed; }));
  ASSERT_TRUE(
      UiDriver::PumpUntil([&] { return RowText(1, L"msg") == L"发生错误：上传文件不存在"; }));
  int boxes = 0;
  AnswerBox(nullptr, false, &boxes);
  EXPECT_TRUE(Uploading()->CanClose());
  EXPECT_EQ(boxes, 0) << "nothing uploads";
  // The one place is free again.
  ClickRow(0, L"check_toggle");
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return StatusOf(Rows()[0]) == UploadStatusUploading; }));
  EXPECT_EQ(StatusOf(Rows()[1]), UploadStatusFailed);
}

TEST_F(UploadRowButtonsTest, ExitAsksOnlyWhileAJobUploads) {
  SlowBlocks();
  LoadClient();
  int boxes = 0;
  // Nothing uploads: no question.
  EXPECT_TRUE(Uploading()->CanClose());
  Queue(1);
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return StatusOf(Rows()[0]) == UploadStatusUploading; }));
  std::wstring content;
  AnswerBox(&content, false, &boxes);
  EXPECT_FALSE(Uploading()->CanClose());
  EXPECT_EQ(content, L"仍有任务正在上传, 是否确定退出？");
  AnswerBox(&content, true, &boxes);
  EXPECT_TRUE(Uploading()->CanClose());
  EXPECT_EQ(boxes, 2);
  // Paused: no question.
  ClickRow(0, L"check_toggle");
  EXPECT_TRUE(Uploading()->CanClose());
  EXPECT_EQ(boxes, 2);
}

}  // namespace
}  // namespace zl::test
