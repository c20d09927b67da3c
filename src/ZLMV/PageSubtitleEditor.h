// The subtitle editor ("wnd_subtitle_editor.xml" of "ZLMV", modal): places
// texts on one picture of the music video. The picture control
// "label_editpic" shows them; the boxes, the font list, the colour and size
// pop-ups and the nine anchor options edit the selected one. It works on the
// caller's list: the list is rewritten at every switch of the selection, at
// "btn_add" and at "btn_save"; the dialog closes with 1 after "btn_save" and
// 2 after "btn_cancel" or "closebtn", and the caller keeps the list only
// after 1.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZLMain/IPageLogic.h"
#include "platform/fundo/weak_ptr.h"
#include "platform/trimora/image_cache.h"
#include "platform/trimora/mv_types.h"

class IMainOperation;
class TextOnImageUI;
class VideoSceneEditor;

namespace DuiLib {
class CButtonUI;
class CComboUI;
class CControlUI;
class CEditUI;
class COptionUI;
}  // namespace DuiLib

class PageSubtitleEditor : public IPageLogic {
 public:
  static constexpr int kResultSaved = 1;
  static constexpr int kResultCancelled = 2;
  static constexpr int kAnchorCount = 9;
  static constexpr int kMinFontSize = 8;
  static constexpr int kMaxFontSize = 128;
  static constexpr int kMinNewFontSize = 48;
  static constexpr wchar_t kPlaceholder[] = L"请输入字幕";
  static constexpr wchar_t kDefaultFace[] = L"宋体";
  // The faces of "combo_font_name", in order.
  static const std::vector<std::wstring>& FontFaces();

  // The colour the last subtitle got (0 at start); new subtitles take it.
  static uint32_t lastSubtitleColor();
  static void setLastSubtitleColor(uint32_t argb);

  // The picture the editor shows for a timeline entry: the title image (id
  // 10) or the photo (300 + index) at its natural size, turned and cropped as
  // edited; null when there is none or it does not decode.
  static trimora::PicturePtr PictureOf(VideoSceneEditor& workspace, int id);

  // `subtitles` is the caller's list and must outlive the dialog; the
  // picture (shared, may be null) is shown at the picture size, the size of
  // the video in which subtitle positions and sizes count.
  PageSubtitleEditor(std::vector<trimora::MVSubtitle>* subtitles, int pictureWidth,
                     int pictureHeight, trimora::PicturePtr picture);
  ~PageSubtitleEditor() override;

  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;
  DuiLib::CControlUI* CreateControl(const wchar_t* className) override;
  void Notify(DuiLib::TNotifyUI& msg) override;

  // What the colour and size pop-ups report to: bound weakly, so a value
  // that comes after the editor is gone is dropped.
  std::function<void(int)> ColorReceiver();
  std::function<void(int)> SizeReceiver();

  // The index of the current subtitle in the caller's list, -1 for none.
  int current() const { return current_; }

 private:
  DuiLib::CControlUI* Find(const wchar_t* name) const;
  trimora::MVSubtitle* Current();
  // Copies the control's subtitles into the caller's list and takes the
  // control's selection as the current subtitle.
  void TakeSubtitles();
  void Refresh();
  void EnableControls(bool enable);
  void OnClick(DuiLib::CControlUI* sender);
  void Add();
  // Window point gap pixels under control's bottom-left corner, on screen.
  POINT ScreenPointBelow(DuiLib::CControlUI& control, int gap) const;
  void ShowPopup(const wchar_t* skin, std::unique_ptr<IPageLogic> page);
  void ShowColorPicker();
  void ShowFontSize();
  void OnColorChosen(int argb);
  void OnSizeChosen(int size);
  void OnSizeTyped();
  // Rewrites a typed size below the minimum once the box loses the focus.
  void CommitTypedSize();
  // Writes the box without reacting to the change.
  void WriteSize(int size);
  void Finish(int result);

  std::vector<trimora::MVSubtitle>* subtitles_;
  int pictureWidth_;
  int pictureHeight_;
  trimora::PicturePtr picture_;
  int current_ = -1;
  bool updating_ = false;
  bool finished_ = false;

  IMainOperation* op_ = nullptr;
  DuiLib::CPaintManagerUI* pm_ = nullptr;
  DuiLib::CWindowWnd* wnd_ = nullptr;
  DuiLib::CControlUI* root_ = nullptr;
  TextOnImageUI* editpic_ = nullptr;
  DuiLib::CEditUI* text_ = nullptr;
  DuiLib::CComboUI* fontName_ = nullptr;
  DuiLib::CEditUI* fontSize_ = nullptr;
  DuiLib::CButtonUI* fontColor_ = nullptr;
  DuiLib::CButtonUI* fontSizeButton_ = nullptr;
  std::vector<DuiLib::COptionUI*> anchors_;
  std::vector<DuiLib::CControlUI*> labels_;

  base::WeakPtrFactory<PageSubtitleEditor> weak_factory_{this};
};
