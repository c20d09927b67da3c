// One upload on a real X display with the GTK backend: a clip dragged by the
// pointer from another X client onto the upload tab, the form answered by
// clicks, the row watched to the end; the platform's copy checked by MD5 and
// screenshots of the empty queue and of the row in progress written to
// ZL_UPLOAD_EMPTY_SHOT and ZL_UPLOAD_ROW_SHOT.
#include <gtest/gtest.h>

#include <filesystem>

#include "ZLUpload/Page/IListItemUploading.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/controls/progress.h"
#include "platform/skindo/window/window_api.h"
#include "tests/ZLUpload/pages/upload_pages_fixture.h"
#include "tests/support/ui_driver.h"
#include "tests/support/x_display.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;

constexpr POINT kSourceAt{10, 10};

class UploadDisplayTest : public UploadPagesTest {
 protected:
  static void SetUpTestSuite() { UseGtkBackend(); }
  void SetUp() override {
    ASSERT_TRUE(lock_.held());
    UploadPagesTest::SetUp();
  }

  // Clicks a named control of a window with the X pointer once it shows.
  static void ClickControl(HWND window, const wchar_t* name) {
    POINT at{-1, -1};
    EXPECT_TRUE(UiDriver::PumpUntil([&] {
      at = ScreenCenterOf(window, name);
      return at.x >= 0;
    })) << "no "
        << base::WideToUTF8(name);
    EXPECT_TRUE(ClickOnScreen(at)) << base::WideToUTF8(name);
    UiDriver::PumpUntilIdle();
  }

  DisplayLock lock_;
};

TEST_F(UploadDisplayTest, ClipDraggedOntoTheTabUploadsThroughClicks) {
  const fs::path clip = MakeClip(work() / "风景 clip.mp4", 4.0, 12000);
  Json::Value rule(Json::objectValue);
  rule["path"] = "/upload/block";
  rule["rate"] = 500000;
  ASSERT_TRUE(sim().AddFault(rule));
  LoadClient();
  ASSERT_TRUE(WaitUntilMapped(MainWindow()));
  // The empty queue as the user first sees it.
  EXPECT_TRUE(UiDriver::SaveScreenshot(MainWindow(), ZL_UPLOAD_EMPTY_SHOT));

  bool formSeen = false;
  UiDriver::WhenWindow([] { return UiDriver::FindWindowByTitle(L"wnd_upload_info_edit.xml"); },
                       [&](HWND form) {
                         formSeen = true;
                         ASSERT_TRUE(WaitUntilMapped(form));
                         EXPECT_EQ(UiDriver::FindControl(form, L"edit_name")->GetText(),
                                   L"风景 clip");
                         ClickControl(form, L"edit_classify");
                         ClickControl(form, L"classify_1");
                         ClickControl(form, L"edit_type");
                         ClickControl(form, L"type_2");
                         if (UiDriver::FindControl(form, L"edit_normal_tags")->GetText().empty()) {
                           ClickControl(form, L"edit_normal_tags");
                           UiDriver::TypeText(form, L"风景");
                         }
                         ClickControl(form, L"btn_run");
                       },
                       kSlow);

  DragSource source(ZL_DRAG_SOURCE, clip.string(), kSourceAt);
  ASSERT_FALSE(source.id().empty());
  const POINT drop = ScreenCenterOf(MainWindow(), L"tab");
  ASSERT_GE(drop.x, 0);
  // The source sits in the screen's corner: away from it down and right.
  ASSERT_TRUE(source.DragTo(drop, {40, 40}));
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return formSeen && !Rows().empty(); }, kSlow));
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return RowText(0, L"msg") == L"上传中"; }, kSlow));
  // The picture once the bar has moved.
  ASSERT_TRUE(UiDriver::PumpUntil(
      [&] {
        auto* bar = dynamic_cast<DuiLib::CProgressUI*>(Rows()[0]->FindControl(L"progress"));
        return bar && bar->GetValue() > 0;
      },
      kSlow));
  UiDriver::PumpUntilIdle();
  EXPECT_TRUE(UiDriver::SaveScreenshot(MainWindow(), ZL_UPLOAD_ROW_SHOT));

  ASSERT_TRUE(
      UiDriver::PumpUntil([&] { return Rows().empty(); }, base::TimeDelta::FromSeconds(120)));
  const Json::Value videos = SimState("platform/state.json")["videos"];
  ASSERT_EQ(videos.size(), 1u);
  EXPECT_EQ(Md5Of(sim().data_dir() / "upload" / videos[0]["fileId"].asString() / "file"),
            Md5Of(clip));
  EXPECT_EQ(videos[0]["fields"]["fileName"].asString(), "风景 clip");
  EXPECT_EQ(videos[0]["fields"]["fileType"].asString(), "1");
  EXPECT_EQ(videos[0]["fields"]["behaviourType"].asInt(), 2);
}

}  // namespace
}  // namespace zl::test
