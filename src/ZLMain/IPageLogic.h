// The page interface: every screen and every list row of every plug-in is an
// object implementing IPageLogic, handed to the page manager (IMainOperation),
// which builds its controls, mounts them and calls these operations.
#pragma once

#include <list>
#include <string>

#include "platform/skindo/core/ui_defs.h"

namespace DuiLib {
class CContainerUI;
class CControlUI;
class CPaintManagerUI;
class CWindowWnd;
}  // namespace DuiLib

class IMainOperation;

// The kind of a page, also the kind of the window that carries it. Only the
// main window, tabs, modal, modeless and focus pages have a window of their
// own; sub pages and list rows live in the window of their parent.
enum PageType {
  kPageMainWindow = 0,
  kPageTab = 1,
  kPageSub = 2,
  kPageListItem = 3,
  kPageModal = 4,
  kPageModeless = 5,
  kPageFocus = 6,
};

// A main tab or a sub tab.
struct TabInfo {
  std::wstring caption;
  // Icon id of a main-tab button; not read for sub tabs.
  std::wstring icon;
  // kTabOrderLast appends the tab after all others.
  int order = 0;
};

inline constexpr int kTabOrderLast = 100;

// Every operation has a default body, so a page overrides only what it needs.
class IPageLogic {
 public:
  virtual ~IPageLogic() = default;
  // The page's controls exist (the answer is not looked at).
  virtual bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm,
                      DuiLib::CWindowWnd* wnd, DuiLib::CControlUI* root) {
    (void)plugin, (void)pm, (void)wnd, (void)root;
    return true;
  }
  // The page is registered and shown (list rows never get it).
  virtual void OnAttach(IMainOperation* op) { (void)op; }
  // Asked by IMainOperation::QueryClose.
  virtual bool CanClose() { return true; }
  // Right before the page is deleted, children before their parent.
  virtual void OnClose() {}
  // A control for a skin tag; null lets the shared control factory try.
  virtual DuiLib::CControlUI* CreateControl(const wchar_t* className) {
    (void)className;
    return nullptr;
  }
  // Where tabs or sub tabs of this page are mounted.
  virtual DuiLib::CContainerUI* GetTabContainer() { return nullptr; }
  virtual DuiLib::CControlUI* CreateTabButton(int index, const TabInfo& tab) {
    (void)index, (void)tab;
    return nullptr;
  }
  // Window messages of the page's window; true when handled.
  virtual bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    (void)msg, (void)wParam, (void)lParam;
    return false;
  }
  virtual void Notify(DuiLib::TNotifyUI& msg) { (void)msg; }
  // Return and Escape pressed in the window.
  virtual void OnKeyEvent(WPARAM key) { (void)key; }
  // A file drag moved onto a control of this page; true accepts it.
  virtual bool OnDragEnter() { return false; }
  virtual void OnDragLeave() {}
  // Files dropped on this page, delivered from the message loop.
  virtual bool OnDropFiles(const std::list<std::wstring>& paths) {
    (void)paths;
    return false;
  }
};

// The main page: it also takes the command lines of later starts.
class IPageHostWnd : public IPageLogic {
 public:
  virtual void OnCommandLine(const wchar_t* text) = 0;
};
