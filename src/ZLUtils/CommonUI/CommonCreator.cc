#include "ZLUtils/CommonUI/CommonCreator.h"

#include <cwchar>

#include "ZLUtils/CommonUI/BrowserControlUI.h"
#include "ZLUtils/CommonUI/FloatTooltipUI.h"
#include "platform/skindo/core/ui_system.h"

namespace {

CCommonCreator* g_creator = nullptr;

}  // namespace

DuiLib::CControlUI* CCommonCreator::CreateControl(const wchar_t* tag) {
  if (!tag) return nullptr;
  if (std::wcscmp(tag, L"FloatTooltip") == 0) return new CFloatTooltipUI;
  if (std::wcscmp(tag, L"BrowserControl") == 0) return new BrowserControlUI;
  return nullptr;
}

DuiLib::IDialogBuilderCallback* get_default_control_creator() {
  if (!g_creator) g_creator = new CCommonCreator;
  return g_creator;
}

void release_default_control_creator() {
  if (!g_creator) return;
  // Skin groups that registered the factory must not reach it any more.
  DuiLib::CSingletonBase<DuiLib::CUISystem>::GetInstance()->UnregisterControlCreator(g_creator);
  delete g_creator;
  g_creator = nullptr;
}
