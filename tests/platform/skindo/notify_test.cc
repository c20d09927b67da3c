// Events and notifications: focus, clicks, options, hover, timers, keys,
// lists and combo boxes, deletion during a notification.
#include "platform/skindo/controls/button.h"
#include "platform/skindo/controls/check_box.h"
#include "platform/skindo/controls/combo.h"
#include "platform/skindo/controls/edit.h"
#include "platform/skindo/controls/list.h"
#include "platform/skindo/window/headless_backend.h"
#include "tests/platform/skindo/skin_test_util.h"

namespace zl::test {
namespace {

using DuiLib::CControlUI;
using DuiLib::TEventUI;
using DuiLib::TNotifyUI;

// Tests of how controls report events, run on the kForm markup in the fixture's headless windows.
// Most tests build a TestWindow through Show and drive it with UiDriver clicks, keys and pointer
// moves. They then read back the notifications the window keeps as "type:sender" strings through
// Of, or build an ordered trace in a local vector through onNotify, OnEvent, Subscribe or
// OnDestroy delegates. One form serves most tests: an edit limited to five characters, a button
// with a tooltip, a check box, three options of group g, a disabled button, a label and a
// digits-only edit. KeyWindow and SelfDeletingWindow are built by hand instead, so their overrides
// are in place.
constexpr wchar_t kForm[] =
    LR"(<Window size="400,300"><VerticalLayout name="root" childpadding="4">
      <Edit name="edit" height="24" maxchar="5" />
      <Button name="button" height="24" tooltip="Save it" />
      <CheckBox name="check" height="24" />
      <HorizontalLayout height="24">
        <Option name="a" group="g" selected="true" /><Option name="b" group="g" /><Option name="c" group="g" />
      </HorizontalLayout>
      <Button name="disabled" height="24" enabled="false" />
      <Label name="label" height="24" />
      <Edit name="digits" height="24" numberonly="true" />
    </VerticalLayout></Window>)";

class NotifyTest : public SkinTest {};

TEST_F(NotifyTest, FocusMovesOnButtonDownBeforeTheControlSeesIt) {
  TestWindow* window = Show(kForm);
  const HWND hwnd = window->GetHWND();
  std::vector<std::wstring> seen;
  // Records whether the focus has already reached the button at the moment the button handles its
  // own press; other event types pass unrecorded.
  window->Find<CControlUI>(L"button")->OnEvent +=
      DuiLib::MakeDelegate(std::function<bool(void*)>([&](void* param) {
        auto* event = static_cast<TEventUI*>(param);
        if (event->Type == DuiLib::UIEVENT_BUTTONDOWN)
          seen.push_back(event->pSender->IsFocused() ? L"down:focused" : L"down:unfocused");
        return true;
      }));
  window->onNotify = [&](TNotifyUI& msg) {
    if (msg.sType == L"setfocus" || msg.sType == L"killfocus")
      seen.push_back(msg.sType + L":" + msg.pSender->GetName());
  };
  // The first click leaves the focus on the edit, and clearing the trace keeps only what the click
  // on the button causes.
  ASSERT_TRUE(UiDriver::Click(hwnd, L"edit"));
  seen.clear();
  ASSERT_TRUE(UiDriver::Click(hwnd, L"button"));
  // The edit loses the focus and the button gains it before the button sees its press, so the
  // press is handled already focused.
  EXPECT_EQ(seen,
            (std::vector<std::wstring>{L"killfocus:edit", L"setfocus:button", L"down:focused"}));
  EXPECT_EQ(window->GetPaintManager()->GetFocus(), window->Find<CControlUI>(L"button"));
}

TEST_F(NotifyTest, ClickComesBeforeAnOptionChangesAndUserChangesAreMarked) {
  TestWindow* window = Show(kForm);
  auto* check = window->Find<DuiLib::CCheckBoxUI>(L"check");
  std::vector<std::wstring> seen;
  window->onNotify = [&](TNotifyUI& msg) {
    // Only the check box's click and selectchanged pass; other senders and types, such as the
    // setfocus from the same click, are ignored.
    if (msg.pSender != check || (msg.sType != L"click" && msg.sType != L"selectchanged")) return;
    seen.push_back(msg.sType + (check->GetCheck() ? L":on" : L":off") + L":" +
                   std::to_wstring(msg.lParam));
  };
  ASSERT_TRUE(UiDriver::Click(window->GetHWND(), L"check"));
  // The click is reported while the box is still off. The state flips afterwards, and
  // selectchanged carries lParam 1 to mark a change made by the user.
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"click:off:0", L"selectchanged:on:1"}));
  seen.clear();
  check->SetCheck(false);
  // The false second argument keeps this switch back on silent, so only the first call's change is
  // reported, yet the box still ends checked.
  check->SetCheck(true, false);
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"selectchanged:off:0"}))
      << "changes by code: lParam 0, or silent";
  EXPECT_TRUE(check->GetCheck());
}

TEST_F(NotifyTest, OptionsOfAGroupAreExclusiveAndOnlyTheChangedOneReports) {
  TestWindow* window = Show(kForm);
  // Clicking b deselects a through the shared group g, but only b reports selectchanged; a's loss
  // is silent.
  ASSERT_TRUE(UiDriver::Click(window->GetHWND(), L"b"));
  EXPECT_FALSE(window->Find<DuiLib::COptionUI>(L"a")->IsSelected());
  EXPECT_TRUE(window->Find<DuiLib::COptionUI>(L"b")->IsSelected());
  EXPECT_EQ(window->Of(L"selectchanged"), (std::vector<std::wstring>{L"selectchanged:b"}));
  ASSERT_TRUE(UiDriver::Click(window->GetHWND(), L"b"));
  EXPECT_TRUE(window->Find<DuiLib::COptionUI>(L"b")->IsSelected())
      << "a selected group option stays selected";
  // A second click on a selected option still counts as a click but reports no further
  // selectchanged.
  EXPECT_EQ(window->Of(L"selectchanged").size(), 1u);
  EXPECT_EQ(window->Of(L"click").size(), 2u);
}

TEST_F(NotifyTest, DisabledAndHiddenButtonsDoNotClick) {
  TestWindow* window = Show(kForm);
  auto* button = window->Find<DuiLib::CButtonUI>(L"button");
  // Passes when the driver refuses the disabled button or when it clicks without any click
  // notification, so both driver behaviours are accepted.
  EXPECT_FALSE(UiDriver::Click(window->GetHWND(), L"disabled") && !window->Of(L"click").empty());
  EXPECT_FALSE(window->Find<DuiLib::CButtonUI>(L"disabled")->Activate());
  button->SetVisible(false);
  EXPECT_FALSE(button->Activate());
  EXPECT_FALSE(UiDriver::Click(window->GetHWND(), L"button"));
  button->SetVisible(true);
  EXPECT_TRUE(button->Activate());
  // The one click recorded is the one Activate raised once the button was visible again, so
  // Activate reports a click like a user's press.
  EXPECT_EQ(window->Of(L"click"), (std::vector<std::wstring>{L"click:button"}));
}

TEST_F(NotifyTest, SubscribersOfANotificationRunBeforeTheWindow) {
  TestWindow* window = Show(kForm);
  std::vector<std::wstring> order;
  window->Find<CControlUI>(L"button")->Subscribe(
      L"click", DuiLib::MakeDelegate(std::function<bool(void*)>([&](void* param) {
        order.push_back(L"subscriber:" + static_cast<TNotifyUI*>(param)->sType);
        return true;
      })));
  window->onNotify = [&](TNotifyUI& msg) {
    if (msg.sType == L"click") order.push_back(L"window");
  };
  ASSERT_TRUE(UiDriver::Click(window->GetHWND(), L"button"));
  // The control's subscriber sees the click before the window's Notify does.
  EXPECT_EQ(order, (std::vector<std::wstring>{L"subscriber:click", L"window"}));
}

TEST_F(NotifyTest, HoverAndLeaveAreReportedAndTheTooltipFollows) {
  TestWindow* window = Show(kForm);
  const HWND hwnd = window->GetHWND();
  ASSERT_TRUE(UiDriver::Hover(hwnd, L"button"));
  // The driver's hover gives one hover notification and publishes the button's tooltip attribute
  // as the window's tooltip.
  EXPECT_EQ(window->Of(L"hover"), (std::vector<std::wstring>{L"hover:button"}));
  EXPECT_EQ(DuiLib::HeadlessBackend::Current()->GetWindowToolTip(hwnd), L"Save it");
  ASSERT_TRUE(UiDriver::MoveTo(hwnd, *UiDriver::CenterOf(hwnd, L"label")));
  // Moving onto the label ends the hover with leave and clears the tooltip.
  EXPECT_EQ(window->Of(L"leave"), (std::vector<std::wstring>{L"leave:button"}));
  EXPECT_EQ(DuiLib::HeadlessBackend::Current()->GetWindowToolTip(hwnd), L"");
  // Resting without the driver: the hover time runs out by itself.
  window->GetPaintManager()->SetHoverTime(20);
  // The driver only moves the pointer here; with a 20 ms hover time, the paint manager's own timer
  // has to raise the second hover.
  ASSERT_TRUE(UiDriver::MoveTo(hwnd, *UiDriver::CenterOf(hwnd, L"button")));
  EXPECT_TRUE(UiDriver::PumpUntil([&] { return window->Of(L"hover").size() == 2; }));
}

TEST_F(NotifyTest, ControlTimersBecomeTimerNotificationsUntilKilledOrRemoved) {
  TestWindow* window = Show(kForm);
  DuiLib::CPaintManagerUI* manager = window->GetPaintManager();
  CControlUI* label = window->Find<CControlUI>(L"label");
  // Timer id 7 on the label with a 5 ms period; each expiry becomes a timer notification whose
  // wParam carries the id.
  ASSERT_TRUE(manager->SetTimer(label, 7, 5));
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return window->Of(L"timer").size() >= 2; }));
  EXPECT_EQ(window->last.wParam, 7u);
  EXPECT_TRUE(manager->KillTimer(label, 7));
  const size_t fired = window->Of(L"timer").size();
  // Once the timer is killed, 30 ms of pumping, six periods, must add no timer notification.
  UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(30));
  EXPECT_EQ(window->Of(L"timer").size(), fired);
  ASSERT_TRUE(manager->SetTimer(label, 8, 5));
  // Removing the label while timer 8 runs must stop that timer, since the count stays at the value
  // taken before timer 8 was set.
  window->Find<DuiLib::CContainerUI>(L"root")->Remove(label);
  UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(30));
  EXPECT_EQ(window->Of(L"timer").size(), fired) << "a removed control's timers stop";
}

TEST_F(NotifyTest, AControlRemovedInItsOwnClickHandlerIsDeletedAfterTheHandler) {
  TestWindow* window = Show(kForm);
  auto* root = window->Find<DuiLib::CContainerUI>(L"root");
  CControlUI* button = window->Find<CControlUI>(L"button");
  std::vector<std::wstring> order;
  button->OnDestroy += DuiLib::MakeDelegate(std::function<bool(void*)>([&](void*) {
    order.push_back(L"destroyed");
    return true;
  }));
  window->onNotify = [&](TNotifyUI& msg) {
    if (msg.sType != L"click") return;
    // The removal runs inside the click dispatch, and the sender is read again on the next line,
    // so its deletion has to wait.
    root->Remove(msg.pSender);
    order.push_back(L"removed:" + msg.pSender->GetName());  // still alive here
  };
  ASSERT_TRUE(UiDriver::Click(window->GetHWND(), L"button"));
  // destroyed comes after the handler's own entry, so the control is deleted only after the
  // handler returns.
  EXPECT_EQ(order, (std::vector<std::wstring>{L"removed:button", L"destroyed"}));
  EXPECT_EQ(window->Find<CControlUI>(L"button"), nullptr);
  EXPECT_TRUE(UiDriver::Click(window->GetHWND(), L"check")) << "the window goes on working";
}

TEST_F(NotifyTest, EditTypingReportsChangesAndReturnAndKeepsItsLimits) {
  TestWindow* window = Show(kForm);
  const HWND hwnd = window->GetHWND();
  auto* edit = window->Find<DuiLib::CEditUI>(L"edit");
  ASSERT_TRUE(UiDriver::Click(hwnd, L"edit"));
  // Two wide characters and four letters make six characters; the limit of five keeps the first
  // five and rejects d.
  ASSERT_TRUE(UiDriver::TypeText(hwnd, L"上传abcd"));
  EXPECT_EQ(edit->GetText(), L"上传abc") << "maxchar 5";
  // One textchanged for each accepted character: five in all, none for the rejected d.
  EXPECT_EQ(window->Of(L"textchanged").size(), 5u);
  ASSERT_TRUE(UiDriver::PressKey(hwnd, VK_BACK));
  ASSERT_TRUE(UiDriver::PressKey(hwnd, VK_RETURN));
  // Backspace removed c. Return changed no text but raised return for the edit.
  EXPECT_EQ(edit->GetText(), L"上传ab");
  EXPECT_EQ(window->Of(L"return"), (std::vector<std::wstring>{L"return:edit"}));
  ASSERT_TRUE(UiDriver::Click(hwnd, L"digits"));
  ASSERT_TRUE(UiDriver::TypeText(hwnd, L"a1b2"));
  // numberonly drops the letters and keeps 1 and 2.
  EXPECT_EQ(window->Find<DuiLib::CEditUI>(L"digits")->GetText(), L"12");
}

TEST_F(NotifyTest, TabMovesTheFocusAmongTabStops) {
  TestWindow* window = Show(kForm);
  const HWND hwnd = window->GetHWND();
  ASSERT_TRUE(UiDriver::Click(hwnd, L"edit"));
  ASSERT_TRUE(UiDriver::PressKey(hwnd, VK_TAB));
  EXPECT_EQ(window->GetPaintManager()->GetFocus()->GetName(), L"button");
  ASSERT_TRUE(UiDriver::PressKey(hwnd, VK_TAB, MK_SHIFT));
  EXPECT_EQ(window->GetPaintManager()->GetFocus()->GetName(), L"edit");
}

// A window that records its default keys and lets Return through.
class KeyWindow : public TestWindow {
 public:
  using TestWindow::TestWindow;
  std::vector<WPARAM> keys;

 protected:
  // Escape goes on to the base handling. Every other key is answered FALSE, which leaves it to the
  // focused control.
  LRESULT ResponseDefaultKeyEvent(WPARAM key) override {
    keys.push_back(key);
    return key == VK_ESCAPE ? TestWindow::ResponseDefaultKeyEvent(key) : FALSE;
  }
};

TEST_F(NotifyTest, DefaultKeysReachTheWindowHookBeforeTheFocusedControl) {
  KeyWindow window(kForm);
  ASSERT_TRUE(window.CreateTopLevel());
  window.ShowWindow();
  const HWND hwnd = window.GetHWND();
  ASSERT_TRUE(UiDriver::Click(hwnd, L"edit"));
  ASSERT_TRUE(UiDriver::PressKey(hwnd, VK_RETURN));
  // The hook saw Return before the edit did and let it through.
  EXPECT_EQ(window.keys, (std::vector<WPARAM>{VK_RETURN}));
  EXPECT_EQ(window.Of(L"return").size(), 1u) << "unhandled by the hook, the edit gets it";
  ASSERT_TRUE(UiDriver::PressKey(hwnd, VK_ESCAPE));
  // The base handling of Escape destroys the window; PumpUntil waits for the handle to go.
  EXPECT_TRUE(UiDriver::PumpUntil([&] { return !::IsWindow(hwnd); })) << "Escape closes by default";
}

TEST_F(NotifyTest, ComboBoxSelectionFromItsPopupCarriesTheIndexes) {
  TestWindow* window = Show(
      LR"(<Window size="300,200"><VerticalLayout>
        <Combo name="combo" height="26"><ListLabelElement text="一" tag="10" />
        <ListLabelElement text="二" tag="20" selected="true" /><ListLabelElement text="三" tag="30" /></Combo>
        <Control /></VerticalLayout></Window>)");
  auto* combo = window->Find<DuiLib::CComboUI>(L"combo");
  // The selected attribute on the second item makes index 1 current and its text the combo's text.
  EXPECT_EQ(combo->GetCurSel(), 1);
  EXPECT_EQ(combo->GetText(), L"二");
  ASSERT_TRUE(UiDriver::SelectComboItem(window->GetHWND(), L"combo", 2));
  EXPECT_EQ(window->last.sType, L"itemselect");
  // wParam is the new index, 2, and lParam the previous one, 1; index 2 maps back to the item
  // tagged 30.
  EXPECT_EQ(window->last.wParam, 2u);
  EXPECT_EQ(window->last.lParam, 1);
  EXPECT_EQ(combo->GetItemAt(static_cast<int>(window->last.wParam))->GetTag(), 30u);
  EXPECT_EQ(combo->GetText(), L"三");
  EXPECT_TRUE(UiDriver::PumpUntil([&] { return !combo->IsDropped(); })) << "the pop-up closes";
  // Opened and dismissed by deactivation: nothing changes.
  ASSERT_TRUE(UiDriver::Click(window->GetHWND(), L"combo"));
  ASSERT_TRUE(combo->IsDropped());
  // Deactivation closes the pop-up without a choice, so the selection stays 2 and no second
  // itemselect is sent.
  UiDriver::Deactivate();
  EXPECT_TRUE(UiDriver::PumpUntil([&] { return !combo->IsDropped(); }));
  EXPECT_EQ(combo->GetCurSel(), 2);
  EXPECT_EQ(window->Of(L"itemselect").size(), 1u);
}

TEST_F(NotifyTest, ListSelectionFollowsClicksAndArrowKeys) {
  TestWindow* window = Show(
      LR"(<Window size="300,200"><List name="list">
        <ListLabelElement name="i0" text="a" /><ListLabelElement name="i1" text="b" />
        <ListContainerElement name="row" height="30"><Label name="cell" text="c" /><Button name="del" width="20" /></ListContainerElement>
      </List></Window>)");
  auto* list = window->Find<DuiLib::CListUI>(L"list");
  const HWND hwnd = window->GetHWND();
  ASSERT_TRUE(UiDriver::Click(hwnd, L"i1"));
  EXPECT_EQ(list->GetCurSel(), 1);
  ASSERT_TRUE(UiDriver::Click(hwnd, L"cell")) << "a plain cell of a row selects the row";
  EXPECT_EQ(list->GetCurSel(), 2);
  ASSERT_TRUE(UiDriver::Click(hwnd, L"del"));
  // The del button inside the row reports its own click and leaves the row selected at index 2.
  EXPECT_EQ(window->Of(L"click"), (std::vector<std::wstring>{L"click:del"}))
      << "a row's button keeps its click";
  ASSERT_TRUE(UiDriver::PressKey(hwnd, VK_UP));
  // Up from index 2 lands on 1, which shows the del click did not move the selection.
  EXPECT_EQ(list->GetCurSel(), 1);
  // The three itemselect entries come from the click on i1, the click on the cell and the Up key;
  // the del click made none.
  EXPECT_EQ(
      window->Of(L"itemselect"),
      (std::vector<std::wstring>{L"itemselect:list", L"itemselect:list", L"itemselect:list"}));
  list->RemoveAt(0);
  // Removing index 0 shifts the selected item b from index 1 to 0.
  EXPECT_EQ(list->GetCurSel(), 0) << "the selection follows its item";
}

TEST_F(NotifyTest, AsynchronousNotificationsArriveLaterUnlessTheSenderIsGone) {
  TestWindow* window = Show(kForm);
  DuiLib::CPaintManagerUI* manager = window->GetPaintManager();
  // The final true queues the notification instead of sending it at once.
  manager->SendNotify(window->Find<CControlUI>(L"label"), L"later", 0, 0, true);
  manager->SendNotify(window->Find<CControlUI>(L"button"), L"never", 0, 0, true);
  // The button is removed while its queued notification still waits, so that notification must be
  // dropped.
  window->Find<DuiLib::CContainerUI>(L"root")->Remove(window->Find<CControlUI>(L"button"));
  EXPECT_TRUE(window->Of(L"later").empty());
  UiDriver::PumpUntilIdle();
  EXPECT_EQ(window->Of(L"later").size(), 1u);
  EXPECT_TRUE(window->Of(L"never").empty());
}

TEST_F(NotifyTest, ControlsOfAnotherWindowRemovedDuringADispatchWaitForItToEnd) {
  TestWindow* first = Show(kForm);
  TestWindow* second = Show(kForm);
  CControlUI* label = second->Find<CControlUI>(L"label");
  std::vector<std::wstring> order;
  label->OnDestroy += DuiLib::MakeDelegate(std::function<bool(void*)>([&](void*) {
    order.push_back(L"destroyed");
    return true;
  }));
  first->onNotify = [&](TNotifyUI& msg) {
    if (msg.sType != L"click") return;
    // Removes a control of the second window while the first window is still dispatching its
    // click; the label's deletion must wait until that dispatch ends.
    second->Find<DuiLib::CContainerUI>(L"root")->Remove(label);
    order.push_back(L"removed");
  };
  ASSERT_TRUE(UiDriver::Click(first->GetHWND(), L"button"));
  EXPECT_EQ(order, (std::vector<std::wstring>{L"removed", L"destroyed"}));
}

// A window that deletes itself when its handle is gone, like page windows.
class SelfDeletingWindow : public TestWindow {
 public:
  using TestWindow::TestWindow;
  // Must point at a live bool before the window is destroyed, because the destructor writes
  // through it.
  bool* deleted = nullptr;
  ~SelfDeletingWindow() override { *deleted = true; }

 protected:
  // Runs once the handle is gone. After the base call the object deletes itself, so no member may
  // be touched afterwards.
  void OnFinalMessage(HWND hwnd) override {
    TestWindow::OnFinalMessage(hwnd);
    delete this;
  }
};

TEST_F(NotifyTest, AHandlerMayDestroyItsOwnWindowInsideAClick) {
  bool deleted = false;
  // Allocated on the heap and kept out of the fixture, because OnFinalMessage deletes it.
  auto* window = new SelfDeletingWindow(kForm);
  window->deleted = &deleted;
  ASSERT_TRUE(window->CreateTopLevel());
  window->ShowWindow();
  const HWND hwnd = window->GetHWND();
  window->onNotify = [hwnd](TNotifyUI& msg) {
    if (msg.sType == L"click") ::DestroyWindow(hwnd);
  };
  ASSERT_TRUE(UiDriver::Click(hwnd, L"button"));
  // The destructor had already run by the time the click returned, so the window was destroyed and
  // deleted inside its own click.
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(::IsWindow(hwnd));
}

}  // namespace
}  // namespace zl::test
