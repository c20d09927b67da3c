// The login dialog with the web view of the gtk window backend on a virtual
// display: the user signs in from the main window, the real slider page shows
// and is dragged with the pointer through the X server (xdotool); the
// other-account page is confirmed by a click. A screenshot of the main
// window with the nick is written to ZL_LOGIN_SHOT.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ZLUtils/CommonUI/BrowserControlUI.h"
#include "platform/skindo/window/window_api.h"
#include "tests/ZLMain/login_test_support.h"
#include "tests/support/run_program.h"
#include "tests/support/ui_driver.h"
#include "tests/support/x_display.h"
#include "tests/support/x_pointer.h"

namespace {

using namespace zl::test::login;
using zl::test::DisplayLock;
using zl::test::UiDriver;
using zl::test::XPointer;

constexpr char kSlidePath[] = "/static/verifycenter/page/native-slide.html";
constexpr uint32_t kHandle = 0x1E64C8;
constexpr uint32_t kPageWhite = 0xFFFFFF;
// The slider page's track and the other service's "授权", in page coordinates.
constexpr int kTrackLeft = 9;
constexpr int kTrackTop = 60;
constexpr int kPiece = 40;
constexpr POINT kConfirm = {100, 140};

// A point of the page the control shows, on the screen.
POINT OnScreen(HWND window, BrowserControlUI* browser, int x, int y) {
  POINT point{browser->GetPos().left + x, browser->GetPos().top + y};
  ::ClientToScreen(window, &point);
  return point;
}

class LoginDisplayTest : public LoginDialogTest {
 protected:
  // Other display tests share the pointer and focus.
  DisplayLock displayLock_;
  size_t WaitForRequests(const std::string& path, size_t count = 1) {
    UiDriver::PumpUntil([&] { return sim().Requests(path).size() >= count; },
                        base::TimeDelta::FromSeconds(30));
    return sim().Requests(path).size();
  }
  // Waits for the `count`-th slider page to show on the screen and drags its
  // piece into the gap with the pointer.
  void DragSlider(HWND dialog, size_t count) {
    BrowserControlUI* browser = BrowserOf(dialog);
    ASSERT_NE(browser, nullptr);
    ASSERT_EQ(WaitForRequests(kSlidePath, count), count);
    const std::string token =
        sim().Requests(kSlidePath)[static_cast<int>(count - 1)]["query"]["token"].asString();
    const int centre = kTrackTop + kPiece / 2;
    const POINT handle = OnScreen(dialog, browser, kTrackLeft + kPiece / 2, centre);
    ASSERT_TRUE(UiDriver::PumpUntil([&] { return XPointer::ScreenPixel(handle) == kHandle; }))
        << "slider " << count << " is not on the screen";
    const int target =
        Call(sim().Url("/sim/verifycenter/tokens/" + token))["data"]["target"].asInt();
    ASSERT_TRUE(XPointer::Slide(
        handle, OnScreen(dialog, browser, kTrackLeft + target + kPiece / 2, centre), 400));
  }
  void SecondInputWhileTheRequestIsOut(HWND dialog, const wchar_t* edit, const wchar_t* button,
                                       const char* path, const std::wstring& refusal);
};

// Two Returns, then two clicks on `button`, through the X server, the second
// of each while the dialog's request to `path` is out (the simulator holds
// it): it waits in the X connection while the UI thread blocks, and is
// dropped once the refusal comes, so each pair sends one request. A Return
// after the reply sends the next one.
void LoginDisplayTest::SecondInputWhileTheRequestIsOut(HWND dialog, const wchar_t* edit,
                                                       const wchar_t* button, const char* path,
                                                       const std::wstring& refusal) {
  // The keys go to the window with the X focus: this dialog.
  ASSERT_TRUE(zl::test::WaitForXFocus(dialog));
  const POINT at = zl::test::ScreenCenterOf(dialog, button);
  // Without --sync: the pointer rests there since the first click, and
  // xdotool would wait for a move that does not come.
  const std::vector<std::string> click = {
      "xdotool", "mousemove", std::to_string(at.x), std::to_string(at.y), "click", "1"};
  const struct {
    const char* name;
    std::function<void()> first;
    std::vector<std::string> again;
  } cases[] = {
      {"Return",
       [] {
         zl::test::Xdotool({"key", "Return"});
       },
       {"xdotool", "key", "Return"}},
      {"click", [&] { zl::test::ClickOnScreen(at); }, click},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(UiDriver::Click(dialog, edit));
    ASSERT_TRUE(InputDuringAHeldRequest(path, c.first,
                                        [&] { EXPECT_TRUE(zl::test::RunProgram(c.again)); }));
    zl::test::PumpPendingXEvents();
    // The refusal was shown (the tip hides itself after a while).
    EXPECT_EQ(UiDriver::FindControl(dialog, L"tip_float")->GetText(), refusal);
    EXPECT_EQ(sim().Requests(path).size(), 1u);
  }
  ASSERT_EQ(zl::test::Xdotool({"key", "Return"}), 0);
  EXPECT_EQ(WaitForRequests(path, 2), 2u);
}

TEST_F(LoginDisplayTest, KeysAndClicksWhileTheSignInIsOutAreDropped) {
  CreateAccount("2604", Account("demo5", "demo-pass", "演示五号"));
  LoadPlugin();
  RunLoginDialog([&](HWND dialog) {
    Type(dialog, L"edit_account", L"demo5");
    Type(dialog, L"edit_pwd", L"wrong");
    SecondInputWhileTheRequestIsOut(dialog, L"edit_pwd", L"btn_login", kLoginPath,
                                    L"帐号或密码错误");
  });
}

TEST_F(LoginDisplayTest, KeysAndClicksWhileTheAuthoriseIsOutAreDropped) {
  SignInPartnerUser();
  ASSERT_TRUE(RunPartnerDialog([&](HWND dialog) {
    Type(dialog, L"edit_key", L"patkey");
    Type(dialog, L"edit_secret", L"guess");
    SecondInputWhileTheRequestIsOut(dialog, L"edit_secret", L"btn_submit", kAuthorizePath,
                                    L"Appkey或Appsecret错误，请重试");
  }));
}

TEST_F(LoginDisplayTest, TheDraggedSliderSignsInAndTheNickShows) {
  Json::Value account = Account("demo2", "demo-pass", "演示二号");
  account["sliderRequired"] = true;
  CreateAccount("2601", account);
  LoadPlugin();
  UiDriver::WhenWindow(LoginWindow, [&](HWND dialog) {
    Type(dialog, L"edit_account", L"demo2");
    Type(dialog, L"edit_pwd", L"demo-pass");
    ASSERT_TRUE(UiDriver::Click(dialog, L"btn_login"));
    DragSlider(dialog, 1);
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

TEST_F(LoginDisplayTest, ASecondSliderInTheSameDialogShowsAndSignsIn) {
  Json::Value account = Account("demo3", "demo-pass", "演示三号");
  account["sliderRequired"] = true;
  CreateAccount("2602", account);
  LoadPlugin();
  UiDriver::WhenWindow(LoginWindow, [&](HWND dialog) {
    Type(dialog, L"edit_account", L"demo3");
    Type(dialog, L"edit_pwd", L"wrong");
    ASSERT_TRUE(UiDriver::Click(dialog, L"btn_login"));
    // The page fits the panel: no scroll bar along its bottom edge.
    ASSERT_EQ(WaitForRequests(kSlidePath, 1), 1u);
    BrowserControlUI* browser = BrowserOf(dialog);
    const int height = browser->GetPos().bottom - browser->GetPos().top;
    const POINT handle = OnScreen(dialog, browser, kTrackLeft + kPiece / 2, kTrackTop + kPiece / 2);
    ASSERT_TRUE(UiDriver::PumpUntil([&] { return XPointer::ScreenPixel(handle) == kHandle; }));
    for (const int x : {4, 100, 300})
      EXPECT_EQ(XPointer::ScreenPixel(OnScreen(dialog, browser, x, height - 4)), kPageWhite) << x;
    // A good slide with a wrong password: the slider closes with the refusal.
    DragSlider(dialog, 1);
    ASSERT_EQ(WaitForRequests(kLoginPath, 2), 2u);
    ASSERT_TRUE(UiDriver::PumpUntil([&] { return TipOf(dialog) == L"帐号或密码错误"; }));
    EXPECT_FALSE(BrowserOf(dialog)->IsVisible());
    UiDriver::FindControl(dialog, L"edit_pwd")->SetText(L"demo-pass");
    ASSERT_TRUE(UiDriver::Click(dialog, L"btn_login"));
    // The spent token asks for a second verification, which must show.
    DragSlider(dialog, 2);
    EXPECT_TRUE(
        UiDriver::PumpUntil([&] { return !::IsWindow(dialog); }, base::TimeDelta::FromSeconds(20)));
  });
  ASSERT_TRUE(UiDriver::Click(MainWindow(), L"btn_login"));
  EXPECT_TRUE(Login()->GetPassport()->isLogin);
  EXPECT_EQ(sim().Requests(kLoginPath).size(), 4u);
}

// The screen rectangle of the tooltip GTK shows, if one is shown.
std::optional<RECT> ShownTooltip() {
  std::optional<RECT> shown;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    auto* window = static_cast<GtkWidget*>(item->data);
    if (g_strcmp0(G_OBJECT_TYPE_NAME(window), "GtkTooltipWindow") != 0 ||
        !gtk_widget_get_mapped(window))
      continue;
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(window), &x, &y);
    shown = RECT{x, y, x + gtk_widget_get_allocated_width(window),
                 y + gtk_widget_get_allocated_height(window)};
  }
  g_list_free(windows);
  return shown;
}

TEST_F(LoginDisplayTest, AClickOnTheNicksTooltipReachesTheNick) {
  CreateAccount("2603", Account("demo4", "demo-pass", "演示四号"));
  LoadPlugin();
  UiDriver::WhenWindow(LoginWindow, [&](HWND dialog) {
    Type(dialog, L"edit_account", L"demo4");
    Type(dialog, L"edit_pwd", L"demo-pass");
    ASSERT_TRUE(UiDriver::Click(dialog, L"btn_login"));
    EXPECT_TRUE(UiDriver::PumpUntil([&] { return !::IsWindow(dialog); }));
  });
  ASSERT_TRUE(UiDriver::Click(MainWindow(), L"btn_login"));
  ASSERT_TRUE(Login()->GetPassport()->isLogin);
  DuiLib::CControlUI* nick = UiDriver::FindControl(MainWindow(), L"personal_menu");
  ASSERT_TRUE(nick && nick->IsVisible());
  UiDriver::PumpUntilIdle();
  RECT nickOnScreen = nick->GetPos();
  ::ClientToScreen(MainWindow(), reinterpret_cast<POINT*>(&nickOnScreen.left));
  ::ClientToScreen(MainWindow(), reinterpret_cast<POINT*>(&nickOnScreen.right));
  const POINT centre{(nickOnScreen.left + nickOnScreen.right) / 2,
                     (nickOnScreen.top + nickOnScreen.bottom) / 2};
  // The pointer rests on the nick until its tooltip shows.
  std::optional<RECT> tip;
  for (int tries = 0; tries < 10 && !tip; ++tries) {
    ASSERT_TRUE(XPointer::Xdotool(
        {"mousemove", std::to_string(centre.x - 4 + tries % 2 * 8), std::to_string(centre.y)}));
    UiDriver::PumpUntil([&] { return (tip = ShownTooltip()).has_value(); },
                        base::TimeDelta::FromSeconds(3));
  }
  ASSERT_TRUE(tip.has_value()) << "no tooltip showed";
  // A point of the tooltip over the nick (the tooltip opens below the pointer).
  const POINT through{std::max(tip->left, nickOnScreen.left) + 3, tip->top + 3};
  ASSERT_LT(through.y, nickOnScreen.bottom) << "the tooltip does not cover the nick";
  ASSERT_LT(through.x, std::min(tip->right, nickOnScreen.right));
  ASSERT_TRUE(XPointer::Xdotool(
      {"mousemove", std::to_string(through.x), std::to_string(through.y), "click", "1"}));
  EXPECT_TRUE(UiDriver::PumpUntil([] { return UserMenuWindow() != nullptr; },
                                  base::TimeDelta::FromSeconds(10)))
      << "the click stayed in the tooltip";
}

TEST_F(LoginDisplayTest, TheOtherAccountPageConfirmedByAClickSignsIn) {
  LoadPlugin();
  UiDriver::WhenWindow(LoginWindow, [&](HWND dialog) {
    UiDriver::WhenWindow(ThirdPartyWindow, [&](HWND window) {
      BrowserControlUI* browser = BrowserOf(window);
      ASSERT_EQ(WaitForRequests("/apis/thirdparty/login.action"), 1u);
      const POINT confirm = OnScreen(window, browser, kConfirm.x, kConfirm.y);
      ASSERT_TRUE(UiDriver::PumpUntil([&] { return XPointer::ScreenPixel(confirm) == kHandle; }));
      ASSERT_TRUE(XPointer::Xdotool(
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

TEST_F(LoginDisplayTest, ReturnOnTheFocusedAuthoriseButtonSendsOneRequest) {
  SignInPartnerUser();
  ASSERT_TRUE(RunPartnerDialog([&](HWND dialog) {
    UiDriver::FindControl(dialog, L"edit_key")->SetText(L"patkey");
    UiDriver::FindControl(dialog, L"edit_secret")->SetText(L"guess");
    // The keys go to the window with the X focus: this dialog.
    SetForegroundWindow(dialog);
    UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(200));
    ASSERT_TRUE(UiDriver::Click(dialog, L"edit_secret"));
    DuiLib::CControlUI* submit = UiDriver::FindControl(dialog, L"btn_submit");
    for (int tabs = 0; tabs < 8 && !submit->IsFocused(); ++tabs) {
      ASSERT_TRUE(XPointer::Xdotool({"key", "Tab"}));
      UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(100));
    }
    ASSERT_TRUE(submit->IsFocused());
    // A refused key keeps the dialog open, so a second submit would be sent
    // within the same key press, before the tip shows.
    ASSERT_TRUE(XPointer::Xdotool({"key", "Return"}));
    EXPECT_TRUE(
        UiDriver::PumpUntil([&] { return TipOf(dialog) == L"Appkey或Appsecret错误，请重试"; },
                            base::TimeDelta::FromSeconds(20)));
    EXPECT_EQ(sim().Requests(kAuthorizePath).size(), 1u);
  }));
}

}  // namespace
