/*
 * Sign-in placeholder page. The login button calls LoginOrLogout. When drops are accepted, a drag
 * shows the "conver" cover sized to the page. A drop hides it, asks for sign-in through the login
 * dialog and passes only the first path to the upload panel.
 */
#include "ZLUpload/Page/PageNotLogin.h"

#include "ZLMain/IMainLogin.h"
#include "ZLMain/IMainOperation.h"
#include "ZLMain/IPanels.h"
#include "ZLUtils/Pingback.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/skindo/core/control.h"
#include "platform/skindo/core/paint_manager.h"

bool PageNotLogin::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd*,
                          DuiLib::CControlUI* root) {
  op_ = GetSharedObject<IMainOperation>("MainOperation");
  root_ = root;
  // Without a paint manager or root the page still initialises, but cover_ stays null, so drags
  // show nothing.
  if (!pm || !root) return true;
  cover_ = pm->FindSubControlByName(root, L"conver");
  if (DuiLib::CControlUI* login = pm->FindSubControlByName(root, L"welcome_login"))
    login->Subscribe(DuiLib::DUI_MSGTYPE_CLICK,
                     DuiLib::MakeDelegate(this, &PageNotLogin::OnLoginClick));
  return true;
}

bool PageNotLogin::OnLoginClick(void*) {
  if (auto* login = GetSharedObject<IMainLogin>("MainLogin")) login->LoginOrLogout();
  return true;
}

bool PageNotLogin::OnDragEnter() {
  // Returning false refuses the drag when this page was built with acceptDrops false.
  if (!acceptDrops_) return false;
  if (cover_ && root_) {
    // The cover is resized on each drag so it matches the page's current size.
    cover_->SetFixedWidth(root_->GetWidth());
    cover_->SetFixedHeight(root_->GetHeight());
    cover_->SetVisible(true);
  }
  return true;
}

void PageNotLogin::OnDragLeave() {
  if (cover_) cover_->SetVisible(false);
}

bool PageNotLogin::OnDropFiles(const std::list<std::wstring>& paths) {
  // Hidden first so the cover goes away even when the drop is refused.
  OnDragLeave();
  if (!acceptDrops_ || paths.empty()) return false;
  auto* login = GetSharedObject<IMainLogin>("MainLogin");
  // A cancelled or failed login dialog drops the files without adding any.
  if (!login || !login->ShowLoginDialog(nullptr)) return false;
  auto* panel = GetSharedObject<IUploadPanel>("UploadPanel");
  if (!panel) return false;
  send_pingback_upload_buttons("kvup_upload_dragdrop_addfile");
  return panel->AddFile(paths.front());
}
