/*
 * Implements UiDriver's simulated user on top of WindowSystem and the headless backend. Locate
 * lays out and searches a window and its visible child windows. The pointer helpers turn a found
 * control into the centre of the window that holds it, place the headless cursor there and
 * dispatch mouse messages in the order a real click produces. Keyboard and drag helpers send their
 * message sequences the same way, while queued input and answers for dialogs and menus go to the
 * headless backend. The pump helpers run nested RunLoops, which PollUntil quits by posting a check
 * again every kPollInterval.
 */
#include "tests/support/ui_driver.h"

#include <memory>
#include <utility>

#include "platform/fundo/message_loop.h"
#include "platform/fundo/run_loop.h"
#include "platform/orvo/image.h"
#include "platform/skindo/controls/combo.h"
#include "platform/skindo/window/headless_backend.h"
#include "platform/skindo/window/window_system.h"

namespace zl::test {

namespace {

using DuiLib::WindowSystem;

// With 2 ms between checks, a 15 s PumpUntil checks at most about 7500 times.
constexpr base::TimeDelta kPollInterval = base::TimeDelta::FromMilliseconds(2);

DuiLib::HeadlessBackend* Headless() { return DuiLib::HeadlessBackend::Current(); }

bool Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Answers false when the window layer refuses the input, as it does for a disabled window.
  return WindowSystem::Get().DispatchInput(hwnd, message, wParam, lParam);
}

LPARAM Point(POINT p) { return MAKELPARAM(p.x, p.y); }

void PlaceCursor(HWND hwnd, POINT client) {
  POINT screen = client;
  ::ClientToScreen(hwnd, &screen);
  // The backend's cursor is set in screen coordinates, so code that asks for the cursor position
  // sees where the message says the pointer is.
  if (Headless()) Headless()->SetCursorPos(screen);
}

// Files of a drag, as a data object.
class FileList : public IDataObject {
 public:
  explicit FileList(std::vector<std::wstring> files) : files_(std::move(files)) {}
  HRESULT GetFiles(std::vector<std::wstring>* files) override {
    if (!files) return E_INVALIDARG;
    *files = files_;
    return S_OK;
  }

 private:
  std::vector<std::wstring> files_;
};

// Runs a check on the loop every few milliseconds until it answers true or
// the deadline passes.
void PollUntil(std::shared_ptr<std::function<bool()>> check, base::TimeTicks deadline) {
  // The check runs before the deadline test, so even the last call gets one check.
  if ((*check)() || base::TimeTicks::Now() > deadline) return;
  // The closure holds the shared_ptr, so the function stays alive as long as a poll is queued, and
  // a caller can swap it out.
  base::MessageLoop::current()->PostDelayedTask(
      FROM_HERE, base::Closure([check, deadline] { PollUntil(check, deadline); }), kPollInterval);
}

}  // namespace

std::vector<HWND> UiDriver::TopLevelWindows() { return WindowSystem::Get().GetTopLevelWindows(); }

HWND UiDriver::FindWindowByTitle(const std::wstring& title) {
  const auto windows = TopLevelWindows();
  // The list is walked from the back, so of several matching windows the one last in the list is
  // returned.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    if (WindowSystem::Get().GetWindowText(*it) == title) return *it;
  return nullptr;
}

HWND UiDriver::FindWindowByClass(const std::wstring& className) {
  const auto windows = TopLevelWindows();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    if (WindowSystem::Get().GetClassName(*it) == className) return *it;
  return nullptr;
}

namespace {

// The window (the given one or a visible child window, depth first) whose
// paint manager knows the name, with the control.
std::pair<HWND, DuiLib::CControlUI*> Locate(HWND hwnd, const std::wstring& name) {
  if (DuiLib::CPaintManagerUI* manager = DuiLib::CPaintManagerUI::FromWindow(hwnd)) {
    // Layout comes first so the control found has current positions for CenterOf.
    manager->UpdateLayout();
    if (DuiLib::CControlUI* control = manager->FindControl(name)) return {hwnd, control};
  }
  for (HWND child : WindowSystem::Get().GetChildren(hwnd)) {
    // Hidden children, such as inactive tab pages, are skipped even when they hold the name.
    if (!::IsWindowVisible(child)) continue;
    const auto found = Locate(child, name);
    if (found.second) return found;
  }
  return {nullptr, nullptr};
}

}  // namespace

DuiLib::CControlUI* UiDriver::FindControl(HWND hwnd, const std::wstring& name) {
  return Locate(hwnd, name).second;
}

HWND UiDriver::WindowOf(HWND hwnd, const std::wstring& name) { return Locate(hwnd, name).first; }

std::optional<POINT> UiDriver::CenterOf(HWND hwnd, const std::wstring& name) {
  DuiLib::CControlUI* control = Locate(hwnd, name).second;
  if (!control || !control->IsVisible()) return std::nullopt;
  const RECT pos = control->GetPos();
  // An empty rectangle (not laid out, or of zero size) gives nullopt; otherwise {10,20,110,60}
  // gives (60,40).
  if (IsRectEmpty(pos)) return std::nullopt;
  return POINT{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2};
}

bool UiDriver::MoveTo(HWND hwnd, POINT client) {
  PlaceCursor(hwnd, client);
  return Send(hwnd, WM_MOUSEMOVE, 0, Point(client));
}

bool UiDriver::ClickAt(HWND hwnd, POINT client) {
  if (!MoveTo(hwnd, client)) return false;
  if (!Send(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, Point(client))) return false;
  return Send(hwnd, WM_LBUTTONUP, 0, Point(client));
}

bool UiDriver::Click(HWND hwnd, const std::wstring& name) {
  const auto center = CenterOf(hwnd, name);
  // The centre is in the coordinates of the holding window, so the click goes to that window, not
  // to hwnd.
  return center && ClickAt(WindowOf(hwnd, name), *center);
}

bool UiDriver::DoubleClick(HWND top, const std::wstring& name) {
  const HWND hwnd = WindowOf(top, name);
  const auto center = CenterOf(hwnd, name);
  if (!center || !ClickAt(hwnd, *center)) return false;
  // After a full click, the second press arrives as WM_LBUTTONDBLCLK, as Windows sends a double
  // click.
  if (!Send(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, Point(*center))) return false;
  return Send(hwnd, WM_LBUTTONUP, 0, Point(*center));
}

bool UiDriver::RightClick(HWND top, const std::wstring& name) {
  const HWND hwnd = WindowOf(top, name);
  const auto center = CenterOf(hwnd, name);
  if (!center || !MoveTo(hwnd, *center)) return false;
  if (!Send(hwnd, WM_RBUTTONDOWN, MK_RBUTTON, Point(*center))) return false;
  return Send(hwnd, WM_RBUTTONUP, 0, Point(*center));
}

bool UiDriver::Hover(HWND top, const std::wstring& name) {
  const HWND hwnd = WindowOf(top, name);
  const auto center = CenterOf(hwnd, name);
  if (!center || !MoveTo(hwnd, *center)) return false;
  return Send(hwnd, WM_MOUSEHOVER, 0, Point(*center));
}

bool UiDriver::Leave(HWND hwnd) { return Send(hwnd, WM_MOUSELEAVE, 0, 0); }

bool UiDriver::Wheel(HWND top, const std::wstring& name, int notches) {
  const HWND hwnd = WindowOf(top, name);
  const auto center = CenterOf(hwnd, name);
  if (!center || !MoveTo(hwnd, *center)) return false;
  // Wheel messages carry the point in screen coordinates, not client ones.
  POINT screen = *center;
  ::ClientToScreen(hwnd, &screen);
  // Positive notches scroll down, which is a negative delta: 3 notches send three messages of
  // -WHEEL_DELTA, and 0 sends none and answers true.
  const int step = notches > 0 ? -WHEEL_DELTA : WHEEL_DELTA;
  for (int i = 0; i < (notches > 0 ? notches : -notches); ++i)
    if (!Send(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, step), Point(screen))) return false;
  return true;
}

bool UiDriver::Drag(HWND hwnd, POINT from, POINT to) {
  if (!MoveTo(hwnd, from) || !Send(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, Point(from))) return false;
  // The pointer moves once halfway and once to the target with the button held, and those answers
  // aren't checked; from (0,0) to (100,40) the middle is (50,20).
  const POINT middle{(from.x + to.x) / 2, (from.y + to.y) / 2};
  for (POINT p : {middle, to}) {
    PlaceCursor(hwnd, p);
    Send(hwnd, WM_MOUSEMOVE, MK_LBUTTON, Point(p));
  }
  return Send(hwnd, WM_LBUTTONUP, 0, Point(to));
}

// Each UTF-16 unit goes as its own WM_CHAR with a repeat count of 1, and sending stops at the
// first one refused.
bool UiDriver::TypeText(HWND hwnd, const std::wstring& text) {
  for (wchar_t c : text)
    if (!Send(hwnd, WM_CHAR, static_cast<WPARAM>(c), 1)) return false;
  return true;
}

bool UiDriver::PressKey(HWND hwnd, WPARAM key, WPARAM modifiers) {
  WindowSystem::Get().SetModifiers(modifiers);
  // The key-down and the character of an editing key, as the GTK backend sends them.
  const bool down = WindowSystem::Get().DispatchKeyPress(hwnd, key, 1);
  // The key-down can close the window (Escape on a dialog); the key-up is then skipped and counts
  // as sent.
  const bool up = ::IsWindow(hwnd) ? Send(hwnd, WM_KEYUP, key, 1) : true;
  // Modifiers are reset even when the key-down was refused, so later input has no stray modifiers.
  WindowSystem::Get().SetModifiers(0);
  return down && up;
}

void UiDriver::QueueKeyPress(HWND hwnd, WPARAM key) { Headless()->QueueKeyPress(hwnd, key); }

void UiDriver::QueueClick(HWND hwnd, POINT client) { Headless()->QueueClick(hwnd, client); }

bool UiDriver::PumpQueuedInput() {
  // Uses PumpUntil's default limit; answers false if input is still queued then.
  return PumpUntil([] { return !Headless()->input_queued(); });
}

std::optional<DWORD> UiDriver::DropFiles(HWND hwnd, POINT client,
                                         const std::vector<std::wstring>& files) {
  IDropTarget* target = WindowSystem::Get().GetDropTarget(hwnd);
  if (!target) return std::nullopt;
  // The extra reference keeps the target alive through a drop that destroys the window.
  target->AddRef();
  POINT screen = client;
  ::ClientToScreen(hwnd, &screen);
  PlaceCursor(hwnd, client);
  const POINTL point{screen.x, screen.y};
  FileList data(files);
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_LINK;
  target->DragEnter(&data, 0, point, &effect);
  // Reset because DragEnter may have narrowed it. The answer is what DragOver leaves; Drop's
  // result is not returned.
  effect = DROPEFFECT_COPY | DROPEFFECT_LINK;
  target->DragOver(0, point, &effect);
  const DWORD over = effect;
  target->Drop(&data, 0, point, &effect);
  target->Release();
  return over;
}

void UiDriver::Deactivate() { WindowSystem::Get().DeactivateAll(); }

// The message is posted, so the window handles it only once the loop runs.
void UiDriver::Close(HWND hwnd, UINT value) { ::PostMessage(hwnd, WM_CLOSE, value, 0); }

bool UiDriver::SelectComboItem(HWND hwnd, const std::wstring& comboName, int index) {
  DuiLib::CControlUI* control = FindControl(hwnd, comboName);
  // GetInterface(L"Combo") gives null for a control that isn't a combo.
  auto* combo = control ? static_cast<DuiLib::CComboUI*>(control->GetInterface(L"Combo")) : nullptr;
  if (!combo || !Click(hwnd, comboName)) return false;
  // The click opened the pop-up. The items live in the pop-up's own window, so the item click uses
  // that window's coordinates.
  const HWND drop = combo->GetDropWindow();
  if (!drop) return false;
  DuiLib::CPaintManagerUI* manager = DuiLib::CPaintManagerUI::FromWindow(drop);
  if (!manager) return false;
  manager->UpdateLayout();
  auto* list = static_cast<DuiLib::CContainerUI*>(manager->GetRoot());
  DuiLib::CControlUI* item = list ? list->GetItemAt(index) : nullptr;
  if (!item || !item->IsVisible()) return false;
  const RECT pos = item->GetPos();
  return ClickAt(drop, POINT{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2});
}

void UiDriver::AnswerNextFileDialog(std::vector<std::wstring> paths) {
  // Without the headless backend, this answer and the two below are dropped.
  if (Headless()) Headless()->QueueFileDialogAnswer(std::move(paths));
}

void UiDriver::CancelNextFileDialog() {
  if (Headless()) Headless()->QueueFileDialogAnswer(std::nullopt);
}

void UiDriver::AnswerNextMenu(UINT command) {
  if (Headless()) Headless()->QueueMenuAnswer(command);
}

bool UiDriver::PumpUntil(const std::function<bool()>& condition, base::TimeDelta limit) {
  // A condition that is already true returns without running the loop.
  if (condition()) return true;
  const base::TimeTicks deadline = base::TimeTicks::Now() + limit;
  base::RunLoop loop;
  bool held = false;
  // Records the result in held and quits the loop once the condition holds or the deadline passes.
  auto check = std::make_shared<std::function<bool()>>([&] {
    held = condition();
    if (held || base::TimeTicks::Now() > deadline) loop.Quit();
    return held || base::TimeTicks::Now() > deadline;
  });
  // The 50 ms margin keeps polling until the check itself has seen the deadline pass and quit the
  // loop. With equal deadlines, polling could stop between the two clock readings and leave the
  // loop running.
  PollUntil(check, deadline + base::TimeDelta::FromMilliseconds(50));
  loop.Run();
  // The poll may still be queued; make it a no-op before `held` goes away.
  *check = [] { return true; };
  return held;
}

void UiDriver::PumpFor(base::TimeDelta duration) {
  base::RunLoop loop;
  // Everything due runs in the meantime; the loop quits when the delayed quit comes up.
  base::MessageLoop::current()->PostDelayedTask(FROM_HERE, loop.QuitClosure(), duration);
  loop.Run();
}

void UiDriver::PumpUntilIdle() {
  // Painting is scheduled by invalidation; a few rounds let it settle.
  for (int i = 0; i < 3; ++i) base::RunLoop().RunUntilIdle();
}

void UiDriver::WhenWindow(std::function<HWND()> find, std::function<void(HWND)> action,
                          base::TimeDelta limit) {
  const base::TimeTicks deadline = base::TimeTicks::Now() + limit;
  // Returns at once, and the caller's loop runs find on later polls. Because the check then
  // answers true, action runs at most once; past the limit nothing happens.
  auto check =
      std::make_shared<std::function<bool()>>([find = std::move(find), action = std::move(action)] {
        const HWND hwnd = find();
        if (!hwnd) return false;
        action(hwnd);
        return true;
      });
  PollUntil(check, deadline);
}

bool UiDriver::SaveScreenshot(HWND hwnd, const std::string& path) {
  auto image = DuiLib::RenderWindowImage(hwnd);
  // False when rendering gives no image or the PNG can't be written.
  return image && image->writePng(path);
}

}  // namespace zl::test
