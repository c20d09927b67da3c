// The settings dialog's licence section with the WebKitGTK view of the gtk
// window backend on a virtual display: the shipped page shows inside the tab,
// 2 pixels in from its edges. A screenshot of the dialog is written to
// ZL_SETTINGS_SHOT.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "ZLMain/Page/PageSysSetting.h"
#include "ZLUtils/CommonUI/BrowserControlUI.h"
#include "platform/skindo/window/window_api.h"
#include "tests/ZLMain/sim_page_test.h"
#include "tests/support/x_display.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;

HWND FindSettings() { return UiDriver::FindWindowByTitle(L"wnd_main_setting.xml"); }

struct PixbufDeleter {
  void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufDeleter>;

// What the X server shows of a client rectangle of the window.
Pixbuf Grab(HWND window, const RECT& client) {
  POINT origin{client.left, client.top};
  ::ClientToScreen(window, &origin);
  return Pixbuf(gdk_pixbuf_get_from_window(gdk_get_default_root_window(), origin.x, origin.y,
                                           client.right - client.left, client.bottom - client.top));
}

// Pixels darker than the page's grey text colour and lighter than nothing.
int DarkPixels(GdkPixbuf* pixbuf) {
  if (!pixbuf) return 0;
  int dark = 0;
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  for (int y = 0; y < gdk_pixbuf_get_height(pixbuf); ++y) {
    for (int x = 0; x < gdk_pixbuf_get_width(pixbuf); ++x) {
      const guchar* p = pixels + y * stride + x * channels;
      if (p[0] + p[1] + p[2] < 3 * 120) ++dark;
    }
  }
  return dark;
}

class SettingsDisplayTest : public SimulatorPageTest {
 protected:
  // The page framework's fixture chose the headless backend.
  SettingsDisplayTest() { UseGtkBackend(); }

  DisplayLock lock_;
};

TEST_F(SettingsDisplayTest, LicenceSectionShowsTheShippedPageInsetInTheTab) {
  ASSERT_TRUE(lock_.held());
  InstallProgramAt(temp_.path() / "my prog" / "bin");
  UiDriver::WhenWindow(FindSettings, [](HWND box) {
    ASSERT_TRUE(WaitUntilMapped(box));
    auto* browser = dynamic_cast<BrowserControlUI*>(UiDriver::FindControl(box, L"browser"));
    ASSERT_NE(browser, nullptr);
    RECT tab = UiDriver::FindControl(box, L"tab_setting")->GetPos();
    // Nothing of the page shows over the general section.
    UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(1500));
    const int before = DarkPixels(Grab(box, tab).get());
    ASSERT_TRUE(UiDriver::Click(box, L"op_license"));
    // Without the buttons' panel the tab reaches the bottom.
    tab = UiDriver::FindControl(box, L"tab_setting")->GetPos();
    const RECT inner{tab.left + 2, tab.top + 2, tab.right - 2, tab.bottom - 2};
    // The heading and the paragraphs of the page, in dark text on white.
    EXPECT_TRUE(UiDriver::PumpUntil([&] { return DarkPixels(Grab(box, inner).get()) > 2000; },
                                    base::TimeDelta::FromSeconds(20)));
    const RECT at = browser->GetPos();
    EXPECT_EQ(at.left, inner.left);
    EXPECT_EQ(at.top, inner.top);
    EXPECT_EQ(at.right, inner.right);
    EXPECT_EQ(at.bottom, inner.bottom);
    EXPECT_LT(before, 2000);
    // The tab's 2-pixel rim is the dialog's, not the page's: a row of white.
    const Pixbuf rim = Grab(box, RECT{tab.left, tab.top, tab.right, tab.top + 2});
    EXPECT_EQ(DarkPixels(rim.get()), 0);
    RECT whole{};
    ::GetClientRect(box, &whole);
    const Pixbuf shot = Grab(box, whole);
    ASSERT_NE(shot, nullptr);
    EXPECT_TRUE(gdk_pixbuf_save(shot.get(), ZL_SETTINGS_SHOT, "png", nullptr, nullptr));
    ASSERT_TRUE(UiDriver::Click(box, L"closebtn"));
  });
  EXPECT_EQ(op_->ShowModal(L"ZLMain", L"wnd_main_setting.xml", new PageSysSetting), 2);
}

}  // namespace
}  // namespace zl::test
