// The message box page ("wnd_msgbox.xml" of the skin group "ZLMain"): a title,
// a message of one or two lines with colour markup, one or two buttons from a
// fixed set, and an optional "no longer remind" check box that stores its
// answer in the "MsgBox" settings.
#pragma once

#include <optional>
#include <string>

#include "ZLMain/IMainOperation.h"
#include "ZLMain/IPageLogic.h"

namespace DuiLib {
class CButtonUI;
class CCheckBoxUI;
class CLabelUI;
}  // namespace DuiLib

class PageMsgBox : public IPageLogic {
 public:
  // Null keys mean no remind option.
  PageMsgBox(const std::wstring& content, const std::wstring& title, const MsgBoxButtons& buttons,
             bool withIcon, const char* remindKey, const char* answerKey);

  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Notify(DuiLib::TNotifyUI& msg) override;

 private:
  // The width the message needs (before the window's own margins).
  int LayOutContent();
  void ApplyButtons();
  void OnButton(DuiLib::CControlUI* button);

  const std::wstring content_;
  const std::wstring title_;
  const int type_;
  const std::optional<std::wstring> caption1_;
  const std::optional<std::wstring> caption2_;
  const bool withIcon_;
  const std::string remindKey_;
  const std::string answerKey_;

  DuiLib::CPaintManagerUI* pm_ = nullptr;
  DuiLib::CWindowWnd* wnd_ = nullptr;
  DuiLib::CLabelUI* titleLabel_ = nullptr;
  DuiLib::CLabelUI* contentLabel_ = nullptr;
  DuiLib::CLabelUI* content2Label_ = nullptr;
  DuiLib::CButtonUI* btn1_ = nullptr;
  DuiLib::CButtonUI* btn2_ = nullptr;
  DuiLib::CCheckBoxUI* noLongerRemind_ = nullptr;
  DuiLib::CButtonUI* returnButton_ = nullptr;
  DuiLib::CButtonUI* escapeButton_ = nullptr;
  // Set once an answer is chosen; later clicks change nothing.
  bool answered_ = false;
};
