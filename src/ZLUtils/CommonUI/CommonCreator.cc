/*
 * Maps skin tags to the shared library's custom controls and keeps one factory for the whole
 * process. ChildLayout containers receive this factory so their nested skin files can use the same
 * tags. release_default_control_creator unregisters the factory from the UI system before deleting
 * it.
 */
#include "ZLUtils/CommonUI/CommonCreator.h"

#include <cwchar>

#include "ZLUtils/CommonUI/AlignLayout.h"
#include "ZLUtils/CommonUI/BrowserControlUI.h"
#include "ZLUtils/CommonUI/ChildContainerUI.h"
#include "ZLUtils/CommonUI/FloatTooltipUI.h"
#include "ZLUtils/CommonUI/ImageControlUI.h"
#include "ZLUtils/CommonUI/OwnGridLayout.h"
#include "ZLUtils/CommonUI/PlayerProgressUI.h"
#include "ZLUtils/CommonUI/TimeSpinUI.h"
#include "ZLUtils/CommonUI/UIGraphPlayer.h"
#include "ZLUtils/CommonUI/UIEnhanceProgress.h"
#include "ZLUtils/CommonUI/UIEnhanceSlider.h"
#include "ZLUtils/CommonUI/ZLEditUI.h"
#include "platform/skindo/core/ui_system.h"

namespace {

CCommonCreator* g_creator = nullptr;

}  // namespace

DuiLib::CControlUI* CCommonCreator::CreateControl(const wchar_t* tag) {
  if (!tag) return nullptr;
  // Passing this factory lets content built by a ChildLayout use every tag listed here, at any
  // depth.
  if (std::wcscmp(tag, L"ChildLayout") == 0) return new CChildContainerUI(this);
  if (std::wcscmp(tag, L"AlignCenterLayout") == 0) return new AlignLayout;
  if (std::wcscmp(tag, L"OwnGridLayout") == 0) return new OwnGridLayout;
  if (std::wcscmp(tag, L"ZLEdit") == 0) return new ZLEditUI;
  if (std::wcscmp(tag, L"FloatTooltip") == 0) return new CFloatTooltipUI;
  if (std::wcscmp(tag, L"PlayerProgress") == 0) return new PlayerProgressUI;
  if (std::wcscmp(tag, L"TimeSpin") == 0) return new CTimeSpinUI;
  if (std::wcscmp(tag, L"EnhanceProgress") == 0) return new UIEnhanceProgress;
  if (std::wcscmp(tag, L"EnhanceSlider") == 0) return new UIEnhanceSlider;
  if (std::wcscmp(tag, L"ImageControl") == 0) return new CImageControlUI;
  if (std::wcscmp(tag, L"BrowserControl") == 0) return new BrowserControlUI;
  if (std::wcscmp(tag, L"Player") == 0) return new UIGraphPlayer;
  return nullptr;
}

DuiLib::IDialogBuilderCallback* get_default_control_creator() {
  // Created lazily and kept until release, so every caller gets the same pointer.
  if (!g_creator) g_creator = new CCommonCreator;
  return g_creator;
}

void release_default_control_creator() {
  if (!g_creator) return;
  // Skin groups that registered the factory must not reach it any more.
  DuiLib::CSingletonBase<DuiLib::CUISystem>::GetInstance()->UnregisterControlCreator(g_creator);
  // The pointer is reset after deletion, so a later get_default_control_creator builds a fresh
  // factory instead of returning a freed one.
  delete g_creator;
  g_creator = nullptr;
}
