/*
 * Modal photo editor page. CreateControl builds the ImageEditUI for the skin's "ImageEdit" class
 * and hands it the picture when one was given. OnInit finds that control and centres the window.
 * Notify turns clicks into quarter turns or into closing with 1 or 2. Finish closes the window at
 * most once.
 */
#include "ZLMV/PageImageEditor.h"

#include "ZLMV/UI/ImageEditUI.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/window/window_wnd.h"

namespace {

constexpr int kQuarterTurn = 90;

}  // namespace

PageImageEditor::PageImageEditor(trimora::MVPhoto* photo, trimora::PicturePtr picture)
    : photo_(photo), picture_(std::move(picture)) {}

PageImageEditor::~PageImageEditor() = default;

bool PageImageEditor::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm,
                             DuiLib::CWindowWnd* wnd, DuiLib::CControlUI*) {
  wnd_ = wnd;
  editor_ = dynamic_cast<ImageEditUI*>(pm->FindControl(std::wstring(L"img_editor")));
  wnd->CenterWindow();
  return true;
}

DuiLib::CControlUI* PageImageEditor::CreateControl(const wchar_t* className) {
  if (!className || std::wstring(className) != L"ImageEdit") return nullptr;
  // The page keeps no share of the picture: the control's goes with it.
  if (picture_) return new ImageEditUI(photo_, std::move(picture_));
  return new ImageEditUI(photo_);
}

void PageImageEditor::Finish(int result) {
  // Once a result is chosen, further calls leave the window's close result alone.
  if (finished_) return;
  finished_ = true;
  wnd_->Close(static_cast<UINT>(result));
}

void PageImageEditor::Notify(DuiLib::TNotifyUI& msg) {
  if (!msg.pSender || msg.sType != DuiLib::DUI_MSGTYPE_CLICK || finished_) return;
  const std::wstring name = msg.pSender->GetName();
  if (name == L"btn_ok") {
    Finish(kResultOk);
  } else if (name == L"btn_cancel" || name == L"closebtn") {
    Finish(kResultCancel);
  } else if (name == L"btn_rotate_anticlockwise" && editor_) {
    // A negative turn rotates anticlockwise.
    editor_->Rotate(-kQuarterTurn);
  } else if (name == L"btn_rotate_clockwise" && editor_) {
    editor_->Rotate(kQuarterTurn);
  }
}
