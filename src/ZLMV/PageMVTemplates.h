// The editor's theme page ("page_mv_templates.xml", caption "主题模板"): one
// tile ("list_item_template.xml") per template of the workspace's catalogue in
// "container_templates", "无主题" first, the others by name; a tile's
// "btn_apply" makes its template the project's theme and the applied tile
// shows its selection mask. The catalogue is read once, when the page
// attaches. UI thread.
#pragma once

#include <string>
#include <vector>

#include "ZLMV/IListItemMVTemplate.h"

class IMainOperation;

class PageMVTemplates : public IPageLogic {
 public:
  PageMVTemplates();
  ~PageMVTemplates() override;

  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;
  void OnAttach(IMainOperation* op) override;
  DuiLib::CContainerUI* GetTabContainer() override { return container_; }

  const std::vector<MVTemplateTile>& tiles() const { return tiles_; }

 private:
  void AddTile(const MVTemplateTile& tile);
  void RefreshApplied(const std::wstring& name);
  bool OnApply(void* notify);

  DuiLib::CPaintManagerUI* pm_ = nullptr;
  DuiLib::CWindowWnd* wnd_ = nullptr;
  IMainOperation* op_ = nullptr;
  DuiLib::CContainerUI* container_ = nullptr;
  std::vector<MVTemplateTile> tiles_;
};
