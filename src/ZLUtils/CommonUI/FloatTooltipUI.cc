/*
 * Implements the floating tip. ShowTip sets the text, measures each visible line in the label's
 * font to size the control inside its padding, places it by xoffset or centred in the parent, and
 * shows it. With autohide it also restarts timer 1, and DoEvent hides the tip when that timer
 * fires. HoldTip shows the tip the same way and then kills the timer. SetAttribute keeps the five
 * tip settings and passes every other name to the label.
 */
#include "ZLUtils/CommonUI/FloatTooltipUI.h"

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/core/text_markup.h"

namespace {

constexpr UINT kHideTimer = 1;

// Null or non-numeric text reads as 0.
int32_t TooltipInt(const wchar_t* value) {
  return static_cast<int32_t>(std::wcstol(value ? value : L"", nullptr, 10));
}

bool IsTrue(const wchar_t* value) { return value && std::wcscmp(value, L"true") == 0; }

// The pieces of `text` between line breaks ("<n>" or "\n"), empty pieces
// left out, each without its markup.
std::vector<std::wstring> VisibleLines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  while (start <= text.size()) {
    // The nearer of the two markers ends the piece; npos is the largest size_t, so min prefers a
    // found marker. Example: L"a<n>b\nc" gives "a", "b", "c".
    const size_t marker = std::min(text.find(L"<n>", start), text.find(L'\n', start));
    const size_t end = marker == std::wstring::npos ? text.size() : marker;
    if (end > start) lines.push_back(DuiLib::CTextMarkup::Strip(text.substr(start, end - start)));
    if (marker == std::wstring::npos) break;
    // Steps over the marker itself: one character for "\n", three for "<n>".
    start = marker + (text[marker] == L'\n' ? 1 : 3);
  }
  return lines;
}

}  // namespace

CFloatTooltipUI::CFloatTooltipUI() = default;

const wchar_t* CFloatTooltipUI::GetClass() const { return L"FloatLayerUI"; }

void CFloatTooltipUI::ShowTip(const wchar_t* text) {
  if (text && *text && m_pManager) {
    SetText(text);
    // room is the width the text may take inside the padding; a room of 0 or less turns wrapping
    // off.
    const int room = GetMaxWidth() - m_rcTextPadding.left - m_rcTextPadding.right;
    int width = 0;
    int height = 0;
    for (const std::wstring& line : VisibleLines(text)) {
      const SIZE extent = m_pManager->GetTextSize(line, m_sFont, DuiLib::DT_SINGLELINE);
      if (room > 0 && extent.cx > room) {
        // A line that is too wide counts as ceil(cx / room) rows of full width; for example cx 250
        // with room 100 gives 3 rows.
        const int rows = (extent.cx - 1) / room + 1;
        width = room;
        height += extent.cy * rows;
      } else {
        width = std::max<int>(width, extent.cx);
        height += extent.cy;
      }
    }
    // The size is the text size plus padding plus 2 pixels; only the width is then raised to the
    // minimum width.
    int tip_width = width + m_rcTextPadding.left + m_rcTextPadding.right + 2;
    const int tip_height = height + m_rcTextPadding.top + m_rcTextPadding.bottom + 2;
    tip_width = std::max(tip_width, GetMinWidth());
    SetFixedWidth(tip_width);
    SetFixedHeight(tip_height);
    // A positive xoffset wins over centerparent; with neither set, the position stays as it was.
    if (xoffset_ > 0) {
      SetFixedXY(SIZE{xoffset_, yoffset_});
    } else if (centerparent_) {
      const int parent_width = m_pParent ? m_pParent->GetWidth() : 0;
      // A tip wider than its parent, or one with no parent, is pinned to x 0.
      int x = (parent_width - tip_width) / 2;
      if (x <= 0) x = 0;
      SetFixedXY(SIZE{x, yoffset_});
    }
  } else if (text && *text) {
    SetText(text);
  }
  SetVisible(true);
  // The timer is killed before it is set again, so each ShowTip restarts the full delay; a
  // negative delayms counts as 0.
  if (autohide_ && m_pManager) {
    m_pManager->KillTimer(this, kHideTimer);
    m_pManager->SetTimer(this, kHideTimer, static_cast<UINT>(std::max(delayms_, 0)));
  }
}

void CFloatTooltipUI::HoldTip(const wchar_t* text) {
  ShowTip(text);
  if (m_pManager) m_pManager->KillTimer(this, kHideTimer);
}

void CFloatTooltipUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  const std::wstring key = name ? name : L"";
  if (key == L"autohide") {
    autohide_ = IsTrue(value);
  } else if (key == L"delayms") {
    delayms_ = TooltipInt(value);
  } else if (key == L"centerparent") {
    centerparent_ = IsTrue(value);
  } else if (key == L"yoffset") {
    yoffset_ = TooltipInt(value);
  } else if (key == L"xoffset") {
    xoffset_ = TooltipInt(value);
  } else {
    CLabelUI::SetAttribute(name, value);
  }
}

void CFloatTooltipUI::DoInit() {
  ApplyAttributeList(L"float=\"true\" visible=\"false\" showhtml=\"true\" singleline=\"false\"");
}

void CFloatTooltipUI::DoEvent(DuiLib::TEventUI& event) {
  // Only timer 1 is taken here; other timer ids go to the label. Killing the timer stops it from
  // firing again on the hidden tip.
  if (event.Type == DuiLib::UIEVENT_TIMER && event.wParam == kHideTimer) {
    if (m_pManager) m_pManager->KillTimer(this, kHideTimer);
    SetVisible(false);
    return;
  }
  CLabelUI::DoEvent(event);
}
