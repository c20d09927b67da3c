/*
 * Implements the Windows-named window functions mostly by forwarding to the WindowSystem singleton
 * or its backend, adapting arguments where the meanings differ: a null title becomes empty, and
 * MoveWindow becomes SetWindowPos with no z-order change. Focus, foreground and active window all
 * map onto the one active window of WindowSystem. Icons, image cursors and pop-up menus have no
 * window-layer record, so they live in a process-wide table keyed by handles drawn from one
 * counter. Menus are kept as flat entry lists and turned into MenuItem trees only when shown or
 * read. Standard cursors need no table entry, because their handle is the IDC_ number itself.
 */
#include "platform/skindo/window/window_api.h"

#include <algorithm>
#include <cwchar>
#include <unordered_map>

#include "platform/fundo/strings.h"
#include "platform/orvo/image.h"
#include "platform/skindo/window/window_system.h"

namespace {

using DuiLib::WindowSystem;

WindowSystem& System() { return WindowSystem::Get(); }

// Icons, image cursors and menus made through this API, by handle.
struct ShellObjects {
  struct MenuEntry {
    UINT flags;
    UINT_PTR id;  // a command, or the HMENU of a sub-menu (MF_POPUP)
    std::wstring text;
  };
  // `built` holds the last tree made by GetMenuItems, so the pointer that call returns has
  // something to point at until the next call for this menu or its destruction.
  struct Menu {
    std::vector<MenuEntry> entries;
    std::vector<DuiLib::MenuItem> built;
  };
  struct Cursor {
    std::shared_ptr<Orvo::Image> image;
    POINT hotSpot;
  };

  // The counter is bumped before use, so the first handle issued is 0x1000010, the next 0x1000020.
  // Icons, cursors and menus share it, so no two objects of any kind made in one run get the same
  // handle.
  uintptr_t next = 0x1000000;
  std::unordered_map<HICON, std::shared_ptr<Orvo::Image>> icons;
  std::unordered_map<HCURSOR, Cursor> cursors;
  std::unordered_map<HMENU, Menu> menus;

  uintptr_t NextHandle() { return next += 16; }
};

// Allocated once and never freed, so the table stays usable even during static destruction.
ShellObjects& Objects() {
  static auto* objects = new ShellObjects;
  return *objects;
}

// LoadCursor and GetStandardCursorId treat every number from IDC_ARROW to IDC_HAND, inclusive, as
// a standard cursor handle.
constexpr int kFirstStandardCursor = IDC_ARROW;
constexpr int kLastStandardCursor = IDC_HAND;

// Follows MF_POPUP entries, whose id holds a sub-menu handle, into child lists. Unknown handles
// yield an empty list. Recursion stops past depth 8, so a menu appended as its own sub-menu ends:
// depths 0 to 8 are filled, and the ninth level's child list is empty.
std::vector<DuiLib::MenuItem> BuildMenu(HMENU menu, int depth) {
  std::vector<DuiLib::MenuItem> items;
  auto found = Objects().menus.find(menu);
  if (found == Objects().menus.end() || depth > 8) return items;
  for (const auto& entry : found->second.entries) {
    DuiLib::MenuItem item;
    item.flags = entry.flags;
    item.text = entry.text;
    if (entry.flags & MF_POPUP)
      item.children = BuildMenu(reinterpret_cast<HMENU>(entry.id), depth + 1);
    else
      item.id = static_cast<UINT>(entry.id);
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace

BOOL IsWindow(HWND hwnd) { return System().IsWindow(hwnd); }
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return System().SendMessage(hwnd, message, wParam, lParam);
}
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return System().PostMessage(hwnd, message, wParam, lParam);
}
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return System().DefWindowProc(hwnd, message, wParam, lParam);
}
BOOL DestroyWindow(HWND hwnd) { return System().DestroyWindow(hwnd); }

BOOL ShowWindow(HWND hwnd, int command) { return System().ShowWindow(hwnd, command); }
BOOL IsWindowVisible(HWND hwnd) { return System().IsWindowVisible(hwnd); }
BOOL IsIconic(HWND hwnd) { return System().IsIconic(hwnd); }
BOOL IsZoomed(HWND hwnd) { return System().IsZoomed(hwnd); }
BOOL EnableWindow(HWND hwnd, BOOL enable) { return System().EnableWindow(hwnd, enable != FALSE); }
BOOL IsWindowEnabled(HWND hwnd) { return System().IsWindowEnabled(hwnd); }
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  return System().SetWindowPos(hwnd, insertAfter, x, y, cx, cy, flags);
}
// A false repaint adds SWP_NOREDRAW, and z-order and activation are always left unchanged.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return System().SetWindowPos(hwnd, nullptr, x, y, width, height,
                               SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}
BOOL GetWindowRect(HWND hwnd, RECT* rect) { return System().GetWindowRect(hwnd, rect); }
BOOL GetClientRect(HWND hwnd, RECT* rect) { return System().GetClientRect(hwnd, rect); }
BOOL ClientToScreen(HWND hwnd, POINT* point) { return System().ClientToScreen(hwnd, point); }
BOOL ScreenToClient(HWND hwnd, POINT* point) { return System().ScreenToClient(hwnd, point); }
HWND GetParent(HWND hwnd) { return System().GetParent(hwnd); }
HWND GetWindowOwner(HWND hwnd) { return System().GetOwner(hwnd); }
BOOL SetWindowText(HWND hwnd, const wchar_t* text) {
  return System().SetWindowText(hwnd, text ? text : L"");
}
std::wstring GetWindowText(HWND hwnd) { return System().GetWindowText(hwnd); }
LONG GetWindowLong(HWND hwnd, int index) { return System().GetWindowLong(hwnd, index); }
LONG SetWindowLong(HWND hwnd, int index, LONG value) {
  return System().SetWindowLong(hwnd, index, value);
}

// Returns the previous active window only if the switch succeeded, else null.
HWND SetActiveWindow(HWND hwnd) {
  const HWND old = System().GetActiveWindow();
  return System().SetActiveWindow(hwnd) ? old : nullptr;
}
HWND GetActiveWindow() { return System().GetActiveWindow(); }
BOOL SetForegroundWindow(HWND hwnd) { return System().SetActiveWindow(hwnd); }
HWND GetForegroundWindow() { return System().GetActiveWindow(); }
// A window with a parent reports success and nothing changes; a top-level window is activated.
BOOL BringWindowToTop(HWND hwnd) {
  if (!System().IsWindow(hwnd)) return FALSE;
  return System().GetParent(hwnd) ? TRUE : System().SetActiveWindow(hwnd);
}
// Focus is the active window. SetFocus(nullptr) changes nothing and only returns the current one.
HWND SetFocus(HWND hwnd) {
  const HWND old = System().GetActiveWindow();
  if (hwnd) System().SetActiveWindow(hwnd);
  return old;
}
HWND GetFocus() { return System().GetActiveWindow(); }

HWND SetCapture(HWND hwnd) { return System().SetCapture(hwnd); }
BOOL ReleaseCapture() { return System().ReleaseCapture(); }
HWND GetCapture() { return System().GetCapture(); }

// The timer-procedure argument is ignored, so expiry can only arrive through whatever
// WindowSystem::SetTimer delivers.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, void*) {
  return System().SetTimer(hwnd, id, elapse);
}
BOOL KillTimer(HWND hwnd, UINT_PTR id) { return System().KillTimer(hwnd, id); }

// The erase flag is ignored.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL) {
  return System().InvalidateRect(hwnd, rect);
}
BOOL ValidateRect(HWND hwnd, const RECT* rect) { return System().ValidateRect(hwnd, rect); }
BOOL UpdateWindow(HWND hwnd) { return System().UpdateWindow(hwnd); }
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) { return System().BeginPaint(hwnd, paint); }
// Returns TRUE without calling the window system.
BOOL EndPaint(HWND, const PAINTSTRUCT*) { return TRUE; }

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  *point = System().backend().GetCursorPos();
  return TRUE;
}

// Only Shift and Control are reported, from WindowSystem's MK_ modifier flags. 0x8000 sets the
// sign bit, so a held key reads negative. Other keys and toggle states always read 0.
short GetKeyState(int key) {
  const WPARAM modifiers = System().GetModifiers();
  if (key == static_cast<int>(VK_SHIFT))
    return (modifiers & MK_SHIFT) ? static_cast<short>(0x8000) : 0;
  if (key == static_cast<int>(VK_CONTROL))
    return (modifiers & MK_CONTROL) ? static_cast<short>(0x8000) : 0;
  return 0;
}

// A number outside the standard range gives null.
HCURSOR LoadCursor(HINSTANCE, int id) {
  if (id < kFirstStandardCursor || id > kLastStandardCursor) return nullptr;
  return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(id));
}

int GetStandardCursorId(HCURSOR cursor) {
  const auto value = reinterpret_cast<uintptr_t>(cursor);
  if (value < kFirstStandardCursor || value > kLastStandardCursor) return 0;
  return static_cast<int>(value);
}

// Applies to the capturing window if there is one, else to the window under the pointer. Always
// returns null, not the previous cursor.
HCURSOR SetCursor(HCURSOR cursor) {
  const HWND window = System().GetCapture() ? System().GetCapture() : System().GetMouseWindow();
  if (window) System().SetCursor(window, cursor);
  return nullptr;
}

// Only fields whose NIF_ flag is set are copied. An absent callback message or icon becomes 0 or
// null, and the tray menu is left empty; `action` goes to the backend unchecked.
BOOL Shell_NotifyIconW(DWORD action, NOTIFYICONDATAW* data) {
  if (!data || !System().IsWindow(data->hWnd)) return FALSE;
  DuiLib::TrayIconState state;
  state.owner = data->hWnd;
  state.id = data->uID;
  state.callbackMessage = (data->uFlags & NIF_MESSAGE) ? data->uCallbackMessage : 0;
  state.icon = (data->uFlags & NIF_ICON) ? data->hIcon : nullptr;
  if (data->uFlags & NIF_TIP) state.tip = data->szTip;
  if (data->uFlags & NIF_INFO) {
    state.balloonTitle = data->szInfoTitle;
    state.balloonText = data->szInfo;
  }
  return System().backend().UpdateTrayIcon(action, state);
}

// operator[] default-constructs an empty entry list, which registers the handle so AppendMenuW
// accepts it.
HMENU CreatePopupMenu() {
  const auto menu = reinterpret_cast<HMENU>(Objects().NextHandle());
  Objects().menus[menu];
  return menu;
}

// Unknown handles give FALSE, and null text is stored as empty. A sub-menu handle in `id` is not
// checked until the menu is built.
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, const wchar_t* text) {
  auto found = Objects().menus.find(menu);
  if (found == Objects().menus.end()) return FALSE;
  found->second.entries.push_back({flags, id, text ? text : L""});
  return TRUE;
}

// Only an MF_POPUP entry yields a handle; command entries and out-of-range positions give null.
HMENU GetSubMenu(HMENU menu, int position) {
  auto found = Objects().menus.find(menu);
  if (found == Objects().menus.end() || position < 0 ||
      position >= static_cast<int>(found->second.entries.size()))
    return nullptr;
  const auto& entry = found->second.entries[static_cast<size_t>(position)];
  return (entry.flags & MF_POPUP) ? reinterpret_cast<HMENU>(entry.id) : nullptr;
}

// Child handles are gathered before erase, which invalidates `found`. Erasing the parent before
// visiting children also ends cycles: a menu that contains itself is gone when its child call
// runs, and that call returns FALSE. A sub-menu shared by two parents is destroyed with the first.
BOOL DestroyMenu(HMENU menu) {
  auto found = Objects().menus.find(menu);
  if (found == Objects().menus.end()) return FALSE;
  std::vector<HMENU> children;
  for (const auto& entry : found->second.entries)
    if (entry.flags & MF_POPUP) children.push_back(reinterpret_cast<HMENU>(entry.id));
  Objects().menus.erase(found);
  for (HMENU child : children) DestroyMenu(child);
  return TRUE;
}

// With TPM_RETURNCMD the command is returned cast to BOOL, 0 if none. Otherwise a chosen command
// is posted to `owner` as WM_COMMAND with the command in wParam.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  if (!Objects().menus.count(menu)) return FALSE;
  const UINT command = System().backend().RunPopupMenu(owner, BuildMenu(menu, 0), POINT{x, y});
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(command);
  if (command && owner) System().PostMessage(owner, WM_COMMAND, command, 0);
  return command != 0;
}

// TRUE only if the handle was in the table.
BOOL DestroyIcon(HICON icon) { return Objects().icons.erase(icon) > 0; }

BOOL DestroyCursor(HCURSOR cursor) { return Objects().cursors.erase(cursor) > 0; }

namespace DuiLib {

RECT GetWorkArea() { return WindowSystem::Get().backend().GetWorkArea(); }

// Always reports success, whatever the backend did.
bool SetClipboardText(const std::wstring& text) {
  WindowSystem::Get().backend().SetClipboardText(text);
  return true;
}

std::wstring GetClipboardText() { return WindowSystem::Get().backend().GetClipboardText(); }

// Clearing first means a cancelled dialog never leaves earlier paths behind.
bool RunFileDialog(const FileDialogRequest& request, std::vector<std::wstring>* paths) {
  if (!paths) return false;
  paths->clear();
  return WindowSystem::Get().backend().RunFileDialog(request, paths);
}

// Each instance brackets one BeginBlockingCall/EndBlockingCall pair on WindowSystem.
ScopedBlockingCall::ScopedBlockingCall() { WindowSystem::Get().BeginBlockingCall(); }

ScopedBlockingCall::~ScopedBlockingCall() { WindowSystem::Get().EndBlockingCall(); }

std::shared_ptr<Orvo::Image> RenderWindowImage(HWND hwnd) {
  return WindowSystem::Get().RenderWindow(hwnd);
}

bool PresentVideoFrame(HWND hwnd, std::shared_ptr<const Orvo::Image> frame) {
  return WindowSystem::Get().PresentVideoFrame(hwnd, std::move(frame));
}

// Null output pointers give false before WindowSystem is asked.
bool GetVideoFrameSize(HWND hwnd, int* width, int* height) {
  return width && height && WindowSystem::Get().GetVideoFrameSize(hwnd, width, height);
}

// Orvo loads from a UTF-8 path. A failed load returns null before a handle is drawn, so no handle
// is spent.
HICON LoadIconFromFile(const std::wstring& path) {
  const std::string utf8 = base::WideToUTF8(path);
  auto image = Orvo::Image::Load(utf8);
  if (!image) return nullptr;
  const auto icon = reinterpret_cast<HICON>(Objects().NextHandle());
  Objects().icons[icon] = std::move(image);
  return icon;
}

std::shared_ptr<Orvo::Image> GetIconImage(HICON icon) {
  auto found = Objects().icons.find(icon);
  return found == Objects().icons.end() ? nullptr : found->second;
}

HCURSOR CreateImageCursor(std::shared_ptr<Orvo::Image> image, POINT hotSpot) {
  if (!image) return nullptr;
  const auto cursor = reinterpret_cast<HCURSOR>(Objects().NextHandle());
  Objects().cursors[cursor] = {std::move(image), hotSpot};
  return cursor;
}

// `hotSpot` may be null if only the image is wanted.
std::shared_ptr<Orvo::Image> GetCursorImage(HCURSOR cursor, POINT* hotSpot) {
  auto found = Objects().cursors.find(cursor);
  if (found == Objects().cursors.end()) return nullptr;
  if (hotSpot) *hotSpot = found->second.hotSpot;
  return found->second.image;
}

// The tree is built from the entries as they stand now; later AppendMenuW calls reach the backend
// only if this is called again.
bool SetTrayIconMenu(HWND owner, UINT id, HMENU menu) {
  if (!Objects().menus.count(menu)) return false;
  return WindowSystem::Get().backend().SetTrayIconMenu(owner, id, BuildMenu(menu, 0));
}

bool IsTrayIconShown(HWND owner) { return WindowSystem::Get().backend().IsTrayIconShown(owner); }

// Each call rebuilds `built` in place. An earlier returned pointer therefore sees the new tree,
// and it stays valid only until DestroyMenu erases the menu.
const std::vector<MenuItem>* GetMenuItems(HMENU menu) {
  auto found = Objects().menus.find(menu);
  if (found == Objects().menus.end()) return nullptr;
  found->second.built = BuildMenu(menu, 0);
  return &found->second.built;
}

}  // namespace DuiLib

HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target) {
  return System().RegisterDragDrop(hwnd, target);
}
HRESULT RevokeDragDrop(HWND hwnd) { return System().RevokeDragDrop(hwnd); }
