/*
 * Colour pop-up page. The constructor stores the start colour, screen point and callback.
 * CreateControl builds the HSL picker for the skin's "ColorPickerHSL" class. OnInit finds that
 * picker, seeds it and moves the window. Notify forwards each colour notification from it to the
 * callback.
 */
#include "ZLMV/PageColorPicker.h"

#include <utility>

#include "ZLMV/UI/HSLColorPickerUI.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/window/window_api.h"
#include "platform/skindo/window/window_wnd.h"

PageColorPicker::PageColorPicker(uint32_t color, int x, int y, Callback onColor)
    : color_(color), x_(x), y_(y), onColor_(std::move(onColor)) {}

PageColorPicker::~PageColorPicker() = default;

bool PageColorPicker::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm,
                             DuiLib::CWindowWnd* wnd, DuiLib::CControlUI*) {
  picker_ = dynamic_cast<HSLColorPickerUI*>(pm->FindControl(std::wstring(L"picker")));
  if (picker_) picker_->SetColor(color_);
  ::SetWindowPos(wnd->GetHWND(), nullptr, x_, y_, 0, 0,
                 SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER);
  return true;
}

DuiLib::CControlUI* PageColorPicker::CreateControl(const wchar_t* className) {
  if (className && std::wstring(className) == L"ColorPickerHSL") return new HSLColorPickerUI;
  return nullptr;
}

void PageColorPicker::Notify(DuiLib::TNotifyUI& msg) {
  // The colour arrives in wParam. Notifications from other senders are ignored, as are all
  // notifications when no picker was found.
  if (msg.pSender && msg.pSender == picker_ && msg.sType == HSLColorPickerUI::kNotifyColor &&
      onColor_)
    onColor_(static_cast<int>(msg.wParam));
}
