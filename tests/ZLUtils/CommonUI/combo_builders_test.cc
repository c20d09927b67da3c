// The drop-down builders on a test form: a category chooser (UIComboHelper),
// a tag pad (UIComboBehaviour2) and a sub-category trigger
// (UIComboBehaviour3), driven through the headless window.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ZLUtils/CommonUI/UIComboBehaviour2.h"
#include "ZLUtils/CommonUI/UIComboBehaviour3.h"
#include "ZLUtils/CommonUI/UIComboHelper.h"
#include "platform/skindo/controls/button.h"
#include "platform/skindo/controls/check_box.h"
#include "platform/skindo/controls/option.h"
#include "platform/skindo/core/container.h"
#include "tests/platform/skindo/skin_test_util.h"

namespace zl::test {
namespace {

// The form gives three triggers in a 30-pixel row, a plain "elsewhere" control that belongs to no
// drop-down, and two floating 150 by 90 pop-ups that start hidden, so the builders must show and
// place them. The textcolor and textcolor1 of edit_classify are the colours SelectByTag is later
// seen to switch between: 0xFF333333 for a chosen option and 0xFF999999 for the default text.
constexpr wchar_t kForm[] =
    LR"(<Window size="400,300"><VerticalLayout name="root">
  <HorizontalLayout height="30">
    <Button name="edit_classify" width="150" text="请选择" textcolor="#FF333333" textcolor1="#FF999999" />
    <Button name="edit_tags" width="150" text="tags" />
    <Button name="btn_acgn" width="80" text="acgn" />
  </HorizontalLayout>
  <Control name="elsewhere" height="30" />
  <Control />
  <VerticalLayout name="classify_items" float="true" pos="0,0,150,90" visible="false" />
  <VerticalLayout name="pad_tags" float="true" pos="0,0,150,90" visible="false" />
</VerticalLayout></Window>)";

// Each test gets the form shown at the client origin at 400 by 300 and laid out, so control
// positions and fixed points such as {390, 290} can be used as known client coordinates.
class ComboBuildersTest : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    window_ = Show(kForm);
    ::SetWindowPos(window_->GetHWND(), nullptr, 0, 0, 400, 300, SWP_NOZORDER);
    pm_ = window_->GetPaintManager();
    // Layout runs before any click, so GetPos already returns real rectangles for UiDriver and for
    // the placement checks.
    pm_->UpdateLayout();
  }
  // Looks a control up by name through the paint manager; the tests assert on the result because a
  // missing name gives null.
  DuiLib::CControlUI* Named(const wchar_t* name) { return pm_->FindControl(std::wstring(name)); }
  HWND hwnd() { return window_->GetHWND(); }
  // Makes a 100 by 30 option whose name equals its text, so UiDriver can click it by that text.
  // The caller owns it: rejected options are held in unique_ptr, while a successful
  // UIComboHelper::AddOption moves it into the pop-up, which is why a later RemoveAll deletes it.
  DuiLib::COptionUI* NewOption(const wchar_t* text, int width = 100) {
    auto* option = new DuiLib::COptionUI;
    option->SetText(text);
    option->SetName(text);
    option->SetFixedWidth(width);
    option->SetFixedHeight(30);
    return option;
  }

  TestWindow* window_ = nullptr;
  DuiLib::CPaintManagerUI* pm_ = nullptr;
};

// One group through its whole life: registration rules, opening below the trigger, choosing,
// reopening on the current choice, closing on focus loss, and SelectByTag.
TEST_F(ComboBuildersTest, HelperChoosesShowsTheChoiceAndReopensOnIt) {
  std::unique_ptr<UIComboHelper> combo(createUIComboHelper(pm_));
  DuiLib::CControlUI* trigger = Named(L"edit_classify");
  DuiLib::CControlUI* popup = Named(L"classify_items");
  std::vector<int> chosen;
  // The callback receives the tag of the chosen option; collecting the tags in `chosen` shows how
  // often and with what value it runs.
  ASSERT_TRUE(combo->AddGroup(trigger, popup, L"group_classify",
                              base::Callback<void(int)>([&](int tag) { chosen.push_back(tag); })));
  // Rejected registrations: a second group on the same trigger, a null trigger, a null option, and
  // an option for a control that has no group.
  EXPECT_FALSE(combo->AddGroup(trigger, popup, L"again", {})) << "a trigger has one group";
  EXPECT_FALSE(combo->AddGroup(nullptr, popup, L"x", {}));
  EXPECT_FALSE(combo->AddOption(trigger, nullptr, 1));
  std::unique_ptr<DuiLib::COptionUI> stray(NewOption(L"no"));
  EXPECT_FALSE(combo->AddOption(Named(L"elsewhere"), stray.get(), 1));
  DuiLib::COptionUI* movie = NewOption(L"电影");
  DuiLib::COptionUI* anime = NewOption(L"动漫");
  ASSERT_TRUE(combo->AddOption(trigger, movie, 1));
  ASSERT_TRUE(combo->AddOption(trigger, anime, 4));
  std::unique_ptr<DuiLib::COptionUI> invalid(NewOption(L"invalid"));
  // invalidTagId is refused as an option tag because it is the value the trigger's tag takes when
  // nothing is chosen, as the SelectByTag check near the end shows.
  EXPECT_FALSE(combo->AddOption(trigger, invalid.get(), invalidTagId));
  // The options are floating, so they need explicit positions; 0 and 30 stack the two 30-pixel
  // options inside the 90-pixel pop-up.
  movie->SetFixedXY(SIZE{0, 0});
  anime->SetFixedXY(SIZE{0, 30});
  EXPECT_EQ(movie->GetGroup(), L"group_classify");
  EXPECT_TRUE(movie->IsFloat());

  // The first click opens it below the trigger; an option click chooses.
  ASSERT_TRUE(UiDriver::Click(hwnd(), L"edit_classify"));
  UiDriver::PumpUntilIdle();
  ASSERT_TRUE(popup->IsVisible());
  // The pop-up is placed directly under the trigger, with its top at the trigger's bottom edge and
  // the same left edge.
  EXPECT_EQ(popup->GetPos().top, trigger->GetPos().bottom);
  EXPECT_EQ(popup->GetPos().left, trigger->GetPos().left);
  ASSERT_TRUE(UiDriver::Click(hwnd(), L"动漫"));
  UiDriver::PumpUntilIdle();
  EXPECT_FALSE(popup->IsVisible());
  EXPECT_EQ(trigger->GetText(), L"动漫");
  // The trigger's tag now holds the chosen option's tag, 4 for the second option, and the callback
  // has run once with it.
  EXPECT_EQ(static_cast<int>(trigger->GetTag()), 4);
  EXPECT_EQ(chosen, std::vector<int>{4});

  // Reopened on another tag's option: that one is selected; a click on the
  // trigger closes the open pop-up.
  anime->Selected(false, false);
  ASSERT_TRUE(UiDriver::Click(hwnd(), L"edit_classify"));
  EXPECT_TRUE(anime->IsSelected());
  EXPECT_FALSE(movie->IsSelected());
  ASSERT_TRUE(UiDriver::Click(hwnd(), L"edit_classify"));
  EXPECT_FALSE(popup->IsVisible());

  // Focus leaving with the pointer over the pop-up keeps it open; elsewhere
  // it closes.
  ASSERT_TRUE(UiDriver::Click(hwnd(), L"edit_classify"));
  UiDriver::PumpUntilIdle();
  ASSERT_TRUE(popup->IsVisible());
  // The pointer is moved to the centre of the first option, so the focus loss that follows happens
  // while the pointer is over the pop-up, as it does when an option is being clicked.
  const RECT at = movie->GetPos();
  POINT over{(at.left + at.right) / 2, (at.top + at.bottom) / 2};
  ASSERT_TRUE(UiDriver::MoveTo(hwnd(), over));
  pm_->SetFocus(nullptr);
  EXPECT_TRUE(popup->IsVisible());
  // Focus goes back to the trigger so that the next SetFocus(nullptr) is a new focus loss, this
  // time with the pointer over "elsewhere".
  pm_->SetFocus(trigger);
  ASSERT_TRUE(UiDriver::MoveTo(hwnd(), *UiDriver::CenterOf(hwnd(), L"elsewhere")));
  pm_->SetFocus(nullptr);
  EXPECT_FALSE(popup->IsVisible());

  // SelectByTag: a known tag shows its option, an unknown one the default.
  EXPECT_TRUE(combo->SelectByTag(trigger, 1));
  EXPECT_EQ(trigger->GetText(), L"电影");
  auto* label = static_cast<DuiLib::CButtonUI*>(trigger);
  EXPECT_EQ(label->GetTextColor(), 0xFF333333u);
  // For tag 9, which has no option, the call returns false and resets the trigger to the skin's
  // default text, the tag to invalidTagId and the colour to textcolor1.
  EXPECT_FALSE(combo->SelectByTag(trigger, 9));
  EXPECT_EQ(trigger->GetText(), L"请选择");
  // The tag is pointer-sized, so it goes through intptr_t before it is narrowed to int for the
  // comparison.
  EXPECT_EQ(static_cast<int>(static_cast<intptr_t>(trigger->GetTag())), invalidTagId);
  EXPECT_EQ(label->GetTextColor(), 0xFF999999u);
  EXPECT_FALSE(combo->SelectByTag(Named(L"elsewhere"), 1));
  EXPECT_EQ(chosen, std::vector<int>{4}) << "SelectByTag runs no callback";
}

// The helper must cope with the toolkit deleting its options and with being deleted before the
// window whose controls it subscribed to.
TEST_F(ComboBuildersTest, DeletedOptionsAreForgottenAndTheHelperMayGoFirst) {
  auto* combo = createUIComboHelper(pm_);
  DuiLib::CControlUI* trigger = Named(L"edit_classify");
  auto* popup = static_cast<DuiLib::CContainerUI*>(Named(L"classify_items"));
  ASSERT_TRUE(combo->AddGroup(trigger, popup, L"g", {}));
  DuiLib::COptionUI* option = NewOption(L"one");
  ASSERT_TRUE(combo->AddOption(trigger, option, 1));
  // After this the option is freed, so a lookup by its tag must fail instead of reaching the
  // deleted control.
  popup->RemoveAll();  // the toolkit deletes the option
  EXPECT_FALSE(combo->SelectByTag(trigger, 1));
  // The helper is deleted while the window and trigger still exist; a click on the trigger must
  // then leave the pop-up closed.
  delete combo;
  // Handlers subscribed by the deleted helper do nothing now.
  ASSERT_TRUE(UiDriver::Click(hwnd(), L"edit_classify"));
  EXPECT_FALSE(popup->IsVisible());
}

// The tag pad opens on a press of its trigger, stays open for presses inside it, and on an outside
// press closes and reports every checked box.
TEST_F(ComboBuildersTest, TagPadOpensOnTheTriggerAndReportsCheckedBoxesWhenClosed) {
  std::unique_ptr<UIComboBehaviour2> pad(createUIComboBehaviour2(pm_));
  DuiLib::CControlUI* trigger = Named(L"edit_tags");
  DuiLib::CControlUI* popup = Named(L"pad_tags");
  int shown = 0;
  std::vector<std::vector<std::wstring>> hidden;
  std::vector<std::wstring> clicked;
  // Callbacks can only be attached to a trigger that already has a group.
  EXPECT_FALSE(pad->SetCallbacks(trigger, {}, {}, {}));
  // Passing false here gives the behaviour seen below: a second press on the trigger leaves the
  // pad open. A second AddGroup for the same trigger is refused.
  ASSERT_TRUE(pad->AddGroup(trigger, popup, false));
  EXPECT_FALSE(pad->AddGroup(trigger, popup, true));
  ASSERT_TRUE(pad->SetCallbacks(
      trigger, UIComboBehaviour2::ShowCallback([&](DuiLib::CControlUI*) { ++shown; }),
      UIComboBehaviour2::HideCallback(
          [&](DuiLib::CControlUI*, const std::vector<DuiLib::COptionUI*>& selected) {
            std::vector<std::wstring> texts;
            for (auto* option : selected) texts.push_back(option->GetText());
            hidden.push_back(texts);
          }),
      UIComboBehaviour2::ClickCallback([&](DuiLib::CControlUI*, DuiLib::COptionUI* option) {
        clicked.push_back(option->GetText());
      })));
  // Builds two 60 by 30 check boxes, with b floated to x 70 so the two sit side by side in the
  // pad; each AddOption must succeed.
  auto build = [&] {
    auto* a = new DuiLib::CCheckBoxUI;
    a->SetText(L"a");
    a->SetName(L"a");
    a->SetFixedWidth(60);
    a->SetFixedHeight(30);
    auto* b = new DuiLib::CCheckBoxUI;
    b->SetText(L"b");
    b->SetName(L"b");
    b->SetFixedWidth(60);
    b->SetFixedHeight(30);
    b->SetFixedXY(SIZE{70, 0});
    EXPECT_TRUE(pad->AddOption(trigger, a, 0, -1));
    EXPECT_TRUE(pad->AddOption(trigger, b, 0, -1));
  };
  build();
  // The page hands each left press to OnMouse.
  window_->onNotify = nullptr;
  // Converts a control's centre to a client point and hands it to OnMouse in the way the page
  // would for a left press.
  auto press = [&](const wchar_t* name) {
    POINT at = *UiDriver::CenterOf(hwnd(), name);
    pad->OnMouse(&at);
  };
  press(L"edit_tags");
  EXPECT_EQ(shown, 1);
  ASSERT_TRUE(popup->IsVisible());
  UiDriver::PumpUntilIdle();
  press(L"edit_tags");  // no close on the trigger for this group
  EXPECT_TRUE(popup->IsVisible());
  // Clicks inside the pad check boxes; both can be checked.
  for (const wchar_t* name : {L"a", L"b"}) {
    POINT at = *UiDriver::CenterOf(hwnd(), name);
    pad->OnMouse(&at);
    ASSERT_TRUE(UiDriver::Click(hwnd(), name));
  }
  EXPECT_EQ(clicked, (std::vector<std::wstring>{L"a", L"b"}));
  EXPECT_TRUE(popup->IsVisible());
  // The point {390, 290} lies outside both the trigger and the pad, so this press closes the pad
  // and HideCallback receives the checked boxes in the order a, b.
  POINT outside{390, 290};
  pad->OnMouse(&outside);
  EXPECT_FALSE(popup->IsVisible());
  ASSERT_EQ(hidden.size(), 1u);
  EXPECT_EQ(hidden[0], (std::vector<std::wstring>{L"a", L"b"}));

  // After RemoveOptions the old boxes reach nothing; a rebuild works again.
  press(L"edit_tags");
  UiDriver::PumpUntilIdle();
  // RemoveOptions unhooks the boxes from the pad's callbacks but leaves them in the pop-up, so the
  // click on a that follows is not recorded and the count stays at 2.
  ASSERT_TRUE(pad->RemoveOptions(trigger));
  ASSERT_TRUE(UiDriver::Click(hwnd(), L"a"));
  EXPECT_EQ(clicked.size(), 2u);
  // The old boxes are deleted before the rebuild so that the names a and b resolve to the new
  // boxes.
  static_cast<DuiLib::CContainerUI*>(popup)->RemoveAll();
  build();
  UiDriver::PumpUntilIdle();
  ASSERT_TRUE(UiDriver::Click(hwnd(), L"b"));
  EXPECT_EQ(clicked.back(), L"b");
  EXPECT_EQ(clicked.size(), 3u);

  // A disabled trigger is skipped; a hidden one closes its pad.
  trigger->SetVisible(false);
  POINT nowhere{390, 290};
  pad->OnMouse(&nowhere);
  EXPECT_FALSE(popup->IsVisible());
  EXPECT_EQ(hidden.size(), 2u);
}

// The trigger registry keeps two callbacks for each trigger and must not reach controls that were
// deleted before it.
TEST_F(ComboBuildersTest, TriggerRegistryRunsItsCallbacksAndForgetsDeletedControls) {
  auto* registry = createUIComboBehaviour3(pm_);
  DuiLib::CControlUI* trigger = Named(L"btn_acgn");
  std::vector<std::wstring> runs;
  // These calls come before the group exists and before callbacks are set; neither call may crash
  // or record anything.
  registry->RunCallback1(trigger);  // no group: nothing
  ASSERT_TRUE(registry->AddGroup(trigger));
  EXPECT_FALSE(registry->AddGroup(trigger));
  EXPECT_FALSE(registry->AddGroup(nullptr));
  registry->RunCallback1(trigger);  // no callbacks yet
  ASSERT_TRUE(registry->SetCallbacks(trigger,
                                     UIComboBehaviour3::TriggerCallback([&](DuiLib::CControlUI* t) {
                                       runs.push_back(L"1" + t->GetName());
                                     }),
                                     UIComboBehaviour3::TriggerCallback([&](DuiLib::CControlUI* t) {
                                       runs.push_back(L"2" + t->GetName());
                                     })));
  std::unique_ptr<DuiLib::COptionUI> option(NewOption(L"sub"));
  // The option joins a group but is not put in any container, so the test keeps ownership through
  // the unique_ptr.
  ASSERT_TRUE(registry->AddOption(trigger, option.get(), 7, 1));
  EXPECT_EQ(option->GetGroup(), L"group_1");
  EXPECT_EQ(option->GetParent(), nullptr) << "never added to a container";
  registry->RunCallback1(trigger);
  registry->RunCallback2(trigger);
  // Each callback runs once and receives the trigger, whose name is appended after the callback's
  // own prefix.
  EXPECT_EQ(runs, (std::vector<std::wstring>{L"1btn_acgn", L"2btn_acgn"}));
  option.reset();  // forgotten through its OnDestroy
  // RemoveOptions still succeeds after its only option has been destroyed.
  EXPECT_TRUE(registry->RemoveOptions(trigger));
  // The window goes first: every control is forgotten, the registry after.
  windows_.clear();
  registry->RunCallback1(trigger);  // a dead pointer is only a key now
  EXPECT_EQ(runs.size(), 2u);
  // The registry is deleted only after the window it was created for.
  delete registry;
}

}  // namespace
}  // namespace zl::test
