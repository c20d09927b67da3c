// The client closed mid-upload and started again: the rows come back from the
// task files, paused while "upload"/"resumeUploadAfterLaunch" is off, resumed
// (with the slot they had) and finished while it is on.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "ZLUpload/Model/IUploadTask.h"
#include "ZLUpload/Page/IListItemUploading.h"
#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/skindo/controls/progress.h"
#include "tests/ZLUpload/pages/upload_pages_fixture.h"
#include "tests/support/ui_driver.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;

// One block at a time, so that a restart falls between two blocks.
class UploadRestartTest : public UploadPagesTest {
 protected:
  Json::Value UploadSection() const override {
    Json::Value upload = UploadPagesTest::UploadSection();
    upload["blockParallel"] = 1;
    return upload;
  }
  std::set<std::wstring> Titles() const {
    std::set<std::wstring> titles;
    for (size_t i = 0; i < Rows().size(); ++i) titles.insert(RowText(i, L"title"));
    return titles;
  }
  int Count(int status) const {
    int n = 0;
    for (IListItemUploading* row : Rows()) n += row->GetTask()->GetStatus() == status;
    return n;
  }
  static void SetResume(bool on) {
    GetSharedObject<ZLPersistConfig>("ZLPersistConfig")
        ->SetBool("upload", "resumeUploadAfterLaunch", on);
  }
};

TEST_F(UploadRestartTest, RowsComeBackPausedOrResumedByTheSetting) {
  // Three blocks of 1 MiB each, sent slowly.
  const fs::path first = MakeClip(work() / "first.mp4", 3.0, 7000);
  const fs::path second = MakeClip(work() / "second.mp4", 3.0, 7000);
  Json::Value rule(Json::objectValue);
  rule["path"] = "/upload/block";
  rule["rate"] = 400000;
  ASSERT_TRUE(sim().AddFault(rule));
  LoadClient();
  SetLimit(1);
  ASSERT_TRUE(DropOnQueue({first}, &UploadPagesTest::FillAndConfirm));
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return Rows().size() == 1; }, kSlow));
  ASSERT_TRUE(DropOnQueue({second}, &UploadPagesTest::FillAndConfirm));
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return Rows().size() == 2; }, kSlow));
  // Mid-upload: the first block of the first file confirmed, the rest not.
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return !sim().Requests("/upload/block").empty(); }, kSlow));
  UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(500));
  auto* bar = dynamic_cast<DuiLib::CProgressUI*>(Rows()[0]->FindControl(L"progress"));
  EXPECT_GT(bar->GetValue(), 0);
  ASSERT_EQ(Rows()[0]->GetTask()->GetStatus(), UploadStatusUploading);
  UnloadClient();

  // Off: both rows paused, nothing sent.
  SetResume(false);
  LoadClient();
  ASSERT_EQ(Rows().size(), 2u);
  EXPECT_EQ(Titles(), (std::set<std::wstring>{L"first", L"second"}));
  EXPECT_EQ(Count(UploadStatusPaused), 2);
  EXPECT_EQ(RowText(0, L"msg"), L"已暂停");
  EXPECT_EQ(RowText(1, L"msg"), L"已暂停");
  UiDriver::PumpFor(base::TimeDelta::FromSeconds(2));
  EXPECT_EQ(Count(UploadStatusPaused), 2);
  EXPECT_EQ(sim().Requests("/split_upload_request").size(), 1u);
  UnloadClient();

  // On: both resume, one at a time, and complete; the first keeps its slot
  // and sends only what was not confirmed.
  SetResume(true);
  sim().ClearFaults();
  // (The block cut at the first close is logged by now.)
  const size_t blocksBefore = sim().Requests("/upload/block").size();
  LoadClient();
  SetLimit(1);
  ASSERT_EQ(Rows().size(), 2u);
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return Rows().empty(); }, kSlow));
  EXPECT_EQ(sim().Requests("/split_upload_request").size(), 2u);
  const Json::Value videos = SimState("platform/state.json")["videos"];
  ASSERT_EQ(videos.size(), 2u);
  std::set<std::string> sums;
  for (const Json::Value& video : videos)
    sums.insert(Md5Of(sim().data_dir() / "upload" / video["fileId"].asString() / "file"));
  EXPECT_EQ(sums, (std::set<std::string>{Md5Of(first), Md5Of(second)}));
  // Three blocks per file; the one confirmed before the restart not again.
  EXPECT_EQ(sim().Requests("/upload/block").size() - blocksBefore, 5u);
}

}  // namespace
}  // namespace zl::test
