// The maker tab ("main_maker.xml" of "ZLMV"): "btn_mv" opens the music-video
// editor (PageMV, "page_mv.xml") as a modal page; "btn_clip" and
// "btn_capture" tell that they are not there yet. It hangs the productions
// list under the my-videos tab and is the "MakerPanel" through which launch
// commands open the editor with pictures.
#pragma once

#include <string>
#include <vector>

#include "ZLMain/IPageLogic.h"
#include "ZLMain/IPanels.h"

class PageMaker : public IPageLogic, public IMakerPanel {
 public:
  PageMaker() = default;
  ~PageMaker() override = default;
  PageMaker(const PageMaker&) = delete;
  PageMaker& operator=(const PageMaker&) = delete;

  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;
  void OnAttach(IMainOperation* op) override;
  void OnClose() override;
  void Notify(DuiLib::TNotifyUI& msg) override;

  // IMakerPanel: an open editor gets the pictures at once ("AddFilesNotify"
  // to `pageName`, the parameter the address of `images`); else the editor
  // opens modally with them and this returns when it closes.
  void AddFiles(const std::vector<std::wstring>& images, const std::wstring& pageName) override;

 private:
  // Runs the editor modally; true when its window could be made.
  bool ShowEditor(const std::vector<std::wstring>& images);

  DuiLib::CPaintManagerUI* pm_ = nullptr;
  DuiLib::CWindowWnd* wnd_ = nullptr;
  DuiLib::CControlUI* root_ = nullptr;
  IMainOperation* op_ = nullptr;
  bool registered_ = false;
};
