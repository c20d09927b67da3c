/*
 * Implements a multi-line edit control: its text, caret and selection live in m_model, while
 * m_input turns mouse and keyboard events into model edits and calls back through the Box
 * overrides HitTest, CaretMoved, CaretPlaced and Changed. Every measurement goes through Layout(),
 * which loads the current font, the model's text and the wrapping width into the one TextLayout
 * before returning it. LayoutChildren sets that width from the control's rect minus padding and
 * reports the wrapped text height as the content size. Layout coordinates are relative to
 * TextOrigin, the padded top-left corner shifted up by the vertical scroll position.
 */
#include "platform/skindo/controls/rich_edit.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "platform/orvo/text_layout.h"
#include "platform/skindo/controls/scroll_bar.h"
#include "platform/skindo/core/draw_info.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/core/render_engine.h"
#include "platform/skindo/core/theme_manager.h"
#include "platform/skindo/window/window_api.h"

namespace DuiLib {

// The model is switched to multi-line mode, and the background defaults to opaque white.
CRichEditUI::CRichEditUI() : m_layout(std::make_unique<Orvo::TextLayout>()) {
  m_model.SetMultiLine(true);
  m_dwBackColor = 0xFFFFFFFF;
}

CRichEditUI::~CRichEditUI() = default;

const wchar_t* CRichEditUI::GetClass() const { return L"RichEditUI"; }

void* CRichEditUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"RichEdit") == 0) return this;
  return CContainerUI::GetInterface(name);
}

UINT CRichEditUI::GetControlFlags() const {
  // A disabled box asks only for the cursor flag, so it gets no tab stop and no Return flag.
  if (!IsEnabled()) return UIFLAG_SETCURSOR;
  return UIFLAG_TABSTOP | UIFLAG_SETCURSOR | (m_bWantReturn ? UIFLAG_WANTRETURN : 0);
}

void CRichEditUI::SetText(const std::wstring& text) {
  // Setting the same text returns early, with no layout pass, repaint or "textchanged".
  if (text == m_model.text()) return;
  m_model.SetTextPastLimit(text);
  // m_sText is copied back from the model rather than from the argument, so it holds whatever the
  // model kept.
  m_sText = m_model.text();
  NeedUpdate();
  Invalidate();
  Notify(DUI_MSGTYPE_TEXTCHANGED);
}

void CRichEditUI::SetTextColor(ARGB color) {
  m_dwTextColor = color;
  Invalidate();
}

void CRichEditUI::SetFont(const std::wstring& id) {
  m_sFont = id;
  NeedUpdate();
}

void CRichEditUI::SetTextPadding(RECT padding) {
  m_rcTextPadding = padding;
  NeedUpdate();
}

void CRichEditUI::SetLimitText(long limit) {
  // Zero or negative limits become 0, which means no limit; for example "maxchar" of -5 removes
  // any limit.
  m_model.SetMaxLength(limit > 0 ? static_cast<size_t>(limit) : 0);
}

void CRichEditUI::SetReadOnly(bool readOnly) {
  m_bReadOnly = readOnly;
  Invalidate();
}

void CRichEditUI::SetWantReturn(bool want) { m_bWantReturn = want; }

int CRichEditUI::GetLineCount() { return Layout().lineCount(); }

void CRichEditUI::SetSel(long start, long end) {
  const size_t size = m_model.text().size();
  if (start < 0) {
    // Moving the caret to its own position without extending drops the selection but keeps the
    // caret where it was.
    m_model.MoveCaret(m_model.caret(), false);
  } else {
    // Both ends are clamped to the text size; with 10 characters, SetSel(4, 50) selects 4 to 10,
    // and an end of -1 also selects to 10.
    const size_t from = std::min<size_t>(static_cast<size_t>(start), size);
    const size_t to = end < 0 ? size : std::min<size_t>(static_cast<size_t>(end), size);
    m_model.SetSelection(from, to);
  }
  // Scrolls the caret into view and repaints.
  CaretMoved();
}

void CRichEditUI::GetSel(long& start, long& end) const {
  start = static_cast<long>(m_model.SelectionStart());
  end = static_cast<long>(m_model.SelectionEnd());
}

void CRichEditUI::ReplaceSel(const std::wstring& text, bool canUndo) {
  // Empty text deletes the selection; any other text goes through the model's Insert.
  const bool changed = text.empty() ? m_model.DeleteSelection() : m_model.Insert(text);
  // Clearing drops the whole history, not just this step, so earlier edits can no longer be undone
  // either.
  if (!canUndo) m_model.ClearHistory();
  if (changed) Changed();
}

void CRichEditUI::Clear() {
  // Only Clear checks read-only here; ReplaceSel has no such check.
  if (!m_bReadOnly && m_model.DeleteSelection()) Changed();
}

// Each editing command passes whether the box is writable; Copy passes nothing because it does not
// change the text.
bool CRichEditUI::Undo() { return m_input.Undo(!m_bReadOnly); }

bool CRichEditUI::Redo() { return m_input.Redo(!m_bReadOnly); }

void CRichEditUI::Cut() { m_input.Cut(!m_bReadOnly); }

void CRichEditUI::Copy() { m_input.Copy(); }

void CRichEditUI::Paste() { m_input.Paste(!m_bReadOnly); }

bool CRichEditUI::CanPaste() const { return !m_bReadOnly && !GetClipboardText().empty(); }

void CRichEditUI::SetAttribute(const wchar_t* name_in, const wchar_t* value_in) {
  // Null pointers become empty strings before comparing, while the base class still gets the
  // original pointers.
  const std::wstring name = name_in ? name_in : L"";
  const std::wstring value = value_in ? value_in : L"";
  if (name == L"readonly") {
    SetReadOnly(ParseBool(value));
  } else if (name == L"wantreturn") {
    SetWantReturn(ParseBool(value));
  } else if (name == L"wantctrlreturn") {
    SetWantCtrlReturn(ParseBool(value));
  } else if (name == L"maxchar" || name == L"limittext") {
    // wcstol gives 0 for text it cannot parse, which leaves the box without a limit.
    SetLimitText(std::wcstol(value.c_str(), nullptr, 10));
  } else if (name == L"font") {
    SetFont(value);
  } else if (name == L"textcolor") {
    SetTextColor(CThemeManager::GetColor(value));
  } else if (name == L"disabledtextcolor") {
    // These two colours are stored without a repaint and show on the next paint.
    m_dwDisabledTextColor = CThemeManager::GetColor(value);
  } else if (name == L"selectedcolor") {
    m_dwSelectionColor = CThemeManager::GetColor(value);
  } else if (name == L"textpadding") {
    SetTextPadding(ParseRect(value));
  } else if (name == L"text") {
    SetText(value);
  } else {
    CContainerUI::SetAttribute(name_in, value_in);
  }
}

// Rebuilt on every call so the layout never lags behind the model or font; without a manager the
// default Font is used, and the width is at least 1 even before the first LayoutChildren.
Orvo::TextLayout& CRichEditUI::Layout() {
  m_layout->setFlags(DT_WORDBREAK);
  m_layout->setFont(m_pManager ? m_pManager->GetFont(m_sFont) : Orvo::Font{});
  m_layout->setText(m_model.text());
  m_layout->setBox(std::max(1, m_nLayoutWidth), 0);
  return *m_layout;
}

RECT CRichEditUI::TextRect() const {
  const RECT client = GetClientRect();
  // The client rect shrunk by the padding on each side.
  return RECT{client.left + m_rcTextPadding.left, client.top + m_rcTextPadding.top,
              client.right - m_rcTextPadding.right, client.bottom - m_rcTextPadding.bottom};
}

SkPoint CRichEditUI::TextOrigin() const {
  const RECT rect = TextRect();
  // A larger scroll position moves the text up: client top 100, padding 2 and scroll 30 give an
  // origin y of 72.
  return SkPoint{static_cast<float>(rect.left), static_cast<float>(rect.top - GetScrollPos().cy)};
}

SIZE CRichEditUI::LayoutChildren(const RECT& rect) {
  // A 200-wide rect with padding 2 and 2 wraps text at 196.
  m_nLayoutWidth =
      std::max<int>(1, rect.right - rect.left - m_rcTextPadding.left - m_rcTextPadding.right);
  const Orvo::SkSize extent = Layout().size();
  // The height is rounded up and padded: text 41.3 tall with padding 2 and 2 reports 46.
  return SIZE{rect.right - rect.left, static_cast<LONG>(std::ceil(extent.height())) +
                                          m_rcTextPadding.top + m_rcTextPadding.bottom};
}

size_t CRichEditUI::HitTest(POINT point) {
  const SkPoint origin = TextOrigin();
  // The window point is turned into layout coordinates; the origin already includes the scroll
  // offset.
  return Layout().hitTest(static_cast<float>(point.x) - origin.fX,
                          static_cast<float>(point.y) - origin.fY);
}

void CRichEditUI::EnsureCaretVisible() {
  // Without a visible vertical scroll bar there is nothing to scroll.
  if (!m_pVerticalScrollBar || !m_pVerticalScrollBar->IsVisible()) return;
  const RECT rect = TextRect();
  const SkRect caret = Layout().caretRect(m_model.caret());
  const int visible = rect.bottom - rect.top;
  SIZE pos = GetScrollPos();
  // Caret coordinates are unscrolled layout space: with 100 visible, a caret bottom of 130 and
  // position 0, the position becomes 30.
  if (caret.fBottom - pos.cy > visible)
    pos.cy = static_cast<LONG>(std::ceil(caret.fBottom)) - visible;
  // The top check runs second, so a caret taller than the view is aligned by its top.
  if (caret.fTop - pos.cy < 0) pos.cy = static_cast<LONG>(caret.fTop);
  SetScrollPos(pos);
}

void CRichEditUI::CaretMoved() {
  EnsureCaretVisible();
  Invalidate();
}

void CRichEditUI::Changed() {
  m_sText = m_model.text();
  // The content height may change the scroll bar: lay out again now.
  SetPos(m_rcItem, false);
  EnsureCaretVisible();
  Invalidate();
  // Sent last, after the layout pass and scrolling.
  Notify(DUI_MSGTYPE_TEXTCHANGED);
}

bool CRichEditUI::HandleKey(const TEventUI& event) {
  const bool shift = event.wKeyState & MK_SHIFT;
  const bool ctrl = event.wKeyState & MK_CONTROL;
  const WPARAM key = event.wParam;
  const bool editable = !m_bReadOnly && IsEnabled();
  switch (key) {
    case VK_RETURN:
      // Plain Return inserts a line break when wanted, and Ctrl+Return does when the Ctrl option
      // is set; otherwise "return" is sent.
      if ((m_bWantReturn && !ctrl) || (m_bWantCtrlReturn && ctrl)) {
        if (editable && m_model.Insert(L"\n")) Changed();
      } else {
        Notify(DUI_MSGTYPE_RETURN);
      }
      // The key is consumed either way, so a read-only box swallows a wanted Return without
      // inserting.
      return true;
    case VK_UP:
    case VK_DOWN: {
      Orvo::TextLayout& layout = Layout();
      const SkRect caret = layout.caretRect(m_model.caret());
      // One pixel above the caret's top or below its bottom, at the same x, hits the neighbouring
      // line; above the first line the caret goes to position 0.
      const float y = key == VK_UP ? caret.fTop - 1 : caret.fBottom + 1;
      m_model.MoveCaret(y < 0 ? 0 : layout.hitTest(caret.fLeft, y), shift);
      CaretMoved();
      return true;
    }
    case VK_HOME:
    case VK_END: {
      if (ctrl) break;  // the whole text's start or end, as in one line
      // The start or the end of the caret's line.
      Orvo::TextLayout& layout = Layout();
      // One pixel below the caret's top lies inside its line; x 0 hits the line's start, and x 1e6
      // lies past any line's right end.
      const float line = layout.caretRect(m_model.caret()).fTop + 1;
      m_model.MoveCaret(layout.hitTest(key == VK_HOME ? 0 : 1e6f, line), shift);
      CaretMoved();
      return true;
    }
    default:
      break;
  }
  // The clipboard and history keys answer to the read-only flag alone, like
  // the commands.
  return m_input.DoKey(event, {.type = editable, .command = !m_bReadOnly, .copy = true});
}

void CRichEditUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    // With the mouse disabled, mouse events go to the parent, or to the container code when there
    // is no parent.
    if (m_pParent)
      m_pParent->DoEvent(event);
    else
      CContainerUI::DoEvent(event);
    return;
  }
  // The input handler gets each event first; it is passed whether the box is enabled and whether
  // it is editable.
  if (m_input.DoEvent(event, IsEnabled(), !m_bReadOnly && IsEnabled())) return;
  if (event.Type == UIEVENT_MOUSEENTER || event.Type == UIEVENT_MOUSELEAVE) return;
  // Key presses HandleKey does not consume, and all other events, fall through to the container.
  if (event.Type == UIEVENT_KEYDOWN && HandleKey(event)) return;
  CContainerUI::DoEvent(event);
}

void CRichEditUI::paintText(PaintInfo& info, const SkPoint& offset) {
  RECT rect = TextRect();
  OffsetRect(&rect, static_cast<int>(offset.fX), static_cast<int>(offset.fY));
  RECT client = GetClientRect();
  OffsetRect(&client, static_cast<int>(offset.fX), static_cast<int>(offset.fY));
  if (IsRectEmpty(client)) return;
  Orvo::TextLayout& layout = Layout();
  const SkPoint origin = TextOrigin();
  const float x = origin.fX + offset.fX;
  const float y = origin.fY + offset.fY;
  const ARGB color = IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor;
  Orvo::GraphicsContext& context = info.context;
  context.save();
  // Clipping to the client rect hides text scrolled outside the box.
  context.clipRect(CRenderEngine::ToSkRect(client));
  const bool focused = IsFocused();
  std::vector<SkRect> selection;
  // The selection is highlighted only while the box has focus.
  if (focused && m_model.HasSelection()) {
    selection = layout.selectionRects(m_model.SelectionStart(), m_model.SelectionEnd());
    for (SkRect& part : selection) {
      // Selection rects come in layout coordinates and are shifted to the paint origin.
      part.offset(x, y);
      context.fillRect(part, m_dwSelectionColor);
    }
  }
  layout.draw(context, x, y, color);
  // The text is drawn again in white, clipped to each selection rect, so selected characters show
  // white over the highlight.
  for (const SkRect& part : selection) {
    context.save();
    context.clipRect(part);
    layout.draw(context, x, y, 0xFFFFFFFF);
    context.restore();
  }
  if (focused && !m_bReadOnly && IsEnabled()) {
    const SkRect caret = layout.caretRect(m_model.caret());
    // Flooring and adding 0.5 centres the 1-pixel line on a pixel column.
    const float cx = std::floor(x + caret.fLeft) + 0.5f;
    context.drawLine(SkPoint{cx, y + caret.fTop}, SkPoint{cx, y + caret.fBottom}, color, 1);
  }
  context.restore();
}

}  // namespace DuiLib
