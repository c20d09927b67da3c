// One theme tile ("list_item_template.xml" under the template page): the
// template's icon in "image", its name in "title", the selection mask
// "mask_selected" and the covering button "btn_apply", which carries the
// tile as its tag; the template page handles it.
#pragma once

#include <utility>

#include "ZLMV/IListItemMVTemplate.h"

class ListItemMVTemplate : public IListItemMVTemplate {
 public:
  explicit ListItemMVTemplate(MVTemplateTile tile) : tile_(std::move(tile)) {}

  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;

  DuiLib::CControlUI* FindControl(const std::wstring& name) override;
  void Subscribe(const wchar_t* controlName, const wchar_t* event,
                 const Orvo::CDelegateBase& delegate) override;
  const MVTemplateTile* GetRecord() const override { return &tile_; }
  void setApplied(bool applied) override;
  bool isApplied() const override { return applied_; }

 private:
  const MVTemplateTile tile_;
  DuiLib::CPaintManagerUI* pm_ = nullptr;
  DuiLib::CControlUI* root_ = nullptr;
  DuiLib::CControlUI* mask_ = nullptr;
  bool applied_ = false;
};
