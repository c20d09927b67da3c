/*
 * A one-line text box in which TextEditModel holds the text, caret, selection and limits, and
 * TextEditInput turns events into model changes, calling back through the Box interface (HitTest,
 * CaretMoved, Changed). The control draws through a TextLayout that Layout rebuilds from the
 * display text and font on every use. m_fScrollX shifts the text left so the caret stays in view,
 * and m_sText is copied from the model after each change for label-side users.
 */
#include "platform/skindo/controls/edit.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "platform/orvo/text_layout.h"
#include "platform/skindo/controls/hot_state.h"
#include "platform/skindo/core/draw_info.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/core/render_engine.h"
#include "platform/skindo/core/theme_manager.h"
#include "platform/skindo/window/window_api.h"

namespace DuiLib {

// Defaults: a limit of 255, text on one vertically centred left-aligned line, and a white fill.
CEditUI::CEditUI() : m_layout(std::make_unique<Orvo::TextLayout>()) {
  m_model.SetMaxLength(255);
  m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_LEFT;
  m_dwBackColor = 0xFFFFFFFF;
}

CEditUI::~CEditUI() = default;

const wchar_t* CEditUI::GetClass() const { return L"EditUI"; }

void* CEditUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"Edit") == 0) return this;
  return CLabelUI::GetInterface(name);
}

UINT CEditUI::GetControlFlags() const {
  if (!IsEnabled()) return UIFLAG_SETCURSOR;
  return UIFLAG_TABSTOP | UIFLAG_SETCURSOR | UIFLAG_WANTRETURN;
}

void CEditUI::SetText(const std::wstring& text) {
  // Equal text returns early, so no "textchanged" is sent and the scroll is kept.
  if (text == m_model.text()) return;
  m_model.SetTextPastLimit(text);
  m_sText = m_model.text();
  m_fScrollX = 0;
  Invalidate();
  Notify(DUI_MSGTYPE_TEXTCHANGED);
}

void CEditUI::SetEnabled(bool enabled) {
  CLabelUI::SetEnabled(enabled);
  if (!enabled) m_uButtonState = 0;
}

void CEditUI::SetMaxChar(UINT max) { m_model.SetMaxLength(max); }

void CEditUI::SetReadOnly(bool readOnly) {
  m_bReadOnly = readOnly;
  Invalidate();
}

void CEditUI::SetPasswordMode(bool password) {
  m_bPasswordMode = password;
  Invalidate();
}

void CEditUI::SetPasswordChar(wchar_t c) {
  m_cPasswordChar = c;
  Invalidate();
}

// The flag only answers IsNumberOnly; the model does the filtering.
void CEditUI::SetNumberOnly(bool numberOnly) {
  m_bNumberOnly = numberOnly;
  m_model.SetDigitsOnly(numberOnly);
}

void CEditUI::SetSel(long start, long end) {
  const size_t size = m_model.text().size();
  // Negative values mean the end, and larger ones are clamped: with "abc", SetSel(1, 99) gives (1,
  // 3) and SetSel(-1, 0) gives (3, 0).
  const size_t from = start < 0 ? size : std::min<size_t>(static_cast<size_t>(start), size);
  const size_t to = end < 0 ? size : std::min<size_t>(static_cast<size_t>(end), size);
  m_model.SetSelection(from, to);
  CaretMoved();
}

void CEditUI::SetSelAll() { SetSel(0, -1); }

void CEditUI::GetSel(long& start, long& end) const {
  start = static_cast<long>(m_model.SelectionStart());
  end = static_cast<long>(m_model.SelectionEnd());
}

void CEditUI::SetReplaceSel(const std::wstring& text) {
  // An empty replacement is treated as a change even when Insert reports none, so it still sends
  // "textchanged".
  if (m_model.Insert(text) || text.empty()) Changed();
}

void CEditUI::SetAttribute(const wchar_t* name_in, const wchar_t* value_in) {
  const std::wstring name = name_in ? name_in : L"";
  const std::wstring value = value_in ? value_in : L"";
  if (name == L"readonly") {
    SetReadOnly(ParseBool(value));
  } else if (name == L"numberonly") {
    SetNumberOnly(ParseBool(value));
  } else if (name == L"password") {
    SetPasswordMode(ParseBool(value));
  } else if (name == L"passwordchar") {
    // Only the first character of the value is used.
    if (!value.empty()) SetPasswordChar(value[0]);
  } else if (name == L"maxchar") {
    // A value with no leading digits parses as 0.
    SetMaxChar(static_cast<UINT>(std::wcstoul(value.c_str(), nullptr, 10)));
  } else if (name == L"selectedcolor") {
    m_dwSelectionColor = CThemeManager::GetColor(value);
  } else if (name == L"normalimage") {
    m_sNormalImage = value;
  } else if (name == L"hotimage") {
    m_sHotImage = value;
  } else if (name == L"focusedimage") {
    m_sFocusedImage = value;
  } else if (name == L"disabledimage") {
    m_sDisabledImage = value;
  } else {
    CLabelUI::SetAttribute(name_in, value_in);
  }
}

std::wstring CEditUI::DisplayText() const {
  // One mask character per UTF-16 unit keeps layout positions aligned with the model's indexes.
  return m_bPasswordMode ? std::wstring(m_model.text().size(), m_cPasswordChar) : m_model.text();
}

Orvo::TextLayout& CEditUI::Layout() {
  // Font and text are set again on every call, so positions taken from the layout hold only until
  // the text or font changes.
  m_layout->setFlags(DT_SINGLELINE);
  m_layout->setFont(m_pManager ? m_pManager->GetFont(m_sFont) : Orvo::Font{});
  m_layout->setText(DisplayText());
  return *m_layout;
}

RECT CEditUI::TextRect() const {
  return RECT{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
              m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
}

float CEditUI::TextOrigin() {
  const RECT rect = TextRect();
  const float room = static_cast<float>(rect.right - rect.left);
  const float width = Layout().size().width();
  float x = static_cast<float>(rect.left) - m_fScrollX;
  // Alignment applies only when the text fits: room 100 and width 40 put centred text at left + 30
  // and right-aligned text at left + 60.
  if (width < room) {
    if (m_uTextStyle & DT_CENTER) x = rect.left + std::floor((room - width) / 2);
    if (m_uTextStyle & DT_RIGHT) x = rect.left + room - width;
  }
  return x;
}

size_t CEditUI::HitTest(POINT point) {
  // The y of 1 is a fixed probe inside the single line; only x matters.
  return Layout().hitTest(static_cast<float>(point.x) - TextOrigin(), 1);
}

void CEditUI::EnsureCaretVisible() {
  const RECT rect = TextRect();
  const float room = static_cast<float>(rect.right - rect.left);
  Orvo::TextLayout& layout = Layout();
  const float width = layout.size().width();
  const float caret = layout.caretRect(m_model.caret()).fLeft;
  if (width <= room) {
    m_fScrollX = 0;
    return;
  }
  // Room 100, width 300, caret at 150 and scroll 0 give 150 > 99, so scroll becomes 51 and the
  // caret sits at 99; the clamp then keeps the scroll in [0, 201].
  if (caret - m_fScrollX > room - 1) m_fScrollX = caret - room + 1;
  if (caret - m_fScrollX < 0) m_fScrollX = caret;
  m_fScrollX = std::clamp(m_fScrollX, 0.0f, std::max(0.0f, width - room + 1));
}

void CEditUI::CaretMoved() {
  EnsureCaretVisible();
  Invalidate();
}

void CEditUI::Changed() {
  m_sText = m_model.text();
  EnsureCaretVisible();
  Invalidate();
  Notify(DUI_MSGTYPE_TEXTCHANGED);
}

bool CEditUI::HandleKey(const TEventUI& event) {
  // Return always sends "return" and is consumed, even when read-only or disabled.
  if (event.wParam == VK_RETURN) {
    Notify(DUI_MSGTYPE_RETURN);
    return true;
  }
  const bool editable = !m_bReadOnly && IsEnabled();
  // Typing and edit commands need an editable box, and copying is blocked in password mode.
  return m_input.DoKey(event, {.type = editable, .command = editable, .copy = !m_bPasswordMode});
}

void CEditUI::DoEvent(TEventUI& event) {
  // With the mouse disabled, mouse events go to the parent so the container handles them.
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pParent)
      m_pParent->DoEvent(event);
    else
      CLabelUI::DoEvent(event);
    return;
  }
  // The input handler sees events first, then the hot state, then keys, and the label base gets
  // what is left.
  if (m_input.DoEvent(event, IsEnabled(), !m_bReadOnly && IsEnabled())) return;
  if (UpdateHotState(*this, m_uButtonState, event.Type)) return;
  if (event.Type == UIEVENT_KEYDOWN && HandleKey(event)) return;
  CLabelUI::DoEvent(event);
}

void CEditUI::paintStatusImage(PaintInfo& info, const SkPoint& offset) {
  // Focus shows before hover in a text box.
  paintStateImage(info, offset,
                  {{!IsEnabled(), m_sDisabledImage},
                   {IsFocused(), m_sFocusedImage},
                   {(m_uButtonState & UISTATE_HOT) != 0, m_sHotImage}},
                  m_sNormalImage);
}

void CEditUI::paintText(PaintInfo& info, const SkPoint& offset) {
  RECT rect = TextRect();
  OffsetRect(&rect, static_cast<int>(offset.fX), static_cast<int>(offset.fY));
  if (IsRectEmpty(rect)) return;
  Orvo::TextLayout& layout = Layout();
  const Orvo::SkSize extent = layout.size();
  const float x = TextOrigin() + offset.fX;
  float y = static_cast<float>(rect.top);
  const float room_y = static_cast<float>(rect.bottom - rect.top);
  if (m_uTextStyle & DT_VCENTER)
    y += std::floor((room_y - extent.height()) / 2);
  else if (m_uTextStyle & DT_BOTTOM)
    y += room_y - extent.height();
  const ARGB color = IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor;
  Orvo::GraphicsContext& context = info.context;
  context.save();
  context.clipRect(CRenderEngine::ToSkRect(rect));
  const bool focused = IsFocused();
  // The selection shows only with focus: the highlight is filled, the text drawn normally, then
  // drawn again in white clipped to the highlight so the selected part stands out.
  if (focused && m_model.HasSelection()) {
    const float from = layout.caretRect(m_model.SelectionStart()).fLeft;
    const float to = layout.caretRect(m_model.SelectionEnd()).fLeft;
    const SkRect selection = SkRect::MakeLTRB(x + from, y, x + to, y + extent.height());
    context.fillRect(selection, m_dwSelectionColor);
    layout.draw(context, x, y, color);
    context.save();
    context.clipRect(selection);
    layout.draw(context, x, y, 0xFFFFFFFF);
    context.restore();
  } else if (!m_model.text().empty()) {
    layout.draw(context, x, y, color);
  }
  if (focused && !m_bReadOnly && IsEnabled()) {
    // Flooring and adding 0.5 puts the 1 px caret on a pixel centre: 10.7 becomes 10.5.
    const float caret = std::floor(x + layout.caretRect(m_model.caret()).fLeft) + 0.5f;
    context.drawLine(SkPoint{caret, y}, SkPoint{caret, y + extent.height()}, color, 1);
  }
  context.restore();
}

}  // namespace DuiLib
