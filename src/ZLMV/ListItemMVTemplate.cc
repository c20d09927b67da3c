/*
 * Fills one template tile from its catalogue entry when the skin calls OnInit, and shows or hides
 * the selection mask as the tile is applied. FindControl and Subscribe find nothing before OnInit.
 */
#include "ZLMV/ListItemMVTemplate.h"

#include "platform/skindo/core/paint_manager.h"

namespace {

// A file path as a skin image: alone unless it holds "=", else quoted with
// the quotation mark it lacks.
std::wstring ImageDescription(const std::wstring& path) {
  // Example: "C:\a=b.png" holds no single quote, so it becomes file='C:\a=b.png'. A path that
  // holds both quote kinds is still wrapped in double quotes.
  if (path.find(L'=') == std::wstring::npos) return path;
  const wchar_t quote = path.find(L'\'') == std::wstring::npos ? L'\'' : L'"';
  return L"file=" + std::wstring(1, quote) + path + std::wstring(1, quote);
}

}  // namespace

bool ListItemMVTemplate::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm,
                                DuiLib::CWindowWnd*, DuiLib::CControlUI* root) {
  pm_ = pm;
  root_ = root;
  mask_ = FindControl(L"mask_selected");
  if (DuiLib::CControlUI* image = FindControl(L"image"))
    image->SetBkImage(ImageDescription(tile_.iconPath));
  if (DuiLib::CControlUI* apply = FindControl(L"btn_apply"))
    apply->SetTag(reinterpret_cast<UINT_PTR>(static_cast<IListItemMVTemplate*>(this)));
  if (DuiLib::CControlUI* title = FindControl(L"title")) title->SetText(tile_.name);
  return true;
}

DuiLib::CControlUI* ListItemMVTemplate::FindControl(const std::wstring& name) {
  return pm_ && root_ ? pm_->FindSubControlByName(root_, name.c_str()) : nullptr;
}

void ListItemMVTemplate::Subscribe(const wchar_t* controlName, const wchar_t* event,
                                   const Orvo::CDelegateBase& delegate) {
  if (DuiLib::CControlUI* control = FindControl(controlName)) control->Subscribe(event, delegate);
}

void ListItemMVTemplate::setApplied(bool applied) {
  // There is no change check here, unlike the music row, so every call sets the mask again.
  applied_ = applied;
  if (mask_) mask_->SetVisible(applied);
}
