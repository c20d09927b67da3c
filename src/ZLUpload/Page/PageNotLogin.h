// The not-signed-in page ("page_notlogin.xml" of "ZLMain"): invites the user
// to sign in ("welcome_login") and, when it accepts drops, covers itself
// with "conver" while files are dragged over it and hands the first dropped
// file to "UploadPanel" once a user is signed in.
#pragma once

#include <list>
#include <string>

#include "ZLMain/IPageLogic.h"

class PageNotLogin : public IPageLogic {
 public:
  explicit PageNotLogin(bool acceptDrops) : acceptDrops_(acceptDrops) {}

  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;
  bool OnDragEnter() override;
  void OnDragLeave() override;
  bool OnDropFiles(const std::list<std::wstring>& paths) override;

 private:
  bool OnLoginClick(void* notify);

  IMainOperation* op_ = nullptr;
  DuiLib::CControlUI* root_ = nullptr;
  DuiLib::CControlUI* cover_ = nullptr;
  const bool acceptDrops_;
};
