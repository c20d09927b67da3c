// The colour pop-up of the subtitle editor ("wnd_color_picker_hsl.xml" of
// "ZLMV", shown as a focus page: it closes when it loses activation). It
// opens at a screen point with a colour and hands every colour the user
// picks in its "picker" to the opener's callback at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ZLMain/IPageLogic.h"

class HSLColorPickerUI;

class PageColorPicker : public IPageLogic {
 public:
  using Callback = std::function<void(int)>;

  PageColorPicker(uint32_t color, int x, int y, Callback onColor);
  ~PageColorPicker() override;

  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;
  DuiLib::CControlUI* CreateControl(const wchar_t* className) override;
  void Notify(DuiLib::TNotifyUI& msg) override;

 private:
  uint32_t color_;
  int x_;
  int y_;
  Callback onColor_;
  HSLColorPickerUI* picker_ = nullptr;
};
