/*
 * Creates the controls for a page that lives inside its parent's window. A WrapPage is the builder
 * callback: each skin tag goes first to the page, then to the shared control factory.
 * build_page_controls runs the builder with that callback for a paint manager.
 */
#include "ZLMain/WrapPage.h"

#include "ZLMain/IPageLogic.h"
#include "ZLUtils/CommonUI/CommonCreator.h"
#include "platform/fundo/logging.h"
#include "platform/skindo/core/dialog_builder.h"

DuiLib::CControlUI* create_page_control(IPageLogic* page, const wchar_t* className) {
  // A null page, or a page that returns null for a tag, falls through to the shared factory.
  if (page) {
    if (DuiLib::CControlUI* control = page->CreateControl(className)) return control;
  }
  return get_default_control_creator()->CreateControl(className);
}

DuiLib::CControlUI* WrapPage::CreateControl(const wchar_t* className) {
  return create_page_control(page_, className);
}

DuiLib::CControlUI* build_page_controls(const std::wstring& plugin, const std::wstring& pageName,
                                        IPageLogic* page, DuiLib::CPaintManagerUI* pm) {
  // The callback lives only on the stack, so it must not be needed after Create returns.
  WrapPage callback(page);
  DuiLib::CDialogBuilder builder;
  DuiLib::CControlUI* root = builder.Create(pageName, nullptr, &callback, pm, nullptr, plugin);
  if (!root) LOG(ERROR) << "skin " << plugin << "/" << pageName << ": " << builder.GetLastError();
  return root;
}
