/*
 * Runs the edit's pop-up menu. Open creates and shows the window, and Notify passes a button click
 * to the edit and closes the menu. OnFinalMessage tells the edit the menu is closed and then
 * deletes the object. The edit calls Detach if it goes away first.
 */
#include "ZLUtils/CommonUI/MenuRichEdit.h"

#include "ZLUtils/CommonUI/ZLEditUI.h"
#include "platform/skindo/window/window_api.h"

MenuRichEdit* MenuRichEdit::Open(ZLEditUI* edit, POINT screen) {
  auto* menu = new MenuRichEdit(edit, screen);
  bool gone = false;
  // gone_ points at a local only while Create runs, so a deletion inside Create is seen here and
  // the object is not deleted twice.
  menu->gone_ = &gone;
  if (!menu->Create(nullptr, L"", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0)) {
    // A window refused in WM_CREATE got its final message, which deleted it.
    if (!gone) delete menu;
    return nullptr;
  }
  // Cleared before Open returns, because the local it points at ends with this call.
  menu->gone_ = nullptr;
  menu->ShowWindow(true, true);
  return menu;
}

void MenuRichEdit::Detach() {
  // Clearing edit_ first keeps OnFinalMessage from calling back into the edit.
  edit_ = nullptr;
  Close(IDCANCEL);
}

void MenuRichEdit::InitWindow() {
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, position_.x, position_.y, 0, 0, SWP_NOSIZE);
}

void MenuRichEdit::Notify(DuiLib::TNotifyUI& msg) {
  if (msg.sType != DuiLib::DUI_MSGTYPE_CLICK || !msg.pSender) {
    WindowImplBase::Notify(msg);
    return;
  }
  const std::wstring name = msg.pSender->GetName();
  // A click on any other control still closes the menu.
  if (edit_) {
    if (name == L"undo")
      edit_->Undo();
    else if (name == L"redo")
      edit_->Redo();
    else if (name == L"cut")
      edit_->Cut();
    else if (name == L"copy")
      edit_->Copy();
    else if (name == L"paste")
      edit_->Paste();
  }
  Close(IDOK);
}

LRESULT MenuRichEdit::OnKillFocus(UINT, WPARAM, LPARAM, bool& handled) {
  // Setting handled to false lets the base process the message as well.
  handled = false;
  Close(IDCANCEL);
  return 0;
}

void MenuRichEdit::OnFinalMessage(HWND hwnd) {
  WindowImplBase::OnFinalMessage(hwnd);
  // This must come before delete this; the edit is told with this pointer.
  if (edit_) edit_->MenuClosed(this);
  if (gone_) *gone_ = true;
  delete this;
}
