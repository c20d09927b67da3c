// Jobs that outlive their upload on the service, and job records that do not
// become jobs, through the real pages and the simulator: a block answered
// "the upload is closed" is never sent again; a finished upload then ends
// the job as completed and a cancelled one fails with words; a record that
// cannot be removed at completion, and records that cannot be restored at
// a start, are told in one box each.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ZLUpload/Model/IUploadTask.h"
#include "ZLUpload/Page/IListItemUploading.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/controls/progress.h"
#include "tests/ZLUpload/pages/upload_pages_fixture.h"
#include "tests/support/scoped_mount.h"
#include "tests/support/test_environment.h"
#include "tests/support/ui_driver.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;

// Longer than a few of the engine's 2-second retries.
const base::TimeDelta kRetryWindow = base::TimeDelta::FromSeconds(7);

// One block at a time, slowly, so that the profile can change between blocks.
class UploadClosedTest : public UploadPagesTest {
 protected:
  Json::Value UploadSection() const override {
    Json::Value upload = UploadPagesTest::UploadSection();
    upload["blockParallel"] = 1;
    return upload;
  }
  static void SetResume(bool on) {
    GetSharedObject<ZLPersistConfig>("ZLPersistConfig")
        ->SetBool("upload", "resumeUploadAfterLaunch", on);
  }
  // A clip of five blocks sent at 250 kB/s, dropped and confirmed; returns
  // once its first block is confirmed.
  fs::path QueueSlowClip(const char* name) {
    const fs::path clip = MakeClip(work() / name, 4.0, 9000);
    Json::Value rule(Json::objectValue);
    rule["path"] = "/upload/block";
    rule["rate"] = 250000;
    EXPECT_TRUE(sim().AddFault(rule));
    EXPECT_TRUE(DropOnQueue({clip}, &UploadPagesTest::FillAndConfirm));
    EXPECT_TRUE(UiDriver::PumpUntil([&] { return Rows().size() == 1; }, kSlow));
    EXPECT_TRUE(
        UiDriver::PumpUntil([&] { return sim().Requests("/upload/block").size() >= 2; }, kSlow));
    return clip;
  }
  size_t Count(const char* path) { return sim().Requests(path).size(); }
  std::vector<fs::path> Records(const fs::path& folder) const {
    std::vector<fs::path> records;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
      if (entry.path().extension() == ".json") records.push_back(entry.path());
    return records;
  }
};

// The road of the report: the upload finishes while the profile is
// read-only, so its record stays behind at the last block it could save.
// After a restart with a writable profile the job is resumed: one block is
// answered "closed", none is sent again, and the job ends as completed.
TEST_F(UploadClosedTest, AnUploadFinishedWhileItsRecordStayedEndsAfterARestart) {
  LoadClient();
  const fs::path profile = fs::path(base::WideToUTF8(get_app_data_root_path()));
  const BoxAnswerer boxes;
  const fs::path clip = QueueSlowClip("closed.mp4");
  std::optional<ScopedReadOnly> readOnly;
  readOnly.emplace(profile);
  if (!readOnly->ok()) GTEST_SKIP() << MountSkipReason();
  ASSERT_TRUE(UiDriver::PumpUntil(
      [&] { return Rows().empty() && SimState("platform/state.json")["videos"].size() == 1; },
      kSlow));
  UiDriver::PumpUntilIdle();
  EXPECT_EQ(boxes.told(),
            (std::vector<std::wstring>{L"上传任务记录未能保存：磁盘为只读，重启后上传进度可能丢失",
                                       L"上传已完成，但上传任务记录未能删除：磁盘为只读"}));
  ASSERT_EQ(Records(UploadFolder()).size(), 1u) << "the record outlived its upload";
  readOnly.reset();
  UnloadClient();

  sim().ClearFaults();
  SetResume(true);
  ASSERT_TRUE(sim().WaitForAnswersLogged()) << "a block of the first run is still being read";
  const size_t blocks = Count("/upload/block");
  const size_t finishes = Count("/split_upload_finish");
  LoadClient();
  ASSERT_EQ(Rows().size(), 1u);
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return Rows().empty(); }, kSlow))
      << Count("/upload/block") - blocks << " block requests since the restart, the row says "
      << base::WideToUTF8(RowText(0, L"msg"));
  UiDriver::PumpFor(kRetryWindow);
  EXPECT_EQ(Count("/upload/block") - blocks, 1u) << "one block answered closed, none again";
  EXPECT_EQ(Count("/split_upload_finish") - finishes, 1u);
  EXPECT_EQ(Count("/split_upload_request"), 1u) << "no new slot";
  const Json::Value videos = SimState("platform/state.json")["videos"];
  ASSERT_EQ(videos.size(), 1u);
  EXPECT_EQ(Md5Of(sim().data_dir() / "upload" / videos[0]["fileId"].asString() / "file"),
            Md5Of(clip));
  EXPECT_TRUE(Records(UploadFolder()).empty());
  EXPECT_EQ(Records(UploadedFolder()).size(), 1u);
  EXPECT_EQ(boxes.told().size(), 2u) << "nothing more to tell";
}

// An upload cancelled elsewhere while the client was closed: after the
// restart the row fails with words saying what to do, and nothing is sent
// again.
TEST_F(UploadClosedTest, AnUploadCancelledElsewhereFailsWithWordsAndIsNotRetried) {
  LoadClient();
  QueueSlowClip("cancelled.mp4");
  UnloadClient();
  const auto unconfirmed = UnconfirmedRanges();
  ASSERT_EQ(unconfirmed.size(), 1u);
  const Json::Value cancelled =
      PostJson("/cancelupload?file_id=" + unconfirmed.begin()->first, Json::objectValue);
  ASSERT_EQ(cancelled["code"].asString(), "A00000");

  sim().ClearFaults();
  SetResume(true);
  ASSERT_TRUE(sim().WaitForAnswersLogged()) << "a block of the first run is still being read";
  const size_t blocks = Count("/upload/block");
  const size_t finishes = Count("/split_upload_finish");
  LoadClient();
  ASSERT_EQ(Rows().size(), 1u);
  const std::wstring words = L"发生错误：这次上传已在服务器上关闭，请删除此任务后重新添加视频";
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return RowText(0, L"msg") == words; }, kSlow))
      << Count("/upload/block") - blocks << " block requests since the restart, the row says "
      << base::WideToUTF8(RowText(0, L"msg"));
  UiDriver::PumpFor(kRetryWindow);
  EXPECT_EQ(Rows().at(0)->GetTask()->GetStatus(), UploadStatusFailed);
  EXPECT_EQ(RowText(0, L"msg"), words);
  EXPECT_EQ(Count("/upload/block") - blocks, 1u) << "one block answered closed, none again";
  EXPECT_EQ(Count("/split_upload_finish") - finishes, 1u);
  EXPECT_TRUE(SimState("platform/state.json")["videos"].empty());
}

// A folder in a record's place and a damaged record: one box at the start
// names both; they are set aside, so the next start has nothing to tell.
TEST_F(UploadClosedTest, RecordsThatCannotBeRestoredAreToldOncePerStart) {
  fs::create_directories(UploadFolder() / "folder_1_1.json");
  WriteTextFile(UploadFolder() / "damaged_1_2.json", "{\"meta\": ");
  const BoxAnswerer boxes;
  LoadClient();
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return !boxes.told().empty(); }, kSlow));
  UiDriver::PumpUntilIdle();
  ASSERT_EQ(boxes.told().size(), 1u);
  const std::wstring& told = boxes.told()[0];
  EXPECT_EQ(told.rfind(L"上传任务无法恢复，任务记录已损坏：", 0), 0u) << base::WideToUTF8(told);
  EXPECT_NE(told.find(L"folder_1_1.json"), std::wstring::npos) << base::WideToUTF8(told);
  EXPECT_NE(told.find(L"damaged_1_2.json"), std::wstring::npos) << base::WideToUTF8(told);
  EXPECT_TRUE(Rows().empty());
  UnloadClient();

  LoadClient();
  UiDriver::PumpUntilIdle();
  EXPECT_EQ(boxes.told().size(), 1u) << "set aside: nothing to tell at the next start";
}

}  // namespace
}  // namespace zl::test
