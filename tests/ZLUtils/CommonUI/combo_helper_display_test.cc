// The drop-down builder in a real window on an X display: the pop-up is
// opened and an option chosen with clicks that come from the X server
// (xdotool), so the trigger's focus loss and the pointer position the helper
// reads on it are the window backend's own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ZLUtils/CommonUI/UIComboHelper.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/controls/option.h"
#include "platform/skindo/core/control.h"
#include "platform/skindo/core/ui_system.h"
#include "platform/skindo/window/gtk/gtk_backend.h"
#include "platform/skindo/window/window_api.h"
#include "tests/ZLUtils/CommonUI/common_ui_test_util.h"
#include "tests/support/x_display.h"

namespace zl::test {
namespace {

constexpr POINT kComboOrigin{60, 50};

// The pop-up floats below the trigger once opened; "other" holds nothing.
const wchar_t kComboSkin[] =
    LR"(<Window size="340,160"><Font id="0" name="微软雅黑" size="14" default="true" />
      <VerticalLayout bkcolor="#FFFFFFFF">
      <HorizontalLayout height="30" childpadding="10">
        <Button name="classify" width="150" text="请选择" textcolor="#FF333333"
                textcolor1="#FF999999" bkcolor="#FFEEEEEE" />
        <Button name="other" width="80" text="other" bkcolor="#FFEEEEEE" />
      </HorizontalLayout>
      <Control />
      <VerticalLayout name="classify_items" float="true" pos="0,0,150,60" visible="false"
                      bkcolor="#FFDDDDFF" />
    </VerticalLayout></Window>)";

class ComboHelperDisplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { UseGtkBackend(); }

  void SetUp() override {
    ASSERT_TRUE(lock_.held());
    ASSERT_TRUE(DuiLib::GtkBackend::Current()) << "needs an X display";
    DuiLib::CSingletonBase<DuiLib::CUISystem>::GetInstance()->SetResourcePath(
        base::UTF8ToWide(skins_.path().string()));
  }

  // The window shown at kComboOrigin, mapped and active.
  HWND Show() {
    window_ = std::make_unique<FactoryWindow>(kComboSkin);
    const HWND hwnd =
        window_->Create(nullptr, L"combo", WS_POPUP, 0, kComboOrigin.x, kComboOrigin.y, 0, 0);
    if (!hwnd) return nullptr;
    window_->ShowWindow(true, true);
    return WaitUntilMapped(hwnd) ? hwnd : nullptr;
  }

  // An option of the pop-up, 30 pixels high, at row `row`; the pop-up owns it.
  static DuiLib::COptionUI* NewOption(const wchar_t* name, const wchar_t* text, int row) {
    auto option = std::make_unique<DuiLib::COptionUI>();
    option->SetName(name);
    option->SetText(text);
    option->SetFixedWidth(150);
    option->SetFixedHeight(30);
    option->SetFixedXY(SIZE{0, 30 * row});
    return option.release();
  }

  DisplayLock lock_;
  base::MessageLoopForUI loop_;
  TempDir skins_;
  std::unique_ptr<FactoryWindow> window_;
};

TEST_F(ComboHelperDisplayTest, ClickingTheTriggerOpensThePopupAndClickingAnOptionChoosesIt) {
  const HWND hwnd = Show();
  ASSERT_TRUE(hwnd);
  DuiLib::CPaintManagerUI* pm = window_->GetPaintManager();
  std::unique_ptr<UIComboHelper> combo(createUIComboHelper(pm));
  DuiLib::CControlUI* trigger = window_->Find<DuiLib::CControlUI>(L"classify");
  DuiLib::CControlUI* popup = window_->Find<DuiLib::CControlUI>(L"classify_items");
  ASSERT_TRUE(trigger && popup);
  std::vector<int> chosen;
  ASSERT_TRUE(combo->AddGroup(trigger, popup, L"group_classify",
                              base::Callback<void(int)>([&](int tag) { chosen.push_back(tag); })));
  ASSERT_TRUE(combo->AddOption(trigger, NewOption(L"movie", L"电影", 0), 1));
  DuiLib::COptionUI* anime = NewOption(L"anime", L"动漫", 1);
  ASSERT_TRUE(combo->AddOption(trigger, anime, 4));

  ASSERT_TRUE(ClickOnScreen(ScreenCenterOf(hwnd, L"classify")));
  // Open and laid out below the trigger.
  ASSERT_TRUE(UiDriver::PumpUntil([&] {
    return popup->IsVisible() && anime->GetPos().top == trigger->GetPos().bottom + 30;
  })) << "pop-up visible: "
      << popup->IsVisible();
  EXPECT_TRUE(chosen.empty());

  ASSERT_TRUE(ClickOnScreen(ScreenCenterOf(hwnd, L"anime")));
  EXPECT_TRUE(UiDriver::PumpUntil([&] { return !chosen.empty(); }))
      << "pop-up visible: " << popup->IsVisible();
  EXPECT_EQ(chosen, std::vector<int>{4});
  EXPECT_FALSE(popup->IsVisible());
  EXPECT_EQ(trigger->GetText(), L"动漫");
  EXPECT_EQ(static_cast<int>(static_cast<intptr_t>(trigger->GetTag())), 4);
  combo.reset();
  ::DestroyWindow(hwnd);
}

}  // namespace
}  // namespace zl::test
