/*
 * The text control that others such as the edit box build on. It keeps text style bits, colours,
 * font id and padding; its setters redraw, and when auto width is on they also ask the parent to
 * lay out again, because the width depends on the text. EstimateSize measures one line of text for
 * that width, SetAttribute maps skin names onto the style bits and setters, and PaintTextIn draws
 * text inside the padding for paintText.
 */
#include "platform/skindo/controls/label.h"

#include <cwchar>
#include <string>

#include "platform/skindo/core/draw_info.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/core/render_engine.h"
#include "platform/skindo/core/text_markup.h"
#include "platform/skindo/core/theme_manager.h"

namespace DuiLib {

CLabelUI::CLabelUI() = default;

const wchar_t* CLabelUI::GetClass() const { return L"LabelUI"; }

void* CLabelUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"Label") == 0) return this;
  return CControlUI::GetInterface(name);
}

void CLabelUI::SetText(const std::wstring& text) {
  // Equal text sends no "textchanged" and causes no re-layout.
  if (m_sText == text) return;
  CControlUI::SetText(text);
  if (m_bAutoCalcWidth) NeedParentUpdate();
  Notify(DUI_MSGTYPE_TEXTCHANGED);
}

void CLabelUI::SetTextStyle(UINT style) {
  m_uTextStyle = style;
  Invalidate();
}

void CLabelUI::SetTextColor(ARGB color) {
  m_dwTextColor = color;
  Invalidate();
}

void CLabelUI::SetDisabledTextColor(ARGB color) {
  m_dwDisabledTextColor = color;
  Invalidate();
}

void CLabelUI::SetFont(const std::wstring& id) {
  m_sFont = id;
  if (m_bAutoCalcWidth) NeedParentUpdate();
  Invalidate();
}

// A numeric id is stored as its decimal string, so SetFont(3) and "3" name the same font.
void CLabelUI::SetFont(int id) { SetFont(std::to_wstring(id)); }

void CLabelUI::SetTextPadding(RECT padding) {
  m_rcTextPadding = padding;
  if (m_bAutoCalcWidth) NeedParentUpdate();
  Invalidate();
}

void CLabelUI::SetShowHtml(bool show) {
  m_bShowHtml = show;
  Invalidate();
}

void CLabelUI::SetAutoCalcWidth(bool autoCalc) {
  m_bAutoCalcWidth = autoCalc;
  NeedParentUpdate();
}

SIZE CLabelUI::EstimateSize(SIZE available) {
  // Only the width is measured; the height stays the fixed height. With markup shown, tags are
  // stripped so they add no width: text 50 wide with padding 4 and 4 gives 58.
  if (!m_bAutoCalcWidth || !m_pManager) return CControlUI::EstimateSize(available);
  const std::wstring text = m_bShowHtml ? CTextMarkup::Strip(m_sText) : m_sText;
  const SIZE extent = m_pManager->GetTextSize(text, m_sFont, DT_SINGLELINE);
  SIZE size = m_cxyFixed;
  size.cx = extent.cx + m_rcTextPadding.left + m_rcTextPadding.right;
  return size;
}

void CLabelUI::SetAttribute(const wchar_t* name_in, const wchar_t* value_in) {
  const std::wstring name = name_in ? name_in : L"";
  const std::wstring value = value_in ? value_in : L"";
  if (name == L"align") {
    // DT_LEFT is zero, so any value other than "center" or "right" leaves the text left-aligned.
    m_uTextStyle &= ~(DT_LEFT | DT_CENTER | DT_RIGHT);
    if (value == L"center") m_uTextStyle |= DT_CENTER;
    if (value == L"right") m_uTextStyle |= DT_RIGHT;
    Invalidate();
  } else if (name == L"valign") {
    // DT_TOP is zero, so any value other than the centre or "bottom" values aligns to the top.
    m_uTextStyle &= ~(DT_TOP | DT_VCENTER | DT_BOTTOM);
    if (value == L"center" || value == L"vcenter") m_uTextStyle |= DT_VCENTER;
    if (value == L"bottom") m_uTextStyle |= DT_BOTTOM;
    Invalidate();
  } else if (name == L"endellipsis") {
    if (ParseBool(value))
      m_uTextStyle |= DT_END_ELLIPSIS;
    else
      m_uTextStyle &= ~DT_END_ELLIPSIS;
    Invalidate();
  } else if (name == L"singleline" || name == L"multiline" || name == L"wordbreak") {
    // "multiline" and "wordbreak" are the inverse of "singleline": multiline="true" drops
    // DT_SINGLELINE and adds DT_WORDBREAK.
    const bool single = name == L"singleline" ? ParseBool(value) : !ParseBool(value);
    if (single) {
      m_uTextStyle = (m_uTextStyle | DT_SINGLELINE) & ~DT_WORDBREAK;
    } else {
      m_uTextStyle = (m_uTextStyle & ~DT_SINGLELINE) | DT_WORDBREAK;
    }
    Invalidate();
  } else if (name == L"textstyle") {
    // The decimal value replaces every style bit, including alignment.
    SetTextStyle(static_cast<UINT>(std::wcstoul(value.c_str(), nullptr, 10)));
  } else if (name == L"font") {
    SetFont(value);
  } else if (name == L"textcolor") {
    SetTextColor(CThemeManager::GetColor(value));
  } else if (name == L"textcolor1") {
    SetTextColor1(CThemeManager::GetColor(value));
  } else if (name == L"disabledtextcolor") {
    SetDisabledTextColor(CThemeManager::GetColor(value));
  } else if (name == L"textpadding") {
    SetTextPadding(ParseRect(value));
  } else if (name == L"showhtml") {
    SetShowHtml(ParseBool(value));
  } else if (name == L"autocalcwidth") {
    SetAutoCalcWidth(ParseBool(value));
  } else {
    CControlUI::SetAttribute(name_in, value_in);
  }
}

void CLabelUI::PaintTextIn(PaintInfo& info, const SkPoint& offset, const std::wstring& text,
                           ARGB color) {
  // Empty text draws nothing, and the offset is truncated to whole pixels.
  if (text.empty()) return;
  RECT rect = m_rcItem;
  rect.left += m_rcTextPadding.left;
  rect.top += m_rcTextPadding.top;
  rect.right -= m_rcTextPadding.right;
  rect.bottom -= m_rcTextPadding.bottom;
  OffsetRect(&rect, static_cast<int>(offset.fX), static_cast<int>(offset.fY));
  if (m_bShowHtml)
    CRenderEngine::DrawHtmlText(info.context, m_pManager, rect, text, color, m_sFont, m_uTextStyle);
  else
    CRenderEngine::DrawText(info.context, m_pManager, rect, text, color, m_sFont, m_uTextStyle);
}

void CLabelUI::paintText(PaintInfo& info, const SkPoint& offset) {
  // Disabled labels use the disabled text colour.
  PaintTextIn(info, offset, m_sText, IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor);
}

}  // namespace DuiLib
