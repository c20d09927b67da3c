#include "ZLMain/Page/PageMyVideos.h"

#include <memory>

#include "platform/skindo/controls/option.h"
#include "platform/skindo/core/container.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/layouts/tab_layout.h"

namespace {

// The marker stands this far below the top of the selected button.
constexpr int kMarkerTop = 7;

}  // namespace

bool PageMyVideos::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
                          DuiLib::CControlUI* root) {
  pm_ = pm;
  wnd_ = wnd;
  if (!pm || !root) return true;
  marker_ = pm->FindSubControlByName(root, L"selectVertLine");
  options_ =
      dynamic_cast<DuiLib::CContainerUI*>(pm->FindSubControlByName(root, L"myvideo_options"));
  tabs_ = dynamic_cast<DuiLib::CTabLayoutUI*>(pm->FindSubControlByName(root, L"myvideo_tab"));
  return true;
}

DuiLib::CContainerUI* PageMyVideos::GetTabContainer() { return tabs_; }

DuiLib::CControlUI* PageMyVideos::CreateTabButton(int index, const TabInfo& tab) {
  if (!options_) return nullptr;
  auto button = std::make_unique<DuiLib::COptionUI>();
  button->SetText(tab.caption);
  button->SetTag(static_cast<UINT_PTR>(index));
  // Styles are looked up in this page's skin group, not in whichever skin
  // declared the name last. "Option" is shared with the main toolbar, so the
  // sub tabs' own look follows it under a name of its own.
  if (pm_) {
    button->ApplyAttributeList(pm_->GetStyle(L"Option"));
    button->ApplyAttributeList(pm_->GetStyle(L"MyVideoOption"));
  }
  button->ApplyAttributeList(LR"(group="myvideo_option" width="128" height="44" align="center")");
  DuiLib::COptionUI* raw = button.get();
  if (!options_->Add(raw)) return nullptr;
  (void)button.release();  // the container owns it now

  raw->OnSize += DuiLib::MakeDelegate(this, &PageMyVideos::OnButtonSize);
  if (index == 0) {
    raw->Selected(true, false);
    MoveMarker(raw);
  }
  raw->Subscribe(L"click", DuiLib::MakeDelegate(this, &PageMyVideos::OnButtonClick));
  return raw;
}

bool PageMyVideos::OnButtonClick(void* notify) {
  auto* msg = static_cast<DuiLib::TNotifyUI*>(notify);
  if (!msg || !msg->pSender) return true;
  if (tabs_) tabs_->SelectItem(static_cast<int>(msg->pSender->GetTag()));
  MoveMarker(msg->pSender);
  return true;
}

bool PageMyVideos::OnButtonSize(void* control) {
  auto* button = static_cast<DuiLib::CControlUI*>(control);
  auto* option =
      button ? static_cast<DuiLib::COptionUI*>(button->GetInterface(L"Option")) : nullptr;
  if (option && option->IsSelected()) MoveMarker(option);
  return true;
}

void PageMyVideos::MoveMarker(DuiLib::CControlUI* button) {
  if (!marker_ || !button || button->GetWidth() <= 0) return;
  const RECT& pos = button->GetPos();
  marker_->MoveTo(POINT{pos.left, pos.top + kMarkerTop});
  marker_->SetVisible(true);
}
