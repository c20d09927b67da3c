// The main window's page ("main.xml"): the tab area the plug-ins add their
// tabs to, the plug-ins it loads, the signed-in user, and later command lines.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ZLMain/IMainLogin.h"
#include "ZLMain/IPageLogic.h"
#include "platform/fundo/weak_ptr.h"
#include "platform/kestrix/service_manager.h"
#include "platform/skindo/window/win_defs.h"

namespace DuiLib {
class COptionUI;
}
class ZLMainHost;

class PageHostWnd : public IPageHostWnd {
 public:
  explicit PageHostWnd(std::wstring launchText);
  // The plug-ins go before the host object they point at.
  ~PageHostWnd() override;

  // Registers the window as "MainWnd", follows "Login" and asks for the
  // remembered sign-in.
  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;
  // Loads "ZLUpload", "ZLTranscode" and "ZLMV", then runs the launch text.
  void OnAttach(IMainOperation* op) override;
  DuiLib::CContainerUI* GetTabContainer() override;
  // The toolbar's option button of a main tab.
  DuiLib::CControlUI* CreateTabButton(int index, const TabInfo& tab) override;
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  void OnCommandLine(const wchar_t* text) override;

  const std::wstring& launch_text() const { return launchText_; }
  const PassportRecord& passport() const { return passport_; }
  bool has_plugin(const char* name) const;

 private:
  // A launch command and its paths as the command line gave them; which of
  // them exist is looked at when it is dispatched, off the UI thread.
  struct PendingLaunch {
    int command = -1;
    std::vector<std::wstring> paths;
  };

  void OnLoginChanged(int);
  void FindControls(DuiLib::CControlUI* root);
  void SetWindowIcon();
  void AddTrayIcon();
  void RemoveTrayIcon();
  void ShowTrayMenu();
  // The tray menu (menu 40001): its first sub-menu holds the commands.
  static HMENU CreateTrayMenu();
  // Shows a minimised or hidden main window and brings it to the front.
  void Restore();
  void BringToFront();
  // Dispatches the oldest pending launch once its paths were looked at (the
  // loop turns meanwhile); one launch at a time is looked at.
  void DispatchNextLaunch();
  // The paths of `launch` that exist and may be read, in order (the first
  // one alone where only that is used; pictures alone for the maker), looked
  // at on a thread of its own; empty when the client quit first.
  std::optional<std::vector<std::wstring>> ExistingPaths(const PendingLaunch& launch);
  void DispatchLaunch(const PendingLaunch& launch);
  // Selects, with their notification, the toolbar button and the main tab of
  // the tab hosted under the plug-in's name; the first tab when none is.
  void SelectPluginTab(const wchar_t* plugin);
  // Shows the main tab of the button's tag and puts the marker under the button.
  void ShowTabOfButton(DuiLib::CControlUI* button);
  DuiLib::COptionUI* ToolbarButtonOfTab(int index) const;
  void ShowPartnerLogin();
  void ShowUserMenu();
  // The forced update of an outside sender (WM_COPYDATA, posted on as
  // kMsgForcedUpdate so the sender is not held while the box is open).
  void OnForcedUpdate(uintptr_t flag);
  // The feedback dialog for the signed-in user (none: empty id and name).
  void ShowFeedback();
  // The settings dialog; its result 10 opens the update dialog, or brings the
  // open one to the front.
  void ShowSettings();
  void ShowCheckUpdate();

  DuiLib::CPaintManagerUI* pm_ = nullptr;
  DuiLib::CWindowWnd* wnd_ = nullptr;
  IMainOperation* op_ = nullptr;
  DuiLib::CContainerUI* mainTab_ = nullptr;
  DuiLib::CContainerUI* toolbar_ = nullptr;
  DuiLib::CControlUI* loginButton_ = nullptr;
  DuiLib::CControlUI* personalMenu_ = nullptr;
  DuiLib::CControlUI* selectHorizLine_ = nullptr;
  DuiLib::CControlUI* closeButton_ = nullptr;
  DuiLib::CControlUI* minButton_ = nullptr;
  HICON icon_ = nullptr;
  scoped_pluginptr transcode_;
  scoped_pluginptr upload_;
  scoped_pluginptr mv_;
  std::wstring launchText_;
  std::unique_ptr<ZLMainHost> host_;
  PassportRecord passport_;
  std::deque<PendingLaunch> pendingLaunches_;
  // A launch's paths are being looked at; dispatches that came meanwhile
  // are posted again once it is done.
  bool lookingAtLaunch_ = false;
  int deferredDispatches_ = 0;
  bool trayAdded_ = false;
  // "Login" may fire after the page is gone.
  HWND registeredWnd_ = nullptr;  // published as "MainWnd" until this page goes
  base::WeakPtrFactory<PageHostWnd> weakFactory_{this};
};

// The tray icon's callback message and the tray menu's commands.
inline constexpr UINT kMsgTrayIcon = 1210;
inline constexpr UINT kTrayCommandOpen = 40002;
inline constexpr UINT kTrayCommandExit = 40003;

// The dispatch message posted to the main window for each launch command.
inline constexpr UINT kMsgDispatchLaunch = 11113;
// Posted to the main window to open the open-platform key dialog.
inline constexpr UINT kMsgPartnerLogin = WM_USER + 10;
// The forced-update flag (COPYDATASTRUCT::dwData) that makes the client update.
inline constexpr uintptr_t kForcedUpdateFlag = 2;
// Posted to the main window with the flag of a WM_COPYDATA as wParam.
inline constexpr UINT kMsgForcedUpdate = WM_USER + 120;
