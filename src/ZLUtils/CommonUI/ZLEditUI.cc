/*
 * A rich edit with placeholder text and a right-click menu. The placeholder is real text shown in
 * its own colour: ShowText switches the colours, focus clears or restores the placeholder, and
 * GetText hides it from callers. Init adds the control as a message filter on its paint manager;
 * SetManager and the destructor remove the filter and close the menu. MessageHandler opens a
 * MenuRichEdit at the cursor.
 */
#include "ZLUtils/CommonUI/ZLEditUI.h"

#include <cwchar>

#include "ZLUtils/CommonUI/MenuRichEdit.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/window/window_api.h"

ZLEditUI::ZLEditUI() = default;

ZLEditUI::~ZLEditUI() {
  CloseMenu();
  if (filtered_) filtered_->RemoveMessageFilter(this);
}

const wchar_t* ZLEditUI::GetClass() const { return L"ZLEditUI"; }

// Setting empty text shows the placeholder instead.
void ZLEditUI::SetText(const std::wstring& text) { ShowText(text.empty() ? placeholder_ : text); }

std::wstring ZLEditUI::GetText() const {
  std::wstring text = CRichEditUI::GetText();
  // Typed text equal to the placeholder also reads as empty.
  if (text == placeholder_) text.clear();
  return text;
}

void ZLEditUI::MenuClosed(const MenuRichEdit* menu) {
  if (menu_ == menu) menu_ = nullptr;
}

void ZLEditUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  const std::wstring key = name ? name : L"";
  if (key == L"defaulttext") {
    placeholder_ = value ? value : L"";
  } else if (key == L"defaulttextcolor") {
    // "#AARRGGBB": the first character is skipped.
    const wchar_t* digits = value && *value ? value + 1 : L"";
    // A value with no hex digits parses as 0.
    placeholder_color_ = static_cast<DuiLib::ARGB>(std::wcstoul(digits, nullptr, 16));
  } else {
    CRichEditUI::SetAttribute(name, value);
  }
}

void ZLEditUI::SetManager(DuiLib::CPaintManagerUI* manager, DuiLib::CControlUI* parent, bool init) {
  // Moving to another manager, or to none, removes the filter from the old one first, so it no
  // longer sends messages here.
  if (filtered_ && manager != filtered_) {
    CloseMenu();
    filtered_->RemoveMessageFilter(this);
    filtered_ = nullptr;
  }
  CRichEditUI::SetManager(manager, parent, init);
}

void ZLEditUI::Init() {
  CRichEditUI::Init();
  // Attached to its window now: filter its messages until detached.
  if (m_pManager && !filtered_) {
    filtered_ = m_pManager;
    filtered_->AddMessageFilter(this);
  }
  if (!placeholder_.empty() && CRichEditUI::GetText().empty()) ShowText(placeholder_);
}

void ZLEditUI::DoEvent(DuiLib::TEventUI& event) {
  if (event.Type == DuiLib::UIEVENT_SETFOCUS) {
    if (!placeholder_.empty() && CRichEditUI::GetText() == placeholder_) ShowText(L"");
  } else if (event.Type == DuiLib::UIEVENT_KILLFOCUS) {
    if (CRichEditUI::GetText().empty())
      ShowText(placeholder_);
    else
      UseNormalColor();
  }
  CRichEditUI::DoEvent(event);
}

LRESULT ZLEditUI::MessageHandler(UINT message, WPARAM, LPARAM lParam, bool&) {
  // Returning 0 and leaving the handled flag alone lets every message, the menu's one included, go
  // on to other handlers.
  if (message != WM_RBUTTONUP || !m_pManager) return 0;
  if (!IsVisible() || !IsEnabled() || !IsMouseEnabled()) return 0;
  const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  // lParam is in client coordinates, so only a release whose topmost control is this one opens the
  // menu.
  if (m_pManager->FindControl(point) != this) return 0;
  // One menu at a time: the old one is detached, and the new one opens at the screen cursor.
  CloseMenu();
  POINT cursor;
  ::GetCursorPos(&cursor);
  menu_ = MenuRichEdit::Open(this, cursor);
  return 0;
}

void ZLEditUI::ShowText(const std::wstring& text) {
  SetSelAll();
  ReplaceSel(text, false);
  if (text.empty() || text == placeholder_)
    UsePlaceholderColor();
  else
    UseNormalColor();
}

void ZLEditUI::UsePlaceholderColor() {
  // Returning here keeps normal_color_ from being overwritten with the placeholder colour when
  // that colour is already set.
  if (GetTextColor() == placeholder_color_) return;
  normal_color_ = GetTextColor();
  SetTextColor(placeholder_color_);
}

void ZLEditUI::UseNormalColor() {
  if (GetTextColor() != normal_color_) SetTextColor(normal_color_);
}

void ZLEditUI::CloseMenu() {
  // menu_ is null before Detach runs, so a MenuClosed for this menu during Detach changes nothing.
  MenuRichEdit* menu = menu_;
  menu_ = nullptr;
  if (menu) menu->Detach();
}
