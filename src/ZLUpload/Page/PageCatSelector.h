// The category selector ("wnd_upload_cat_selector.xml" of "ZLUpload"), a
// focus pop-up for category 4: its second-level categories in a column, each
// followed on its row by its third-level ones. A chosen third-level category
// goes into the trigger label (tag = id, text = its path); when the pop-up
// closes, callback 2 of the form's UIComboBehaviour3 hands it to the form.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ZLMain/IPageLogic.h"

namespace DuiLib {
class CButtonUI;
class CContainerUI;
class COptionUI;
}  // namespace DuiLib

class UIComboBehaviour3;

class PageCatSelector : public IPageLogic {
 public:
  PageCatSelector(UIComboBehaviour3* behaviour, DuiLib::CButtonUI* trigger, int left, int top,
                  int right, int bottom, int currentId);
  ~PageCatSelector() override;

  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;
  void OnClose() override;

 private:
  struct OptionTag {
    int parentId;
    int id;  // 0: a second-level option
  };

  DuiLib::COptionUI* AddOption(const std::wstring& text, int width, int x, int y, OptionTag tag,
                               int groupIndex);
  bool OnOptionClick(void* notify);
  static const OptionTag* TagOf(DuiLib::COptionUI* option);

  DuiLib::CPaintManagerUI* pm_ = nullptr;
  DuiLib::CWindowWnd* wnd_ = nullptr;
  IMainOperation* op_ = nullptr;
  UIComboBehaviour3* behaviour_;
  DuiLib::CButtonUI* trigger_;
  const int left_, top_, right_, bottom_;
  const int currentId_;
  DuiLib::CContainerUI* pad_ = nullptr;
  DuiLib::CControlUI* headerCat2_ = nullptr;
  DuiLib::CControlUI* headerCat3_ = nullptr;
  DuiLib::CControlUI* sepVert_ = nullptr;
  DuiLib::CControlUI* sepHorz_ = nullptr;
  std::vector<std::unique_ptr<OptionTag>> tags_;
  std::vector<DuiLib::COptionUI*> options_;
};
