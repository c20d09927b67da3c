// Page windows: close rules, focus pop-ups, quitting under a modal, drops.
#include <gtest/gtest.h>

#include <algorithm>

#include "ZLMain/WrapMainWnd.h"
#include "platform/skindo/window/window_api.h"
#include "platform/skindo/window/window_system.h"
#include "tests/ZLMain/page_test_support.h"

namespace zl::test {
namespace {

// The files of a drag, as the window layer hands them over.
class FileData : public IDataObject {
 public:
  // Hands out a fixed list of file names, the form in which the drop target reads them from a
  // drag.
  explicit FileData(std::vector<std::wstring> files) : files_(std::move(files)) {}
  HRESULT GetFiles(std::vector<std::wstring>* files) override {
    *files = files_;
    return S_OK;
  }

 private:
  std::vector<std::wstring> files_;
};

// Takes the centre of the named control in client coordinates and turns it into the screen point
// that IDropTarget calls expect.
POINTL ScreenPointOf(HWND hwnd, const std::wstring& control) {
  POINT point = *UiDriver::CenterOf(hwnd, control);
  ::ClientToScreen(hwnd, &point);
  return POINTL{point.x, point.y};
}

// With minOnClose on, a close minimises the main window, and with a tray icon it hides it instead;
// a tray exit destroys it once every page agrees.
TEST_F(PageFrameworkTest, MainWindowHidesOrMinimisesOnCloseUnlessTheTrayExitAsksAndAllAgree) {
  TestPage* main = OpenMain();
  ASSERT_NE(main, nullptr);
  const HWND mainWnd = main->hwnd();
  // Switched on only after the main window exists, since the fixture leaves it off.
  config_->SetBool("sys", "minOnClose", true);
  // Hidden only with a tray icon to bring it back.
  UiDriver::Close(mainWnd, 2);
  UiDriver::PumpUntilIdle();
  EXPECT_TRUE(::IsWindowVisible(mainWnd));
  EXPECT_TRUE(::IsIconic(mainWnd));
  ::ShowWindow(mainWnd, SW_RESTORE);
  NOTIFYICONDATAW tray;
  tray.hWnd = mainWnd;
  tray.uID = 1;
  ASSERT_TRUE(::Shell_NotifyIconW(NIM_ADD, &tray));
  // With the icon added, a close hides the window, which still exists.
  UiDriver::Close(mainWnd, 2);
  UiDriver::PumpUntilIdle();
  EXPECT_TRUE(::IsWindow(mainWnd));
  EXPECT_FALSE(::IsWindowVisible(mainWnd));

  TestPage* busy = NewPage("busy");
  busy->canClose = false;
  ASSERT_TRUE(op_->ShowModeless(L"ZLTest", L"test_popup.xml", busy));
  // One refusing page makes the whole query fail.
  EXPECT_FALSE(op_->QueryClose());
  // A tray exit still asks every page, so busy's refusal keeps the main window.
  UiDriver::Close(mainWnd, kCloseFromTrayExit);
  UiDriver::PumpUntilIdle();
  EXPECT_TRUE(::IsWindow(mainWnd));  // a modeless page refused

  busy->canClose = true;
  UiDriver::Close(mainWnd, kCloseFromTrayExit);
  ASSERT_TRUE(WaitGone(mainWnd));
  // The owned window went first, with its page.
  EXPECT_LT(journal_.IndexOf("close busy"), journal_.IndexOf("close main"));
  EXPECT_EQ(journal_.Count("delete busy"), 1);
  EXPECT_EQ(journal_.Count("delete main"), 1);
  EXPECT_FALSE(LogHas("Assert failed"));
}

// Closes the main window with a tray exit from inside a modal started in main's own click handler;
// main must survive until that handler has returned.
TEST_F(PageFrameworkTest, TrayExitUnderAModalKeepsTheCallerAliveUntilItReturns) {
  TestPage* main = OpenMain();
  ASSERT_NE(main, nullptr);
  const HWND mainWnd = main->hwnd();
  int result = 0;
  bool mainDeletedDuringCall = true;
  main->onOpen = [&] {
    UiDriver::WhenWindow([] { return UiDriver::FindWindowByTitle(L"test_dialog.xml"); },
                         [&](HWND) { UiDriver::Close(mainWnd, kCloseFromTrayExit); });
    result = op_->ShowModal(L"ZLTest", L"test_dialog.xml", NewPage("dialog"));
    mainDeletedDuringCall = journal_.Has("delete main");
  };
  ASSERT_TRUE(UiDriver::Click(mainWnd, L"btn_open"));
  EXPECT_FALSE(::IsWindow(mainWnd));
  EXPECT_EQ(result, 0);  // the modal was destroyed with its owner
  EXPECT_FALSE(mainDeletedDuringCall);
  // Notify ran to its end after onOpen, so main was still alive at that point.
  EXPECT_EQ(main->afterOpen, 1);
  // The dialog is both closed and deleted before main is closed.
  EXPECT_LT(journal_.IndexOf("close dialog"), journal_.IndexOf("close main"));
  EXPECT_LT(journal_.IndexOf("delete dialog"), journal_.IndexOf("close main"));
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return journal_.Has("delete main"); }));
  EXPECT_FALSE(op_->HasModalPage());
  EXPECT_FALSE(LogHas("Assert failed"));
}

// A focus page goes away when deactivated, without the page being asked; a modeless dialog goes
// away on its own close button.
TEST_F(PageFrameworkTest, FocusPageClosesWhenDeactivatedAndModelessOnItsCloseButton) {
  ASSERT_NE(OpenMain(), nullptr);
  TestPage* popup = NewPage("popup");
  ASSERT_TRUE(op_->ShowFocusPage(L"ZLTest", L"test_popup.xml", popup));
  const HWND popupWnd = popup->hwnd();
  EXPECT_EQ(::GetActiveWindow(), popupWnd);
  UiDriver::Deactivate();
  ASSERT_TRUE(WaitGone(popupWnd));
  EXPECT_FALSE(journal_.Has("deactivated popup"));  // the page was not asked
  EXPECT_EQ(journal_.Count("delete popup"), 1);

  TestPage* panel = NewPage("panel");
  ASSERT_TRUE(op_->ShowModeless(L"ZLTest", L"test_dialog.xml", panel));
  const HWND panelWnd = panel->hwnd();
  EXPECT_TRUE(::IsWindowVisible(panelWnd));
  EXPECT_TRUE(UiDriver::Click(panelWnd, L"btn_close"));
  ASSERT_TRUE(WaitGone(panelWnd));
  EXPECT_EQ(journal_.Count("delete panel"), 1);
  EXPECT_FALSE(LogHas("Assert failed"));
}

// Sets up a modeless dialog whose page has a tab container, a sub page mounted in that container,
// and the drop target the window system keeps for the dialog's window.
class DropTest : public PageFrameworkTest {
 protected:
  void SetUp() override {
    ASSERT_NE(OpenMain(), nullptr);
    host_ = NewPage("host");
    host_->tabContainer = L"sub_tab";
    ASSERT_TRUE(op_->ShowModeless(L"ZLTest", L"test_dialog.xml", host_));
    sub_ = NewPage("sub");
    ASSERT_TRUE(op_->AddSubPage(L"ZLTest", L"test_sub.xml", sub_, L"test_dialog.xml", {}));
    hwnd_ = host_->hwnd();
    target_ = DuiLib::WindowSystem::Get().GetDropTarget(hwnd_);
    ASSERT_NE(target_, nullptr);
  }

  TestPage* host_ = nullptr;
  TestPage* sub_ = nullptr;
  HWND hwnd_ = nullptr;
  IDropTarget* target_ = nullptr;
};

// Drops four paths on the sub page: the entry ending in .. is left out, the 300-character path
// stays, and the order is kept.
TEST_F(DropTest, FilesReachThePageUnderThePointInTheirOrder) {
  const std::wstring longPath = L"/videos/" + std::wstring(300, L'长') + L".mp4";
  POINT point = *UiDriver::CenterOf(hwnd_, L"sub_label");
  const auto effect =
      UiDriver::DropFiles(hwnd_, point, {L"/videos/b.mp4", L"/videos/..", longPath, L"/a.mkv"});
  ASSERT_TRUE(effect.has_value());
  EXPECT_EQ(*effect, DROPEFFECT_LINK);
  EXPECT_TRUE(sub_->dropped.empty());  // delivered later, from the loop
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return !sub_->dropped.empty(); }));
  EXPECT_EQ(sub_->dropped, (std::list<std::wstring>{L"/videos/b.mp4", longPath, L"/a.mkv"}));
  EXPECT_TRUE(host_->dropped.empty());
  // The window's page also sees the drop message.
  EXPECT_NE(std::find(host_->messages.begin(), host_->messages.end(), WM_PAGE_DROPFILES),
            host_->messages.end());

  // Outside every sub page the window's own page receives the drop.
  point = *UiDriver::CenterOf(hwnd_, L"host_label");
  UiDriver::DropFiles(hwnd_, point, {L"/c.mp4"});
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return !host_->dropped.empty(); }));
  EXPECT_EQ(host_->dropped, std::list<std::wstring>{L"/c.mp4"});
}

// Drags from the sub page onto the parent page's label; the journal must show one leave for each
// enter, in order.
TEST_F(DropTest, MovingFromSubPageToParentLeavesOneAndEntersTheOther) {
  FileData data({L"/a.mp4"});
  DWORD effect = DROPEFFECT_COPY;
  target_->DragEnter(&data, 0, ScreenPointOf(hwnd_, L"sub_label"), &effect);
  // DragEnter itself reports no effect; the first DragOver above the sub page reports a link.
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  target_->DragOver(0, ScreenPointOf(hwnd_, L"sub_label"), &effect);
  EXPECT_EQ(effect, DROPEFFECT_LINK);
  // A second DragOver on the same spot adds no journal lines.
  target_->DragOver(0, ScreenPointOf(hwnd_, L"sub_label"), &effect);
  // The host page now refuses the drag, so moving onto its label yields no effect.
  host_->acceptDrag = false;
  target_->DragOver(0, ScreenPointOf(hwnd_, L"host_label"), &effect);
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  target_->DragLeave();
  const std::vector<std::string> drag(journal_.lines.end() - 4, journal_.lines.end());
  EXPECT_EQ(drag, (std::vector<std::string>{"dragenter sub", "dragleave sub", "dragenter host",
                                            "dragleave host"}));
}

// A drop must be discarded, not delivered, when its page pointer is stale or its window is
// destroyed before the posted message arrives.
TEST_F(DropTest, ADropWhoseWindowOrPageIsGoneIsNotDelivered) {
  // A drop message naming no pending drop (a page freed long ago) does nothing.
  auto* gone = NewPage("gone");
  delete gone;
  ::PostMessage(hwnd_, WM_PAGE_DROPFILES, reinterpret_cast<WPARAM>(gone), 0);
  UiDriver::PumpUntilIdle();

  UiDriver::DropFiles(hwnd_, *UiDriver::CenterOf(hwnd_, L"sub_label"), {L"/a.mp4"});
  ::DestroyWindow(hwnd_);  // before the posted drop is delivered
  UiDriver::PumpUntilIdle();
  // No drop reached the sub page, and destroying the window still deleted each page exactly once.
  EXPECT_FALSE(journal_.Has("drop sub"));
  EXPECT_EQ(journal_.Count("delete sub"), 1);
  EXPECT_EQ(journal_.Count("delete host"), 1);
}

}  // namespace
}  // namespace zl::test
