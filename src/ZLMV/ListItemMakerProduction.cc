/*
 * Builds one productions row. OnInit stores the paint manager, window and root, and caches the
 * check box and the cover. It tags the clickable controls with the row and writes the title,
 * duration and making tool. It then draws a thumbnail into the cover. The productions page later
 * reads the row's checked state and record through the interface.
 */
#include "ZLMV/ListItemMakerProduction.h"

#include <cwchar>

#include "ZLUtils/ComDef.h"
#include "ZLUtils/CommonUI/ImageControlUI.h"
#include "platform/fundo/strings.h"
#include "platform/orvo/image.h"
#include "platform/skindo/controls/check_box.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/trimora/image_cache.h"

namespace {

constexpr int kCoverWidth = 160;
constexpr int kCoverHeight = 90;

}  // namespace

// Hours are not wrapped. Example: 3723500 ms gives 1 h, 123500 % ... 2 min and 3 s, shown as "时长:
// 01:02:03".
std::wstring ListItemMakerProduction::DurationText(int64_t milliseconds) {
  wchar_t text[64];
  std::swprintf(text, std::size(text), L"时长: %02lld:%02lld:%02lld",
                static_cast<long long>(milliseconds / 3600000),
                static_cast<long long>(milliseconds % 3600000 / 60000),
                static_cast<long long>(milliseconds % 60000 / 1000));
  return text;
}

bool ListItemMakerProduction::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm,
                                     DuiLib::CWindowWnd* wnd, DuiLib::CControlUI* root) {
  pm_ = pm;
  wnd_ = wnd;
  root_ = root;
  // dynamic_cast gives null when the control is missing or of another type. SetChecked then does
  // nothing, and IsChecked reports false.
  check_ = dynamic_cast<DuiLib::CCheckBoxUI*>(FindControl(L"check_element"));
  cover_ = dynamic_cast<CImageControlUI*>(FindControl(L"cover_image"));
  // Each tag holds the row as an IListItemMakerProduction pointer.
  const auto self = reinterpret_cast<UINT_PTR>(static_cast<IListItemMakerProduction*>(this));
  for (const wchar_t* name : {L"check_element", L"cover_image", L"btn_play", L"btn_open_folder",
                              L"btn_upload", L"btn_del"})
    if (DuiLib::CControlUI* control = FindControl(name)) control->SetTag(self);
  if (DuiLib::CControlUI* title = FindControl(L"title")) {
    title->SetText(record_.title);
    // Unlike the music row, the tooltip shows the full path and not the title.
    title->SetToolTip(record_.fullPath);
  }
  if (DuiLib::CControlUI* duration = FindControl(L"duration"))
    duration->SetText(DurationText(record_.duration));
  if (DuiLib::CControlUI* maker = FindControl(L"maker"))
    maker->SetText(L"创作工具：" + record_.source);
  ShowCover();
  return true;
}

void ListItemMakerProduction::ShowCover() {
  if (!cover_) return;
  int width = 0;
  int height = 0;
  scale_into_rect(record_.width, record_.height, kCoverWidth, kCoverHeight, width, height);
  // This happens when the scaled size has a side of zero or less, for example a record whose width
  // or height is 0. The full 160 x 90 is asked for instead.
  if (width <= 0 || height <= 0) {
    width = kCoverWidth;
    height = kCoverHeight;
  }
  // The desktop's thumbnail, else a frame of the video on black; without
  // either the skin's cover stays.
  const std::shared_ptr<const trimora::Picture> picture =
      getThumbnailShell(record_.fullPath.c_str(), width, height, false);
  if (!picture) return;
  // The picture's width is passed as the row length. The control is redrawn only when it took the
  // image.
  if (cover_->SetImage(Orvo::Image::FromPixels(picture->pixels(), picture->width(),
                                               picture->height(), picture->width())))
    cover_->Invalidate();
}

DuiLib::CControlUI* ListItemMakerProduction::FindControl(const std::wstring& name) {
  return pm_ && root_ ? pm_->FindSubControlByName(root_, name.c_str()) : nullptr;
}

void ListItemMakerProduction::Subscribe(const wchar_t* controlName, const wchar_t* event,
                                        const Orvo::CDelegateBase& delegate) {
  if (DuiLib::CControlUI* control = FindControl(controlName)) control->Subscribe(event, delegate);
}

void ListItemMakerProduction::SetChecked(bool checked) {
  if (check_) check_->SetCheck(checked, false);
}

bool ListItemMakerProduction::IsChecked() { return check_ && check_->GetCheck(); }
