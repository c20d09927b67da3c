// One row of the template manager ("list_item_template.xml" of "ZLUpload"):
// a selection box, the template's caption, and edit, apply and delete
// buttons. The manager handles the controls; each carries the row as its tag.
#pragma once

#include "ZLUpload/Page/IListItemTemplate.h"

namespace DuiLib {
class CCheckBoxUI;
class CControlUI;
}  // namespace DuiLib

class ListItemTemplate : public IListItemTemplate {
 public:
  // The record stays the form history's.
  explicit ListItemTemplate(UploadTemplate* tmpl) : template_(tmpl) {}

  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;

  void Subscribe(const wchar_t* controlName, const wchar_t* event,
                 const Orvo::CDelegateBase& delegate) override;
  UploadTemplate* GetTemplate() override { return template_; }
  void SetCaption(const std::wstring& caption) override;
  void SetChecked(bool checked) override;
  bool IsChecked() override;

 private:
  DuiLib::CControlUI* FindControl(const wchar_t* name);

  UploadTemplate* const template_;
  DuiLib::CPaintManagerUI* pm_ = nullptr;
  DuiLib::CWindowWnd* wnd_ = nullptr;
  DuiLib::CControlUI* root_ = nullptr;
  DuiLib::CCheckBoxUI* check_ = nullptr;
  DuiLib::CControlUI* title_ = nullptr;
  DuiLib::CControlUI* btnEdit_ = nullptr;
  DuiLib::CControlUI* btnApply_ = nullptr;
  DuiLib::CControlUI* btnDel_ = nullptr;
};
