// The my-videos tab and the user menu, on the shipped "ZLMain" skins in the
// headless window backend.
#include <gtest/gtest.h>

#include <algorithm>

#include "ZLMain/IMainLogin.h"
#include "ZLMain/Page/PageMyVideos.h"
#include "ZLMain/Page/PageUserMenu.h"
#include "ZLUtils/ShareDataManager.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/skindo/controls/option.h"
#include "platform/skindo/core/container.h"
#include "platform/skindo/core/resource_manager.h"
#include "platform/skindo/layouts/tab_layout.h"
#include "platform/skindo/window/window_api.h"
#include "tests/ZLMain/page_test_support.h"

namespace zl::test {
namespace {

// IMainLogin for the pages: ShowLoginDialog answers the record's isLogin, and Logout only counts
// its calls, so tests can check that the menu signs out.
class FakeLogin : public IMainLogin {
 public:
  void LoginOrLogout() override {}
  bool ShowLoginDialog(void*) override { return record.isLogin; }
  void CheckIsLogin() override {}
  void Logout() override { ++logouts; }
  PassportRecord* GetPassport() override { return &record; }

  PassportRecord record;
  int logouts = 0;
};

class MyPagesTest : public PageFrameworkTest {
 protected:
  // Registers the operation, the passport and the login object that the pages look up by name,
  // then builds the main window from main.xml with a test page as its handler.
  void SetUp() override {
    IShareDataManager* registry = getShareDataManager();
    registry->Register("MainOperation", static_cast<IMainOperation*>(op_.get()));
    registry->Register("ZLPassportInfo", &passport_);
    registry->Register("MainLogin", static_cast<IMainLogin*>(&login_));
    // The main page is a test page under the real main window's name, so it
    // sees what is sent to "main.xml".
    main_ = NewPage("main");
    main_->tabContainer = L"main_tab";
    main_->toolbar = L"toolbar";
    if (!op_->CreateMainWindow(L"ZLMain", L"main.xml", main_)) {
      // On failure the page is deleted here and main_ is cleared, so the assert below stops the
      // test.
      delete main_;
      main_ = nullptr;
    }
    ASSERT_NE(main_, nullptr);
  }

  // Unregisters the three names so the next test starts without them.
  void TearDown() override {
    IShareDataManager* registry = getShareDataManager();
    registry->Unregister("MainOperation");
    registry->Unregister("ZLPassportInfo");
    registry->Unregister("MainLogin");
  }

  // Shows the user menu for point `at` as a focus page and finds it by the skin file name used as
  // its window title; null when showing fails.
  HWND OpenMenu(POINT at) {
    if (!op_->ShowFocusPage(L"ZLMain", L"wnd_personal_menu.xml", new PageUserMenu(at)))
      return nullptr;
    return UiDriver::FindWindowByTitle(L"wnd_personal_menu.xml");
  }

  // Counts the "PartnerLogin" notifications with lParam 0 that reached the main page.
  int PartnerLoginsSeen() const {
    return static_cast<int>(std::count(main_->notifications.begin(), main_->notifications.end(),
                                       std::make_pair(std::wstring(L"PartnerLogin"), LPARAM{0})));
  }

  TestPage* main_ = nullptr;
  ZLPassportInfo passport_;
  FakeLogin login_;
};

// Answers the option control at `index`, or null when there is no item there.
DuiLib::COptionUI* OptionAt(DuiLib::CContainerUI* options, int index) {
  DuiLib::CControlUI* item = options->GetItemAt(index);
  return item ? static_cast<DuiLib::COptionUI*>(item->GetInterface(L"Option")) : nullptr;
}

TEST_F(MyPagesTest, SubPagesGetButtonsAndTheMarkerFollowsTheSelectedOne) {
  // Records the shared Option style before the tab loads its own skin, so a change to it can be
  // detected.
  const std::wstring toolbarStyle = DuiLib::CResourceManager::getStyle(L"ZLMain", L"Option");
  ASSERT_TRUE(op_->AddTabPage(L"ZLMain", L"main_myvideo.xml", new PageMyVideos,
                              {L"我的", L"plugin_myvideo", kTabOrderLast}));
  TestPage* uploaded = NewPage("uploaded");
  TestPage* productions = NewPage("productions");
  // Two sub-pages from another skin folder are added under main_myvideo.xml; each gets one option
  // button, tagged in insertion order, 0 then 1.
  ASSERT_TRUE(op_->AddSubPage(L"ZLTest", L"test_sub.xml", uploaded, L"main_myvideo.xml",
                              {L"已上传", L"", 0}));
  ASSERT_TRUE(op_->AddSubPage(L"ZLTest", L"test_row.xml", productions, L"main_myvideo.xml",
                              {L"我的作品", L"", 0}));

  // The tab's skin leaves the main toolbar's shared style alone.
  EXPECT_EQ(DuiLib::CResourceManager::getStyle(L"ZLMain", L"Option"), toolbarStyle);

  const HWND mainWnd = main_->hwnd();
  auto* options =
      dynamic_cast<DuiLib::CContainerUI*>(UiDriver::FindControl(mainWnd, L"myvideo_options"));
  auto* tabs = dynamic_cast<DuiLib::CTabLayoutUI*>(UiDriver::FindControl(mainWnd, L"myvideo_tab"));
  DuiLib::CControlUI* marker = UiDriver::FindControl(mainWnd, L"selectVertLine");
  ASSERT_TRUE(options && tabs && marker);
  ASSERT_EQ(options->GetCount(), 2);
  DuiLib::COptionUI* first = OptionAt(options, 0);
  DuiLib::COptionUI* second = OptionAt(options, 1);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->GetText(), L"已上传");
  EXPECT_EQ(second->GetText(), L"我的作品");
  EXPECT_EQ(first->GetTag(), 0u);
  EXPECT_EQ(second->GetTag(), 1u);
  EXPECT_EQ(first->GetGroup(), L"myvideo_option");
  EXPECT_EQ(first->GetWidth(), 128);
  EXPECT_EQ(first->GetHeight(), 44);

  // The marker counts as beside a button when it is visible, shares the button's x, and sits 7
  // pixels lower; a button at y 100 puts the marker at 107.
  const auto markerBeside = [&](DuiLib::CControlUI* button) {
    UiDriver::FindControl(mainWnd, L"selectVertLine");  // lays the window out
    return marker->IsVisible() && marker->GetX() == button->GetX() &&
           marker->GetY() == button->GetY() + 7;
  };
  EXPECT_TRUE(first->IsSelected());
  EXPECT_FALSE(second->IsSelected());
  EXPECT_EQ(tabs->GetCurSel(), 0);
  EXPECT_TRUE(markerBeside(first));

  // The click lands at the centre of the second button; a button spanning x 0 to 128 is clicked at
  // x 64.
  const RECT pos = second->GetPos();
  const HWND tabWnd = UiDriver::WindowOf(mainWnd, L"myvideo_options");
  ASSERT_TRUE(
      UiDriver::ClickAt(tabWnd, POINT{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2}));
  // The marker moves only after the click has been handled, so the test pumps until it is beside
  // the second button.
  EXPECT_TRUE(UiDriver::PumpUntil([&] { return markerBeside(second); }));
  EXPECT_TRUE(second->IsSelected());
  EXPECT_FALSE(first->IsSelected());
  EXPECT_EQ(tabs->GetCurSel(), 1);
  EXPECT_TRUE(productions->root()->IsVisible());
  EXPECT_FALSE(uploaded->root()->IsVisible());
}

TEST_F(MyPagesTest, MenuShowsThePartnerInPlaceOfTheAuthorisation) {
  struct Case {
    const char* partner;
    bool showsName;
    const wchar_t* nameText;
  };
  // An empty partner shows the authorisation button. A named partner hides that button and shows
  // "合作方：" followed by the name.
  const Case cases[] = {
      {"", false, L""},
      {"星河影业", true, L"合作方：星河影业"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.partner);
    passport_.partnerName = c.partner;
    const HWND menu = OpenMenu(POINT{100, 200});
    ASSERT_NE(menu, nullptr);
    DuiLib::CControlUI* name = UiDriver::FindControl(menu, L"partner_name");
    DuiLib::CControlUI* login = UiDriver::FindControl(menu, L"partner_login");
    ASSERT_TRUE(name && login);
    EXPECT_EQ(name->IsVisible(), c.showsName);
    EXPECT_EQ(login->IsVisible(), !c.showsName);
    EXPECT_EQ(name->GetText(), c.nameText);
    // Deactivation closes the menu; the test waits until it is gone before the next case opens
    // another.
    UiDriver::Deactivate();
    ASSERT_TRUE(WaitGone(menu));
  }
}

TEST_F(MyPagesTest, MenuOpensEightPixelsAboveItsPointAndIgnoresTheSystemClose) {
  const HWND menu = OpenMenu(POINT{300, 120});
  ASSERT_NE(menu, nullptr);
  RECT rect;
  ASSERT_TRUE(::GetWindowRect(menu, &rect));
  EXPECT_EQ(rect.left, 300);
  // The top is 8 pixels above the point: 120 − 8 = 112.
  EXPECT_EQ(rect.top, 112);
  EXPECT_EQ(rect.right - rect.left, 140);  // the skin's size stays
  EXPECT_EQ(rect.bottom - rect.top, 84);
  // The menu window is created with the layered extended style.
  EXPECT_TRUE(static_cast<DWORD>(::GetWindowLong(menu, GWL_EXSTYLE)) & WS_EX_LAYERED);

  ::SendMessage(menu, WM_SYSCOMMAND, SC_CLOSE, 0);
  // The system close command is ignored; only deactivation closes the menu.
  UiDriver::PumpUntilIdle();
  EXPECT_TRUE(::IsWindow(menu));
  UiDriver::Deactivate();
  EXPECT_TRUE(WaitGone(menu));
}

TEST_F(MyPagesTest, PartnerLoginWaitsForAUserIdThenHandsOverToTheMainPage) {
  const HWND menu = OpenMenu(POINT{100, 100});
  ASSERT_NE(menu, nullptr);
  // Without a userId the click neither closes the menu nor notifies the main page.
  ASSERT_TRUE(UiDriver::Click(menu, L"partner_login"));
  UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(100));
  EXPECT_TRUE(::IsWindow(menu));
  EXPECT_EQ(PartnerLoginsSeen(), 0);

  // With a userId set, the click closes the menu and sends exactly one PartnerLogin to the main
  // page without signing out.
  passport_.userId = "1001";
  ASSERT_TRUE(UiDriver::Click(menu, L"partner_login"));
  EXPECT_TRUE(WaitGone(menu));
  EXPECT_EQ(PartnerLoginsSeen(), 1);
  EXPECT_EQ(login_.logouts, 0);
}

TEST_F(MyPagesTest, LogoutButtonSignsOut) {
  const HWND menu = OpenMenu(POINT{100, 100});
  ASSERT_NE(menu, nullptr);
  // The logout button calls IMainLogin::Logout once and sends no partner login.
  ASSERT_TRUE(UiDriver::Click(menu, L"btn_logout"));
  EXPECT_EQ(login_.logouts, 1);
  EXPECT_EQ(PartnerLoginsSeen(), 0);
}

}  // namespace
}  // namespace zl::test
