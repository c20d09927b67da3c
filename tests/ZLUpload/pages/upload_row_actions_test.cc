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
  // Clicks a check box of a row as the user does (the page acts on it).
  void ClickRow(size_t index, const wchar_t* control) {
    DuiLib::CControlUI* found = Rows().at(index)->FindControl(control);
    ASSERT_NE(found, nullptr) << control;
    ASSERT_TRUE(found->Activate()) << control;
    UiDriver::PumpUntilIdle();
  }
  bool ClickPage(const wchar_t* name) {
    const bool clicked = UiDriver::Click(TabWindow(), name);
    UiDriver::PumpUntilIdle();
    return clicked;
  }
  DuiLib::CControlUI* PageControl(const wchar_t* name) const {
    return UiDriver::FindControl(MainWindow(), name);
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

}  // namespace
}  // namespace zl::test
