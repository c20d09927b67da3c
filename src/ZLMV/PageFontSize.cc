/*
 * Font-size pop-up page. CreateControl supplies the slider for the skin's "ValueSlider" class.
 * OnInit finds "font_size", sets the start size and moves the window to the given screen point.
 * Notify passes each change of that slider to the callback.
 */
#include "ZLMV/PageFontSize.h"

#include <utility>

#include "ZLMV/UI/ValueSliderUI.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/window/window_api.h"
#include "platform/skindo/window/window_wnd.h"

PageFontSize::PageFontSize(int size, int x, int y, Callback onSize)
    : size_(size), x_(x), y_(y), onSize_(std::move(onSize)) {}

PageFontSize::~PageFontSize() = default;

bool PageFontSize::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
                          DuiLib::CControlUI*) {
  // This is null when the control is missing or is no ValueSlider. The size is then not set, and
  // Notify forwards nothing.
  slider_ = dynamic_cast<ValueSliderUI*>(pm->FindControl(std::wstring(L"font_size")));
  if (slider_) slider_->SetValue(size_);
  ::SetWindowPos(wnd->GetHWND(), nullptr, x_, y_, 0, 0,
                 SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER);
  return true;
}

DuiLib::CControlUI* PageFontSize::CreateControl(const wchar_t* className) {
  if (className && std::wstring(className) == L"ValueSlider") return new ValueSliderUI;
  return nullptr;
}

void PageFontSize::Notify(DuiLib::TNotifyUI& msg) {
  if (msg.pSender && msg.pSender == slider_ && msg.sType == ValueSliderUI::kNotifyChanged &&
      onSize_)
    onSize_(static_cast<int>(msg.wParam));
}
