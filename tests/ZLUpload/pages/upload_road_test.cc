// One upload through the real pages: a clip dropped on the upload tab, the
// form, OK, the row's progress, completion; checked on the simulator's file
// and published video, the task files and the result ping.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "ZLMain/IMainOperation.h"
#include "ZLUpload/Page/IListItemUploaded.h"
#include "ZLUpload/Page/IListItemUploading.h"
#include "ZLUpload/Page/UploadedVideo.h"
#include "ZLUtils/ShareDataManager.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/controls/progress.h"
#include "tests/ZLUpload/pages/upload_pages_fixture.h"
#include "tests/support/ui_driver.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> JsonFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  return files;
}

// Two blocks at a time: with six blocks the row moves before the end.
class UploadRoadTest : public UploadPagesTest {
 protected:
  Json::Value UploadSection() const override {
    Json::Value upload = UploadPagesTest::UploadSection();
    upload["blockParallel"] = 2;
    return upload;
  }
};

TEST_F(UploadRoadTest, DroppedClipUploadsThroughFormAndRowToThePlatform) {
  const fs::path clip = MakeClip(work() / "clip.mp4", 4.0, 12000);
  const fs::path cover = work() / "cover.png";
  ASSERT_TRUE(RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                          "color=c=blue:s=64x48:d=0.1", "-frames:v", "1", cover.string()}));
  // Slow blocks: the upload lasts a few seconds, so the row can be watched.
  Json::Value rule(Json::objectValue);
  rule["path"] = "/upload/block";
  rule["rate"] = 500000;
  ASSERT_TRUE(sim().AddFault(rule));
  LoadClient();

  std::wstring title;
  std::wstring tags;
  std::wstring subCategory;
  bool formSeen = false;
  UiDriver::AnswerNextFileDialog({base::UTF8ToWide(cover.string())});
  ASSERT_TRUE(DropOnQueue({clip}, [&](HWND form) {
    formSeen = true;
    title = UiDriver::FindControl(form, L"edit_name")->GetText();
    tags = UiDriver::FindControl(form, L"edit_normal_tags")->GetText();
    UiDriver::Click(form, L"select_cover");
    UiDriver::Click(form, L"edit_classify");
    UiDriver::PumpUntilIdle();
    UiDriver::Click(form, L"classify_4");
    UiDriver::PumpUntilIdle();
    // The sub-category through the selector pop-up.
    UiDriver::Click(form, L"btn_acgn_tag");
    UiDriver::PumpUntilIdle();
    HWND selector = UiDriver::FindWindowByTitle(L"wnd_upload_cat_selector.xml");
    if (selector) {
      UiDriver::Click(selector, L"acgn_4011");
      UiDriver::Close(selector, 0);
      UiDriver::PumpUntil(
          [] { return !UiDriver::FindWindowByTitle(L"wnd_upload_cat_selector.xml"); });
    }
    subCategory = UiDriver::FindControl(form, L"btn_acgn_tag")->GetText();
    UiDriver::Click(form, L"edit_type");
    UiDriver::PumpUntilIdle();
    UiDriver::Click(form, L"type_2");
    UiDriver::PumpUntilIdle();
    UiDriver::Click(form, L"btn_run");
  }));
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return formSeen && !Rows().empty(); }, kSlow));
  EXPECT_EQ(title, L"clip");
  EXPECT_LE(std::count(tags.begin(), tags.end(), L' '), 9) << base::WideToUTF8(tags);
  EXPECT_EQ(subCategory, L"动画 热血");

  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_EQ(RowText(0, L"title"), L"clip");
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return RowText(0, L"msg") == L"上传中"; }));
  // A picture of the row in progress, where one is asked for.
  if (const char* shot = getenv("ZL_UPLOAD_ROW_SHOT")) UiDriver::SaveScreenshot(MainWindow(), shot);
  // The bar moves block by block: a value between the ends shows it rising.
  int between = 0;
  bool remaining = false;
  ASSERT_TRUE(UiDriver::PumpUntil(
      [&] {
        if (Rows().empty()) return true;
        auto* bar = dynamic_cast<DuiLib::CProgressUI*>(Rows()[0]->FindControl(L"progress"));
        if (bar && bar->GetValue() > 0 && bar->GetValue() < 100) between = bar->GetValue();
        remaining = remaining || RowText(0, L"msg").rfind(L"剩余时间：", 0) == 0;
        return false;
      },
      base::TimeDelta::FromSeconds(120)));
  EXPECT_GT(between, 0) << "progress went up in steps";
  EXPECT_TRUE(remaining);

  // Completion: the row is gone, one result ping, the task file moved.
  const Json::Value pings = sim().WaitForRequests("/b", 1);
  int results = 0;
  for (const Json::Value& ping : sim().Requests("/b"))
    if (ping["query"]["t"].asString() == "11") ++results;
  EXPECT_EQ(results, 1);
  EXPECT_TRUE(JsonFiles(UploadFolder()).empty());
  const auto done = JsonFiles(UploadedFolder());
  ASSERT_EQ(done.size(), 1u);

  const Json::Value videos = SimState("platform/state.json")["videos"];
  ASSERT_EQ(videos.size(), 1u);
  const std::string fileId = videos[0]["fileId"].asString();
  EXPECT_EQ(Md5Of(sim().data_dir() / "upload" / fileId / "file"), Md5Of(clip));
  const Json::Value& fields = videos[0]["fields"];
  EXPECT_EQ(fields["fileName"].asString(), "clip");
  EXPECT_EQ(fields["fileType"].asString(), "4");
  EXPECT_EQ(fields["behaviourType"].asInt(), 2);
  EXPECT_EQ(fields["privatePolicy"].asInt(), 0);
  EXPECT_NE(fields["tags"].asString().find("热血"), std::string::npos) << fields["tags"].asString();
  EXPECT_FALSE(fields["img"].asString().empty()) << "the cover";

  // "UploadComplete" reloaded the uploaded-videos page: the video is listed
  // with its cover, fetched once in its small form.
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return ShowMyVideos(); }));
  ASSERT_TRUE(UiDriver::PumpUntil([&] {
    const auto rows = UploadedRows();
    return rows.size() == 1 && !rows[0]->GetVideo()->info.cover.empty();
  }));
  IListItemUploaded* row = UploadedRows()[0];
  EXPECT_EQ(row->FindControl(L"title")->GetText(), L"clip");
  EXPECT_EQ(row->FindControl(L"audit_result")->GetText(), L"发布成功");
  EXPECT_EQ(row->GetVideo()->fileId, base::UTF8ToWide(fileId));
  EXPECT_EQ(Md5Of(base::WideToUTF8(row->GetVideo()->info.cover)), Md5Of(cover));
  const Json::Value covers = sim().Requests();
  int coverGets = 0;
  for (const Json::Value& request : covers)
    if (request["path"].asString().find("_160_90") != std::string::npos) ++coverGets;
  EXPECT_EQ(coverGets, 1);
}

}  // namespace
}  // namespace zl::test
