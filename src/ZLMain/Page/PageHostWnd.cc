/*
 * Drives the main window's page. OnInit publishes the window handle as "MainWnd", creates the host
 * object, sets the window and tray icons, finds the controls and follows "Login". OnAttach then
 * adds its own tab, loads the three plug-ins and runs the launch text. Tabs get toolbar buttons
 * through CreateTabButton, which tags each button with its tab index; ToolbarButtonOfTab,
 * ShowTabOfButton and SelectPluginTab all map between buttons and tabs by that tag. Each command
 * line is queued by OnCommandLine and taken off the queue by one posted kMsgDispatchLaunch, after
 * its paths are checked away from the UI thread.
 */
#include "ZLMain/Page/PageHostWnd.h"

#include <iterator>
#include <utility>

#include "ZLMain/IMainOperation.h"
#include "ZLMain/IPanels.h"
#include "ZLMain/MainEventCenter.h"
#include "ZLMain/Page/PageCheckUpdate.h"
#include "ZLMain/Page/PageFeedback.h"
#include "ZLMain/Page/PageMyVideos.h"
#include "ZLMain/Page/PagePartnerLogin.h"
#include "ZLMain/Page/PageSysSetting.h"
#include "ZLMain/Page/PageUserMenu.h"
#include "ZLMain/ReadWhileLooping.h"
#include "ZLMain/UpdaterStart.h"
#include "ZLMain/ZLMainHost.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/FileTypes.h"
#include "ZLUtils/ParseCommandLine.h"
#include "ZLUtils/ShareDataManager.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/bind.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/controls/check_box.h"
#include "platform/skindo/controls/option.h"
#include "platform/skindo/core/control.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/core/ui_system.h"
#include "platform/skindo/layouts/tab_layout.h"
#include "platform/skindo/window/win_defs.h"
#include "platform/skindo/window/window_api.h"
#include "platform/skindo/window/window_wnd.h"

namespace {

constexpr UINT kKeyReturn = 13;
constexpr UINT kTrayIconId = 104;
constexpr wchar_t kTabButtonGroup[] = L"main_option";
// The window and tray icon of the skin group.
constexpr wchar_t kWindowIconFile[] = L"Misc/app_icon.png";

// The plug-in whose tab a launch command shows.
const wchar_t* PluginOfCommand(int command) {
  // A command with no plug-in of its own maps to "ZLMain"; SelectPluginTab then shows a tab of
  // that name, or the first tab when none has it.
  switch (command) {
    case kLaunchTranscode:
      return L"ZLTranscode";
    case kLaunchUpload:
      return L"ZLUpload";
    case kLaunchMv:
      return L"ZLMV";
    default:
      return L"ZLMain";
  }
}

}  // namespace

PageHostWnd::PageHostWnd(std::wstring launchText) : launchText_(std::move(launchText)) {}

PageHostWnd::~PageHostWnd() {
  // A later main window (a second load in one process) must not find this one.
  if (registeredWnd_ && getShareDataManager()->Get("MainWnd") == registeredWnd_)
    getShareDataManager()->Unregister("MainWnd");
  // DestoryHost runs while every plug-in is still loaded.
  if (host_) host_->DestoryHost();
  // icon_ came from LoadIconFromFile in SetWindowIcon and is released once, here.
  if (icon_) ::DestroyIcon(icon_);
  // The plug-ins are declared before host_, so member destruction would free host_ first; these
  // resets release each plug-in before the host object it was given.
  mv_.reset();
  upload_.reset();
  transcode_.reset();
  host_.reset();
}

bool PageHostWnd::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
                         DuiLib::CControlUI* root) {
  pm_ = pm;
  wnd_ = wnd;
  op_ = GetSharedObject<IMainOperation>("MainOperation");
  // Without a window, the host object and the "MainWnd" entry both get a null handle.
  const HWND hwnd = wnd ? wnd->GetHWND() : nullptr;
  host_ = std::make_unique<ZLMainHost>(hwnd);
  getShareDataManager()->Register("MainWnd", hwnd);
  // Registration is checked by reading the entry back. Only a handle that was really published is
  // remembered, so the destructor never removes another window's entry.
  if (getShareDataManager()->Get("MainWnd") == hwnd) registeredWnd_ = hwnd;
  SetWindowIcon();
  if (wnd_) wnd_->CenterWindow();
  FindControls(root);
  enable_drop_files_under_win7();
  AddTrayIcon();
  // Through a weak pointer, a "Login" event that fires after this page is destroyed reaches no
  // page.
  if (auto* events = GetSharedObject<IMainEventCenter>("MainEventCenter"))
    events->Subscribe("Login", base::Bind(&PageHostWnd::OnLoginChanged, weakFactory_.GetWeakPtr()));
  if (auto* login = GetSharedObject<IMainLogin>("MainLogin")) login->CheckIsLogin();
  return true;
}

void PageHostWnd::FindControls(DuiLib::CControlUI* root) {
  if (!pm_) return;
  // Looks under root when one is given, else in the whole window. The login button, personal menu
  // and tab marker are always searched window-wide.
  auto below = [&](const wchar_t* name) -> DuiLib::CControlUI* {
    return root ? pm_->FindSubControlByName(root, name) : pm_->FindControl(name);
  };
  toolbar_ = dynamic_cast<DuiLib::CContainerUI*>(below(L"toolbar"));
  mainTab_ = dynamic_cast<DuiLib::CContainerUI*>(below(L"main_tab"));
  loginButton_ = pm_->FindControl(L"btn_login");
  personalMenu_ = pm_->FindControl(L"personal_menu");
  selectHorizLine_ = pm_->FindControl(L"selectHorizLine");
  closeButton_ = below(L"closebtn");
  minButton_ = below(L"minbtn");
}

void PageHostWnd::SetWindowIcon() {
  if (!wnd_ || !wnd_->GetHWND()) return;
  const std::wstring path =
      DuiLib::CSingletonBase<DuiLib::CUISystem>::GetInstance()->GetSkinFilePath(L"ZLMain",
                                                                                kWindowIconFile);
  icon_ = DuiLib::LoadIconFromFile(path);
  // A failed load leaves icon_ null; the window keeps its icon, and the tray gets a null icon.
  if (icon_) wnd_->SetIcon(icon_);
}

void PageHostWnd::AddTrayIcon() {
  if (!wnd_ || !wnd_->GetHWND()) return;
  NOTIFYICONDATAW data;
  data.hWnd = wnd_->GetHWND();
  data.uID = kTrayIconId;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO;
  data.uCallbackMessage = kMsgTrayIcon;
  data.uVersion = 3;
  data.dwInfoFlags = NIIF_INFO;
  data.hIcon = icon_;
  if (auto* fixed = GetSharedObject<ZLFixedInfo>("ZLFixedInfo"))
    fixed->windowName.copy(data.szTip, std::size(data.szTip) - 1);
  // trayAdded_ records success, so RemoveTrayIcon deletes only an icon that was added.
  trayAdded_ = ::Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
  // For tray hosts that show the menu themselves.
  if (trayAdded_) {
    HMENU menu = CreateTrayMenu();
    DuiLib::SetTrayIconMenu(data.hWnd, kTrayIconId, ::GetSubMenu(menu, 0));
    ::DestroyMenu(menu);
  }
}

// Builds an outer popup whose single item is a sub-menu with Open (kTrayCommandOpen) and Exit
// (kTrayCommandExit). Callers use GetSubMenu(menu, 0) and then destroy the outer menu; DestroyMenu
// also destroys the sub-menus it holds.
HMENU PageHostWnd::CreateTrayMenu() {
  HMENU menu = ::CreatePopupMenu();
  HMENU tray = ::CreatePopupMenu();
  ::AppendMenuW(tray, MF_STRING, kTrayCommandOpen, L"打开");
  ::AppendMenuW(tray, MF_STRING, kTrayCommandExit, L"退出");
  ::AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(tray), L"托盘");
  return menu;
}

void PageHostWnd::RemoveTrayIcon() {
  // Nothing to delete unless AddTrayIcon succeeded; this also keeps a second WM_CLOSE from
  // deleting again.
  if (!trayAdded_ || !wnd_) return;
  NOTIFYICONDATAW data;
  data.hWnd = wnd_->GetHWND();
  data.uID = kTrayIconId;
  ::Shell_NotifyIconW(NIM_DELETE, &data);
  trayAdded_ = false;
}

void PageHostWnd::ShowTrayMenu() {
  if (!wnd_) return;
  HMENU menu = CreateTrayMenu();
  // The menu opens at the cursor. The window is made foreground first, as TrackPopupMenu needs for
  // the menu to close on a click elsewhere. Without TPM_RETURNCMD, the chosen item arrives as
  // WM_COMMAND and goes to HandleMessage.
  POINT cursor;
  ::GetCursorPos(&cursor);
  ::SetForegroundWindow(wnd_->GetHWND());
  ::TrackPopupMenu(::GetSubMenu(menu, 0), TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, wnd_->GetHWND(),
                   nullptr);
  ::DestroyMenu(menu);
}

void PageHostWnd::Restore() {
  if (!wnd_ || !wnd_->GetHWND()) return;
  const HWND hwnd = wnd_->GetHWND();
  // A minimised window is restored and a hidden one is shown; a visible, normal window is only
  // brought to the front.
  if (::IsIconic(hwnd))
    ::ShowWindow(hwnd, SW_RESTORE);
  else if (!::IsWindowVisible(hwnd))
    wnd_->ShowWindow(true, true);
  BringToFront();
}

void PageHostWnd::BringToFront() {
  if (!wnd_ || !wnd_->GetHWND()) return;
  const HWND hwnd = wnd_->GetHWND();
  // Already in front: nothing to do.
  if (::GetForegroundWindow() == hwnd) return;
  ::BringWindowToTop(hwnd);
  ::SetForegroundWindow(hwnd);
}

void PageHostWnd::OnAttach(IMainOperation* op) {
  // A null op keeps the one OnInit fetched.
  if (op) op_ = op;
  if (op_)
    op_->AddTabPage(L"ZLMain", L"main_myvideo.xml", new PageMyVideos,
                    TabInfo{L"我的", L"plugin_myvideo", kTabOrderLast});
  IServiceManager* services = KObjectCreator::GetServiceManager();
  // Any load may give null; has_plugin reports which ones loaded.
  upload_ = services->LoadPlugin("ZLUpload", host_.get(), 0);
  transcode_ = services->LoadPlugin("ZLTranscode", host_.get(), 0);
  mv_ = services->LoadPlugin("ZLMV", host_.get(), 0);
  // Each loaded plug-in adds its own main tab in its load.
  for (IPlugin* plugin : {upload_.get(), transcode_.get(), mv_.get()})
    if (plugin) plugin->OnLoad();
  // The plug-ins' tabs exist only after their OnLoad calls, so the button tagged 0 is selected and
  // the launch text run only then.
  if (DuiLib::COptionUI* first = ToolbarButtonOfTab(0)) first->Selected(true);
  OnCommandLine(launchText_.c_str());
}

DuiLib::CContainerUI* PageHostWnd::GetTabContainer() { return mainTab_; }

DuiLib::CControlUI* PageHostWnd::CreateTabButton(int index, const TabInfo& tab) {
  if (!toolbar_) return nullptr;
  auto button = std::make_unique<DuiLib::COptionUI>();
  DuiLib::COptionUI* raw = button.get();
  // If AddAt fails, the unique_ptr still owns the button and deletes it. On success the toolbar
  // holds it, and release only drops our ownership.
  if (!toolbar_->AddAt(raw, index)) return nullptr;
  (void)button.release();
  raw->SetText(tab.caption);
  // The tag is the tab's index: ToolbarButtonOfTab finds a button by it and ShowTabOfButton
  // selects that tab.
  raw->SetTag(static_cast<UINT_PTR>(index));
  raw->SetAttribute(L"style", L"Option");
  raw->SetGroup(kTabButtonGroup);
  raw->SetAttribute(L"height", L"70");
  raw->SetAttribute(L"textpadding", L"32,0,0,0");
  raw->SetAttribute(L"textcolor", L"#FF999999");
  // Width is 14 px per UTF-16 unit of the caption plus 34; a two-character caption gives 14 × 2 +
  // 34 = 62.
  raw->SetFixedWidth(14 * static_cast<int>(base::UTF16Length(tab.caption)) + 34);
  // tab.icon names the image file; for example, "plugin_myvideo" gives
  // "Button/plugin_myvideo.png", cut into 32×32 cells.
  const std::wstring images = L"file='Button/" + tab.icon +
                              L".png' cellsize='32,32' cellseq='normal,hot:pushed:selected' "
                              L"celldirection='h' dest='0,19,32,51'";
  raw->SetAttribute(L"seqimages", images.c_str());
  return raw;
}

DuiLib::COptionUI* PageHostWnd::ToolbarButtonOfTab(int index) const {
  if (!toolbar_) return nullptr;
  // Linear search; the first item with the tag wins. The cast result is null when that item is not
  // an option.
  for (int i = 0; i < toolbar_->GetCount(); ++i) {
    DuiLib::CControlUI* item = toolbar_->GetItemAt(i);
    if (item->GetTag() == static_cast<UINT_PTR>(index))
      return static_cast<DuiLib::COptionUI*>(item->GetInterface(L"Option"));
  }
  return nullptr;
}

void PageHostWnd::ShowTabOfButton(DuiLib::CControlUI* button) {
  // When mainTab_ is not a tab layout, only the marker moves.
  if (auto* tabs = dynamic_cast<DuiLib::CTabLayoutUI*>(mainTab_))
    tabs->SelectItem(static_cast<int>(button->GetTag()));
  const RECT at = button->GetPos();
  // The marker moves only once the button has a width, i.e. after layout. It goes 20 px in from
  // the left and 4 px above the bottom, so a button at left 100 and bottom 70 puts it at (120,
  // 66).
  if (selectHorizLine_ && at.right > at.left)
    selectHorizLine_->MoveTo(POINT{at.left + 20, at.bottom - 4});
}

bool PageHostWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_KEYDOWN:
      // Enter is swallowed; every other key goes on to default handling.
      return wParam == kKeyReturn;
    case kMsgDispatchLaunch:
      DispatchNextLaunch();
      return true;
    case kMsgTrayIcon:
      // Left click restores the window; right click opens the tray menu.
      if (static_cast<UINT>(lParam) == WM_LBUTTONUP) Restore();
      if (static_cast<UINT>(lParam) == WM_RBUTTONUP) ShowTrayMenu();
      return true;
    case WM_COMMAND: {
      const UINT command = LOWORD(wParam);
      // Commands other than the two tray items are left to default handling.
      if (command != kTrayCommandOpen && command != kTrayCommandExit) return false;
      Restore();
      // Exit restores the window too, then closes it with kCloseFromTrayExit.
      if (command == kTrayCommandExit && wnd_) wnd_->Close(kCloseFromTrayExit);
      return true;
    }
    case WM_COPYDATA: {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      // A null lParam gives flag 0, which matches nothing, so it is only logged.
      const uintptr_t flag = data ? data->dwData : 0;
      LOG(INFO) << "on message WM_COPYDATA, iFlag = " << flag;
      if (flag == kForcedUpdateFlag && wnd_) wnd_->PostMessage(kMsgForcedUpdate, flag, 0);
      return true;
    }
    case kMsgForcedUpdate:
      OnForcedUpdate(static_cast<uintptr_t>(wParam));
      return true;
    case kMsgPartnerLogin:
      ShowPartnerLogin();
      return true;
    case WM_CLOSE:
      // The tray icon is removed and the event subscribers cleared before quitting. Returning
      // false lets default close handling go on.
      RemoveTrayIcon();
      if (auto* events = GetSharedObject<IMainEventCenter>("MainEventCenter")) events->Clear();
      application_quit(0);
      return false;
    default:
      return false;
  }
}

void PageHostWnd::OnForcedUpdate(uintptr_t flag) {
  if (flag != kForcedUpdateFlag) return;
  if (op_) {
    std::wstring content = L"有更新，请升级后使用！";
    if (auto* fixed = GetSharedObject<ZLFixedInfo>("ZLFixedInfo"))
      content = fixed->windowName + content;
    op_->ShowMessageBox(wnd_ ? wnd_->GetHWND() : nullptr, content, L"", MsgBoxButtons{}, false,
                        nullptr, nullptr);
  }
  // The box is modal; this check runs only after it has returned.
  if (is_application_quiting()) return;  // the box ended with the client, unanswered
  // Without the updater the client stays, so the user is not left with nothing.
  if (StartUpdater(L"FORCEUPDATE KVUploader", false)) application_quit(0);
}

void PageHostWnd::Notify(DuiLib::TNotifyUI& msg) {
  const std::wstring sender = msg.pSender ? msg.pSender->GetName() : std::wstring();
  if (msg.sType == DuiLib::DUI_MSGTYPE_CLICK) {
    if (sender == L"btn_login" || sender == L"welcome_login") {
      // A signed-in user's click does nothing.
      if (passport_.isLogin) return;
      if (auto* login = GetSharedObject<IMainLogin>("MainLogin")) login->ShowLoginDialog(nullptr);
    } else if (sender == L"personal_menu") {
      ShowUserMenu();
    } else if (!msg.pSender || !wnd_) {
      return;
    } else if (msg.pSender == closeButton_) {
      wnd_->Close(IDCANCEL);  // the main window's close rule: hide or quit
    } else if (msg.pSender == minButton_) {
      wnd_->SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (sender == L"btn_feedback") {
      ShowFeedback();
    } else if (sender == L"btn_setting") {
      ShowSettings();
    }
  } else if (msg.sType == DuiLib::DUI_MSGTYPE_SELECTCHANGED && msg.pSender) {
    // Only options of kTabButtonGroup, which CreateTabButton makes, switch tabs; other options and
    // non-options are ignored.
    auto* option = static_cast<DuiLib::COptionUI*>(msg.pSender->GetInterface(L"Option"));
    if (option && option->GetGroup() == kTabButtonGroup) ShowTabOfButton(option);
  } else if (msg.sType == L"PartnerLogin") {
    // Posted rather than opened here, so the partner dialog opens after this notification returns.
    if (wnd_) wnd_->PostMessage(kMsgPartnerLogin, 0, 0);
  } else if (msg.sType == L"Feedback") {
    ShowFeedback();
  }
}

void PageHostWnd::ShowPartnerLogin() {
  if (!op_) return;
  auto* page = new PagePartnerLogin;
  // A refused page stays with its caller.
  if (op_->ShowModal(L"ZLMain", L"wnd_upload_partner_login.xml", page) == -1) delete page;
}

void PageHostWnd::ShowFeedback() {
  if (!op_) return;
  auto* page = new PageFeedback(passport_.userId, passport_.userName);
  // A refused page stays with its caller.
  if (op_->ShowModal(L"ZLMain", L"wnd_feedback.xml", page) == -1) delete page;
}

void PageHostWnd::ShowSettings() {
  if (!op_) return;
  auto* page = new PageSysSetting;
  const int result = op_->ShowModal(L"ZLMain", L"wnd_main_setting.xml", page);
  // A refused page stays with its caller.
  if (result == -1) delete page;
  // The update dialog opens only after the settings dialog has returned, which happens only for a
  // page that was accepted.
  if (result == kSettingCheckUpdate) ShowCheckUpdate();
}

void PageHostWnd::ShowCheckUpdate() {
  if (!op_) return;
  // One update dialog at a time: they would share the installer's file.
  if (auto* open = dynamic_cast<PageCheckUpdate*>(op_->GetPage(L"wnd_main_check_update.xml"))) {
    open->BringToFront();
    return;
  }
  auto* page = new PageCheckUpdate;
  // A refused modeless page is deleted here.
  if (!op_->ShowModeless(L"ZLMain", L"wnd_main_check_update.xml", page)) delete page;
}

void PageHostWnd::ShowUserMenu() {
  if (!personalMenu_ || !op_ || !wnd_) return;
  if (auto* check = static_cast<DuiLib::CCheckBoxUI*>(personalMenu_->GetInterface(L"CheckBox")))
    check->SetCheck(true, false);
  const RECT at = personalMenu_->GetPos();
  // The menu's corner is 2 px in from the button's left edge, at its bottom, converted to screen
  // coordinates; a button at left 600 and bottom 50 gives client point (602, 50).
  POINT point{at.left + 2, at.bottom};
  ::ClientToScreen(wnd_->GetHWND(), &point);
  op_->ShowFocusPage(L"ZLMain", L"wnd_personal_menu.xml", new PageUserMenu(point));
}

void PageHostWnd::OnCommandLine(const wchar_t* text) {
  // Every command line first brings the window back, even an empty one.
  Restore();
  launchText_ = text ? text : L"";
  // While a modal page is open, the text is only stored in launchText_; nothing is queued.
  if (op_ && op_->HasModalPage()) return;
  IParseCommandLine* parser = createParseCommandLine();
  parser->Reparse(launchText_.c_str());
  PendingLaunch launch;
  launch.command = parser->GetCommand();
  // kLaunchNone: nothing is queued and the tab stays as it is.
  if (launch.command == kLaunchNone) return;
  // The tab is shown at once. DispatchLaunch selects it again later, in case the user switched
  // tabs meanwhile.
  SelectPluginTab(PluginOfCommand(launch.command));
  launch.paths = parser->GetPaths();
  // Each posted dispatch carries its own command, so quick command lines do
  // not overwrite each other before they run.
  pendingLaunches_.push_back(std::move(launch));
  if (wnd_) wnd_->PostMessage(kMsgDispatchLaunch, 0, 0);
}

void PageHostWnd::DispatchNextLaunch() {
  // ExistingPaths turns the message loop while it waits, so another kMsgDispatchLaunch can arrive
  // inside it. Such messages are counted, not run. For example, two command lines that arrive
  // during the check leave deferredDispatches_ at 2, and two dispatches are posted once the check
  // ends.
  if (lookingAtLaunch_) {
    ++deferredDispatches_;
    return;
  }
  if (pendingLaunches_.empty()) return;
  PendingLaunch launch = std::move(pendingLaunches_.front());
  pendingLaunches_.pop_front();
  lookingAtLaunch_ = true;
  std::optional<std::vector<std::wstring>> existing = ExistingPaths(launch);
  lookingAtLaunch_ = false;
  // Quitting ended the wait: nothing is dispatched, the look is left behind.
  if (!existing || is_application_quiting()) return;
  // Deferred dispatches are posted again before this launch is handed on; they run only after the
  // current task returns.
  for (; deferredDispatches_ > 0; --deferredDispatches_)
    if (wnd_) wnd_->PostMessage(kMsgDispatchLaunch, 0, 0);
  launch.paths = std::move(*existing);
  DispatchLaunch(launch);
}

std::optional<std::vector<std::wstring>> PageHostWnd::ExistingPaths(const PendingLaunch& launch) {
  std::vector<std::wstring> candidates;
  bool firstOnly = false;
  switch (launch.command) {
    case kLaunchTranscode:
    case kLaunchUpload:
      // Upload and transcode use only one file: every path is a candidate, but the check stops at
      // the first readable one.
      candidates = launch.paths;
      firstOnly = true;
      break;
    case kLaunchMv:
      for (const std::wstring& path : launch.paths)
        if (IsImageFile(path.c_str())) candidates.push_back(path);
      break;
    default:
      break;
  }
  // With no candidates the empty list is returned at once, without waiting on another thread.
  if (candidates.empty()) return candidates;
  return ReadWhileLooping<std::vector<std::wstring>>(
      "launch file check",
      [candidates, firstOnly] {
        std::vector<std::wstring> existing;
        for (const std::wstring& path : candidates) {
          if (!IsReadablePath(path)) continue;
          existing.push_back(path);
          if (firstOnly) break;
        }
        return existing;
      },
      op_);
}

void PageHostWnd::DispatchLaunch(const PendingLaunch& launch) {
  // first is empty when no path was readable. Transcode and upload then add nothing, while the
  // maker still gets the list, even an empty one.
  const std::wstring first = launch.paths.empty() ? std::wstring() : launch.paths.front();
  SelectPluginTab(PluginOfCommand(launch.command));
  switch (launch.command) {
    case kLaunchTranscode:
      if (auto* panel = GetSharedObject<ITranscodePanel>("TranscodePanel"); panel && !first.empty())
        panel->AddFile(first);
      break;
    case kLaunchUpload:
      if (auto* panel = GetSharedObject<IUploadPanel>("UploadPanel"); panel && !first.empty())
        panel->AddFile(first);
      break;
    case kLaunchMv:
      if (auto* panel = GetSharedObject<IMakerPanel>("MakerPanel"))
        panel->AddFiles(launch.paths, L"page_mv.xml");
      break;
    default:
      break;
  }
}

void PageHostWnd::SelectPluginTab(const wchar_t* plugin) {
  // With no tabs there is nothing to select.
  if (!mainTab_ || mainTab_->GetCount() == 0) return;
  int index = 0;
  for (int i = 0; i < mainTab_->GetCount(); ++i) {
    // The tab's index is taken as the button's tag. With no tab of that name, index stays 0.
    if (mainTab_->GetItemAt(i)->GetName() == plugin) {
      index = i;
      break;
    }
  }
  DuiLib::COptionUI* button = ToolbarButtonOfTab(index);
  if (!button) return;
  button->Selected(true);
  ShowTabOfButton(button);
}

bool PageHostWnd::has_plugin(const char* name) const {
  const std::string plugin = name;
  // A plug-in counts as present when its load gave a non-null pointer.
  if (plugin == "ZLUpload") return static_cast<bool>(upload_);
  if (plugin == "ZLTranscode") return static_cast<bool>(transcode_);
  if (plugin == "ZLMV") return static_cast<bool>(mv_);
  return false;
}

void PageHostWnd::OnLoginChanged(int) {
  // Without the login service, the last passport is kept.
  if (auto* login = GetSharedObject<IMainLogin>("MainLogin")) passport_ = *login->GetPassport();
  // The login button and the personal menu swap visibility with the sign-in state. The menu shows
  // the nickname, as text and tooltip, only when someone is signed in.
  if (loginButton_) loginButton_->SetVisible(!passport_.isLogin);
  if (personalMenu_) {
    personalMenu_->SetVisible(passport_.isLogin);
    if (passport_.isLogin) {
      const std::wstring nick = base::UTF8ToWide(passport_.nickName);
      personalMenu_->SetText(nick);
      personalMenu_->SetToolTip(nick);
    }
  }
  // Each login change brings the main window to the front.
  BringToFront();
}
