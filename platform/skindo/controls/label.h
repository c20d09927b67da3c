// A text control: font (by skin font id), text colours, text padding, style
// (alignment, single or several lines, ellipsis) and, with "showhtml", the
// label markup of CTextMarkup. Sends "textchanged" when its text changes.
#pragma once

#include <string>

#include "platform/skindo/core/control.h"

namespace DuiLib {

class CLabelUI : public CControlUI {
 public:
  CLabelUI();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;

  void SetText(const std::wstring& text) override;
  UINT GetTextStyle() const { return m_uTextStyle; }
  void SetTextStyle(UINT style);
  ARGB GetTextColor() const { return m_dwTextColor; }
  void SetTextColor(ARGB color);
  // A second text colour kept for the page (a placeholder colour, say); it
  // is not painted by the label itself.
  ARGB GetTextColor1() const { return m_dwTextColor1; }
  void SetTextColor1(ARGB color) { m_dwTextColor1 = color; }
  ARGB GetDisabledTextColor() const { return m_dwDisabledTextColor; }
  void SetDisabledTextColor(ARGB color);
  // A font id of the skin group; empty for the group's default font.
  const std::wstring& GetFont() const { return m_sFont; }
  void SetFont(const std::wstring& id);
  void SetFont(int id);
  RECT GetTextPadding() const { return m_rcTextPadding; }
  void SetTextPadding(RECT padding);
  bool IsShowHtml() const { return m_bShowHtml; }
  void SetShowHtml(bool show = true);
  // The width follows the text (plus padding); the height is left to the layout.
  bool IsAutoCalcWidth() const { return m_bAutoCalcWidth; }
  void SetAutoCalcWidth(bool autoCalc);

  SIZE EstimateSize(SIZE available) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void paintText(PaintInfo& info, const SkPoint& offset) override;

 protected:
  // Paints `text` inside the control minus its text padding.
  void PaintTextIn(PaintInfo& info, const SkPoint& offset, const std::wstring& text, ARGB color);

  ARGB m_dwTextColor = 0xFF000000;
  ARGB m_dwTextColor1 = 0;
  ARGB m_dwDisabledTextColor = 0xFFA7A6AA;
  std::wstring m_sFont;
  UINT m_uTextStyle = DT_VCENTER | DT_SINGLELINE;
  RECT m_rcTextPadding;
  bool m_bShowHtml = false;
  bool m_bAutoCalcWidth = false;
};

}  // namespace DuiLib
