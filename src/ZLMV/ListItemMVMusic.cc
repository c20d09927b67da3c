/*
 * Fills one music row from its record when the skin calls OnInit, and shows the row's applied
 * state in the apply button's text. FindControl and Subscribe find nothing until OnInit has stored
 * the paint manager and root.
 */
#include "ZLMV/ListItemMVMusic.h"

#include <algorithm>

#include "ZLUtils/ComDef.h"
#include "platform/skindo/core/paint_manager.h"

bool ListItemMVMusic::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd*,
                             DuiLib::CControlUI* root) {
  pm_ = pm;
  root_ = root;
  btnApply_ = FindControl(L"btn_apply");
  // Each tag holds the row as an IListItemMVMusic pointer, so a handler must turn it back into
  // that type, not into the concrete class.
  const auto self = reinterpret_cast<UINT_PTR>(static_cast<IListItemMVMusic*>(this));
  for (const wchar_t* name : {L"btn_play", L"btn_apply", L"btn_del"})
    if (DuiLib::CControlUI* button = FindControl(name)) button->SetTag(self);
  if (DuiLib::CControlUI* title = FindControl(L"title")) {
    title->SetText(record_.title);
    title->SetToolTip(record_.title);
  }
  if (DuiLib::CControlUI* duration = FindControl(L"duration"))
    duration->SetText(
        get_duration_str(static_cast<uint64_t>(std::max<int64_t>(record_.duration, 0))));
  return true;
}

DuiLib::CControlUI* ListItemMVMusic::FindControl(const std::wstring& name) {
  return pm_ && root_ ? pm_->FindSubControlByName(root_, name.c_str()) : nullptr;
}

void ListItemMVMusic::Subscribe(const wchar_t* controlName, const wchar_t* event,
                                const Orvo::CDelegateBase& delegate) {
  if (DuiLib::CControlUI* control = FindControl(controlName)) control->Subscribe(event, delegate);
}

void ListItemMVMusic::setApplied(bool applied) {
  // Because of this early return, setApplied(false) on a fresh row keeps the skin's own button
  // text.
  if (applied == applied_) return;
  applied_ = applied;
  if (btnApply_) btnApply_->SetText(applied ? L"取消应用" : L"应用");
}
