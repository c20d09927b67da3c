// The image editor ("wnd_image_editor.xml" of "ZLMV", modal): turns a photo
// by quarter turns and crops it in its "img_editor" control. The edits go
// straight into the caller's record; the dialog closes with 1 ("btn_ok") or
// 2 ("btn_cancel", "closebtn"), and only after 1 does the caller keep them.
#pragma once

#include <string>

#include "ZLMain/IPageLogic.h"
#include "platform/trimora/image_cache.h"
#include "platform/trimora/mv_types.h"

class ImageEditUI;

class PageImageEditor : public IPageLogic {
 public:
  static constexpr int kResultOk = 1;
  static constexpr int kResultCancel = 2;

  // `photo` is the caller's copy; it must outlive the dialog. `picture`: the
  // photo's picture as ImageEditUI::ReadPicture gives it, when the caller has
  // it already (null: the control reads it).
  explicit PageImageEditor(trimora::MVPhoto* photo, trimora::PicturePtr picture = nullptr);
  ~PageImageEditor() override;

  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;
  DuiLib::CControlUI* CreateControl(const wchar_t* className) override;
  void Notify(DuiLib::TNotifyUI& msg) override;

 private:
  void Finish(int result);

  trimora::MVPhoto* photo_;
  // Handed to the control when it is made.
  trimora::PicturePtr picture_;
  DuiLib::CWindowWnd* wnd_ = nullptr;
  ImageEditUI* editor_ = nullptr;
  bool finished_ = false;
};
