// The base of every skin control: name, text, tag, visibility, position and
// size rules, background, border, tooltip, cursor, attributes, events and
// painting. Positions (GetPos) are in the client coordinates of the window.
//
// Events come from the paint manager through Event(): the control's OnEvent
// handlers see them first (an answer of false stops the event), then
// DoEvent() handles them; what DoEvent does not handle goes to the parent's
// DoEvent. Notifications that name the control as sender reach the handlers
// subscribed to the notification's name (Subscribe(L"click", ...)) and
// OnNotify, then the window's notifiers.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/skindo/core/ui_defs.h"
#include "platform/skindo/core/ui_interfaces.h"

namespace Orvo {
class Image;
}

namespace DuiLib {

class CPaintManagerUI;
class CDataRes;

using FINDCONTROLPROC = CControlUI* (*)(CControlUI* control, void* data);

class CControlUI : public CEventSetsBase {
 public:
  CControlUI();
  ~CControlUI() override;
  CControlUI(const CControlUI&) = delete;
  CControlUI& operator=(const CControlUI&) = delete;

  virtual std::wstring GetName() const { return m_sName; }
  virtual void SetName(const std::wstring& name) { m_sName = name; }
  virtual const wchar_t* GetClass() const;
  // This control when it has the interface `name` ("Control" here), else null.
  virtual void* GetInterface(const wchar_t* name);
  virtual UINT GetControlFlags() const { return 0; }
  // Acts as if clicked; false (and nothing happens) when hidden or disabled.
  virtual bool Activate();

  virtual CPaintManagerUI* GetManager() const { return m_pManager; }
  // Attaches the control (and its children) to a paint manager; with `init`
  // the control's Init runs.
  virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true);
  virtual CControlUI* GetParent() const { return m_pParent; }

  // Text. Labels and their descendants send "textchanged" when it changes.
  virtual std::wstring GetText() const { return m_sText; }
  virtual void SetText(const std::wstring& text);

  // Background and border.
  ARGB GetBkColor() const { return m_dwBackColor; }
  void SetBkColor(ARGB color);
  const std::wstring& GetBkImage() const { return m_sBkImage; }
  void SetBkImage(const std::wstring& image);
  ARGB GetBorderColor() const { return m_dwBorderColor; }
  void SetBorderColor(ARGB color);
  ARGB GetFocusBorderColor() const { return m_dwFocusBorderColor; }
  void SetFocusBorderColor(ARGB color);
  int GetBorderSize() const { return m_nBorderSize; }
  void SetBorderSize(int size);
  SIZE GetBorderRound() const { return m_cxyBorderRound; }
  void SetBorderRound(SIZE round);

  // Position and size.
  virtual const RECT& GetPos() const { return m_rcItem; }
  // Places the control; sends OnSize when the rectangle changes.
  virtual void SetPos(RECT rect, bool needInvalidate = true);
  virtual void Move(SIZE offset, bool needInvalidate = true);
  // Puts the top-left corner at a point of the window, keeping the size; a
  // floating control keeps that place through its parent's later layouts.
  void MoveTo(POINT point);
  virtual int GetWidth() const { return m_rcItem.right - m_rcItem.left; }
  virtual int GetHeight() const { return m_rcItem.bottom - m_rcItem.top; }
  virtual int GetX() const { return m_rcItem.left; }
  virtual int GetY() const { return m_rcItem.top; }
  // Space kept around the control inside its parent (left, top, right, bottom).
  virtual RECT GetPadding() const { return m_rcPadding; }
  virtual void SetPadding(RECT padding);
  // Offset of a floating control from its parent's top-left corner.
  virtual SIZE GetFixedXY() const { return m_cXY; }
  virtual void SetFixedXY(SIZE xy);
  // 0 means no fixed size on that axis: the layout gives the control a share.
  virtual int GetFixedWidth() const { return m_cxyFixed.cx; }
  virtual void SetFixedWidth(int cx);
  virtual int GetFixedHeight() const { return m_cxyFixed.cy; }
  virtual void SetFixedHeight(int cy);
  virtual void SetFixedWHXY(int cx, int cy, int x, int y);
  virtual int GetMinWidth() const { return m_cxyMin.cx; }
  virtual void SetMinWidth(int cx);
  virtual int GetMaxWidth() const { return m_cxyMax.cx; }
  virtual void SetMaxWidth(int cx);
  virtual int GetMinHeight() const { return m_cxyMin.cy; }
  virtual void SetMinHeight(int cy);
  virtual int GetMaxHeight() const { return m_cxyMax.cy; }
  virtual void SetMaxHeight(int cy);
  // The size the control asks of its layout (0 on an axis: no preference).
  virtual SIZE EstimateSize(SIZE available);

  virtual std::wstring GetToolTip() const { return m_sToolTip; }
  virtual void SetToolTip(const std::wstring& text);
  // A standard cursor number (IDC_*) shown over the control; 0 for the arrow.
  int GetCursor() const { return m_nCursor; }
  void SetCursor(int cursor) { m_nCursor = cursor; }
  const std::wstring& GetUserData() const { return m_sUserData; }
  void SetUserData(const std::wstring& data) { m_sUserData = data; }
  // A pointer-sized value the page keeps on the control.
  UINT_PTR GetTag() const { return m_pTag; }
  void SetTag(UINT_PTR tag) { m_pTag = tag; }

  // Visible means set visible and not hidden through a parent.
  virtual bool IsVisible() const { return m_bVisible && m_bInternVisible; }
  virtual void SetVisible(bool visible = true);
  // Set by a container whose own visibility changes.
  virtual void SetInternVisible(bool visible = true);
  virtual bool IsEnabled() const { return m_bEnabled; }
  virtual void SetEnabled(bool enabled = true);
  virtual bool IsMouseEnabled() const { return m_bMouseEnabled; }
  virtual void SetMouseEnabled(bool enabled = true) { m_bMouseEnabled = enabled; }
  virtual bool IsKeyboardEnabled() const { return m_bKeyboardEnabled; }
  virtual void SetKeyboardEnabled(bool enabled = true) { m_bKeyboardEnabled = enabled; }
  virtual bool IsFocused() const { return m_bFocused; }
  virtual void SetFocus();
  virtual bool IsFloat() const { return m_bFloat; }
  virtual void SetFloat(bool isFloat = true);
  bool IsContextMenuUsed() const { return m_bMenuUsed; }
  void SetContextMenuUsed(bool used) { m_bMenuUsed = used; }

  // Skin attributes; unknown names are ignored. "style" applies a named
  // attribute list of the window's skin group (of the newest skin that
  // declares it while the control is not attached to a window).
  virtual void SetAttribute(const wchar_t* name, const wchar_t* value);
  // Applies 'name="value" name2="value2"' in order.
  void ApplyAttributeList(const std::wstring& list);

  // Runs once the control is attached to a window: DoInit, then OnInit.
  virtual void Init();
  virtual void DoInit() {}

  // The event entry point (see the top of this file).
  virtual void Event(TEventUI& event);
  virtual void DoEvent(TEventUI& event);

  // Asks the window for a new layout, for repainting the control, for both.
  virtual void NeedUpdate();
  virtual void NeedParentUpdate();
  virtual void Invalidate();
  bool IsUpdateNeeded() const { return m_bUpdateNeeded; }

  // Walks the control (and children) and returns the first for which `proc`
  // answers non-null, honouring the UIFIND_* flags.
  virtual CControlUI* FindControl(FINDCONTROLPROC proc, void* data, UINT flags);

  // Painting, in this order: background colour, background image, state
  // images, text, border. `offset` translates the control's rectangle into
  // the context's coordinates.
  virtual void DoPaint(PaintInfo& info, const SkPoint& offset);
  virtual void paintBackgroundColor(PaintInfo& info, const SkPoint& offset);
  virtual void paintBackgroundImage(PaintInfo& info, const SkPoint& offset);
  virtual void paintStatusImage(PaintInfo& info, const SkPoint& offset);
  virtual void paintText(PaintInfo& info, const SkPoint& offset);
  virtual void paintBorder(PaintInfo& info, const SkPoint& offset);
  // Draws an image description relative to the control; false when the
  // image cannot be loaded.
  bool paintImage(PaintInfo& info, const SkPoint& offset, const std::wstring& image);
  // One state look for paintStateImage: it applies while `active`.
  struct StateImage {
    bool active;
    const std::wstring& image;
  };
  // Draws the first applying state image that is set (in the order given),
  // else `normal`, which also stands in when that image cannot be drawn;
  // false when nothing was drawn.
  bool paintStateImage(PaintInfo& info, const SkPoint& offset,
                       std::initializer_list<StateImage> states, const std::wstring& normal);
  // Draws a run-time image into `dest` (window coordinates), or over the
  // whole control when dest is null.
  bool paintImage(PaintInfo& info, const SkPoint& offset, const Orvo::Image& image,
                  const RECT* dest = nullptr, const RECT* source = nullptr,
                  const RECT* corner = nullptr);

  CEventSource OnInit;     // param: the control
  CEventSource OnDestroy;  // param: the control
  CEventSource OnSize;     // param: the control, after its rectangle changed
  CEventSource OnEvent;    // param: the TEventUI
  CEventSource OnNotify;   // param: the TNotifyUI

 protected:
  // Sends a notification with this control as sender; nothing happens while
  // the control is not part of its window's tree.
  void Notify(const wchar_t* type, WPARAM wParam = 0, LPARAM lParam = 0);

  CPaintManagerUI* m_pManager = nullptr;
  CControlUI* m_pParent = nullptr;
  std::wstring m_sName;
  std::wstring m_sText;
  std::wstring m_sToolTip;
  std::wstring m_sUserData;
  UINT_PTR m_pTag = 0;
  RECT m_rcItem;
  RECT m_rcPadding;
  SIZE m_cXY;
  SIZE m_cxyFixed;
  SIZE m_cxyMin;
  SIZE m_cxyMax{9999, 9999};
  bool m_bVisible = true;
  bool m_bInternVisible = true;
  bool m_bEnabled = true;
  bool m_bMouseEnabled = true;
  bool m_bKeyboardEnabled = true;
  bool m_bFocused = false;
  bool m_bFloat = false;
  bool m_bUpdateNeeded = true;
  bool m_bMenuUsed = false;
  ARGB m_dwBackColor = 0;
  ARGB m_dwBorderColor = 0;
  ARGB m_dwFocusBorderColor = 0;
  int m_nBorderSize = 0;
  SIZE m_cxyBorderRound;
  std::wstring m_sBkImage;
  int m_nCursor = 0;
};

}  // namespace DuiLib
