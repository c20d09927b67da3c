// A rich edit with a placeholder and a right-click menu. While the edit is
// empty and unfocused it shows the placeholder ("defaulttext") in its own
// colour ("defaulttextcolor", "#AARRGGBB"; default black); GetText then
// answers an empty text. A right button released over the edit opens a
// MenuRichEdit at the pointer with undo, redo, cut, copy and paste. Showing
// or clearing the placeholder is no undo step. The edit filters its
// window's messages while it is attached to the window; the menu closes
// when the edit leaves its window or goes. Skin tag "ZLEdit"; the other
// attributes are the rich edit's.
#pragma once

#include <string>

#include "platform/skindo/controls/rich_edit.h"
#include "platform/skindo/core/ui_interfaces.h"

class MenuRichEdit;

class ZLEditUI : public DuiLib::CRichEditUI, public DuiLib::IMessageFilterUI {
 public:
  ZLEditUI();
  ~ZLEditUI() override;

  const wchar_t* GetClass() const override;

  // An empty text shows the placeholder.
  void SetText(const std::wstring& text) override;
  // Empty while the placeholder is shown.
  std::wstring GetText() const override;
  const std::wstring& GetPlaceholder() const { return placeholder_; }
  DuiLib::ARGB GetPlaceholderColor() const { return placeholder_color_; }
  // The menu open for this edit, or null.
  MenuRichEdit* GetMenu() const { return menu_; }
  // Called by the menu when its window is gone.
  void MenuClosed(const MenuRichEdit* menu);

  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void SetManager(DuiLib::CPaintManagerUI* manager, DuiLib::CControlUI* parent,
                  bool init = true) override;
  // Attached to a window: starts filtering its messages, and shows the
  // placeholder when the edit is empty.
  void Init() override;
  void DoEvent(DuiLib::TEventUI& event) override;
  // Opens the menu on WM_RBUTTONUP over this edit; never handles a message.
  LRESULT MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;

 private:
  // Replaces the whole text without an undo step, in the placeholder colour
  // for an empty text or the placeholder, else in the normal colour.
  void ShowText(const std::wstring& text);
  void UsePlaceholderColor();
  void UseNormalColor();
  void CloseMenu();

  std::wstring placeholder_;
  DuiLib::ARGB placeholder_color_ = 0xFF000000;
  DuiLib::ARGB normal_color_ = 0xFF000000;
  // The paint manager this edit filters messages of (from Init until it is
  // detached).
  DuiLib::CPaintManagerUI* filtered_ = nullptr;
  MenuRichEdit* menu_ = nullptr;
};
