// One tile of the theme-template grid as the template page drives it.
#pragma once

#include <string>

#include "ZLMain/IPageLogic.h"
#include "platform/orvo/delegate.h"

// One template of the workspace's catalogue.
struct MVTemplateTile {
  std::wstring name;
  std::wstring iconPath;
};

class IListItemMVTemplate : public IPageLogic {
 public:
  // The named control under the tile's root.
  virtual DuiLib::CControlUI* FindControl(const std::wstring& name) = 0;
  // Nothing when the control does not exist.
  virtual void Subscribe(const wchar_t* controlName, const wchar_t* event,
                         const Orvo::CDelegateBase& delegate) = 0;
  virtual const MVTemplateTile* GetRecord() const = 0;
  // Shows "mask_selected" while applied.
  virtual void setApplied(bool applied) = 0;
  virtual bool isApplied() const = 0;
};
