// The right-click menu of a ZLEditUI: a top-most pop-up built from
// "menu_richedit.xml" of the skin group "ZLMain" whose buttons "undo",
// "redo", "cut", "copy" and "paste" run that operation of the edit. Any
// click on it, or the menu losing the focus, closes it. It deletes itself
// when its window is gone.
#pragma once

#include "platform/skindo/window/window_impl_base.h"

class ZLEditUI;

class MenuRichEdit : public DuiLib::WindowImplBase {
 public:
  // Opens the menu with its top-left corner at a screen point; null when
  // no window could be made.
  static MenuRichEdit* Open(ZLEditUI* edit, POINT screen);
  // The edit is going away: forget it and close.
  void Detach();

  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;

 protected:
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return L"menu_richedit.xml"; }
  std::wstring GetSkinGroup() override { return L"ZLMain"; }
  const wchar_t* GetWindowClassName() const override { return L"MenuRichEdit"; }
  LRESULT OnKillFocus(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
  void OnFinalMessage(HWND hwnd) override;

 private:
  MenuRichEdit(ZLEditUI* edit, POINT screen) : edit_(edit), position_(screen) {}

  ZLEditUI* edit_;
  POINT position_;
  // Set while Open creates the window: tells it the window is gone.
  bool* gone_ = nullptr;
};
