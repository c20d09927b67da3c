/*
 * Binds one template-manager row to its controls and keeps the template record's caption and the
 * row's "title" in step. OnInit must run first, because FindControl searches under the paint
 * manager and root it stores. OnInit also caches the controls and tags the selection box and the
 * three buttons with the row, so the manager's handlers can get back to it.
 */
#include "ZLUpload/Page/ListItemTemplate.h"

#include "ZLUpload/Model/UploadUIHistory.h"
#include "platform/skindo/controls/check_box.h"
#include "platform/skindo/core/paint_manager.h"

bool ListItemTemplate::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm,
                              DuiLib::CWindowWnd* wnd, DuiLib::CControlUI* root) {
  pm_ = pm;
  wnd_ = wnd;
  root_ = root;
  check_ = dynamic_cast<DuiLib::CCheckBoxUI*>(FindControl(L"check_element"));
  title_ = FindControl(L"title");
  btnEdit_ = FindControl(L"btn_edit");
  btnApply_ = FindControl(L"btn_apply");
  btnDel_ = FindControl(L"btn_del");
  // The tag holds the IListItemTemplate address, not the concrete object's, so a handler must cast
  // the tag back to that interface.
  const auto self = reinterpret_cast<UINT_PTR>(static_cast<IListItemTemplate*>(this));
  for (DuiLib::CControlUI* control :
       {static_cast<DuiLib::CControlUI*>(check_), btnEdit_, btnApply_, btnDel_})
    if (control) control->SetTag(self);
  if (title_) title_->SetText(template_->caption);
  return true;
}

DuiLib::CControlUI* ListItemTemplate::FindControl(const wchar_t* name) {
  return pm_ && root_ ? pm_->FindSubControlByName(root_, name) : nullptr;
}

void ListItemTemplate::Subscribe(const wchar_t* controlName, const wchar_t* event,
                                 const Orvo::CDelegateBase& delegate) {
  if (DuiLib::CControlUI* control = FindControl(controlName)) control->Subscribe(event, delegate);
}

void ListItemTemplate::SetCaption(const std::wstring& caption) {
  template_->caption = caption;
  if (title_) title_->SetText(caption);
}

void ListItemTemplate::SetChecked(bool checked) {
  if (check_) check_->SetCheck(checked, false);
}

bool ListItemTemplate::IsChecked() { return check_ && check_->GetCheck(); }
