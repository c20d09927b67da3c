#include "ZLMain/Page/PageHostWnd.h"

#include <iterator>
#include <utility>

#include "ZLMain/IMainOperation.h"
#include "ZLMain/IPanels.h"
#include "ZLMain/MainEventCenter.h"
#include "ZLMain/ZLMainHost.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/FileTypes.h"
#include "ZLUtils/ParseCommandLine.h"
#include "ZLUtils/ShareDataManager.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/bind.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/core/control.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/layouts/tab_layout.h"
#include "platform/skindo/window/win_defs.h"
#include "platform/skindo/window/window_api.h"
#include "platform/skindo/window/window_wnd.h"

namespace {

constexpr UINT kKeyReturn = 13;
constexpr UINT kTrayIconId = 104;

template <typename T>
T* Shared(const char* name) {
  return static_cast<T*>(getShareDataManager()->Get(name));
}

}  // namespace

PageHostWnd::PageHostWnd(std::wstring launchText) : launchText_(std::move(launchText)) {}

PageHostWnd::~PageHostWnd() {
  if (host_) host_->DestoryHost();
  mv_.reset();
  upload_.reset();
  transcode_.reset();
  host_.reset();
}

bool PageHostWnd::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
                         DuiLib::CControlUI*) {
  pm_ = pm;
  wnd_ = wnd;
  op_ = Shared<IMainOperation>("MainOperation");
  const HWND hwnd = wnd ? wnd->GetHWND() : nullptr;
  host_ = std::make_unique<ZLMainHost>(hwnd);
  getShareDataManager()->Register("MainWnd", hwnd);
  if (auto* events = Shared<IMainEventCenter>("MainEventCenter"))
    events->Subscribe("Login", base::Bind(&PageHostWnd::OnLoginChanged, base::Unretained(this)));
  AddTrayIcon();
  if (auto* login = Shared<IMainLogin>("MainLogin")) login->CheckIsLogin();
  return true;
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
  if (auto* fixed = Shared<ZLFixedInfo>("ZLFixedInfo"))
    fixed->windowName.copy(data.szTip, std::size(data.szTip) - 1);
  trayAdded_ = ::Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
}

void PageHostWnd::RemoveTrayIcon() {
  if (!trayAdded_ || !wnd_) return;
  NOTIFYICONDATAW data;
  data.hWnd = wnd_->GetHWND();
  data.uID = kTrayIconId;
  ::Shell_NotifyIconW(NIM_DELETE, &data);
  trayAdded_ = false;
}

void PageHostWnd::ShowTrayMenu() {
  if (!wnd_) return;
  HMENU menu = ::CreatePopupMenu();
  HMENU tray = ::CreatePopupMenu();
  ::AppendMenuW(tray, MF_STRING, kTrayCommandOpen, L"打开");
  ::AppendMenuW(tray, MF_STRING, kTrayCommandExit, L"退出");
  ::AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(tray), L"托盘");
  POINT cursor;
  ::GetCursorPos(&cursor);
  ::SetForegroundWindow(wnd_->GetHWND());
  ::TrackPopupMenu(::GetSubMenu(menu, 0), TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, wnd_->GetHWND(),
                   nullptr);
  ::DestroyMenu(menu);
}

void PageHostWnd::Restore() {
  if (!wnd_ || !wnd_->GetHWND()) return;
  if (::IsIconic(wnd_->GetHWND()))
    ::ShowWindow(wnd_->GetHWND(), SW_RESTORE);
  else if (!::IsWindowVisible(wnd_->GetHWND()))
    wnd_->ShowWindow(true, true);
  ::SetForegroundWindow(wnd_->GetHWND());
}

void PageHostWnd::OnAttach(IMainOperation* op) {
  if (op) op_ = op;
  IServiceManager* services = KObjectCreator::GetServiceManager();
  upload_ = services->LoadPlugin("ZLUpload", host_.get(), 0);
  transcode_ = services->LoadPlugin("ZLTranscode", host_.get(), 0);
  mv_ = services->LoadPlugin("ZLMV", host_.get(), 0);
  OnCommandLine(launchText_.c_str());
}

DuiLib::CContainerUI* PageHostWnd::GetTabContainer() {
  return pm_ ? dynamic_cast<DuiLib::CContainerUI*>(pm_->FindControl(L"main_tab")) : nullptr;
}

bool PageHostWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_KEYDOWN) return wParam == kKeyReturn;
  if (msg == kMsgDispatchLaunch) {
    if (!pendingLaunches_.empty()) {
      const PendingLaunch launch = std::move(pendingLaunches_.front());
      pendingLaunches_.pop_front();
      DispatchLaunch(launch);
    }
    return true;
  }
  if (msg == kMsgTrayIcon) {
    if (static_cast<UINT>(lParam) == WM_LBUTTONUP) Restore();
    if (static_cast<UINT>(lParam) == WM_RBUTTONUP) ShowTrayMenu();
    return true;
  }
  if (msg == WM_COMMAND) {
    const UINT command = LOWORD(wParam);
    if (command != kTrayCommandOpen && command != kTrayCommandExit) return false;
    Restore();
    if (command == kTrayCommandExit && wnd_) wnd_->Close(kCloseFromTrayExit);
    return true;
  }
  if (msg == WM_CLOSE) {
    RemoveTrayIcon();
    if (auto* events = Shared<IMainEventCenter>("MainEventCenter")) events->Clear();
    application_quit(0);
    return false;
  }
  return false;
}

void PageHostWnd::OnCommandLine(const wchar_t* text) {
  Restore();
  launchText_ = text ? text : L"";
  if (op_ && op_->HasModalPage()) return;
  IParseCommandLine* parser = createParseCommandLine();
  parser->Reparse(launchText_.c_str());
  PendingLaunch launch;
  launch.command = parser->GetCommand();
  if (launch.command == kLaunchNone) return;
  parser->ForEachExistingPath([&launch](const wchar_t* path) { launch.paths.emplace_back(path); });
  // Each posted dispatch carries its own command, so quick command lines do
  // not overwrite each other before they run.
  pendingLaunches_.push_back(std::move(launch));
  if (wnd_) wnd_->PostMessage(kMsgDispatchLaunch, 0, 0);
}

void PageHostWnd::DispatchLaunch(const PendingLaunch& launch) {
  const std::wstring first = launch.paths.empty() ? std::wstring() : launch.paths.front();
  switch (launch.command) {
    case kLaunchTranscode:
      SelectPluginTab(L"ZLTranscode");
      if (auto* panel = Shared<ITranscodePanel>("TranscodePanel"); panel && !first.empty())
        panel->AddFile(first);
      break;
    case kLaunchUpload:
      SelectPluginTab(L"ZLUpload");
      if (auto* panel = Shared<IUploadPanel>("UploadPanel"); panel && !first.empty())
        panel->AddFile(first);
      break;
    case kLaunchMv: {
      SelectPluginTab(L"ZLMV");
      std::vector<std::wstring> images;
      for (const std::wstring& path : launch.paths)
        if (IsImageFile(path.c_str())) images.push_back(path);
      if (auto* panel = Shared<IMakerPanel>("MakerPanel")) panel->AddFiles(images, L"page_mv.xml");
      break;
    }
    case kLaunchMyVideo:
      SelectPluginTab(L"ZLMain");
      break;
    default:
      break;
  }
}

void PageHostWnd::SelectPluginTab(const wchar_t* plugin) {
  auto* tabs = dynamic_cast<DuiLib::CTabLayoutUI*>(GetTabContainer());
  if (!tabs || tabs->GetCount() == 0) return;
  int index = 0;
  for (int i = 0; i < tabs->GetCount(); ++i) {
    if (tabs->GetItemAt(i)->GetName() == plugin) {
      index = i;
      break;
    }
  }
  tabs->SelectItem(index);
}

bool PageHostWnd::has_plugin(const char* name) const {
  const std::string plugin = name;
  if (plugin == "ZLUpload") return static_cast<bool>(upload_);
  if (plugin == "ZLTranscode") return static_cast<bool>(transcode_);
  if (plugin == "ZLMV") return static_cast<bool>(mv_);
  return false;
}

void PageHostWnd::OnLoginChanged(int) {
  if (auto* login = Shared<IMainLogin>("MainLogin")) passport_ = *login->GetPassport();
  if (!pm_) return;
  DuiLib::CControlUI* loginButton = pm_->FindControl(L"btn_login");
  DuiLib::CControlUI* menu = pm_->FindControl(L"personal_menu");
  if (loginButton) loginButton->SetVisible(!passport_.isLogin);
  if (menu) {
    menu->SetVisible(passport_.isLogin);
    if (passport_.isLogin) {
      const std::wstring nick = base::UTF8ToWide(passport_.nickName);
      menu->SetText(nick);
      menu->SetToolTip(nick);
    }
  }
}
