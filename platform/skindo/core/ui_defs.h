// Shared definitions of the skin toolkit: control events, notifications and
// their names, flags, text styles, and the delegate and paint types it uses
// from the render layer.
#pragma once

#include <string>

#include "platform/orvo/color.h"
#include "platform/orvo/delegate.h"
#include "platform/orvo/event_sets.h"
#include "platform/orvo/geometry.h"
#include "platform/orvo/paint_info.h"
#include "platform/orvo/text_flags.h"
#include "platform/skindo/core/win_types.h"

namespace DuiLib {

using Orvo::ARGB;
using Orvo::CDelegate;
using Orvo::CDelegateBase;
using Orvo::CDelegateFunction;
using Orvo::CDelegateStatic;
using Orvo::CEventSetsBase;
using Orvo::CEventSource;
using Orvo::MakeDelegate;
using Orvo::PaintInfo;
using Orvo::SkPoint;
using Orvo::SkRect;

using CStdString = std::wstring;
using CDuiString = std::wstring;
using LPCTSTR = const wchar_t*;

class CControlUI;

// Kinds of control events. Mouse events lie between UIEVENT__MOUSEBEGIN and
// UIEVENT__MOUSEEND, key events between UIEVENT__KEYBEGIN and UIEVENT__KEYEND.
enum EVENTTYPE_UI {
  UIEVENT__FIRST = 1,
  UIEVENT__KEYBEGIN,
  UIEVENT_KEYDOWN,
  UIEVENT_KEYUP,
  UIEVENT_CHAR,
  UIEVENT_SYSKEY,
  UIEVENT__KEYEND,
  UIEVENT__MOUSEBEGIN,
  UIEVENT_MOUSEMOVE,
  UIEVENT_MOUSELEAVE,
  UIEVENT_MOUSEENTER,
  UIEVENT_MOUSEHOVER,
  UIEVENT_BUTTONDOWN,
  UIEVENT_BUTTONUP,
  UIEVENT_RBUTTONDOWN,
  UIEVENT_RBUTTONUP,
  UIEVENT_DBLCLICK,
  UIEVENT_CONTEXTMENU,
  UIEVENT_SCROLLWHEEL,
  UIEVENT__MOUSEEND,
  UIEVENT_KILLFOCUS,
  UIEVENT_SETFOCUS,
  UIEVENT_WINDOWSIZE,
  UIEVENT_SETCURSOR,
  UIEVENT_TIMER,
  UIEVENT__LAST,
};

// Scroll directions carried in the wParam of UIEVENT_SCROLLWHEEL.
inline constexpr WPARAM SB_LINEUP = 0;
inline constexpr WPARAM SB_LINEDOWN = 1;

// GetControlFlags.
inline constexpr UINT UIFLAG_TABSTOP = 0x0001;
inline constexpr UINT UIFLAG_SETCURSOR = 0x0002;
inline constexpr UINT UIFLAG_WANTRETURN = 0x0004;

// FindControl flags.
inline constexpr UINT UIFIND_ALL = 0x0000;
inline constexpr UINT UIFIND_VISIBLE = 0x0001;
inline constexpr UINT UIFIND_ENABLED = 0x0002;
inline constexpr UINT UIFIND_HITTEST = 0x0004;
inline constexpr UINT UIFIND_TOP_FIRST = 0x0008;
inline constexpr UINT UIFIND_ME_FIRST = 0x8000;

// Control states (buttons, options, edits).
inline constexpr UINT UISTATE_FOCUSED = 0x0001;
inline constexpr UINT UISTATE_SELECTED = 0x0002;
inline constexpr UINT UISTATE_DISABLED = 0x0004;
inline constexpr UINT UISTATE_HOT = 0x0008;
inline constexpr UINT UISTATE_PUSHED = 0x0010;
inline constexpr UINT UISTATE_READONLY = 0x0020;
inline constexpr UINT UISTATE_CAPTURED = 0x0040;

// Text styles ("textstyle"), the DrawText numbers.
inline constexpr UINT DT_LEFT = Orvo::kTextLeft;
inline constexpr UINT DT_CENTER = Orvo::kTextCenter;
inline constexpr UINT DT_RIGHT = Orvo::kTextRight;
inline constexpr UINT DT_TOP = Orvo::kTextTop;
inline constexpr UINT DT_VCENTER = Orvo::kTextVCenter;
inline constexpr UINT DT_BOTTOM = Orvo::kTextBottom;
inline constexpr UINT DT_WORDBREAK = Orvo::kTextWordBreak;
inline constexpr UINT DT_SINGLELINE = Orvo::kTextSingleLine;
inline constexpr UINT DT_CALCRECT = 0x0400;
inline constexpr UINT DT_NOPREFIX = Orvo::kTextNoPrefix;
inline constexpr UINT DT_END_ELLIPSIS = Orvo::kTextEndEllipsis;

// A control event, sent by the paint manager to one control.
struct TEventUI {
  int Type = 0;
  CControlUI* pSender = nullptr;
  DWORD dwTimestamp = 0;
  POINT ptMouse;
  wchar_t chKey = 0;
  WORD wKeyState = 0;  // MK_* flags
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// A notification from a control to its window and to the control's
// subscribers, named by sType.
struct TNotifyUI {
  CStdString sType;
  CStdString sVirtualWnd;
  CControlUI* pSender = nullptr;
  DWORD dwTimestamp = 0;
  POINT ptMouse;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// Notification names.
inline constexpr const wchar_t* DUI_MSGTYPE_CLICK = L"click";
inline constexpr const wchar_t* DUI_MSGTYPE_DBCLICK = L"dbclick";
inline constexpr const wchar_t* DUI_MSGTYPE_RETURN = L"return";
inline constexpr const wchar_t* DUI_MSGTYPE_TEXTCHANGED = L"textchanged";
inline constexpr const wchar_t* DUI_MSGTYPE_SELECTCHANGED = L"selectchanged";
inline constexpr const wchar_t* DUI_MSGTYPE_ITEMSELECT = L"itemselect";
inline constexpr const wchar_t* DUI_MSGTYPE_ITEMCLICK = L"itemclick";
inline constexpr const wchar_t* DUI_MSGTYPE_ITEMACTIVATE = L"itemactivate";
inline constexpr const wchar_t* DUI_MSGTYPE_TABSELECT = L"tabselect";
inline constexpr const wchar_t* DUI_MSGTYPE_TIMER = L"timer";
inline constexpr const wchar_t* DUI_MSGTYPE_HOVER = L"hover";
inline constexpr const wchar_t* DUI_MSGTYPE_LEAVE = L"leave";
inline constexpr const wchar_t* DUI_MSGTYPE_SETFOCUS = L"setfocus";
inline constexpr const wchar_t* DUI_MSGTYPE_KILLFOCUS = L"killfocus";
inline constexpr const wchar_t* DUI_MSGTYPE_WINDOWINIT = L"windowinit";
inline constexpr const wchar_t* DUI_MSGTYPE_VALUECHANGED = L"valuechanged";
inline constexpr const wchar_t* DUI_MSGTYPE_MOVEVALUECHANGED = L"movevaluechanged";
inline constexpr const wchar_t* DUI_MSGTYPE_DROPDOWN = L"dropdown";
inline constexpr const wchar_t* DUI_MSGTYPE_MENU = L"menu";
inline constexpr const wchar_t* DUI_MSGTYPE_SCROLL = L"scroll";

}  // namespace DuiLib
