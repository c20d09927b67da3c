// Building the controls of a page that lives in its parent's window (sub
// pages and list rows).
#pragma once

#include <string>

#include "platform/skindo/core/ui_interfaces.h"

namespace DuiLib {
class CControlUI;
class CPaintManagerUI;
}  // namespace DuiLib

class IPageLogic;

// Makes controls for skin tags: the page first, then the shared control
// factory.
class WrapPage : public DuiLib::IDialogBuilderCallback {
 public:
  explicit WrapPage(IPageLogic* page) : page_(page) {}
  DuiLib::CControlUI* CreateControl(const wchar_t* className) override;

 private:
  IPageLogic* page_;
};

// The page's control for a tag, else the shared factory's (null when neither
// knows it).
DuiLib::CControlUI* create_page_control(IPageLogic* page, const wchar_t* className);

// Builds the skin file pageName of the skin group plugin for pm, without a
// parent control; the root control, or null when building failed.
DuiLib::CControlUI* build_page_controls(const std::wstring& plugin, const std::wstring& pageName,
                                        IPageLogic* page, DuiLib::CPaintManagerUI* pm);
