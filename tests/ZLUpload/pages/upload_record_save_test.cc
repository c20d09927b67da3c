// Job records that cannot be written, through the real pages: the profile on
// a full disk, then on a read-only one, while a dropped clip uploads. Every
// block rewrites the record and every write fails; the user is told once per
// cause and episode, in one message box at a time, what was not kept and why.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ZLUtils/ComDef.h"
#include "platform/fundo/strings.h"
#include "tests/ZLUpload/pages/upload_pages_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_mount.h"
#include "tests/support/ui_driver.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;

// One block at a time, slowly: each confirmed block is a write of the record.
class UploadRecordSaveTest : public UploadPagesTest {
 protected:
  Json::Value UploadSection() const override {
    Json::Value upload = UploadPagesTest::UploadSection();
    upload["blockParallel"] = 1;
    return upload;
  }
};

int FailedRecordWrites(const fs::path& uploadFolder) {
  const std::string folder = uploadFolder.string() + "/";
  const std::vector<std::string> lines = LogCapture::Lines();
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find("cannot write " + folder) != std::string::npos;
  }));
}

TEST_F(UploadRecordSaveTest, RecordsThatCannotBeWrittenAreToldOncePerCause) {
  Json::Value rule(Json::objectValue);
  rule["path"] = "/upload/block";
  rule["rate"] = 2000000;
  ASSERT_TRUE(sim().AddFault(rule));
  const fs::path profile = fs::path(base::WideToUTF8(get_app_data_root_path()));
  ScopedTmpfs disk(profile, 8 << 20, true);
  if (!disk.ok()) GTEST_SKIP() << MountSkipReason();
  LogCapture::Start(LogCapture::Keep::kMessage);
  LoadClient();

  struct Road {
    const char* name;
    bool full;  // else read-only
    const wchar_t* told;
  };
  Json::ArrayIndex videos = 0;
  for (const Road& road :
       {Road{"full", true, L"上传任务记录未能保存：磁盘空间不足，重启后上传进度可能丢失"},
        Road{"read-only", false, L"上传任务记录未能保存：磁盘为只读，重启后上传进度可能丢失"}}) {
    SCOPED_TRACE(road.name);
    // Five blocks.
    const fs::path clip = MakeClip(work() / (std::string(road.name) + ".mp4"), 4.0, 9000);
    std::optional<ScopedReadOnly> readOnly;
    ASSERT_TRUE(TroubleDisk(road.full, &disk, profile, readOnly)) << MountSkipReason();
    LogCapture::Clear();
    const BoxAnswerer boxes;
    // The first write (the form's) fails before any block is sent.
    ASSERT_TRUE(DropOnQueue({clip}, [](HWND form) { FillAndConfirm(form); }));
    ++videos;
    ASSERT_TRUE(UiDriver::PumpUntil(
        [&] { return SimState("platform/state.json")["videos"].size() == videos; }, kSlow));
    UiDriver::PumpUntilIdle();
    EXPECT_EQ(boxes.told(), std::vector<std::wstring>{road.told});
    EXPECT_GE(FailedRecordWrites(UploadFolder()), 5) << "a write per block, and one box";
    if (road.full) disk.Free();
  }
  LogCapture::Stop();
}

// The causes change while one clip uploads: the disk is full, then also
// read-only, then only full again, with no record written in between. Each
// cause is told once in that episode, one box at a time.
TEST_F(UploadRecordSaveTest, ChangingCausesAreToldOncePerEpisodeOneBoxAtATime) {
  Json::Value rule(Json::objectValue);
  rule["path"] = "/upload/block";
  rule["rate"] = 250000;
  ASSERT_TRUE(sim().AddFault(rule));
  const fs::path profile = fs::path(base::WideToUTF8(get_app_data_root_path()));
  ScopedTmpfs disk(profile, 8 << 20, true);
  if (!disk.ok()) GTEST_SKIP() << MountSkipReason();
  LoadClient();
  // Five blocks.
  const fs::path clip = MakeClip(work() / "episode.mp4", 4.0, 9000);
  ASSERT_TRUE(disk.Fill());
  const BoxAnswerer boxes;
  ASSERT_TRUE(DropOnQueue({clip}, [](HWND form) { FillAndConfirm(form); }));
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return !boxes.told().empty(); }, kSlow));
  // A block confirmed (and its record not written) under each cause.
  const auto nextBlock = [&] {
    const size_t from = sim().Requests("/upload/block").size();
    return UiDriver::PumpUntil([&] { return sim().Requests("/upload/block").size() >= from + 1; },
                               kSlow);
  };
  std::optional<ScopedReadOnly> readOnly;
  readOnly.emplace(profile);
  ASSERT_TRUE(readOnly->ok()) << MountSkipReason();
  // The client's own write under this cause, not only the service's answer.
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return boxes.told().size() >= 2; }, kSlow));
  readOnly.reset();
  ASSERT_TRUE(nextBlock());
  ASSERT_TRUE(UiDriver::PumpUntil(
      [&] { return SimState("platform/state.json")["videos"].size() == 1; }, kSlow));
  UiDriver::PumpUntilIdle();
  EXPECT_EQ(boxes.told(), (std::vector<std::wstring>{
                              L"上传任务记录未能保存：磁盘空间不足，重启后上传进度可能丢失",
                              L"上传任务记录未能保存：磁盘为只读，重启后上传进度可能丢失"}));
  EXPECT_EQ(boxes.most_open(), 1) << "boxes stacked";
  disk.Free();
}

}  // namespace
}  // namespace zl::test
