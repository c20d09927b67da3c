// The my-videos main tab ("main_myvideo.xml"): no content of its own. Other
// plug-ins mount their sub pages in it under the parent name
// "main_myvideo.xml"; each gets an option button in "myvideo_options", and a
// marker ("selectVertLine") stands beside the selected one.
#pragma once

#include <string>

#include "ZLMain/IPageLogic.h"

namespace DuiLib {
class CTabLayoutUI;
}  // namespace DuiLib

class PageMyVideos : public IPageLogic {
 public:
  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;
  // "myvideo_tab", the tab layout that holds the sub pages.
  DuiLib::CContainerUI* GetTabContainer() override;
  // A sub-tab button whose tag is the sub page's index; the first one starts
  // selected.
  DuiLib::CControlUI* CreateTabButton(int index, const TabInfo& tab) override;

 private:
  bool OnButtonClick(void* notify);
  bool OnButtonSize(void* control);
  // Puts the marker at (button left, button top + 7), once the button has
  // been laid out.
  void MoveMarker(DuiLib::CControlUI* button);

  DuiLib::CPaintManagerUI* pm_ = nullptr;
  DuiLib::CWindowWnd* wnd_ = nullptr;
  DuiLib::CControlUI* marker_ = nullptr;
  DuiLib::CContainerUI* options_ = nullptr;
  DuiLib::CTabLayoutUI* tabs_ = nullptr;
};
