// The window that carries a page with a window of its own (main window, main
// tab, modal, modeless and focus pages): it builds the page's skin, forwards
// messages, notifications, default keys and file drops to the page, applies
// the close rule of its kind and reports its end to the page manager.
#pragma once

#include <deque>
#include <list>
#include <memory>
#include <string>

#include "ZLMain/DropTargetEx.h"
#include "ZLMain/IPageLogic.h"
#include "platform/skindo/window/window_impl_base.h"

class IMainOperation;

// Posted by a page window to itself when files were dropped: wParam is the
// receiving IPageLogic*, lParam 0.
inline constexpr UINT WM_PAGE_DROPFILES = WM_USER + 12;

inline constexpr wchar_t kPageWindowClass[] = L"ZLWrapWnd";

// The skinned window base of page windows.
class PageWindow : public DuiLib::WindowImplBase {};

class WrapMainWnd : public PageWindow, public IDuiDropTarget {
 public:
  WrapMainWnd(IMainOperation* manager, const std::wstring& plugin, const std::wstring& pageName,
              IPageLogic* page, int kind);
  ~WrapMainWnd() override;

  int kind() const { return kind_; }
  IPageLogic* page() const { return page_; }
  DuiLib::CControlUI* root() const { return root_; }

  // IDuiDropTarget
  HRESULT DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override;
  HRESULT DragOver(DWORD keys, POINTL pt, DWORD* effect) override;
  HRESULT DragLeave() override;
  HRESULT Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override;

  void Notify(DuiLib::TNotifyUI& msg) override;
  DuiLib::CControlUI* CreateControl(const wchar_t* className) override;

 protected:
  const wchar_t* GetWindowClassName() const override { return kPageWindowClass; }
  std::wstring GetSkinFolder() override { return std::wstring(); }
  std::wstring GetSkinFile() override { return pageName_; }
  std::wstring GetSkinGroup() override { return plugin_; }
  LRESULT ResponseDefaultKeyEvent(WPARAM key) override;
  LRESULT OnCreate(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
  LRESULT OnClose(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
  LRESULT HandleCustomMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
  void OnFinalMessage(HWND hwnd) override;

 private:
  struct PendingDrop {
    IPageLogic* receiver;
    std::list<std::wstring> paths;
  };

  DuiLib::CControlUI* ControlAt(POINTL screen);
  void DeliverDrop(IPageLogic* receiver);
  void ForgetDrag();

  const int kind_;
  const std::wstring pageName_;
  const std::wstring plugin_;
  IPageLogic* const page_;
  IMainOperation* const manager_;
  DuiLib::CControlUI* root_ = nullptr;
  // One reference of ours; the window layer holds another while registered.
  CDropTargetEx* dropTarget_ = nullptr;
  // The paths of the drag in progress.
  std::list<std::wstring> dropped_;
  DuiLib::CControlUI* hovered_ = nullptr;
  IPageLogic* receiver_ = nullptr;
  bool receiverAccepts_ = false;
  // Drops posted to ourselves and not yet delivered, oldest first.
  std::deque<PendingDrop> pendingDrops_;
  // Set once creation succeeded: only then does the manager hear of the end.
  bool created_ = false;
};

// The main window (kind 0); null when the window cannot be made.
std::unique_ptr<WrapMainWnd> create_main_window(IMainOperation* manager, const std::wstring& plugin,
                                                const std::wstring& pageName, IPageLogic* page);
// A window of another kind: a child of owner for tabs, else owned by it.
std::unique_ptr<WrapMainWnd> create_page_window(IMainOperation* manager, const std::wstring& plugin,
                                                const std::wstring& pageName, IPageLogic* page,
                                                HWND owner, int kind);
