// Job records that cannot be written, through the real pages: the profile on
// a full disk, then on a read-only one, while a dropped clip uploads. Every
// block rewrites the record and every write fails; the user is told once per
// cause, in a message box, what was not kept and why.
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

// Answers every message box while it lives (a box may come at any time from
// an upload thread's write), noting what each said.
class BoxAnswerer {
 public:
  BoxAnswerer() { Poll(state_); }
  ~BoxAnswerer() { state_->alive = false; }
  BoxAnswerer(const BoxAnswerer&) = delete;
  BoxAnswerer& operator=(const BoxAnswerer&) = delete;

  const std::vector<std::wstring>& told() const { return state_->told; }

 private:
  struct State {
    bool alive = true;
    HWND answered = nullptr;
    std::vector<std::wstring> told;
  };

  static void Poll(std::shared_ptr<State> state) {
    Once([] { return true; },
         [state] {
           if (!state->alive) return;
           const HWND box = UiDriver::FindWindowByTitle(L"wnd_msgbox.xml");
           if (box && box != state->answered) {
             state->answered = box;
             state->told.push_back(UiDriver::FindControl(box, L"content")->GetText());
             UiDriver::Click(box, L"btn2");
           }
           Poll(state);
         });
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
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
    if (road.full) {
      ASSERT_TRUE(disk.Fill());
    } else {
      readOnly.emplace(profile);
      ASSERT_TRUE(readOnly->ok()) << MountSkipReason();
    }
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

}  // namespace
}  // namespace zl::test
