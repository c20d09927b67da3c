// The window layer: modal loops, close hooks, ownership, final messages,
// activation, cross-thread posting, centring.
#include <atomic>
#include <functional>
#include <thread>

#include "platform/fundo/bind.h"
#include "platform/fundo/thread.h"
#include "platform/orvo/image.h"
#include "platform/skindo/layouts/tab_layout.h"
#include "platform/skindo/layouts/window_layout.h"
#include "platform/skindo/window/headless_backend.h"
#include "platform/skindo/window/window_system.h"
#include "tests/platform/skindo/skin_test_util.h"
#include "tests/support/wait.h"

#if defined(__SANITIZE_ADDRESS__)
// Writes into finished frames are what a modal record left behind would do.
extern "C" const char* __asan_default_options() { return "detect_stack_use_after_return=1"; }
#endif

namespace zl::test {
namespace {

using DuiLib::CWindowWnd;
using DuiLib::WindowSystem;

// Tests of the window layer under the headless backend: modal loops, closing, ownership and
// destruction order, activation, cross-thread posting, placement, painting, drag and drop,
// dialogs, menus, blocked input and tray icons. Skinned windows come from the fixture's Show or
// are built by hand from kDialog markup. JournalWindow is a bare CWindowWnd that appends the
// messages it cares about to a vector that several windows can share, so one list shows their
// relative order. UiDriver feeds input, pumps the loop and pre-answers dialogs and menus.
// HeadlessBackend::Current exposes what the backend recorded.
constexpr wchar_t kDialog[] =
    L"<Window size=\"300,200\"><VerticalLayout bkcolor=\"#FFFFFFFF\">"
    L"<Button name=\"ok\" height=\"30\" text=\"OK\"/><Button name=\"cancel\" height=\"30\"/>"
    L"</VerticalLayout></Window>";

// Logs the messages it receives into a shared journal.
class JournalWindow : public CWindowWnd {
 public:
  JournalWindow(std::string name, std::vector<std::string>* journal)
      : name_(std::move(name)), journal_(journal) {}
  // When set, WM_CLOSE returns 0 before reaching the base handler, so the window stays.
  bool veto_close = false;
  // Only for windows on the heap: OnFinalMessage then deletes the object.
  bool delete_on_final = false;

 protected:
  const wchar_t* GetWindowClassName() const override { return L"Journal"; }
  // Logs destroy, command, activation, vetoed close and user messages, then passes every message
  // except a vetoed close to the base handler.
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_DESTROY) journal_->push_back(name_ + ":destroy");
    if (message == WM_COMMAND)
      journal_->push_back(name_ + ":command" + std::to_string(LOWORD(wParam)));
    if (message == WM_ACTIVATE)
      journal_->push_back(name_ + (LOWORD(wParam) == WA_INACTIVE ? ":inactive" : ":active"));
    if (message == WM_CLOSE && veto_close) {
      journal_->push_back(name_ + ":close-vetoed");
      return 0;
    }
    // A message WM_USER + n with wParam w is logged as "user" followed by n and w, for example
    // user1,2.
    if (message >= WM_USER)
      journal_->push_back(name_ + ":user" + std::to_string(message - WM_USER) + "," +
                          std::to_string(wParam));
    return CWindowWnd::HandleMessage(message, wParam, lParam);
  }
  void OnFinalMessage(HWND hwnd) override {
    // The -alive suffix appears only when the handle still exists; every expectation lacks it, so
    // the final message comes after the handle is gone.
    journal_->push_back(name_ + ":final" + (::IsWindow(hwnd) ? "-alive" : ""));
    if (delete_on_final) delete this;
  }

 private:
  std::string name_;
  std::vector<std::string>* journal_;
};

class WindowTest : public SkinTest {};

TEST_F(WindowTest, ModalInsideModalReturnsEachItsOwnValue) {
  TestWindow* main = Show(kDialog);
  TestWindow outer(kDialog);
  ASSERT_TRUE(outer.CreateTopLevel(main->GetHWND()));
  UINT inner_result = 0;
  bool main_disabled_inside = false;
  // The outer dialog's OK opens the inner dialog modally; its value is kept.
  outer.onNotify = [&](DuiLib::TNotifyUI& msg) {
    if (msg.sType != L"click" || msg.pSender->GetName() != L"ok") return;
    TestWindow inner(kDialog);
    ASSERT_TRUE(inner.CreateTopLevel(outer.GetHWND()));
    // Waits until the inner dialog is visible, which happens inside its modal loop, then acts from
    // within that loop.
    UiDriver::WhenWindow(
        [&] { return ::IsWindowVisible(inner.GetHWND()) ? inner.GetHWND() : nullptr; },
        [&](HWND hwnd) {
          main_disabled_inside =
              !::IsWindowEnabled(main->GetHWND()) && !::IsWindowEnabled(outer.GetHWND());
          // The outer dialog is disabled while the inner one runs modally, so the driver's click
          // on it fails.
          EXPECT_FALSE(UiDriver::Click(outer.GetHWND(), L"cancel"));  // disabled owner
          UiDriver::Close(hwnd, 7);
        });
    // Blocks in a nested loop until the inner dialog closes, then returns its close code, 7.
    inner_result = inner.ShowModal();
    outer.Close(3);
  };
  // Fires once the outer dialog becomes visible inside ShowModal below, clicking OK to start the
  // nested modal.
  UiDriver::WhenWindow(
      [&] { return ::IsWindowVisible(outer.GetHWND()) ? outer.GetHWND() : nullptr; },
      [&](HWND hwnd) { UiDriver::Click(hwnd, L"ok"); });
  const UINT outer_result = outer.ShowModal();
  EXPECT_EQ(inner_result, 7u);
  EXPECT_EQ(outer_result, 3u);
  EXPECT_TRUE(main_disabled_inside);
  // When both loops end, the main window is enabled again and active.
  EXPECT_TRUE(::IsWindowEnabled(main->GetHWND()));
  EXPECT_EQ(::GetActiveWindow(), main->GetHWND());
}

// A quit of every loop ends nested modal loops and the loop around them. The
// dialogs outlive their loops and are destroyed later with their owner: their
// records no longer point into the finished frames (ASan's stack-use-after-
// return check, switched on below, sees a write there).
TEST_F(WindowTest, QuitOfEveryLoopEndsNestedModalsAndTheirWindowsDieLaterSafely) {
  TestWindow* main = Show(kDialog);
  // Kept on the heap so the dialogs outlive their modal loops and go later with their owner.
  auto outer = std::make_unique<TestWindow>(kDialog);
  auto inner = std::make_unique<TestWindow>(kDialog);
  ASSERT_TRUE(outer->CreateTopLevel(main->GetHWND()));
  UINT outer_result = 99;
  UINT inner_result = 99;
  outer->onNotify = [&](DuiLib::TNotifyUI& msg) {
    if (msg.sType != L"click" || msg.pSender->GetName() != L"ok") return;
    ASSERT_TRUE(inner->CreateTopLevel(outer->GetHWND()));
    UiDriver::WhenWindow(
        [&] { return ::IsWindowVisible(inner->GetHWND()) ? inner->GetHWND() : nullptr; },
        [&](HWND) { base::MessageLoop::current()->QuitAllWhenIdle(); });
    inner_result = inner->ShowModal();
  };
  UiDriver::WhenWindow(
      [&] { return ::IsWindowVisible(outer->GetHWND()) ? outer->GetHWND() : nullptr; },
      [&](HWND hwnd) { UiDriver::Click(hwnd, L"ok"); });
  bool timed_out = false;
  // The outer ShowModal runs as a task inside the RunLoop, so the quit has a surrounding loop to
  // end as well.
  loop_.PostTask(FROM_HERE, base::Closure([&] { outer_result = outer->ShowModal(); }));
  // If the quit never comes, this ends the loop after ten seconds and marks the test as timed out.
  loop_.PostDelayedTask(FROM_HERE, base::Closure([&] {
                          timed_out = true;
                          base::MessageLoop::current()->QuitNow();
                        }),
                        base::TimeDelta::FromSeconds(10));
  base::RunLoop().Run();
  EXPECT_FALSE(timed_out);
  // A modal loop ended by a quit rather than by Close returns 0.
  EXPECT_EQ(inner_result, 0u);
  EXPECT_EQ(outer_result, 0u);
  ASSERT_TRUE(::IsWindow(inner->GetHWND()));
  ASSERT_TRUE(::IsWindow(outer->GetHWND()));
  // Destroying the owner takes both dialogs along.
  const HWND inner_hwnd = inner->GetHWND();
  ::DestroyWindow(main->GetHWND());
  // The inner and outer dialogs are owned by main, so destroying main destroys both.
  EXPECT_FALSE(::IsWindow(inner_hwnd));
  // Nothing is left that quits a loop by itself.
  base::RunLoop idle;
  loop_.PostTask(FROM_HERE, idle.QuitClosure());
  idle.Run();
}

// A press on the caption's bare area hands a move to the window manager;
// a press on a button there, or below the caption, does not.
TEST_F(WindowTest, PressOnTheBareCaptionBeginsAMove) {
  // caption 0,0,0,40 makes the top 40 pixels a caption.
  TestWindow* window = Show(
      L"<Window size=\"300,200\" caption=\"0,0,0,40\"><VerticalLayout>"
      L"<HorizontalLayout height=\"40\"><Label name=\"title\" width=\"100\" text=\"T\"/>"
      L"<Control/><Button name=\"close\" width=\"40\"/></HorizontalLayout>"
      L"<Control name=\"body\"/></VerticalLayout></Window>");
  const HWND hwnd = window->GetHWND();
  ::SetWindowPos(hwnd, nullptr, 50, 60, 300, 200, SWP_NOZORDER);
  // The backend's record of move drags, each a window and the screen point of the press.
  const auto& drags = DuiLib::HeadlessBackend::Current()->move_drags();
  const size_t before = drags.size();
  ASSERT_TRUE(UiDriver::Click(hwnd, L"close"));
  ASSERT_TRUE(UiDriver::Click(hwnd, L"body"));
  // A press on the caption's button, or below the caption, hands no move over.
  EXPECT_EQ(drags.size(), before);
  // The label, and the empty space between the label and the button.
  for (const POINT at : {*UiDriver::CenterOf(hwnd, L"title"), POINT{200, 20}}) {
    SCOPED_TRACE(testing::Message() << at.x << "," << at.y);
    const size_t count = drags.size();
    ASSERT_TRUE(UiDriver::ClickAt(hwnd, at));
    ASSERT_EQ(drags.size(), count + 1);
    EXPECT_EQ(drags.back().first, hwnd);
    // The screen point is the window origin plus the client point: (200, 20) becomes (250, 80).
    EXPECT_EQ(drags.back().second.x, 50 + at.x);
    EXPECT_EQ(drags.back().second.y, 60 + at.y);
  }
}

TEST_F(WindowTest, CloseIsPostedAndTheHookMayRefuseIt) {
  std::vector<std::string> journal;
  // It deletes itself in OnFinalMessage, so the pointer is not used after the handle goes.
  auto* window = new JournalWindow("w", &journal);
  window->delete_on_final = true;
  const HWND hwnd = window->Create(nullptr, L"w", WS_POPUP, 0, 0, 0, 50, 50);
  ASSERT_TRUE(hwnd);
  window->veto_close = true;
  window->Close(1);
  EXPECT_TRUE(::IsWindow(hwnd)) << "Close posts; nothing happens before the loop runs";
  UiDriver::PumpUntilIdle();
  EXPECT_TRUE(::IsWindow(hwnd));
  // Only the veto is logged: the close never reached the base handler, so nothing was destroyed.
  EXPECT_EQ(journal, (std::vector<std::string>{"w:close-vetoed"}));
  window->veto_close = false;
  window->Close(1);
  EXPECT_TRUE(UiDriver::PumpUntil([&] { return !::IsWindow(hwnd); }));
  EXPECT_EQ(journal.back(), "w:final");
}

TEST_F(WindowTest, OwnedWindowsGoBeforeTheirOwnerAndFinalMessageComesAfterTheHandle) {
  std::vector<std::string> journal;
  JournalWindow owner("owner", &journal);
  JournalWindow owned("owned", &journal);
  JournalWindow child("child", &journal);
  const HWND owner_hwnd = owner.Create(nullptr, L"o", WS_POPUP, 0, 0, 0, 100, 100);
  ASSERT_TRUE(owned.Create(owner_hwnd, L"p", WS_POPUP, 0, 0, 0, 50, 50));
  ASSERT_TRUE(child.Create(owner_hwnd, L"c", WS_CHILD, 0, 0, 0, 20, 20));
  ::DestroyWindow(owner_hwnd);
  // Children and owned windows are destroyed before their owner, and each final message follows
  // its own destroy.
  EXPECT_EQ(journal, (std::vector<std::string>{"child:destroy", "child:final", "owned:destroy",
                                               "owned:final", "owner:destroy", "owner:final"}));
  EXPECT_EQ(owner.GetHWND(), nullptr);
}

TEST_F(WindowTest, ParentThatIsNoWindowIsRefused) {
  std::vector<std::string> journal;
  JournalWindow window("w", &journal);
  // A handle value that names no window makes Create fail before any message reaches the object.
  EXPECT_EQ(window.Create(reinterpret_cast<HWND>(0x1234), L"w", WS_CHILD, 0, 0, 0, 10, 10),
            nullptr);
  EXPECT_TRUE(journal.empty());
}

TEST_F(WindowTest, ActivationMovesWithShowHideAndDestruction) {
  std::vector<std::string> journal;
  JournalWindow first("a", &journal);
  JournalWindow second("b", &journal);
  // Created visible, a is activated at once.
  const HWND a = first.Create(nullptr, L"a", WS_POPUP | WS_VISIBLE, 0, 0, 0, 10, 10);
  const HWND b = second.Create(a, L"b", WS_POPUP, 0, 0, 0, 10, 10);
  EXPECT_EQ(::GetActiveWindow(), a);
  second.ShowWindow(true, false);
  EXPECT_EQ(::GetActiveWindow(), a) << "shown without activation";
  second.ShowWindow(true, true);
  EXPECT_EQ(::GetActiveWindow(), b);
  UiDriver::Deactivate();
  EXPECT_EQ(::GetActiveWindow(), nullptr);
  ::SetActiveWindow(b);
  ::DestroyWindow(b);
  EXPECT_EQ(::GetActiveWindow(), a) << "the owner takes over";
  // Each activation change is logged for both windows: a loses to b, Deactivate leaves b inactive,
  // and when b is destroyed its owner a becomes active again.
  EXPECT_EQ(journal, (std::vector<std::string>{"a:active", "a:inactive", "b:active", "b:inactive",
                                               "b:active", "b:inactive", "b:destroy", "b:final",
                                               "a:active"}));
}

// The desktop may report the focus it gave a window after the window was
// minimised; the report must not make the minimised window active again.
TEST_F(WindowTest, AFocusReportAfterAMinimiseLeavesTheWindowMinimised) {
  std::vector<std::string> journal;
  JournalWindow window("a", &journal);
  const HWND a = window.Create(nullptr, L"a", WS_POPUP | WS_VISIBLE, 0, 0, 0, 10, 10);
  ASSERT_EQ(::GetActiveWindow(), a);
  ::ShowWindow(a, SW_MINIMIZE);
  EXPECT_EQ(::GetActiveWindow(), nullptr);
  // Reports focus for a while it is minimised; the window must stay iconic and inactive.
  DuiLib::WindowSystem::Get().NotifyActivated(a, true);
  EXPECT_TRUE(::IsIconic(a));
  EXPECT_EQ(::GetActiveWindow(), nullptr);
  ::ShowWindow(a, SW_RESTORE);
  // The same report after a restore does activate it.
  DuiLib::WindowSystem::Get().NotifyActivated(a, true);
  EXPECT_EQ(::GetActiveWindow(), a);
}

TEST_F(WindowTest, PostMessageFromAnotherThreadArrivesInOrderAndIsDroppedWhenTheWindowIsGone) {
  std::vector<std::string> journal;
  auto* window = new JournalWindow("w", &journal);
  window->delete_on_final = true;
  const HWND hwnd = window->Create(nullptr, L"w", WS_POPUP, 0, 0, 0, 10, 10);
  // Posting from a worker thread succeeds and keeps its order; sending from there is refused with
  // 0.
  std::thread worker([hwnd] {
    for (WPARAM i = 0; i < 3; ++i) EXPECT_TRUE(::PostMessage(hwnd, WM_USER + 1, i, 0));
    // Sending belongs to the UI thread: refused here.
    EXPECT_EQ(::SendMessage(hwnd, WM_USER + 2, 0, 0), 0);
  });
  worker.join();
  EXPECT_TRUE(UiDriver::PumpUntil([&] { return journal.size() == 3; }));
  EXPECT_EQ(journal, (std::vector<std::string>{"w:user1,0", "w:user1,1", "w:user1,2"}));

  ::PostMessage(hwnd, WM_USER + 3, 0, 0);
  ::DestroyWindow(hwnd);
  // Once the handle is gone, posting to it fails.
  std::thread late([hwnd] { EXPECT_FALSE(::PostMessage(hwnd, WM_USER + 4, 0, 0)); });
  late.join();
  UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(20));
  // WM_USER + 3 was queued before the destroy and never logged, so queued messages die with the
  // window.
  EXPECT_EQ(journal.back(), "w:final") << "queued and late messages to a gone window are dropped";
}

TEST_F(WindowTest, CentresOnTheOwnerInsideTheWorkArea) {
  DuiLib::HeadlessBackend::Current()->SetWorkArea(RECT{0, 0, 1000, 800});
  std::vector<std::string> journal;
  JournalWindow owner("o", &journal);
  JournalWindow dialog("d", &journal);
  const HWND o = owner.Create(nullptr, L"o", WS_POPUP | WS_VISIBLE, 0, 100, 100, 400, 300);
  dialog.Create(o, L"d", WS_POPUP, 0, 0, 0, 200, 100);
  dialog.CenterWindow();
  RECT rect;
  ::GetWindowRect(dialog.GetHWND(), &rect);
  // The owner spans 100..500 by 100..400, with its centre at (300, 250); the 200x100 dialog
  // centred there spans 200..400 by 200..300.
  EXPECT_EQ(rect, (RECT{200, 200, 400, 300}));
  ::SetWindowPos(o, nullptr, 900, 700, 400, 300, SWP_NOZORDER);
  dialog.CenterWindow();
  ::GetWindowRect(dialog.GetHWND(), &rect);
  // Centred on the moved owner the dialog would span 1000..1200 by 800..900; it is pushed back so
  // its right and bottom edges meet the work area at 1000 and 800.
  EXPECT_EQ(rect, (RECT{800, 700, 1000, 800})) << "kept inside the work area";
}

TEST_F(WindowTest, ChildWindowsPaintIntoTheirParentsPicture) {
  TestWindow* main = Show(L"<Window size=\"100,80\"><Container bkcolor=\"#FF0000FF\"/></Window>");
  TestWindow child(L"<Window><Container bkcolor=\"#FFFF0000\"/></Window>");
  ASSERT_TRUE(child.Create(main->GetHWND(), L"c", WS_CHILD | WS_VISIBLE, 0, 10, 10, 20, 20));
  auto image = DuiLib::RenderWindowImage(main->GetHWND());
  ASSERT_TRUE(image);
  // The child covers 10..29 on both axes, so (15, 15) is red and (5, 5) and (35, 35) show the
  // parent's blue.
  EXPECT_EQ(image->pixel(5, 5), 0xFF0000FFu);
  EXPECT_EQ(image->pixel(15, 15), 0xFFFF0000u);
  EXPECT_EQ(image->pixel(35, 35), 0xFF0000FFu);
}

// Counts the paints it receives.
class PaintCountingWindow : public TestWindow {
 public:
  using TestWindow::TestWindow;
  int paints = 0;

 protected:
  // Counts each WM_PAINT and passes it on unchanged.
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_PAINT) ++paints;
    return TestWindow::HandleMessage(message, wParam, lParam);
  }
};

TEST_F(WindowTest, WhatTheLayoutOfAPaintMovesIsPaintedByThatPaint) {
  // Built by hand and not shown yet, so the page can be attached before the first paint.
  PaintCountingWindow main(
      L"<Window size=\"200,120\"><VerticalLayout><Control height=\"20\"/>"
      L"<WindowLayout name=\"page\"/></VerticalLayout></Window>");
  ASSERT_NE(main.CreateTopLevel(), nullptr);
  TestWindow page(L"<Window><Container bkcolor=\"#FFFF0000\"/></Window>");
  ASSERT_TRUE(page.Create(main.GetHWND(), L"page", WS_CHILD | WS_VISIBLE, 0, 0, 0, 10, 10));
  main.Find<DuiLib::CWindowLayoutUI>(L"page")->Attach(page.GetHWND());
  main.ShowWindow(true, true);
  base::RunLoop().RunUntilIdle();
  RECT rect;
  ::GetWindowRect(page.GetHWND(), &rect);
  // The window sits at 100,100; the page control starts below the 20-pixel control and fills the
  // remaining 200x100.
  EXPECT_EQ(rect, (RECT{100, 120, 300, 220})) << "placed by the first paint's layout";
  // One paint laid out and drew everything, including the page moved during that layout.
  EXPECT_EQ(main.paints, 1) << "the child moved inside the painted area needs no second paint";

  main.GetPaintManager()->Invalidate();
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(main.paints, 2) << "a later change is painted";
}

// Records the drag it sees and accepts drops.
class RecordingDropTarget : public IDropTarget {
 public:
  // Counts references without ever deleting, since the target lives on the stack; the test checks
  // the count.
  ULONG AddRef() override { return static_cast<ULONG>(++references); }
  ULONG Release() override { return static_cast<ULONG>(--references); }
  // Collects the dragged paths and logs the point, which arrives in screen coordinates.
  HRESULT DragEnter(IDataObject* data, DWORD, POINTL point, DWORD* effect) override {
    files.clear();
    data->GetFiles(&files);
    journal.push_back("enter " + std::to_string(point.x) + "," + std::to_string(point.y));
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  // Answers LINK on every move, and DropFiles is expected to report LINK even though Drop answers
  // NONE.
  HRESULT DragOver(DWORD, POINTL, DWORD* effect) override {
    journal.push_back("over");
    *effect = DROPEFFECT_LINK;
    return S_OK;
  }
  HRESULT DragLeave() override {
    journal.push_back("leave");
    return S_OK;
  }
  HRESULT Drop(IDataObject*, DWORD, POINTL, DWORD* effect) override {
    journal.push_back("drop");
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  int references = 0;
  std::vector<std::wstring> files;
  std::vector<std::string> journal;
};

TEST_F(WindowTest, DroppedFilesReachTheRegisteredTargetWithScreenPoints) {
  TestWindow* window = Show(kDialog);
  const HWND hwnd = window->GetHWND();
  RecordingDropTarget target;
  EXPECT_FALSE(UiDriver::DropFiles(hwnd, POINT{5, 5}, {L"/a"}).has_value()) << "no target yet";
  ASSERT_EQ(RegisterDragDrop(hwnd, &target), S_OK);
  // A second registration for the same window fails and takes no extra reference, so the count
  // stays 1.
  EXPECT_EQ(RegisterDragDrop(hwnd, &target), E_FAIL);
  EXPECT_EQ(target.references, 1);
  const auto effect = UiDriver::DropFiles(hwnd, POINT{5, 6}, {L"/videos/a.mp4", L"/videos/b.mkv"});
  EXPECT_EQ(effect, DROPEFFECT_LINK);
  EXPECT_EQ(target.files, (std::vector<std::wstring>{L"/videos/a.mp4", L"/videos/b.mkv"}));
  // The window sits at (100, 100) on the screen.
  EXPECT_EQ(target.journal, (std::vector<std::string>{"enter 105,106", "over", "drop"}));
  ASSERT_EQ(RevokeDragDrop(hwnd), S_OK);
  // Revoking releases the one reference taken at registration.
  EXPECT_EQ(target.references, 0);
}

TEST_F(WindowTest, FileDialogsAndMenusTakeTheDriversAnswers) {
  TestWindow* window = Show(kDialog);
  std::vector<std::wstring> paths;
  // Answers the next file dialog with two paths.
  UiDriver::AnswerNextFileDialog({L"/v/1.mp4", L"/v/2.mp4"});
  DuiLib::FileDialogRequest request;
  request.owner = window->GetHWND();
  request.filter = L"视频|*.mp4";
  EXPECT_TRUE(DuiLib::RunFileDialog(request, &paths));
  EXPECT_EQ(paths, (std::vector<std::wstring>{L"/v/1.mp4"})) << "single selection keeps the first";
  // A cancelled dialog returns false and leaves paths empty.
  UiDriver::CancelNextFileDialog();
  EXPECT_FALSE(DuiLib::RunFileDialog(request, &paths));
  EXPECT_TRUE(paths.empty());
  EXPECT_FALSE(DuiLib::RunFileDialog(request, &paths)) << "unanswered dialogs are cancelled";

  HMENU menu = ::CreatePopupMenu();
  HMENU tray = ::CreatePopupMenu();
  ::AppendMenuW(tray, MF_STRING, 40002, L"打开");
  ::AppendMenuW(tray, MF_STRING, 40003, L"退出");
  ::AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(tray), L"托盘");
  ASSERT_EQ(::GetSubMenu(menu, 0), tray);
  std::vector<std::string> journal;
  JournalWindow owner("w", &journal);
  owner.Create(nullptr, L"w", WS_POPUP, 0, 0, 0, 10, 10);
  // Without TPM_RETURNCMD, the choice is posted to the owner as WM_COMMAND, and the call itself
  // returns true.
  UiDriver::AnswerNextMenu(40003);
  EXPECT_TRUE(::TrackPopupMenu(::GetSubMenu(menu, 0), TPM_RIGHTBUTTON, 10, 10, 0, owner.GetHWND(),
                               nullptr));
  // The backend records the items of the menu shown last: the tray submenu's two entries.
  EXPECT_EQ(DuiLib::HeadlessBackend::Current()->last_menu().size(), 2u);
  EXPECT_EQ(DuiLib::HeadlessBackend::Current()->last_menu()[1].text, L"退出");
  EXPECT_TRUE(UiDriver::PumpUntil([&] { return !journal.empty(); }));
  EXPECT_EQ(journal, (std::vector<std::string>{"w:command40003"}))
      << "the choice arrives as WM_COMMAND";
  UiDriver::AnswerNextMenu(40002);
  // With TPM_RETURNCMD the chosen id is returned directly.
  EXPECT_EQ(::TrackPopupMenu(tray, TPM_RETURNCMD, 0, 0, 0, owner.GetHWND(), nullptr), 40002);
  ::DestroyMenu(menu);
}

// A file dialog held open runs a nested loop: an answer closes it with its
// paths; a quit of every loop closes it as cancelled, and spends its answer.
TEST_F(WindowTest, AQuitClosesAnOpenFileDialogAsCancelled) {
  TestWindow* window = Show(kDialog);
  DuiLib::HeadlessBackend* desktop = DuiLib::HeadlessBackend::Current();
  // A held dialog stays open in a nested loop until it is closed or every loop quits.
  desktop->HoldFileDialogs(true);
  DuiLib::FileDialogRequest request;
  request.owner = window->GetHWND();
  std::vector<std::wstring> paths;
  bool open = false;
  // Whatever goes wrong, the dialog does not stay open for good.
  loop_.PostDelayedTask(FROM_HERE, base::Closure([desktop] { desktop->CloseFileDialog(); }),
                        base::TimeDelta::FromSeconds(30));

  UiDriver::AnswerNextFileDialog({L"/v/picked.mp4"});
  // Runs inside the dialog's nested loop: it sees the dialog open, then closes it, which hands
  // over the answer.
  loop_.PostTask(FROM_HERE, base::Closure([&] {
                   open = desktop->file_dialog_open();
                   desktop->CloseFileDialog();
                 }));
  EXPECT_TRUE(DuiLib::RunFileDialog(request, &paths));
  EXPECT_TRUE(open);
  EXPECT_EQ(paths, (std::vector<std::wstring>{L"/v/picked.mp4"}));

  UiDriver::AnswerNextFileDialog({L"/v/never.mp4"});
  open = false;
  loop_.PostTask(FROM_HERE, base::Closure([&] {
                   open = desktop->file_dialog_open();
                   // A quit of every loop closes the dialog as cancelled and spends the pending
                   // answer.
                   base::MessageLoop::current()->QuitAllWhenIdle();
                 }));
  EXPECT_FALSE(DuiLib::RunFileDialog(request, &paths));
  EXPECT_TRUE(open);
  EXPECT_TRUE(paths.empty());
  EXPECT_FALSE(desktop->file_dialog_open());
  desktop->HoldFileDialogs(false);
  EXPECT_FALSE(DuiLib::RunFileDialog(request, &paths)) << "the closed dialog's answer is left";
}

// While a call blocks the UI thread, input waits in the backend's queue, as a
// desktop's events wait in its connection. What arrived during the call is
// dropped once the loop runs again: clicks, keys, and later the release of a
// press made during the call. The release of a press made before the call
// still arrives, and input after the call works.
TEST_F(WindowTest, InputThatArrivesDuringABlockingCallIsDropped) {
  TestWindow* window = Show(kDialog);
  const HWND hwnd = window->GetHWND();
  DuiLib::HeadlessBackend* desktop = DuiLib::HeadlessBackend::Current();
  const POINT ok = *UiDriver::CenterOf(hwnd, L"ok");
  const POINT cancel = *UiDriver::CenterOf(hwnd, L"cancel");
  // ScopedBlockingCall marks the UI thread as blocked while another thread queues input; join
  // keeps the call open until all of it is queued.
  const auto blocking = [](const std::function<void()>& arrivals) {
    const DuiLib::ScopedBlockingCall call;
    std::thread(arrivals).join();
  };
  // Input times are in milliseconds: what follows a call comes a tick later.
  const auto next_tick = [desktop] {
    const uint32_t now = desktop->GetInputTime();
    // Waits until the backend's input clock moves on, so later input is timestamped after the
    // call.
    ASSERT_TRUE(WaitUntil([&] { return desktop->GetInputTime() != now; }));
  };

  // This press reaches the ok button before the call, so its release, queued during the call,
  // still completes the click.
  ASSERT_TRUE(
      WindowSystem::Get().DispatchInput(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(ok.x, ok.y)));
  blocking([&] {
    desktop->QueueInput(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(ok.x, ok.y));
    UiDriver::QueueClick(hwnd, cancel);
    UiDriver::QueueKeyPress(hwnd, VK_RETURN);
    desktop->QueueInput(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(cancel.x, cancel.y));
  });
  ASSERT_TRUE(UiDriver::PumpQueuedInput());
  // Only ok clicks; the click on cancel, the Return key and the extra press on cancel that arrived
  // during the call are all dropped.
  EXPECT_EQ(window->Of(L"click"), (std::vector<std::wstring>{L"click:ok"}));

  next_tick();
  desktop->QueueInput(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(cancel.x, cancel.y));
  ASSERT_TRUE(UiDriver::PumpQueuedInput());
  EXPECT_EQ(window->Of(L"click").size(), 1u) << "the release of a dropped press acted";
  UiDriver::QueueClick(hwnd, cancel);
  UiDriver::QueueKeyPress(hwnd, VK_RETURN);
  ASSERT_TRUE(UiDriver::PumpQueuedInput());
  // The queued click on cancel focuses it, and Return then clicks the focused cancel a second
  // time.
  EXPECT_EQ(window->Of(L"click"),
            (std::vector<std::wstring>{L"click:ok", L"click:cancel", L"click:cancel"}));
}

TEST_F(WindowTest, TrayIconsLiveWithTheirWindow) {
  TestWindow* window = Show(kDialog);
  NOTIFYICONDATAW data;
  data.hWnd = window->GetHWND();
  data.uID = 104;
  data.uFlags = NIF_MESSAGE | NIF_TIP;
  data.uCallbackMessage = 1210;
  wcscpy(data.szTip, L"上传助手");
  ASSERT_TRUE(::Shell_NotifyIconW(NIM_ADD, &data));
  // Adding the same window and id twice fails; only one icon is kept.
  EXPECT_FALSE(::Shell_NotifyIconW(NIM_ADD, &data));
  const auto& icons = DuiLib::HeadlessBackend::Current()->tray_icons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons.begin()->second.tip, L"上传助手");
  EXPECT_EQ(icons.begin()->second.callbackMessage, 1210u);
  ::DestroyWindow(window->GetHWND());
  // Destroying the window removes its tray icons.
  EXPECT_TRUE(DuiLib::HeadlessBackend::Current()->tray_icons().empty());
}

TEST_F(WindowTest, AWindowLayoutCarriesAChildWindowAndTheDriverReachesItsControls) {
  TestWindow* main = Show(
      L"<Window size=\"200,120\"><VerticalLayout><Control height=\"20\"/>"
      L"<TabLayout name=\"tabs\"><WindowLayout name=\"page\"/><Control name=\"other\"/></TabLayout>"
      L"</VerticalLayout></Window>");
  TestWindow page(
      L"<Window><VerticalLayout><Button name=\"inside\" height=\"30\"/></VerticalLayout></Window>");
  // Created without WS_VISIBLE; the window layout places it and shows it.
  ASSERT_TRUE(page.Create(main->GetHWND(), L"page", WS_CHILD, 0, 0, 0, 10, 10));
  main->Find<DuiLib::CWindowLayoutUI>(L"page")->Attach(page.GetHWND());
  main->GetPaintManager()->UpdateLayout();
  RECT rect;
  ::GetWindowRect(page.GetHWND(), &rect);
  EXPECT_EQ(rect, (RECT{100, 120, 300, 220})) << "placed over the control, in screen coordinates";
  EXPECT_TRUE(::IsWindowVisible(page.GetHWND()));
  // The driver finds which window holds a named control, here the child page.
  EXPECT_EQ(UiDriver::WindowOf(main->GetHWND(), L"inside"), page.GetHWND());
  ASSERT_TRUE(UiDriver::Click(main->GetHWND(), L"inside"));
  EXPECT_EQ(page.Of(L"click"), (std::vector<std::wstring>{L"click:inside"}));
  main->Find<DuiLib::CTabLayoutUI>(L"tabs")->SelectItem(1);
  EXPECT_FALSE(::IsWindowVisible(page.GetHWND())) << "hidden with its tab";
  // Once the page is hidden, the driver no longer finds its controls.
  EXPECT_EQ(UiDriver::FindControl(main->GetHWND(), L"inside"), nullptr);
}

}  // namespace
}  // namespace zl::test
