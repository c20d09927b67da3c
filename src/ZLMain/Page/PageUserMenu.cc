/*
 * Places the user menu just above a given point. It shows the partner-login entry, or the partner
 * name instead when ZLPassportInfo already holds one. A click on the entry closes the menu with 1
 * and asks the main page to open the key dialog. The logout button hands over to the shared
 * MainLogin object.
 */
#include "ZLMain/Page/PageUserMenu.h"

#include "ZLMain/IMainLogin.h"
#include "ZLMain/IMainOperation.h"
#include "ZLUtils/ShareDataManager.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/core/control.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/window/window_api.h"
#include "platform/skindo/window/window_wnd.h"

namespace {

// The menu opens this many pixels above the given point.
constexpr int kRaise = 8;
// The close value when the menu hands over to the key dialog.
constexpr UINT kCloseForPartnerLogin = 1;

}  // namespace

PageUserMenu::PageUserMenu(POINT at) : at_(at) {}

bool PageUserMenu::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
                          DuiLib::CControlUI*) {
  pm_ = pm;
  wnd_ = wnd;
  op_ = GetSharedObject<IMainOperation>("MainOperation");
  if (const auto* passport = GetSharedObject<ZLPassportInfo>("ZLPassportInfo"))
    partnerName_ = base::UTF8ToWide(passport->partnerName);
  if (pm) {
    partnerNameLabel_ = pm->FindControl(L"partner_name");
    partnerLogin_ = pm->FindControl(L"partner_login");
  }
  // With an empty partner name, both controls keep the layout's own visibility.
  if (!partnerName_.empty()) {
    if (partnerLogin_) partnerLogin_->SetVisible(false);
    if (partnerNameLabel_) {
      partnerNameLabel_->SetText(L"合作方：" + partnerName_);
      partnerNameLabel_->SetVisible(true);
    }
  }
  if (const HWND hwnd = wnd ? wnd->GetHWND() : nullptr) {
    ::SetWindowPos(hwnd, nullptr, at_.x, at_.y - kRaise, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ::SetWindowLong(hwnd, GWL_EXSTYLE,
                    ::GetWindowLong(hwnd, GWL_EXSTYLE) | static_cast<LONG>(WS_EX_LAYERED));
  }
  return true;
}

void PageUserMenu::Notify(DuiLib::TNotifyUI& msg) {
  if (msg.sType != DuiLib::DUI_MSGTYPE_CLICK || !msg.pSender) return;
  const std::wstring name = msg.pSender->GetName();
  if (name == L"partner_login") {
    OnPartnerLogin();
  } else if (name == L"btn_logout") {
    if (auto* login = GetSharedObject<IMainLogin>("MainLogin")) login->Logout();
  }
}

void PageUserMenu::OnPartnerLogin() {
  // Nothing to authorise before the upload plug-in has recorded the user.
  const auto* passport = GetSharedObject<ZLPassportInfo>("ZLPassportInfo");
  if (!passport || passport->userId.empty()) return;
  // Close posts the close message: the page is still alive below.
  if (wnd_) wnd_->Close(kCloseForPartnerLogin);
  if (op_) op_->NotifyPage(L"main.xml", L"PartnerLogin", 0);
}

bool PageUserMenu::HandleMessage(UINT msg, WPARAM wParam, LPARAM) {
  // Reports the system close command, tested with the low four bits masked, as handled; every
  // other message is left to the caller.
  return msg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE;
}
