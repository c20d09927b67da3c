// The caption dialog of a new template ("wnd_template_rename.xml" of
// "ZLUpload"): a modal page that closes with 1 once a non-empty caption is in
// the caller's string; an empty caption keeps it open.
#pragma once

#include <string>

#include "ZLMain/IPageLogic.h"

class PageTemplateRename : public IPageLogic {
 public:
  static constexpr int kCaptionLimit = 50;

  // `caption` stays the caller's and must outlive the dialog.
  explicit PageTemplateRename(std::wstring* caption) : caption_(caption) {}

  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Notify(DuiLib::TNotifyUI& msg) override;

 private:
  void Save();
  void Finish(int result);

  DuiLib::CWindowWnd* wnd_ = nullptr;
  DuiLib::CControlUI* btnSave_ = nullptr;
  DuiLib::CControlUI* name_ = nullptr;
  std::wstring* const caption_;
  bool finished_ = false;
};
