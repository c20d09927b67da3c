// The font-size pop-up of the subtitle editor ("wnd_font_size_selector.xml"
// of "ZLMV", a focus page that closes when it loses activation): a slider
// "font_size" (8..128 in the skin) that opens at the given size and hands
// every value it takes to the opener's callback at once.
#pragma once

#include <functional>
#include <string>

#include "ZLMain/IPageLogic.h"

class ValueSliderUI;

class PageFontSize : public IPageLogic {
 public:
  using Callback = std::function<void(int)>;

  PageFontSize(int size, int x, int y, Callback onSize);
  ~PageFontSize() override;

  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;
  DuiLib::CControlUI* CreateControl(const wchar_t* className) override;
  void Notify(DuiLib::TNotifyUI& msg) override;

 private:
  int size_;
  int x_;
  int y_;
  Callback onSize_;
  ValueSliderUI* slider_ = nullptr;
};
