// The client closed mid-upload and started again: the rows come back from the
// task files, paused while "upload"/"resumeUploadAfterLaunch" is off, resumed
// (with the slot they had) and finished while it is on.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "ZLUpload/Model/IUploadTask.h"
#include "ZLUpload/Page/IListItemUploading.h"
#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/strings.h"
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
  // Mid-upload: the first block of the first file confirmed and shown, the
  // rest not.
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return !sim().Requests("/upload/block").empty(); }, kSlow));
  auto* bar = dynamic_cast<DuiLib::CProgressUI*>(Rows()[0]->FindControl(L"progress"));
  EXPECT_TRUE(UiDriver::PumpUntil([&] { return bar->GetValue() > 0; }, kSlow));
  ASSERT_EQ(Rows()[0]->GetTask()->GetStatus(), UploadStatusUploading);
  UnloadClient();
  const std::map<std::string, ByteRanges> unconfirmed = UnconfirmedRanges();
  ASSERT_EQ(unconfirmed.size(), 1u);
  const auto& [firstId, firstRanges] = *unconfirmed.begin();
  const int64_t firstSize = static_cast<int64_t>(fs::file_size(first));
  const int64_t unconfirmedBytes = BytesOf(firstRanges);
  ASSERT_GT(unconfirmedBytes, 0);
  ASSERT_LT(unconfirmedBytes, firstSize);
  const int confirmedPercent = static_cast<int>((firstSize - unconfirmedBytes) * 100 / firstSize);

  // Off: both rows paused, nothing sent.
  SetResume(false);
  LoadClient();
  ASSERT_EQ(Rows().size(), 2u);
  EXPECT_EQ(Titles(), (std::set<std::wstring>{L"first", L"second"}));
  EXPECT_EQ(Count(UploadStatusPaused), 2);
  EXPECT_EQ(RowText(0, L"msg"), L"已暂停");
  EXPECT_EQ(RowText(1, L"msg"), L"已暂停");
  // The paused rows show what the task files say is confirmed.
  for (size_t i = 0; i < Rows().size(); ++i) {
    auto* restored = dynamic_cast<DuiLib::CProgressUI*>(Rows()[i]->FindControl(L"progress"));
    const int expected = RowText(i, L"title") == L"first" ? confirmedPercent : 0;
    EXPECT_TRUE(UiDriver::PumpUntil([&] { return restored->GetValue() == expected; }, kSlow))
        << base::WideToUTF8(RowText(i, L"title")) << ": " << restored->GetValue() << " shown, "
        << expected << " confirmed";
  }
  UiDriver::PumpFor(base::TimeDelta::FromSeconds(2));
  EXPECT_EQ(Count(UploadStatusPaused), 2);
  EXPECT_EQ(sim().Requests("/split_upload_request").size(), 1u);
  UnloadClient();

  // On: both resume, one at a time, and complete; the first keeps its slot
  // and sends only what was not confirmed.
  SetResume(true);
  sim().ClearFaults();
  // The block cut at the first close is logged before the count.
  ASSERT_TRUE(sim().WaitForAnswersLogged());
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
  // The first sends exactly its unconfirmed ranges, the second the whole
  // file; no byte twice (how many blocks follows the rate measured).
  const SentBlocks sent = BlocksSentSince(blocksBefore);
  ASSERT_EQ(sent.size(), 2u);
  for (const auto& [fileId, blocks] : sent) {
    SCOPED_TRACE(fileId);
    const ByteRanges expected = fileId == firstId
                                    ? firstRanges
                                    : ByteRanges{{0, static_cast<int64_t>(fs::file_size(second))}};
    EXPECT_EQ(Merged(blocks), expected);
    EXPECT_EQ(BytesOf(blocks), BytesOf(expected)) << "bytes sent twice";
  }
}

}  // namespace
}  // namespace zl::test
