// The uploaded-videos page in the real window of the GTK backend on an X
// display: a published video is listed (its green state text on the
// screen), and the pointer, through the X server (xdotool), deletes it and
// confirms the box; the simulator no longer has it. A screenshot of the list
// is written to ZL_UPLOADED_DISPLAY_SHOT.
#include <gtest/gtest.h>

#include "ZLUpload/Page/IListItemUploaded.h"
#include "platform/skindo/window/window_api.h"
#include "tests/ZLUpload/pages/uploaded_page_fixture.h"
#include "tests/support/ui_driver.h"
#include "tests/support/x_display.h"
#include "tests/support/x_pointer.h"

namespace zl::test {
namespace {

class UploadedDisplayTest : public UploadedPageTest {
 protected:
  static void SetUpTestSuite() { UseGtkBackend(); }

  // Screen pixels of a row's control that look like the state's green
  // (0x23D41E, blended with white at the glyph edges).
  static int GreenPixels(IListItemUploaded* row, const wchar_t* name, HWND holder) {
    const RECT pos = row->FindControl(name)->GetPos();
    POINT origin{pos.left, pos.top};
    ::ClientToScreen(holder, &origin);
    int green = 0;
    for (int y = 0; y < pos.bottom - pos.top; y += 2) {
      for (int x = 0; x < pos.right - pos.left; x += 2) {
        const uint32_t rgb = XPointer::ScreenPixel(POINT{origin.x + x, origin.y + y});
        const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
        if (g > 150 && r < 160 && b < 150 && g - r > 60) ++green;
      }
    }
    return green;
  }

  DisplayLock lock_;
};

TEST_F(UploadedDisplayTest, PointerDeletesAListedVideoAndConfirms) {
  ASSERT_TRUE(lock_.held());
  PutVideo("shown1", Video("屏幕上的视频", 2));
  Open();
  ASSERT_TRUE(WaitUntilMapped(MainWindow()));
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return Rows().size() == 1; }));
  UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(300));
  IListItemUploaded* row = Rows()[0];
  EXPECT_EQ(row->FindControl(L"title")->GetText(), L"屏幕上的视频");
  EXPECT_EQ(row->FindControl(L"audit_result")->GetText(), L"发布成功");
  const HWND holder = UiDriver::WindowOf(MainWindow(), L"list_uploaded");
  ASSERT_TRUE(WaitForXFocus(MainWindow()));
  EXPECT_TRUE(UiDriver::PumpUntil([&] { return GreenPixels(row, L"audit_result", holder) > 5; }))
      << "the state is painted in green";
  EXPECT_TRUE(UiDriver::SaveScreenshot(MainWindow(), ZL_UPLOADED_DISPLAY_SHOT));

  // "删除" on the row, then "确定" in the box, both by the X pointer.
  const RECT del = row->FindControl(L"btn_del")->GetPos();
  POINT delOnScreen{(del.left + del.right) / 2, (del.top + del.bottom) / 2};
  ::ClientToScreen(holder, &delOnScreen);
  bool confirmed = false;
  UiDriver::WhenWindow([] { return UiDriver::FindWindowByTitle(L"wnd_msgbox.xml"); },
                       [&](HWND box) {
                         ASSERT_TRUE(WaitUntilMapped(box));
                         ASSERT_TRUE(WaitForXFocus(box));
                         EXPECT_EQ(UiDriver::FindControl(box, L"content")->GetText(),
                                   L"删除后会同步删除服务器上的文件，确定要删除吗？");
                         confirmed = ClickOnScreen(ScreenCenterOf(box, L"btn1"));
                         UiDriver::PumpUntil([&] { return !::IsWindow(box); });
                       },
                       kSlow);
  ASSERT_TRUE(ClickOnScreen(delOnScreen));
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return confirmed; }, kSlow));
  EXPECT_TRUE(UiDriver::PumpUntil([&] { return SimVideoIds().empty(); }));
  EXPECT_TRUE(UiDriver::PumpUntil([&] { return Rows().empty(); }));
  EXPECT_TRUE(UiDriver::PumpUntil([&] { return Total() == L"共 0 页"; })) << "reloaded";
}

}  // namespace
}  // namespace zl::test
