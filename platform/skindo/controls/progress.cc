/*
 * Implements a progress bar on top of the label. The value is kept inside the range, and ForeRect
 * turns it into the filled part of the control. paintStatusImage fills that part with the fore
 * image or the fore colour, while the label draws the text.
 */
#include "platform/skindo/controls/progress.h"

#include <algorithm>
#include <cwchar>
#include <string>

#include "platform/skindo/core/draw_info.h"
#include "platform/skindo/core/render_engine.h"
#include "platform/skindo/core/theme_manager.h"

namespace DuiLib {

CProgressUI::CProgressUI() {
  // Text is centred on one line, and the height is fixed at 12 unless markup sets another.
  m_uTextStyle = DT_SINGLELINE | DT_CENTER | DT_VCENTER;
  m_cxyFixed.cy = 12;
}

const wchar_t* CProgressUI::GetClass() const { return L"ProgressUI"; }

void* CProgressUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"Progress") == 0) return this;
  return CLabelUI::GetInterface(name);
}

void CProgressUI::SetHorizontal(bool horizontal) {
  m_bHorizontal = horizontal;
  Invalidate();
}

void CProgressUI::SetMinValue(int min) {
  // Changing either end re-clamps the current value.
  m_nMin = min;
  SetValue(m_nValue);
  Invalidate();
}

void CProgressUI::SetMaxValue(int max) {
  m_nMax = max;
  SetValue(m_nValue);
  Invalidate();
}

void CProgressUI::SetValue(int value) {
  // The range works whichever end is larger. Example: min 0, max 100 turns value 150 into 100; min
  // 100, max 0 keeps value 30 as 30.
  const int low = std::min(m_nMin, m_nMax);
  const int high = std::max(m_nMin, m_nMax);
  value = std::clamp(value, low, high);
  // An unchanged value does not repaint.
  if (value == m_nValue) return;
  m_nValue = value;
  Invalidate();
}

void CProgressUI::SetForeImage(const std::wstring& image) {
  m_sForeImage = image;
  Invalidate();
}

void CProgressUI::SetForeColor(ARGB color) {
  m_dwForeColor = color;
  Invalidate();
}

void CProgressUI::SetAttribute(const wchar_t* name_in, const wchar_t* value_in) {
  const std::wstring name = name_in ? name_in : L"";
  const std::wstring value = value_in ? value_in : L"";
  // The number is parsed once for every attribute; text that is not a number gives 0.
  const int number = static_cast<int>(std::wcstol(value.c_str(), nullptr, 10));
  if (name == L"hor") {
    SetHorizontal(ParseBool(value));
  } else if (name == L"min") {
    SetMinValue(number);
  } else if (name == L"max") {
    SetMaxValue(number);
  } else if (name == L"value") {
    // Attribute order matters. A "value" read before "max" is clamped to the range in force at
    // that moment and is not restored when the range widens.
    SetValue(number);
  } else if (name == L"foreimage") {
    SetForeImage(value);
  } else if (name == L"forecolor") {
    SetForeColor(CThemeManager::GetColor(value));
  } else if (name == L"isstretchfore") {
    m_bStretchForeImage = ParseBool(value);
  } else {
    CLabelUI::SetAttribute(name_in, value_in);
  }
}

RECT CProgressUI::ForeRect() const {
  RECT rect = m_rcItem;
  // An empty range gives an empty rectangle at the top-left instead of a division by zero.
  if (m_nMax == m_nMin) return RECT{rect.left, rect.top, rect.left, rect.top};
  // Example: min 0, max 200 and value 50 on a 400-wide bar give a ratio of 0.25, so right = left +
  // 100. A reversed range, min 100, max 0 with value 30, gives 0.7.
  const double ratio =
      std::clamp(static_cast<double>(m_nValue - m_nMin) / (m_nMax - m_nMin), 0.0, 1.0);
  if (m_bHorizontal)
    rect.right = rect.left + static_cast<LONG>((rect.right - rect.left) * ratio);
  else
    rect.top = rect.bottom - static_cast<LONG>((rect.bottom - rect.top) * ratio);
  return rect;
}

void CProgressUI::paintStatusImage(PaintInfo& info, const SkPoint& offset) {
  RECT fore = ForeRect();
  // At the minimum the ratio is 0 and nothing is painted.
  if (IsRectEmpty(fore)) return;
  OffsetRect(&fore, static_cast<int>(offset.fX), static_cast<int>(offset.fY));
  if (!m_sForeImage.empty()) {
    if (m_bStretchForeImage) {
      // The image is squeezed into the filled part.
      std::wstring description = m_sForeImage;
      // A bare file name is wrapped as file='…' so that dest can be appended.
      if (description.find(L'=') == std::wstring::npos)
        description = L"file='" + description + L"'";
      // The offset is taken back out, so dest is the filled part relative to the control's own
      // top-left. For a 400 by 12 bar at 25% it is 0,0,100,12.
      const RECT relative{fore.left - m_rcItem.left - static_cast<int>(offset.fX),
                          fore.top - m_rcItem.top - static_cast<int>(offset.fY),
                          fore.right - m_rcItem.left - static_cast<int>(offset.fX),
                          fore.bottom - m_rcItem.top - static_cast<int>(offset.fY)};
      description += L" dest='" + std::to_wstring(relative.left) + L"," +
                     std::to_wstring(relative.top) + L"," + std::to_wstring(relative.right) + L"," +
                     std::to_wstring(relative.bottom) + L"'";
      paintImage(info, offset, description);
    } else {
      // The image covers the whole bar and is cut at the value.
      info.context.save();
      info.context.clipRect(CRenderEngine::ToSkRect(fore));
      paintImage(info, offset, m_sForeImage);
      info.context.restore();
    }
    return;
  }
  // The fore colour is used only when there is no fore image.
  if (Orvo::AlphaOf(m_dwForeColor))
    info.context.fillRect(CRenderEngine::ToSkRect(fore), m_dwForeColor);
}

}  // namespace DuiLib
