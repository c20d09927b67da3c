/*
 * Sizes and paints text items from the owner's TListInfoUI. When the item has no owner, a default
 * look is used instead.
 */
#include "platform/skindo/controls/list_label_element.h"

#include <cwchar>

#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/core/render_engine.h"

namespace DuiLib {

const wchar_t* CListLabelElementUI::GetClass() const { return L"ListLabelElementUI"; }

void* CListLabelElementUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"ListLabelElement") == 0) return this;
  return CListElementUI::GetInterface(name);
}

SIZE CListLabelElementUI::EstimateSize(SIZE available) {
  // Height is chosen in this order: the item's own fixed height, then the list's item height, then
  // the font. The width is always the fixed width.
  SIZE size = m_cxyFixed;
  if (size.cy > 0) return size;
  const TListInfoUI* look = m_pOwner ? m_pOwner->GetListInfo() : nullptr;
  if (look && look->itemHeight > 0) {
    size.cy = look->itemHeight;
    return size;
  }
  // Without a manager, the height stays the fixed one, which at this point is not positive.
  if (m_pManager) {
    const std::wstring font = look ? look->font : std::wstring();
    // Example: if "Xg" measures 16 high and the look has no top or bottom padding (the default),
    // the height is 16 + 8 = 24.
    size.cy = m_pManager->GetTextSize(L"Xg", font).cy + 8;
    if (look) size.cy += look->textPadding.top + look->textPadding.bottom;
  }
  (void)available;
  return size;
}

void CListLabelElementUI::paintText(PaintInfo& info, const SkPoint& offset) {
  if (m_sText.empty()) return;
  const TListInfoUI fallback;
  const TListInfoUI& look =
      m_pOwner && m_pOwner->GetListInfo() ? *m_pOwner->GetListInfo() : fallback;
  ARGB color = look.textColor;
  // Disabled wins over selected and selected over hot, as in the background.
  if (!IsEnabled())
    color = look.disabledTextColor;
  else if (m_bSelected)
    color = look.selectedTextColor;
  else if (m_uButtonState & UISTATE_HOT)
    color = look.hotTextColor;
  // The default look pads 6 on the left and right, so text starts 6 pixels in.
  RECT rect{m_rcItem.left + look.textPadding.left, m_rcItem.top + look.textPadding.top,
            m_rcItem.right - look.textPadding.right, m_rcItem.bottom - look.textPadding.bottom};
  OffsetRect(&rect, static_cast<int>(offset.fX), static_cast<int>(offset.fY));
  if (look.showHtml)
    CRenderEngine::DrawHtmlText(info.context, m_pManager, rect, m_sText, color, look.font,
                                look.textStyle);
  else
    CRenderEngine::DrawText(info.context, m_pManager, rect, m_sText, color, look.font,
                            look.textStyle);
}

}  // namespace DuiLib
