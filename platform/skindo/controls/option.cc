/*
 * Implements COptionUI's selected state and its group rule through the paint manager's option
 * groups, which are kept by group name. Group membership depends on both the name and the manager:
 * SetGroup, SetManager and the destructor each take the option out of its old group and add it to
 * the new one. Activate marks its Selected call as a user change, so "selectchanged" carries
 * lParam 1. Painting uses the selected colours and images before falling back to the button's.
 */
#include "platform/skindo/controls/option.h"

#include <cwchar>

#include "platform/skindo/core/draw_info.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/core/render_engine.h"
#include "platform/skindo/core/theme_manager.h"

namespace DuiLib {

COptionUI::COptionUI() = default;

COptionUI::~COptionUI() {
  // Leaving the group on destruction keeps the manager from holding a pointer to a destroyed
  // option.
  if (!m_sGroupName.empty() && m_pManager) m_pManager->RemoveOptionGroup(m_sGroupName, this);
}

const wchar_t* COptionUI::GetClass() const { return L"OptionUI"; }

void* COptionUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"Option") == 0) return this;
  return CButtonUI::GetInterface(name);
}

void COptionUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  // Moving to another manager leaves the old manager's group before the new one is joined.
  if (m_pManager && m_pManager != manager && !m_sGroupName.empty())
    m_pManager->RemoveOptionGroup(m_sGroupName, this);
  CButtonUI::SetManager(manager, parent, init);
  if (manager && !m_sGroupName.empty()) manager->AddOptionGroup(m_sGroupName, this);
}

void COptionUI::SetGroup(const std::wstring& group) {
  if (group == m_sGroupName) return;
  // An empty name means no group. A change leaves the old group before joining the new one.
  if (m_pManager && !m_sGroupName.empty()) m_pManager->RemoveOptionGroup(m_sGroupName, this);
  m_sGroupName = group;
  if (m_pManager && !m_sGroupName.empty()) m_pManager->AddOptionGroup(m_sGroupName, this);
}

bool COptionUI::Activate() {
  if (!CButtonUI::Activate()) return false;
  m_bUserChange = true;
  if (!m_sGroupName.empty()) {
    // In a group, clicking a selected option keeps it selected. Without a group, each click
    // toggles the option.
    if (!m_bSelected) Selected(true);
  } else {
    Selected(!m_bSelected);
  }
  // The flag is cleared afterwards, so later changes made by code report lParam 0.
  m_bUserChange = false;
  return true;
}

void COptionUI::Selected(bool selected, bool triggerEvent) {
  if (m_bSelected == selected) return;
  m_bSelected = selected;
  // Only selecting touches the group. The other members have their flag cleared directly, not
  // through Selected, so they send no event and overrides of Selected are not called. Members that
  // are not options are skipped.
  if (selected && m_pManager && !m_sGroupName.empty()) {
    if (const auto* group = m_pManager->GetOptionGroup(m_sGroupName)) {
      for (CControlUI* member : *group) {
        auto* option = static_cast<COptionUI*>(member->GetInterface(L"Option"));
        if (!option || option == this || !option->m_bSelected) continue;
        option->m_bSelected = false;
        option->Invalidate();
      }
    }
  }
  Invalidate();
  // Sent after the group is updated, so handlers see the final state of every member.
  if (triggerEvent) Notify(DUI_MSGTYPE_SELECTCHANGED, 0, m_bUserChange ? 1 : 0);
}

void COptionUI::SetSelectedImage(const std::wstring& image) {
  m_sSelectedImage = image;
  Invalidate();
}

void COptionUI::SetSelectedHotImage(const std::wstring& image) {
  m_sSelectedHotImage = image;
  Invalidate();
}

void COptionUI::SetAttribute(const wchar_t* name_in, const wchar_t* value_in) {
  const std::wstring name = name_in ? name_in : L"";
  const std::wstring value = value_in ? value_in : L"";
  if (name == L"group") {
    SetGroup(value);
  } else if (name == L"selected") {
    // Set from markup silently, with no event.
    Selected(ParseBool(value), false);
  } else if (name == L"selectedimage") {
    SetSelectedImage(value);
  } else if (name == L"selectedhotimage") {
    SetSelectedHotImage(value);
  } else if (name == L"selectedtextcolor") {
    SetSelectedTextColor(CThemeManager::GetColor(value));
  } else if (name == L"selectedbkcolor") {
    SetSelectedBkColor(CThemeManager::GetColor(value));
  } else {
    CButtonUI::SetAttribute(name_in, value_in);
  }
}

ARGB COptionUI::StateTextColor() const {
  // A disabled selected option falls back to the button's colours.
  if (m_bSelected && IsEnabled() && Orvo::AlphaOf(m_dwSelectedTextColor))
    return m_dwSelectedTextColor;
  return CButtonUI::StateTextColor();
}

void COptionUI::paintBackgroundColor(PaintInfo& info, const SkPoint& offset) {
  // The selected colour replaces the button's background colour entirely.
  if (m_bSelected && Orvo::AlphaOf(m_dwSelectedBkColor)) {
    SkRect item = CRenderEngine::ToSkRect(m_rcItem);
    item.offset(offset.fX, offset.fY);
    info.context.fillRect(item, m_dwSelectedBkColor);
    return;
  }
  CButtonUI::paintBackgroundColor(info, offset);
}

void COptionUI::paintStatusImage(PaintInfo& info, const SkPoint& offset) {
  if (m_bSelected) {
    // The selected hot image is tried first, then the selected image. Each counts only if painting
    // it succeeds, and the fore image is then drawn on top. Otherwise the button's own status
    // image is painted.
    if ((m_uButtonState & UISTATE_HOT) && !m_sSelectedHotImage.empty() &&
        paintImage(info, offset, m_sSelectedHotImage)) {
      if (!m_sForeImage.empty()) paintImage(info, offset, m_sForeImage);
      return;
    }
    if (!m_sSelectedImage.empty() && paintImage(info, offset, m_sSelectedImage)) {
      if (!m_sForeImage.empty()) paintImage(info, offset, m_sForeImage);
      return;
    }
  }
  CButtonUI::paintStatusImage(info, offset);
}

}  // namespace DuiLib
