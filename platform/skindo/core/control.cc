/*
 * Implements the base skin control, whose setters either repaint the control's own rectangle
 * (Invalidate) or ask for a new layout through NeedParentUpdate when a size or position rule
 * changes. SetAttribute maps skin attribute names onto those setters, and ApplyAttributeList
 * parses a quoted name/value list into SetAttribute calls. Events enter through Event, pass the
 * OnEvent handlers, and DoEvent handles a few types and hands the rest to the parent's DoEvent.
 * DoPaint clips the background, images and text to the rounded corners, then draws the border
 * outside that clip.
 */
#include "platform/skindo/core/control.h"

#include <cwchar>

#include "platform/fundo/logging.h"
#include "platform/orvo/image.h"
#include "platform/skindo/core/draw_info.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/core/render_engine.h"
#include "platform/skindo/core/resource_manager.h"
#include "platform/skindo/core/theme_manager.h"
#include "platform/skindo/window/window_api.h"

namespace DuiLib {

namespace {

// Known names map to their IDC_ constant; anything else is read as a decimal number, so an unknown
// word gives 0, which DoEvent shows as the arrow.
int CursorFromName(const std::wstring& name) {
  if (name == L"hand") return IDC_HAND;
  if (name == L"ibeam") return IDC_IBEAM;
  if (name == L"arrow") return IDC_ARROW;
  if (name == L"wait") return IDC_WAIT;
  if (name == L"cross") return IDC_CROSS;
  if (name == L"sizewe") return IDC_SIZEWE;
  if (name == L"sizens") return IDC_SIZENS;
  if (name == L"sizeall") return IDC_SIZEALL;
  if (name == L"sizenwse") return IDC_SIZENWSE;
  if (name == L"sizenesw") return IDC_SIZENESW;
  if (name == L"no") return IDC_NO;
  return static_cast<int>(std::wcstol(name.c_str(), nullptr, 10));
}

// Reads leading decimal digits only: "12px" gives 12, and non-numeric text gives 0.
int ToInt(const wchar_t* value) { return static_cast<int>(std::wcstol(value, nullptr, 10)); }

}  // namespace

CControlUI::CControlUI() = default;

// OnDestroy runs from the base destructor, so handlers see an object whose derived parts are
// already destroyed; afterwards the attached manager gets the control through ReapObjects.
CControlUI::~CControlUI() {
  OnDestroy(this);
  if (m_pManager) m_pManager->ReapObjects(this);
}

const wchar_t* CControlUI::GetClass() const { return L"ControlUI"; }

void* CControlUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"Control") == 0) return this;
  return nullptr;
}

bool CControlUI::Activate() { return IsVisible() && IsEnabled(); }

// Init runs only when a manager is given, so detaching with a null manager just clears the links.
void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  m_pManager = manager;
  m_pParent = parent;
  if (init && manager) Init();
}

void CControlUI::SetText(const std::wstring& text) {
  // Setting the same text again returns early, so no repaint is requested.
  if (m_sText == text) return;
  m_sText = text;
  Invalidate();
}

void CControlUI::SetBkColor(ARGB color) {
  if (m_dwBackColor == color) return;
  m_dwBackColor = color;
  Invalidate();
}

void CControlUI::SetBkImage(const std::wstring& image) {
  if (m_sBkImage == image) return;
  m_sBkImage = image;
  Invalidate();
}

void CControlUI::SetBorderColor(ARGB color) {
  m_dwBorderColor = color;
  Invalidate();
}

void CControlUI::SetFocusBorderColor(ARGB color) {
  m_dwFocusBorderColor = color;
  Invalidate();
}

void CControlUI::SetBorderSize(int size) {
  // Negative sizes clamp to 0, which paintBorder treats as no border.
  m_nBorderSize = size < 0 ? 0 : size;
  Invalidate();
}

void CControlUI::SetBorderRound(SIZE round) {
  m_cxyBorderRound = round;
  Invalidate();
}

// An inverted rectangle collapses to zero size, for example {10,0,5,20} becomes {10,0,10,20}. The
// pending-layout flag is cleared even when the rectangle is unchanged. Both the old and the new
// area are invalidated so the vacated pixels get repainted.
void CControlUI::SetPos(RECT rect, bool needInvalidate) {
  if (rect.right < rect.left) rect.right = rect.left;
  if (rect.bottom < rect.top) rect.bottom = rect.top;
  m_bUpdateNeeded = false;
  if (rect == m_rcItem) return;
  const RECT old = m_rcItem;
  m_rcItem = rect;
  if (m_pManager && needInvalidate && IsVisible()) {
    m_pManager->Invalidate(old);
    m_pManager->Invalidate(rect);
  }
  OnSize(this);
}

void CControlUI::Move(SIZE offset, bool needInvalidate) {
  RECT rect = m_rcItem;
  OffsetRect(&rect, offset.cx, offset.cy);
  SetPos(rect, needInvalidate);
}

void CControlUI::SetPadding(RECT padding) {
  m_rcPadding = padding;
  NeedParentUpdate();
}

// The current size is kept, falling back on the fixed size while the control has none yet. For a
// floating child the offset is stored relative to the parent, e.g. parent left 100 and point.x 130
// give m_cXY.cx 30.
void CControlUI::MoveTo(POINT point) {
  const int width = GetWidth() > 0 ? GetWidth() : m_cxyFixed.cx;
  const int height = GetHeight() > 0 ? GetHeight() : m_cxyFixed.cy;
  if (m_bFloat && m_pParent) {
    const RECT parent = m_pParent->GetPos();
    m_cXY = SIZE{point.x - parent.left, point.y - parent.top};
  }
  SetPos(RECT{point.x, point.y, point.x + width, point.y + height});
}

void CControlUI::SetFixedXY(SIZE xy) {
  m_cXY = xy;
  NeedParentUpdate();
}

void CControlUI::SetFixedWidth(int cx) {
  // Negative widths are ignored; 0 is accepted and means no fixed width.
  if (cx < 0) return;
  m_cxyFixed.cx = cx;
  NeedParentUpdate();
}

void CControlUI::SetFixedHeight(int cy) {
  if (cy < 0) return;
  m_cxyFixed.cy = cy;
  NeedParentUpdate();
}

void CControlUI::SetFixedWHXY(int cx, int cy, int x, int y) {
  SetFixedWidth(cx);
  SetFixedHeight(cy);
  SetFixedXY(SIZE{x, y});
}

void CControlUI::SetMinWidth(int cx) {
  if (cx < 0) return;
  m_cxyMin.cx = cx;
  NeedParentUpdate();
}

void CControlUI::SetMaxWidth(int cx) {
  if (cx < 0) return;
  m_cxyMax.cx = cx;
  NeedParentUpdate();
}

void CControlUI::SetMinHeight(int cy) {
  if (cy < 0) return;
  m_cxyMin.cy = cy;
  NeedParentUpdate();
}

void CControlUI::SetMaxHeight(int cy) {
  if (cy < 0) return;
  m_cxyMax.cy = cy;
  NeedParentUpdate();
}

// Ignores the available space and asks for the fixed size, so an axis without one reports 0.
SIZE CControlUI::EstimateSize(SIZE) { return m_cxyFixed; }

void CControlUI::SetToolTip(const std::wstring& text) { m_sToolTip = text; }

// Compares effective visibility before and after the change, so toggling m_bVisible under a hidden
// parent requests neither a repaint nor a layout. Only hiding invalidates the old rectangle;
// showing relies on the parent's new layout.
void CControlUI::SetVisible(bool visible) {
  if (m_bVisible == visible) return;
  const bool was_visible = IsVisible();
  m_bVisible = visible;
  if (!IsVisible() && m_bFocused && m_pManager) m_pManager->SetFocus(nullptr);
  if (was_visible != IsVisible()) {
    if (m_pManager && was_visible) m_pManager->Invalidate(m_rcItem);
    NeedParentUpdate();
  }
}

// Only the flag and focus change here; no repaint or layout is requested.
void CControlUI::SetInternVisible(bool visible) {
  if (m_bInternVisible == visible) return;
  m_bInternVisible = visible;
  if (!IsVisible() && m_bFocused && m_pManager) m_pManager->SetFocus(nullptr);
}

void CControlUI::SetEnabled(bool enabled) {
  if (m_bEnabled == enabled) return;
  m_bEnabled = enabled;
  if (!enabled && m_bFocused && m_pManager) m_pManager->SetFocus(nullptr);
  Invalidate();
}

void CControlUI::SetFocus() {
  if (m_pManager) m_pManager->SetFocus(this);
}

void CControlUI::SetFloat(bool isFloat) {
  if (m_bFloat == isFloat) return;
  m_bFloat = isFloat;
  NeedParentUpdate();
}

// A null name or value is ignored. Each attribute goes through its public setter, so the setters'
// clamping and early returns apply.
void CControlUI::SetAttribute(const wchar_t* name_in, const wchar_t* value_in) {
  if (!name_in || !value_in) return;
  const std::wstring name = name_in;
  const std::wstring value = value_in;
  if (name == L"style") {
    // Unattached controls (made by code) use the newest skin that declares the style.
    ApplyAttributeList(m_pManager ? m_pManager->GetStyle(value)
                                  : CResourceManager::findStyle(value));
  } else if (name == L"pos") {
    // A rect with left 10, top 20, right 110, bottom 50 gives a fixed size of 100 by 30 at offset
    // (10,20). A negative width or height is dropped by the setters.
    const RECT rect = ParseRect(value);
    SetFixedWidth(rect.right - rect.left);
    SetFixedHeight(rect.bottom - rect.top);
    SetFixedXY(SIZE{rect.left, rect.top});
  } else if (name == L"padding") {
    SetPadding(ParseRect(value));
  } else if (name == L"bkcolor") {
    SetBkColor(CThemeManager::GetColor(value));
  } else if (name == L"bordercolor") {
    SetBorderColor(CThemeManager::GetColor(value));
  } else if (name == L"focusbordercolor") {
    SetFocusBorderColor(CThemeManager::GetColor(value));
  } else if (name == L"bordersize") {
    SetBorderSize(ToInt(value_in));
  } else if (name == L"borderround") {
    SetBorderRound(ParseSize(value));
  } else if (name == L"bkimage") {
    SetBkImage(value);
  } else if (name == L"width") {
    SetFixedWidth(ToInt(value_in));
  } else if (name == L"height") {
    SetFixedHeight(ToInt(value_in));
  } else if (name == L"minwidth") {
    SetMinWidth(ToInt(value_in));
  } else if (name == L"minheight") {
    SetMinHeight(ToInt(value_in));
  } else if (name == L"maxwidth") {
    SetMaxWidth(ToInt(value_in));
  } else if (name == L"maxheight") {
    SetMaxHeight(ToInt(value_in));
  } else if (name == L"name") {
    SetName(value);
  } else if (name == L"text") {
    SetText(value);
  } else if (name == L"tooltip") {
    SetToolTip(value);
  } else if (name == L"userdata") {
    SetUserData(value);
  } else if (name == L"tag") {
    // The tag is read as a decimal 64-bit number before the cast to UINT_PTR.
    SetTag(static_cast<UINT_PTR>(std::wcstoll(value_in, nullptr, 10)));
  } else if (name == L"enabled") {
    SetEnabled(ParseBool(value));
  } else if (name == L"mouse") {
    SetMouseEnabled(ParseBool(value));
  } else if (name == L"keyboard") {
    SetKeyboardEnabled(ParseBool(value));
  } else if (name == L"visible") {
    SetVisible(ParseBool(value));
  } else if (name == L"float") {
    SetFloat(ParseBool(value));
  } else if (name == L"menu") {
    SetContextMenuUsed(ParseBool(value));
  } else if (name == L"cursor") {
    SetCursor(CursorFromName(value));
  } else {
    // Unknown names are only logged, at verbose level 4.
    VLOG(4) << "unknown attribute " << name << " of " << GetClass();
  }
}

// Reads name, optional spaces, '=', optional spaces and a value quoted with ' or ". Values may
// hold spaces and the other quote kind, and there is no escaping. Parsing stops at the first
// malformed pair, keeping what was already applied: for `a="1" b=2`, a is set and b ends the loop.
// A pair with an empty name is skipped and parsing goes on.
void CControlUI::ApplyAttributeList(const std::wstring& list) {
  size_t i = 0;
  const size_t n = list.size();
  while (i < n) {
    while (i < n && (list[i] == L' ' || list[i] == L'\t' || list[i] == L'\r' || list[i] == L'\n'))
      ++i;
    const size_t name_start = i;
    while (i < n && list[i] != L'=' && list[i] != L' ') ++i;
    const std::wstring name = list.substr(name_start, i - name_start);
    while (i < n && list[i] == L' ') ++i;
    if (i >= n || list[i] != L'=') return;
    ++i;
    while (i < n && list[i] == L' ') ++i;
    if (i >= n || (list[i] != L'"' && list[i] != L'\'')) return;
    const wchar_t quote = list[i];
    const size_t end = list.find(quote, i + 1);
    if (end == std::wstring::npos) return;
    const std::wstring value = list.substr(i + 1, end - i - 1);
    i = end + 1;
    if (!name.empty()) SetAttribute(name.c_str(), value.c_str());
  }
}

// DoInit runs before OnInit, so the handlers see the control already initialised.
void CControlUI::Init() {
  DoInit();
  OnInit(this);
}

void CControlUI::Event(TEventUI& event) {
  // A false answer from any OnEvent handler keeps the event from DoEvent and so from the parents.
  if (OnEvent(&event)) DoEvent(event);
}

// Unhandled events, and context menus of controls without a menu, go to the parent's DoEvent
// directly, so the parent's OnEvent handlers do not see bubbled events.
void CControlUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_SETCURSOR:
      ::SetCursor(::LoadCursor(nullptr, m_nCursor ? m_nCursor : IDC_ARROW));
      return;
    case UIEVENT_SETFOCUS:
      m_bFocused = true;
      Invalidate();
      Notify(DUI_MSGTYPE_SETFOCUS);
      return;
    case UIEVENT_KILLFOCUS:
      m_bFocused = false;
      Invalidate();
      Notify(DUI_MSGTYPE_KILLFOCUS);
      return;
    case UIEVENT_TIMER:
      Notify(DUI_MSGTYPE_TIMER, event.wParam, event.lParam);
      return;
    case UIEVENT_CONTEXTMENU:
      if (IsContextMenuUsed()) {
        Notify(DUI_MSGTYPE_MENU, event.wParam, event.lParam);
        return;
      }
      break;
    default:
      break;
  }
  if (m_pParent) m_pParent->DoEvent(event);
}

// Marks the control itself and asks the manager for a layout pass.
void CControlUI::NeedUpdate() {
  m_bUpdateNeeded = true;
  if (m_pManager) m_pManager->NeedUpdate();
}

void CControlUI::NeedParentUpdate() {
  // A control without a parent asks for its own update instead.
  if (m_pParent)
    m_pParent->NeedUpdate();
  else
    NeedUpdate();
}

void CControlUI::Invalidate() {
  // Unattached or hidden controls request no repaint.
  if (m_pManager && IsVisible()) m_pManager->Invalidate(m_rcItem);
}

CControlUI* CControlUI::FindControl(FINDCONTROLPROC proc, void* data, UINT flags) {
  if ((flags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
  if ((flags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
  // For a hit test, `data` must point to a POINT in window coordinates; mouse-disabled controls
  // never match.
  if ((flags & UIFIND_HITTEST) &&
      (!m_bMouseEnabled || !PtInRect(m_rcItem, *static_cast<POINT*>(data))))
    return nullptr;
  return proc(this, data);
}

// Skips painting when the offset rectangle misses the dirty area. Rounding applies only when both
// radii are positive, and the save/restore pair keeps the clip from reaching the border or later
// controls.
void CControlUI::DoPaint(PaintInfo& info, const SkPoint& offset) {
  SkRect item = CRenderEngine::ToSkRect(m_rcItem);
  item.offset(offset.fX, offset.fY);
  if (!item.intersects(info.rect)) return;
  const bool rounded = m_cxyBorderRound.cx > 0 && m_cxyBorderRound.cy > 0;
  if (rounded) {
    info.context.save();
    info.context.clipRoundRect(item, static_cast<float>(m_cxyBorderRound.cx),
                               static_cast<float>(m_cxyBorderRound.cy));
  }
  paintBackgroundColor(info, offset);
  paintBackgroundImage(info, offset);
  paintStatusImage(info, offset);
  paintText(info, offset);
  if (rounded) info.context.restore();
  paintBorder(info, offset);
}

void CControlUI::paintBackgroundColor(PaintInfo& info, const SkPoint& offset) {
  // A fully transparent colour is skipped, which also covers the default of 0.
  if (Orvo::AlphaOf(m_dwBackColor) == 0) return;
  SkRect item = CRenderEngine::ToSkRect(m_rcItem);
  item.offset(offset.fX, offset.fY);
  info.context.fillRect(item, m_dwBackColor);
}

void CControlUI::paintBackgroundImage(PaintInfo& info, const SkPoint& offset) {
  if (!m_sBkImage.empty()) paintImage(info, offset, m_sBkImage);
}

void CControlUI::paintStatusImage(PaintInfo&, const SkPoint&) {}

void CControlUI::paintText(PaintInfo&, const SkPoint&) {}

void CControlUI::paintBorder(PaintInfo& info, const SkPoint& offset) {
  if (m_nBorderSize <= 0) return;
  // The focus colour is used only while focused and when it is not fully transparent; otherwise
  // the normal border colour is used.
  const ARGB color =
      (m_bFocused && Orvo::AlphaOf(m_dwFocusBorderColor)) ? m_dwFocusBorderColor : m_dwBorderColor;
  RECT item = m_rcItem;
  OffsetRect(&item, static_cast<int>(offset.fX), static_cast<int>(offset.fY));
  CRenderEngine::DrawBorder(info.context, item, m_nBorderSize, color, m_cxyBorderRound);
}

bool CControlUI::paintImage(PaintInfo& info, const SkPoint& offset, const std::wstring& image) {
  RECT item = m_rcItem;
  OffsetRect(&item, static_cast<int>(offset.fX), static_cast<int>(offset.fY));
  // The dirty rectangle is widened to whole pixels on the right and bottom, e.g. fRight 10.2
  // becomes 11.
  const RECT paint{static_cast<LONG>(info.rect.fLeft), static_cast<LONG>(info.rect.fTop),
                   static_cast<LONG>(info.rect.fRight + 0.999f),
                   static_cast<LONG>(info.rect.fBottom + 0.999f)};
  return CRenderEngine::DrawImageString(info.context, m_pManager, item, paint, image);
}

bool CControlUI::paintStateImage(PaintInfo& info, const SkPoint& offset,
                                 std::initializer_list<StateImage> states,
                                 const std::wstring& normal) {
  // Only the first active state with an image is tried; if it fails to draw, the loop stops and
  // later active states are not tried before `normal`.
  for (const StateImage& state : states) {
    if (!state.active || state.image.empty()) continue;
    if (paintImage(info, offset, state.image)) return true;
    break;
  }
  return !normal.empty() && paintImage(info, offset, normal);
}

// `dest` is taken in window coordinates and shifted by `offset` like the control's own rectangle;
// the result is always true.
bool CControlUI::paintImage(PaintInfo& info, const SkPoint& offset, const Orvo::Image& image,
                            const RECT* dest, const RECT* source, const RECT* corner) {
  RECT target = dest ? *dest : m_rcItem;
  OffsetRect(&target, static_cast<int>(offset.fX), static_cast<int>(offset.fY));
  TDrawInfo draw;
  if (source) {
    draw.source = *source;
    draw.hasSource = true;
  }
  if (corner) draw.corner = *corner;
  CRenderEngine::DrawImage(info.context, image, target, draw);
  return true;
}

void CControlUI::Notify(const wchar_t* type, WPARAM wParam, LPARAM lParam) {
  // Controls that are being built, or not (yet) in the window, stay quiet.
  if (m_pManager && m_pManager->IsInTree(this)) m_pManager->SendNotify(this, type, wParam, lParam);
}

}  // namespace DuiLib
