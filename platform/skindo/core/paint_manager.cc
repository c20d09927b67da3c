/*
 * Runs one window's control tree. It maps native windows to managers, turns native messages into
 * control events and notifications, tracks hover, press, focus and capture, owns per-control
 * timers and async notifications, lays out and paints the root, and passes font, style and image
 * requests to its resource group. Each entry point that runs control code opens a DispatchScope
 * and keeps a copy of m_alive, so code after a handler can see that the manager was destroyed and
 * stop. Controls removed while a dispatch runs are detached and parked in a process-wide list,
 * then deleted once the dispatches that may still run their code have unwound.
 */
#include "platform/skindo/core/paint_manager.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/fundo/logging.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/strings.h"
#include "platform/orvo/graphics_context.h"
#include "platform/orvo/image.h"
#include "platform/orvo/image_cache.h"
#include "platform/skindo/core/container.h"
#include "platform/skindo/core/render_engine.h"
#include "platform/skindo/core/resource_manager.h"
#include "platform/skindo/core/ui_system.h"
#include "platform/skindo/window/window_api.h"
#include "platform/skindo/window/window_system.h"

namespace DuiLib {

namespace {

// Adds `item` once; false for null or an item already listed.
template <typename T>
bool AddOnce(std::vector<T*>& list, T* item) {
  if (!item || std::find(list.begin(), list.end(), item) != list.end()) return false;
  list.push_back(item);
  return true;
}

// False when `item` was not listed.
template <typename T>
bool RemoveAll(std::vector<T*>& list, T* item) {
  return std::erase(list, item) > 0;
}

// Native timer id reserved for the hover delay; per-control timers take their ids from
// m_nNextTimerId instead.
constexpr UINT_PTR kHoverTimerId = 0x0FF0;
// Posted to the window after an async notification is queued; MessageHandler answers it by
// delivering the queue.
constexpr UINT kAsyncNotifyMessage = WM_APP + 0x3F00;

// Native window to manager, shared by all managers; allocated once and never freed.
std::map<HWND, CPaintManagerUI*>& Managers() {
  static auto* managers = new std::map<HWND, CPaintManagerUI*>;
  return *managers;
}

// Monotonic time in milliseconds, cut to 32 bits, so it wraps after about 49.7 days.
DWORD Now() { return static_cast<DWORD>(g_get_monotonic_time() / 1000); }

// Signed coordinates from the low and high words of lParam, as mouse messages pack them.
POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

// Ignores its data and accepts any control offered.
CControlUI* FindAny(CControlUI* control, void*) { return control; }

CControlUI* FindFromName(CControlUI* control, void* data) {
  return control->GetName() == *static_cast<const std::wstring*>(data) ? control : nullptr;
}

CControlUI* FindFromPointer(CControlUI* control, void* data) {
  return control == data ? control : nullptr;
}

// Appends every visited control and returns null, so it never selects one.
CControlUI* Collect(CControlUI* control, void* data) {
  static_cast<std::vector<CControlUI*>*>(data)->push_back(control);
  return nullptr;
}

// Carries the class to match and a countdown of matches still to skip.
struct ClassQuery {
  const wchar_t* className;
  int index;
};

// Counts matches down: index 1 rejects the first matching control (index becomes 0) and returns
// the second. Class names compare exactly.
CControlUI* FindFromClass(CControlUI* control, void* data) {
  auto* query = static_cast<ClassQuery*>(data);
  if (std::wcscmp(control->GetClass(), query->className) != 0) return nullptr;
  return query->index-- == 0 ? control : nullptr;
}

// Controls that take their own presses: any with one of these interfaces, or a tab stop. They are
// exempt from caption dragging.
bool IsInteractive(CControlUI* control) {
  for (const wchar_t* name :
       {L"Button", L"Edit", L"RichEdit", L"Combo", L"Slider", L"ScrollBar", L"List"})
    if (control->GetInterface(name)) return true;
  return (control->GetControlFlags() & UIFLAG_TABSTOP) != 0;
}

}  // namespace

// Counts nested dispatches into control code, over every window (a handler
// of one window may remove controls of another), and marks the depth of each
// window's outermost one; controls removed meanwhile are deleted when the
// dispatches that may run their code have ended.
class CPaintManagerUI::DispatchScope {
 public:
  // The depth is process-wide. Only a scope opened while this manager's floor is 0 records the
  // floor and holds the alive flag, so nested scopes leave it alone. Example: window A dispatches
  // (depth 1, A's floor 1) and its handler sends to window B (depth 2, B's floor 2).
  explicit DispatchScope(CPaintManagerUI* manager) {
    const int depth = ++DispatchDepth();
    if (manager->m_dispatchFloor == 0) {
      manager->m_dispatchFloor = depth;
      outermost_ = manager;
      alive_ = manager->m_alive;
    }
  }
  // The floor is reset only if the manager still exists; deletions made due by the lower depth are
  // then flushed.
  ~DispatchScope() {
    if (outermost_ && *alive_) outermost_->m_dispatchFloor = 0;
    --DispatchDepth();
    FlushDelayedCleanup();
  }
  DispatchScope(const DispatchScope&) = delete;
  DispatchScope& operator=(const DispatchScope&) = delete;

 private:
  CPaintManagerUI* outermost_ = nullptr;
  std::shared_ptr<bool> alive_;
};

// Function-local static shared by all managers and scopes.
int& CPaintManagerUI::DispatchDepth() {
  static int depth = 0;
  return depth;
}

std::vector<CPaintManagerUI::DelayedControl>& CPaintManagerUI::DelayedCleanup() {
  static auto* controls = new std::vector<DelayedControl>;
  return *controls;
}

bool CPaintManagerUI::IsDispatching() { return DispatchDepth() > 0; }

// m_alive is shared with local copies in running handlers, which outlive the manager and let those
// callers see its end.
CPaintManagerUI::CPaintManagerUI() : m_alive(std::make_shared<bool>(true)) {}

// Clearing the flag first lets every frame holding a copy stop after its handler returns.
CPaintManagerUI::~CPaintManagerUI() {
  *m_alive = false;
  if (m_hWndPaint) {
    auto found = Managers().find(m_hWndPaint);
    // The mapping is removed only if it still points here; another manager may have been
    // initialised on the same window since.
    if (found != Managers().end() && found->second == this) Managers().erase(found);
  }
  CControlUI* root = m_pRoot;
  m_pRoot = nullptr;
  if (!root) return;
  // A handler that destroyed the window may still run code of its controls:
  // they are detached now and deleted when the dispatch has unwound.
  AddDelayedCleanup(root, this);
  FlushDelayedCleanup();
}

// Reinitialising drops the old window's mapping; a later manager on the same window replaces the
// earlier one in the map.
void CPaintManagerUI::Init(HWND hwnd, int renderDeviceType) {
  if (m_hWndPaint) Managers().erase(m_hWndPaint);
  m_hWndPaint = hwnd;
  m_nRenderDeviceType = renderDeviceType;
  if (hwnd) Managers()[hwnd] = this;
}

CPaintManagerUI* CPaintManagerUI::FromWindow(HWND hwnd) {
  auto found = Managers().find(hwnd);
  return found == Managers().end() ? nullptr : found->second;
}

void CPaintManagerUI::SetInitSize(int cx, int cy) {
  m_szInitWindowSize = SIZE{cx, cy};
  // Resizes at once when the window exists; otherwise only the stored size changes.
  if (m_hWndPaint && ::IsWindow(m_hWndPaint))
    ::SetWindowPos(m_hWndPaint, nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

void CPaintManagerUI::SetRoundCorner(int cx, int cy) {
  m_szRoundCorner = SIZE{cx, cy};
  Invalidate();
}

Orvo::Font CPaintManagerUI::GetFont(const std::wstring& id) const {
  return CResourceManager::getFont(m_sResourceGroup, id);
}

Orvo::Font CPaintManagerUI::GetDefaultFont() const {
  return CResourceManager::getDefaultFont(m_sResourceGroup);
}

void CPaintManagerUI::AddFont(const std::wstring& id, const Orvo::Font& font, bool isDefault) {
  CResourceManager::addFont(m_sResourceGroup, id, font, isDefault);
}

std::wstring CPaintManagerUI::GetDefaultAttributeList(const std::wstring& className) const {
  return CResourceManager::getDefaultAttributes(m_sResourceGroup, className);
}

void CPaintManagerUI::AddDefaultAttributeList(const std::wstring& className,
                                              const std::wstring& list) {
  CResourceManager::setDefaultAttributes(m_sResourceGroup, className, list);
}

std::wstring CPaintManagerUI::GetStyle(const std::wstring& name) const {
  return CResourceManager::getStyle(m_sResourceGroup, name);
}

void CPaintManagerUI::AddStyle(const std::wstring& name, const std::wstring& list) {
  CResourceManager::addStyle(m_sResourceGroup, name, list);
}

std::wstring CPaintManagerUI::GetResourceFilePath(const std::wstring& file) const {
  return CSingletonBase<CUISystem>::GetInstance()->GetSkinFilePath(m_sResourceGroup, file);
}

// Results are cached per manager by file name, a failed load included, so a missing image is
// looked up and logged once.
std::shared_ptr<Orvo::Image> CPaintManagerUI::GetImage(const std::wstring& file) {
  auto found = m_mImages.find(file);
  if (found != m_mImages.end()) return found->second;
  auto image = Orvo::ImageCache::Get().Load(base::WideToUTF8(GetResourceFilePath(file)));
  if (!image) LOG(WARNING) << "missing skin image " << file;
  m_mImages.emplace(file, image);
  return image;
}

SIZE CPaintManagerUI::GetTextSize(const std::wstring& text, const std::wstring& fontId, UINT style,
                                  int maxWidth) {
  if (m_pTextMeasurer) return m_pTextMeasurer->MeasureText(text, fontId, style, maxWidth);
  const Orvo::SkSize size =
      Orvo::GraphicsContext::measureTextSize(text, GetFont(fontId), style, maxWidth);
  return SIZE{static_cast<LONG>(std::ceil(size.width())),
              static_cast<LONG>(std::ceil(size.height()))};
}

// Replacing a different root first clears every reference to the old tree, then detaches it and
// queues it for deletion before the new root is initialised; attaching the same root again only
// initialises it again. The first layout afterwards sends the window-init notification.
bool CPaintManagerUI::AttachDialog(CControlUI* root) {
  if (!root) return false;
  if (m_pRoot && m_pRoot != root) {
    CControlUI* old = m_pRoot;
    ReapObjects(old);
    AddDelayedCleanup(old, this);
    FlushDelayedCleanup();
  }
  m_pRoot = root;
  m_bFirstLayout = true;
  InitControls(root, nullptr);
  NeedUpdate();
  return true;
}

bool CPaintManagerUI::InitControls(CControlUI* control, CControlUI* parent) {
  if (!control) return false;
  // Without an explicit parent the control keeps its current one.
  control->SetManager(this, parent ? parent : control->GetParent(), true);
  return true;
}

// Clears every manager-held reference to any control in the subtree: hover, press, right press,
// focus, pending focus, timers, option-group membership and queued async notifications. A pressed
// control also ends the mouse capture.
void CPaintManagerUI::ReapObjects(CControlUI* control) {
  if (!control) return;
  std::vector<CControlUI*> subtree;
  control->FindControl(&Collect, &subtree, UIFIND_ALL);
  for (CControlUI* c : subtree) {
    if (c == m_pEventClick) {
      m_pEventClick = nullptr;
      if (m_bMouseCapture) ReleaseCapture();
    }
    if (c == m_pEventHover) m_pEventHover = nullptr;
    if (c == m_pEventRClick) m_pEventRClick = nullptr;
    if (c == m_pFocus) m_pFocus = nullptr;
    if (c == m_pFocusNeeded) m_pFocusNeeded = nullptr;
    KillTimer(c);
    for (auto& [name, members] : m_mOptionGroups) std::erase(members, c);
    std::erase_if(m_aAsyncNotify, [c](const TNotifyUI& msg) { return msg.pSender == c; });
  }
  if (control == m_pRoot) m_pRoot = nullptr;
}

// Detaches the control right away and records a level: the owner's floor while the owner is
// dispatching, otherwise the current depth. A control queued twice keeps the lower level, so it
// waits for the outer of the two dispatches.
void CPaintManagerUI::AddDelayedCleanup(CControlUI* control, const CPaintManagerUI* owner) {
  if (!control) return;
  control->SetManager(nullptr, nullptr, false);
  const int level = owner && owner->m_dispatchFloor > 0 ? owner->m_dispatchFloor : DispatchDepth();
  auto& controls = DelayedCleanup();
  const auto known =
      std::find_if(controls.begin(), controls.end(),
                   [control](const DelayedControl& c) { return c.control == control; });
  if (known == controls.end())
    controls.push_back({control, level});
  else
    known->level = std::min(known->level, level);
}

void CPaintManagerUI::FlushDelayedCleanup() {
  auto& controls = DelayedCleanup();
  // Deleting a control may remove more: taken in rounds until none is due.
  for (;;) {
    const int depth = DispatchDepth();
    // Entries still inside the dispatch that queued them (some dispatch running, a positive level,
    // depth at or above it) move to the front in their order; everything from the partition point
    // on is deleted. Example: a level-1 entry survives at depth 1 and goes when depth falls to 0,
    // while a level-0 entry, queued outside any dispatch, goes at once.
    const auto due = std::stable_partition(
        controls.begin(), controls.end(),
        [depth](const DelayedControl& c) { return depth > 0 && c.level > 0 && depth >= c.level; });
    // Done when every remaining entry is still held.
    if (due == controls.end()) return;
    // Taken out of the list before deletion, since a destructor may queue more controls and change
    // the vector.
    std::vector<DelayedControl> doomed(due, controls.end());
    controls.erase(due, controls.end());
    for (const DelayedControl& c : doomed) delete c.control;
  }
}

// Hit-tests from the root with the visible, hit-test and top-first flags; null without a root.
CControlUI* CPaintManagerUI::FindControl(POINT point) const {
  if (!m_pRoot) return nullptr;
  return m_pRoot->FindControl(&FindAny, &point, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

// An empty name never matches.
CControlUI* CPaintManagerUI::FindControl(const std::wstring& name) const {
  return FindSubControlByName(m_pRoot, name);
}

CControlUI* CPaintManagerUI::FindSubControlByPoint(CControlUI* parent, POINT point) const {
  if (!parent) parent = m_pRoot;
  if (!parent) return nullptr;
  return parent->FindControl(&FindAny, &point, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent,
                                                  const std::wstring& name) const {
  if (!parent) parent = m_pRoot;
  if (!parent || name.empty()) return nullptr;
  // Copied into a local so it can be passed through the search's untyped pointer.
  std::wstring key = name;
  return parent->FindControl(&FindFromName, &key, UIFIND_ALL | UIFIND_ME_FIRST);
}

CControlUI* CPaintManagerUI::FindSubControlByClass(CControlUI* parent, const wchar_t* className,
                                                   int index) const {
  if (!parent) parent = m_pRoot;
  if (!parent || !className) return nullptr;
  ClassQuery query{className, index};
  // `index` is 0-based among the matches in search order.
  return parent->FindControl(&FindFromClass, &query, UIFIND_ALL | UIFIND_ME_FIRST);
}

// A search of the whole tree for the pointer; used to check that a handler has not removed a
// control.
bool CPaintManagerUI::IsInTree(const CControlUI* control) const {
  if (!m_pRoot || !control) return false;
  return m_pRoot->FindControl(&FindFromPointer, const_cast<CControlUI*>(control), UIFIND_ALL) !=
         nullptr;
}

// A control already in the group is refused; an unknown group is created on first use.
bool CPaintManagerUI::AddOptionGroup(const std::wstring& group, CControlUI* control) {
  auto& members = m_mOptionGroups[group];
  if (std::find(members.begin(), members.end(), control) != members.end()) return false;
  members.push_back(control);
  return true;
}

const std::vector<CControlUI*>* CPaintManagerUI::GetOptionGroup(const std::wstring& group) const {
  auto found = m_mOptionGroups.find(group);
  return found == m_mOptionGroups.end() ? nullptr : &found->second;
}

// A group that becomes empty is dropped, so GetOptionGroup then returns null for it.
void CPaintManagerUI::RemoveOptionGroup(const std::wstring& group, CControlUI* control) {
  auto found = m_mOptionGroups.find(group);
  if (found == m_mOptionGroups.end()) return;
  std::erase(found->second, control);
  if (found->second.empty()) m_mOptionGroups.erase(found);
}

// Null clears the focus; a control of another manager, or one hidden or disabled, is refused. The
// old control loses focus first, with m_pFocus already null and the new control in wParam. Since
// that handler may change the tree, the new control is checked again before it is focused and told
// so, with the old one in wParam.
void CPaintManagerUI::SetFocus(CControlUI* control) {
  if (control == m_pFocus) return;
  if (control && (control->GetManager() != this || !control->IsVisible() || !control->IsEnabled()))
    return;
  const auto alive = m_alive;
  DispatchScope scope(this);
  CControlUI* old = m_pFocus;
  if (old) {
    m_pFocus = nullptr;
    TEventUI event =
        MakeEvent(UIEVENT_KILLFOCUS, old, m_ptLastMousePos, reinterpret_cast<WPARAM>(control));
    DispatchEvent(old, event);
    if (!*alive) return;
  }
  if (control && IsInTree(control) && control->IsVisible() && control->IsEnabled()) {
    m_pFocus = control;
    TEventUI event =
        MakeEvent(UIEVENT_SETFOCUS, control, m_ptLastMousePos, reinterpret_cast<WPARAM>(old));
    DispatchEvent(control, event);
  }
}

// Focus moves now only when this window's top-level window is active; otherwise it is stored and
// applied on the next WM_SETFOCUS or activation.
void CPaintManagerUI::SetFocusNeeded(CControlUI* control) {
  if (m_hWndPaint && ::GetActiveWindow() == WindowSystem::Get().GetTopLevel(m_hWndPaint)) {
    m_pFocusNeeded = nullptr;
    SetFocus(control);
  } else {
    m_pFocusNeeded = control;
  }
}

// Tab stops are the visible, enabled, keyboard-enabled controls with the tab-stop flag, in search
// order. With 3 stops and focus on the third, forward wraps to the first and backward gives the
// second; with none of them focused, forward takes the first and backward the last. False when
// there are no stops.
bool CPaintManagerUI::SetNextTabControl(bool forward) {
  if (!m_pRoot) return false;
  std::vector<CControlUI*> all;
  m_pRoot->FindControl(&Collect, &all, UIFIND_VISIBLE | UIFIND_ENABLED | UIFIND_ME_FIRST);
  std::vector<CControlUI*> stops;
  for (CControlUI* control : all)
    if ((control->GetControlFlags() & UIFLAG_TABSTOP) && control->IsKeyboardEnabled())
      stops.push_back(control);
  if (stops.empty()) return false;
  auto current = std::find(stops.begin(), stops.end(), m_pFocus);
  size_t index = 0;
  if (current != stops.end()) {
    const size_t at = static_cast<size_t>(current - stops.begin());
    index = forward ? (at + 1) % stops.size() : (at + stops.size() - 1) % stops.size();
  } else if (!forward) {
    index = stops.size() - 1;
  }
  SetFocus(stops[index]);
  return true;
}

void CPaintManagerUI::SetCapture() {
  if (!m_hWndPaint) return;
  ::SetCapture(m_hWndPaint);
  m_bMouseCapture = true;
}

// The flag is cleared before releasing, so the resulting capture-change message is not taken as a
// capture lost to another window.
void CPaintManagerUI::ReleaseCapture() {
  m_bMouseCapture = false;
  if (m_hWndPaint && ::GetCapture() == m_hWndPaint) ::ReleaseCapture();
}

// Each call takes a new internal native id and maps it to the control and its own id, after
// killing any timer with the same pair, so setting the same id again restarts it. Fails without a
// control or a live window.
bool CPaintManagerUI::SetTimer(CControlUI* control, UINT id, UINT elapse) {
  if (!control || !m_hWndPaint || !::IsWindow(m_hWndPaint)) return false;
  KillTimer(control, id);
  const UINT_PTR internal = ++m_nNextTimerId;
  if (!::SetTimer(m_hWndPaint, internal, elapse, nullptr)) return false;
  m_mTimers[internal] = TimerInfo{control, id};
  return true;
}

// Only the first entry matching both control and id is removed.
bool CPaintManagerUI::KillTimer(CControlUI* control, UINT id) {
  for (auto it = m_mTimers.begin(); it != m_mTimers.end(); ++it) {
    if (it->second.control == control && it->second.localId == id) {
      if (m_hWndPaint) ::KillTimer(m_hWndPaint, it->first);
      m_mTimers.erase(it);
      return true;
    }
  }
  return false;
}

void CPaintManagerUI::KillTimer(CControlUI* control) {
  for (auto it = m_mTimers.begin(); it != m_mTimers.end();) {
    if (it->second.control == control) {
      if (m_hWndPaint) ::KillTimer(m_hWndPaint, it->first);
      it = m_mTimers.erase(it);
    } else {
      ++it;
    }
  }
}

void CPaintManagerUI::RemoveAllTimers() {
  for (const auto& [internal, info] : m_mTimers)
    if (m_hWndPaint) ::KillTimer(m_hWndPaint, internal);
  m_mTimers.clear();
}

void CPaintManagerUI::SendNotify(CControlUI* control, const wchar_t* type, WPARAM wParam,
                                 LPARAM lParam, bool async) {
  TNotifyUI msg;
  msg.pSender = control;
  msg.sType = type ? type : L"";
  msg.wParam = wParam;
  msg.lParam = lParam;
  SendNotify(msg, async);
}

// Every notification raises m_uNotifyCount, which the key handling reads, and is stamped with the
// last mouse position and the time. Async ones are queued and delivered later through the posted
// message. Sync ones go to the sender's event and notify handlers, then to a snapshot of the
// notifiers; a notifier removed meanwhile is skipped, and delivery stops if the manager dies.
void CPaintManagerUI::SendNotify(TNotifyUI& msg, bool async) {
  ++m_uNotifyCount;
  msg.ptMouse = m_ptLastMousePos;
  msg.dwTimestamp = Now();
  if (async) {
    m_aAsyncNotify.push_back(msg);
    if (m_hWndPaint) ::PostMessage(m_hWndPaint, kAsyncNotifyMessage, 0, 0);
    return;
  }
  const auto alive = m_alive;
  DispatchScope scope(this);
  if (CControlUI* sender = msg.pSender) {
    sender->FireEvent(msg.sType.c_str(), &msg);
    if (!*alive) return;
    sender->OnNotify(&msg);
    if (!*alive) return;
  }
  const std::vector<INotifyUI*> notifiers = m_aNotifiers;
  for (INotifyUI* notifier : notifiers) {
    if (std::find(m_aNotifiers.begin(), m_aNotifiers.end(), notifier) == m_aNotifiers.end())
      continue;
    notifier->Notify(msg);
    if (!*alive) return;
  }
}

// Takes messages one at a time from the front, so notifications queued during delivery are
// delivered in the same loop; a message whose sender has left the tree is dropped. Each is counted
// and stamped again when sent.
void CPaintManagerUI::DeliverAsyncNotifications() {
  while (!m_aAsyncNotify.empty()) {
    TNotifyUI msg = m_aAsyncNotify.front();
    m_aAsyncNotify.pop_front();
    if (msg.pSender && !IsInTree(msg.pSender)) continue;
    const auto alive = m_alive;
    SendNotify(msg, false);
    if (!*alive) return;
  }
}

bool CPaintManagerUI::AddNotifier(INotifyUI* notifier) { return AddOnce(m_aNotifiers, notifier); }

bool CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
  return RemoveAll(m_aNotifiers, notifier);
}

bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* filter) {
  return AddOnce(m_aPreMessageFilters, filter);
}

bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* filter) {
  return RemoveAll(m_aPreMessageFilters, filter);
}

bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* filter) {
  return AddOnce(m_aMessageFilters, filter);
}

bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* filter) {
  return RemoveAll(m_aMessageFilters, filter);
}

// Marks the layout stale and repaints the whole client area; the layout itself runs in the next
// WM_PAINT.
void CPaintManagerUI::NeedUpdate() {
  m_bUpdateNeeded = true;
  Invalidate();
}

void CPaintManagerUI::UpdateLayout() {
  if (!m_pRoot || !m_hWndPaint) return;
  // Up to three layout passes while positioning marks the layout stale again; an empty or
  // unavailable client area returns without laying out.
  for (int pass = 0; pass < 3 && m_bUpdateNeeded; ++pass) {
    RECT client;
    if (!::GetClientRect(m_hWndPaint, &client) || IsRectEmpty(client)) return;
    m_bUpdateNeeded = false;
    m_pRoot->SetPos(client, false);
  }
  // Sent once, after the first layout call since attaching a root that gets past the client-area
  // checks.
  if (m_bFirstLayout) {
    m_bFirstLayout = false;
    SendNotify(m_pRoot, DUI_MSGTYPE_WINDOWINIT);
  }
}

void CPaintManagerUI::Invalidate() {
  if (m_hWndPaint) ::InvalidateRect(m_hWndPaint, nullptr, FALSE);
}

void CPaintManagerUI::Invalidate(const RECT& rect) {
  if (m_hWndPaint && !IsRectEmpty(rect)) ::InvalidateRect(m_hWndPaint, &rect, FALSE);
}

void CPaintManagerUI::Paint(Orvo::GraphicsContext& context, const RECT& dirty) {
  if (!m_pRoot) return;
  context.save();
  // Rounded corners clip the whole client area to a rounded rectangle with these radii; both must
  // be positive.
  if (m_szRoundCorner.cx > 0 && m_szRoundCorner.cy > 0) {
    RECT client;
    ::GetClientRect(m_hWndPaint, &client);
    context.clipRoundRect(CRenderEngine::ToSkRect(client), static_cast<float>(m_szRoundCorner.cx),
                          static_cast<float>(m_szRoundCorner.cy));
  }
  PaintInfo info(context, CRenderEngine::ToSkRect(dirty));
  m_pRoot->DoPaint(info, SkPoint{0, 0});
  context.restore();
}

// Key state comes from the window system's current modifiers, not from the message.
TEventUI CPaintManagerUI::MakeEvent(int type, CControlUI* sender, POINT point, WPARAM wParam,
                                    LPARAM lParam) {
  TEventUI event;
  event.Type = type;
  event.pSender = sender;
  event.dwTimestamp = Now();
  event.ptMouse = point;
  event.wKeyState = static_cast<WORD>(WindowSystem::Get().GetModifiers());
  event.wParam = wParam;
  event.lParam = lParam;
  return event;
}

// Sets the sender to the target, so one event object can be re-aimed at another control.
void CPaintManagerUI::DispatchEvent(CControlUI* control, TEventUI& event) {
  if (!control) return;
  event.pSender = control;
  control->Event(event);
}

// The control under the last mouse position sets the cursor; otherwise, or when it is disabled or
// belongs to another manager, the arrow is shown.
void CPaintManagerUI::OnSetCursor() {
  CControlUI* control = FindControl(m_ptLastMousePos);
  if (control && control->GetManager() == this && control->IsEnabled()) {
    TEventUI event = MakeEvent(UIEVENT_SETCURSOR, control, m_ptLastMousePos);
    DispatchEvent(control, event);
  } else if (m_hWndPaint) {
    WindowSystem::Get().SetCursor(m_hWndPaint, ::LoadCursor(nullptr, IDC_ARROW));
  }
}

// Restarts the hover delay, then sends leave to the old hover control before enter to the new one;
// the control under the point is looked up again after the leave handler, which may change the
// tree. The move goes to the pressed control when there is one, else to the hovered one, and the
// cursor is only updated while nothing is pressed.
void CPaintManagerUI::OnMouseMove(POINT point, WPARAM keys) {
  const auto alive = m_alive;
  m_ptLastMousePos = point;
  if (m_uHoverTime > 0) ::SetTimer(m_hWndPaint, kHoverTimerId, m_uHoverTime, nullptr);
  CControlUI* control = FindControl(point);
  if (control && control->GetManager() != this) control = nullptr;
  if (control != m_pEventHover && m_pEventHover) {
    CControlUI* old = m_pEventHover;
    m_pEventHover = nullptr;
    WindowSystem::Get().SetToolTip(m_hWndPaint, L"");
    TEventUI event = MakeEvent(UIEVENT_MOUSELEAVE, old, point, keys);
    DispatchEvent(old, event);
    if (!*alive) return;
    control = FindControl(point);
  }
  if (control && control != m_pEventHover) {
    m_pEventHover = control;
    TEventUI event = MakeEvent(UIEVENT_MOUSEENTER, control, point, keys);
    DispatchEvent(control, event);
    if (!*alive) return;
  }
  CControlUI* target = m_pEventClick ? m_pEventClick : m_pEventHover;
  if (target) {
    TEventUI event = MakeEvent(UIEVENT_MOUSEMOVE, target, point, keys);
    DispatchEvent(target, event);
    if (!*alive) return;
  }
  if (!m_pEventClick) OnSetCursor();
}

// Runs once per delay; the tooltip and hover event go only to a control that is still both under
// the mouse and the hovered one.
void CPaintManagerUI::OnHover() {
  if (m_hWndPaint) ::KillTimer(m_hWndPaint, kHoverTimerId);
  CControlUI* control = FindControl(m_ptLastMousePos);
  if (!control || control != m_pEventHover) return;
  WindowSystem::Get().SetToolTip(m_hWndPaint, control->GetToolTip());
  TEventUI event = MakeEvent(UIEVENT_MOUSEHOVER, control, m_ptLastMousePos);
  DispatchEvent(control, event);
}

// Leave is held back while a press is in progress.
void CPaintManagerUI::OnMouseLeaveWindow() {
  if (m_hWndPaint) ::KillTimer(m_hWndPaint, kHoverTimerId);
  WindowSystem::Get().SetToolTip(m_hWndPaint, L"");
  if (m_pEventHover && !m_pEventClick) {
    CControlUI* old = m_pEventHover;
    m_pEventHover = nullptr;
    TEventUI event = MakeEvent(UIEVENT_MOUSELEAVE, old, m_ptLastMousePos);
    DispatchEvent(old, event);
  }
}

// Always reports the message handled, and a press hides the focus marks. Example for the caption:
// with caption 10,0,10,32 and a 400-wide client, a left press at x 10..389, y 0..31 on a
// non-interactive control starts a window drag instead of a click.
bool CPaintManagerUI::OnButtonDown(UINT message, POINT point, WPARAM keys) {
  const auto alive = m_alive;
  m_ptLastMousePos = point;
  if (m_bFocusMarks && m_pFocus) m_pFocus->Invalidate();
  m_bFocusMarks = false;
  CControlUI* control = FindControl(point);
  if (!control || control->GetManager() != this) return true;
  // The caption's left and right are margins from the window's sides: only
  // its height says whether there is one.
  if (message == WM_LBUTTONDOWN && m_rcCaption.bottom > m_rcCaption.top &&
      !IsInteractive(control)) {
    RECT client;
    ::GetClientRect(m_hWndPaint, &client);
    if (point.x >= client.left + m_rcCaption.left && point.x < client.right - m_rcCaption.right &&
        point.y >= m_rcCaption.top && point.y < m_rcCaption.bottom) {
      POINT screen = point;
      ::ClientToScreen(m_hWndPaint, &screen);
      WindowSystem::Get().BeginMoveDrag(m_hWndPaint, screen);
      return true;
    }
  }
  if (!control->IsEnabled()) return true;
  if (message == WM_RBUTTONDOWN)
    m_pEventRClick = control;
  else
    m_pEventClick = control;
  // Focus moves before the press event, and capture is taken only for left presses.
  control->SetFocus();
  if (!*alive) return true;
  if (message != WM_RBUTTONDOWN) SetCapture();
  // The focus handlers may have removed the control.
  CControlUI* target = message == WM_RBUTTONDOWN ? m_pEventRClick : m_pEventClick;
  if (!target) return true;
  const int type = message == WM_LBUTTONDBLCLK ? UIEVENT_DBLCLICK
                   : message == WM_RBUTTONDOWN ? UIEVENT_RBUTTONDOWN
                                               : UIEVENT_BUTTONDOWN;
  TEventUI event = MakeEvent(type, target, point, keys);
  DispatchEvent(target, event);
  return true;
}

void CPaintManagerUI::OnButtonUp(UINT message, POINT point, WPARAM keys) {
  const auto alive = m_alive;
  m_ptLastMousePos = point;
  if (message == WM_LBUTTONUP) {
    // The release goes to the pressed control wherever the pointer is now, even outside it.
    CControlUI* control = m_pEventClick;
    m_pEventClick = nullptr;
    ReleaseCapture();
    if (!control) return;
    TEventUI event = MakeEvent(UIEVENT_BUTTONUP, control, point, keys);
    DispatchEvent(control, event);
    return;
  }
  // A right release goes to the control under the pointer, followed by a context-menu event to
  // whatever is under it after that handler.
  CControlUI* control = FindControl(point);
  m_pEventRClick = nullptr;
  if (!control || control->GetManager() != this || !control->IsEnabled()) return;
  TEventUI up = MakeEvent(UIEVENT_RBUTTONUP, control, point, keys);
  DispatchEvent(control, up);
  if (!*alive) return;
  control = FindControl(point);
  if (!control || control->GetManager() != this) return;
  TEventUI menu = MakeEvent(UIEVENT_CONTEXTMENU, control, point, keys);
  DispatchEvent(control, menu);
}

// Walks a snapshot, so filters may add or remove filters; a filter removed meanwhile is skipped.
// The first filter that sets handled ends the walk with its answer. True when the manager was
// destroyed, so the caller stops.
bool CPaintManagerUI::RunMessageFilters(const std::vector<IMessageFilterUI*>& filters, UINT message,
                                        WPARAM wParam, LPARAM lParam, LRESULT& result) {
  const auto alive = m_alive;
  const std::vector<IMessageFilterUI*> snapshot = filters;
  for (IMessageFilterUI* filter : snapshot) {
    // `filters` is only looked at while this manager is alive.
    if (std::find(filters.begin(), filters.end(), filter) == filters.end()) continue;
    bool handled = false;
    const LRESULT answer = filter->MessageHandler(message, wParam, lParam, handled);
    if (!*alive) return true;
    if (handled) {
      result = answer;
      return true;
    }
  }
  return false;
}

bool CPaintManagerUI::PreMessageHandler(UINT message, WPARAM wParam, LPARAM lParam,
                                        LRESULT& result) {
  return RunMessageFilters(m_aPreMessageFilters, message, wParam, lParam, result);
}

bool CPaintManagerUI::MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (!m_hWndPaint) return false;
  const auto alive = m_alive;
  // One scope for the whole message, so controls removed by any handler below wait until it
  // returns.
  DispatchScope scope(this);
  if (RunMessageFilters(m_aMessageFilters, message, wParam, lParam, result)) return true;
  result = 0;
  switch (message) {
    case kAsyncNotifyMessage:
      DeliverAsyncNotifications();
      return true;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC context = ::BeginPaint(m_hWndPaint, &paint);
      if (context) {
        // Layout runs inside the paint, before painting.
        UpdateLayout();
        if (!*alive) return true;
        // What the layout marked inside this paint is painted now.
        ::ValidateRect(m_hWndPaint, &paint.rcPaint);
        Paint(*context, paint.rcPaint);
      }
      ::EndPaint(m_hWndPaint, &paint);
      return true;
    }
    // A minimised window keeps its layout; otherwise the focused control hears of the size first,
    // then the layout is marked stale.
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) {
        if (m_pFocus) {
          TEventUI event =
              MakeEvent(UIEVENT_WINDOWSIZE, m_pFocus, m_ptLastMousePos, wParam, lParam);
          DispatchEvent(m_pFocus, event);
          if (!*alive) return true;
        }
        NeedUpdate();
      }
      return true;
    case WM_TIMER: {
      if (wParam == kHoverTimerId) {
        OnHover();
        return true;
      }
      // Native ids not in the map are left for default handling.
      auto found = m_mTimers.find(wParam);
      if (found == m_mTimers.end()) return false;
      CControlUI* control = found->second.control;
      TEventUI event = MakeEvent(UIEVENT_TIMER, control, m_ptLastMousePos, found->second.localId);
      DispatchEvent(control, event);
      return true;
    }
    case WM_MOUSEMOVE:
      OnMouseMove(PointOf(lParam), wParam);
      return true;
    case WM_MOUSEHOVER:
      OnHover();
      return true;
    case WM_MOUSELEAVE:
      OnMouseLeaveWindow();
      return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
      return OnButtonDown(message, PointOf(lParam), wParam);
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      OnButtonUp(message, PointOf(lParam), wParam);
      return true;
    // Wheel coordinates arrive in screen space, and a negative delta scrolls down: a delta of -120
    // gives SB_LINEDOWN with -120 in lParam.
    case WM_MOUSEWHEEL: {
      POINT point = PointOf(lParam);
      ::ScreenToClient(m_hWndPaint, &point);
      m_ptLastMousePos = point;
      CControlUI* control = FindControl(point);
      if (!control || control->GetManager() != this || !control->IsEnabled()) return true;
      const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
      TEventUI event = MakeEvent(UIEVENT_SCROLLWHEEL, control, point,
                                 delta < 0 ? SB_LINEDOWN : SB_LINEUP, delta);
      DispatchEvent(control, event);
      return true;
    }
    case WM_SETCURSOR:
      OnSetCursor();
      // Non-zero tells the system the cursor was set.
      result = TRUE;
      return true;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR: {
      // Without focus, keys are left for default handling.
      if (!m_pFocus) return false;
      if (message == WM_KEYDOWN && wParam == VK_TAB) {
        m_bFocusMarks = true;
        // GetKeyState is negative while Shift is down, so Shift+Tab moves backward.
        SetNextTabControl(::GetKeyState(static_cast<int>(VK_SHIFT)) >= 0);
        return true;
      }
      const int type = message == WM_KEYDOWN ? UIEVENT_KEYDOWN
                       : message == WM_KEYUP ? UIEVENT_KEYUP
                       : message == WM_CHAR  ? UIEVENT_CHAR
                                             : UIEVENT_SYSKEY;
      TEventUI event = MakeEvent(type, m_pFocus, m_ptLastMousePos, wParam, lParam);
      // chKey keeps the low 16 bits of wParam.
      event.chKey = static_cast<wchar_t>(wParam);
      const unsigned notified = m_uNotifyCount;
      DispatchEvent(m_pFocus, event);
      // A control that acted on its key-down (it notified) has used the key.
      if (message == WM_KEYDOWN && (!*alive || m_uNotifyCount != notified)) result = kKeyUsed;
      return true;
    }
    case WM_CAPTURECHANGED:
      // Only a capture taken away from us; our own release clears the flag first.
      if (m_bMouseCapture && reinterpret_cast<HWND>(lParam) != m_hWndPaint) {
        m_bMouseCapture = false;
        if (CControlUI* control = m_pEventClick) {
          // The press ends without a release over the control.
          m_pEventClick = nullptr;
          TEventUI event = MakeEvent(UIEVENT_BUTTONUP, control, POINT{-1, -1});
          DispatchEvent(control, event);
        }
      }
      return true;
    case WM_SETFOCUS:
    case WM_ACTIVATE:
      // Pending focus is applied on gaining focus or on any activation other than deactivation;
      // returning false keeps default handling.
      if (m_pFocusNeeded && (message == WM_SETFOCUS || LOWORD(wParam) != WA_INACTIVE)) {
        CControlUI* control = m_pFocusNeeded;
        m_pFocusNeeded = nullptr;
        SetFocus(control);
      }
      return false;
    case WM_DESTROY:
      ::KillTimer(m_hWndPaint, kHoverTimerId);
      RemoveAllTimers();
      m_bMouseCapture = false;
      return false;
    default:
      return false;
  }
}

}  // namespace DuiLib
