// The login dialog with the web view of the gtk window backend on a virtual
// display: the user signs in from the main window, the real slider page shows
// and is dragged with the pointer through the X server (xdotool); the
// other-account page is confirmed by a click. A screenshot of the main
// window with the nick is written to ZL_LOGIN_SHOT.
#include <gdk/gdk.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZLUtils/CommonUI/BrowserControlUI.h"
#include "platform/skindo/window/window_api.h"
#include "tests/ZLMain/login_test_support.h"
#include "tests/support/ui_driver.h"

namespace {

using namespace zl::test::login;
using zl::test::UiDriver;

constexpr char kSlidePath[] = "/static/verifycenter/page/native-slide.html";
constexpr uint32_t kHandle = 0x1E64C8;
// The slider page's track and the other service's "授权", in page coordinates.
constexpr int kTrackLeft = 20;
constexpr int kTrackTop = 60;
constexpr int kPiece = 40;
constexpr POINT kConfirm = {100, 140};

// Runs xdotool with the UI loop running, so that its events reach the windows.
bool Xdotool(std::vector<std::string> args) {
  std::string program = "xdotool";
  std::vector<char*> argv{program.data()};
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  GPid pid = 0;
  if (!g_spawn_async(nullptr, argv.data(), nullptr,
                     static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                     nullptr, nullptr, &pid, nullptr))
    return false;
  struct Exit {
    bool done = false;
    gint status = -1;
  } exit;
  g_child_watch_add(
      pid,
      [](GPid child, gint status, gpointer data) {
        auto* exit = static_cast<Exit*>(data);
        exit->done = true;
        exit->status = status;
        g_spawn_close_pid(child);
      },
      &exit);
  UiDriver::PumpUntil([&] { return exit.done; }, base::TimeDelta::FromSeconds(30));
  return exit.done && g_spawn_check_wait_status(exit.status, nullptr);
}

uint32_t ScreenPixel(POINT screen) {
  GdkPixbuf* pixbuf =
      gdk_pixbuf_get_from_window(gdk_get_default_root_window(), screen.x, screen.y, 1, 1);
  if (!pixbuf) return 0xFFFFFFFFu;
  const guchar* p = gdk_pixbuf_get_pixels(pixbuf);
  const uint32_t rgb = (p[0] << 16) | (p[1] << 8) | p[2];
  g_object_unref(pixbuf);
  return rgb;
}

// A point of the page the control shows, on the screen.
POINT OnScreen(HWND window, BrowserControlUI* browser, int x, int y) {
  POINT point{browser->GetPos().left + x, browser->GetPos().top + y};
  ::ClientToScreen(window, &point);
  return point;
}

// Presses at `from`, moves along in small steps over 400 ms, lets go at `to`.
bool Slide(POINT from, POINT to) {
  constexpr int kSteps = 12;
  std::vector<std::string> args = {"mousemove", std::to_string(from.x), std::to_string(from.y),
                                   "mousedown", "1"};
  for (int i = 1; i <= kSteps; ++i)
    args.insert(args.end(),
                {"sleep", "0.035", "mousemove",
                 std::to_string(from.x + (to.x - from.x) * i / kSteps), std::to_string(from.y)});
  args.insert(args.end(), {"sleep", "0.1", "mouseup", "1"});
  return Xdotool(args);
}

class LoginDisplayTest : public LoginDialogTest {
 protected:
  size_t WaitForRequests(const std::string& path, size_t count = 1) {
    UiDriver::PumpUntil([&] { return sim().Requests(path).size() >= count; },
                        base::TimeDelta::FromSeconds(30));
    return sim().Requests(path).size();
  }
};

TEST_F(LoginDisplayTest, TheDraggedSliderSignsInAndTheNickShows) {
  Json::Value account = Account("demo2", "demo-pass", "演示二号");
  account["sliderRequired"] = true;
  CreateAccount("2601", account);
  LoadPlugin();
  UiDriver::WhenWindow(LoginWindow, [&](HWND dialog) {
    Type(dialog, L"edit_account", L"demo2");
    Type(dialog, L"edit_pwd", L"demo-pass");
    ASSERT_TRUE(UiDriver::Click(dialog, L"btn_login"));
    BrowserControlUI* browser = BrowserOf(dialog);
    ASSERT_EQ(WaitForRequests(kSlidePath), 1u);
    const std::string token = sim().Requests(kSlidePath)[0]["query"]["token"].asString();
    const int centre = kTrackTop + kPiece / 2;
    const POINT handle = OnScreen(dialog, browser, kTrackLeft + kPiece / 2, centre);
    ASSERT_TRUE(UiDriver::PumpUntil([&] { return ScreenPixel(handle) == kHandle; }));
    const int target =
        Call(sim().Url("/sim/verifycenter/tokens/" + token))["data"]["target"].asInt();
    ASSERT_TRUE(Slide(handle, OnScreen(dialog, browser, kTrackLeft + target + kPiece / 2, centre)));
    EXPECT_TRUE(
        UiDriver::PumpUntil([&] { return !::IsWindow(dialog); }, base::TimeDelta::FromSeconds(20)));
  });
  ASSERT_TRUE(UiDriver::Click(MainWindow(), L"btn_login"));
  UiDriver::PumpUntilIdle();
  EXPECT_EQ(UiDriver::FindControl(MainWindow(), L"personal_menu")->GetText(), L"演示二号");
  EXPECT_TRUE(Login()->GetPassport()->isLogin);
  const Json::Value logins = sim().Requests(kLoginPath);
  ASSERT_EQ(logins.size(), 2u);
  EXPECT_EQ(logins[1]["query"]["env_token"].asString().size(), 32u);
  EXPECT_TRUE(UiDriver::SaveScreenshot(MainWindow(), ZL_LOGIN_SHOT));
}

TEST_F(LoginDisplayTest, TheOtherAccountPageConfirmedByAClickSignsIn) {
  LoadPlugin();
  UiDriver::WhenWindow(LoginWindow, [&](HWND dialog) {
    UiDriver::WhenWindow(ThirdPartyWindow, [&](HWND window) {
      BrowserControlUI* browser = BrowserOf(window);
      ASSERT_EQ(WaitForRequests("/apis/thirdparty/login.action"), 1u);
      const POINT confirm = OnScreen(window, browser, kConfirm.x, kConfirm.y);
      ASSERT_TRUE(UiDriver::PumpUntil([&] { return ScreenPixel(confirm) == kHandle; }));
      ASSERT_TRUE(Xdotool(
          {"mousemove", std::to_string(confirm.x), std::to_string(confirm.y), "click", "1"}));
      EXPECT_TRUE(UiDriver::PumpUntil([&] { return !::IsWindow(window); },
                                      base::TimeDelta::FromSeconds(20)));
    });
    ASSERT_TRUE(UiDriver::Click(dialog, L"btnWeixin"));
  });
  ASSERT_TRUE(UiDriver::Click(MainWindow(), L"btn_login"));
  UiDriver::PumpUntilIdle();
  EXPECT_EQ(UiDriver::FindControl(MainWindow(), L"personal_menu")->GetText(), L"微信用户");
  EXPECT_EQ(sim().Requests("/apis/thirdparty/confirm.action").size(), 1u);
}

}  // namespace
