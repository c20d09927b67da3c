// The paint manager of one window: it holds the window's control tree, turns
// window messages into control events (mouse, keys, focus, capture, hover,
// timers), sends notifications to the window's notifiers, lays the controls
// out and paints them, and knows the skin's fonts, styles and images.
//
// Order of a mouse press: the control under the point gets the focus first
// (UIEVENT_KILLFOCUS to the old one, UIEVENT_SETFOCUS to it), then
// UIEVENT_BUTTONDOWN. Notifications are synchronous. Controls removed while
// any paint manager dispatches are deleted after the dispatch.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/orvo/font.h"
#include "platform/skindo/core/control.h"
#include "platform/skindo/core/shadow.h"
#include "platform/skindo/window/win_defs.h"

namespace Orvo {
class GraphicsContext;
class Image;
}  // namespace Orvo

namespace DuiLib {

class CPaintManagerUI {
 public:
  CPaintManagerUI();
  // Deletes the control tree.
  ~CPaintManagerUI();
  CPaintManagerUI(const CPaintManagerUI&) = delete;
  CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

  // Binds to a window. `renderDeviceType` names the rendering device of the
  // original toolkit; all painting goes through cairo here.
  void Init(HWND hwnd, int renderDeviceType = 0);
  HWND GetPaintWindow() const { return m_hWndPaint; }
  // The paint manager bound to a window, or null.
  static CPaintManagerUI* FromWindow(HWND hwnd);

  // The skin group whose fonts, styles and files this window uses.
  void SetResourceGroup(const std::wstring& group) { m_sResourceGroup = group; }
  const std::wstring& GetResourceGroup() const { return m_sResourceGroup; }

  // Window settings from the skin's <Window>.
  SIZE GetInitSize() const { return m_szInitWindowSize; }
  // Resizes the window when it exists.
  void SetInitSize(int cx, int cy);
  RECT GetCaptionRect() const { return m_rcCaption; }
  void SetCaptionRect(const RECT& rect) { m_rcCaption = rect; }
  RECT GetSizeBox() const { return m_rcSizeBox; }
  void SetSizeBox(const RECT& rect) { m_rcSizeBox = rect; }
  SIZE GetRoundCorner() const { return m_szRoundCorner; }
  void SetRoundCorner(int cx, int cy);
  SIZE GetMinInfo() const { return m_szMinWindow; }
  void SetMinInfo(int cx, int cy) { m_szMinWindow = SIZE{cx, cy}; }
  SIZE GetMaxInfo() const { return m_szMaxWindow; }
  void SetMaxInfo(int cx, int cy) { m_szMaxWindow = SIZE{cx, cy}; }
  CShadowUI* GetShadow() { return &m_shadow; }

  // Fonts, default attributes and styles of the skin group.
  Orvo::Font GetFont(const std::wstring& id) const;
  Orvo::Font GetDefaultFont() const;
  void AddFont(const std::wstring& id, const Orvo::Font& font, bool isDefault = false);
  std::wstring GetDefaultAttributeList(const std::wstring& className) const;
  void AddDefaultAttributeList(const std::wstring& className, const std::wstring& list);
  std::wstring GetStyle(const std::wstring& name) const;
  void AddStyle(const std::wstring& name, const std::wstring& list);
  // An image file of the skin group (cached), or null.
  std::shared_ptr<Orvo::Image> GetImage(const std::wstring& file);
  std::wstring GetResourceFilePath(const std::wstring& file) const;

  // Text extent in a skin font; a measurer set here replaces cairo/pango.
  SIZE GetTextSize(const std::wstring& text, const std::wstring& fontId, UINT style = DT_SINGLELINE,
                   int maxWidth = 0);
  void SetTextMeasurer(ITextMeasurer* measurer) { m_pTextMeasurer = measurer; }

  // The control tree.
  bool AttachDialog(CControlUI* root);
  CControlUI* GetRoot() const { return m_pRoot; }
  // Attaches a control (and its children) to this manager and runs Init.
  bool InitControls(CControlUI* control, CControlUI* parent = nullptr);
  // Forgets every reference to a control and its children (focus, hover,
  // capture, timers, option groups); called when they are removed.
  void ReapObjects(CControlUI* control);
  // Detaches a removed control (and its children) from every window and
  // deletes it once the dispatches that may still run its code have ended:
  // those of `owner` (the window it belonged to) when that window is
  // dispatching, else the one running now. So a dialog closed under a
  // long-lived modal loop frees its controls when it closes, not when that
  // loop ends.
  static void AddDelayedCleanup(CControlUI* control, const CPaintManagerUI* owner = nullptr);
  // True while any paint manager dispatches an event or a notification.
  static bool IsDispatching();

  CControlUI* FindControl(POINT point) const;
  // The first control in tree order with that name.
  CControlUI* FindControl(const std::wstring& name) const;
  CControlUI* FindSubControlByPoint(CControlUI* parent, POINT point) const;
  CControlUI* FindSubControlByName(CControlUI* parent, const std::wstring& name) const;
  CControlUI* FindSubControlByClass(CControlUI* parent, const wchar_t* className,
                                    int index = 0) const;
  // True when `control` is part of this manager's tree.
  bool IsInTree(const CControlUI* control) const;

  // Option groups (one selected option per group).
  bool AddOptionGroup(const std::wstring& group, CControlUI* control);
  const std::vector<CControlUI*>* GetOptionGroup(const std::wstring& group) const;
  void RemoveOptionGroup(const std::wstring& group, CControlUI* control);
  void RemoveAllOptionGroups() { m_mOptionGroups.clear(); }

  // Focus, capture, hover.
  CControlUI* GetFocus() const { return m_pFocus; }
  // True from a Tab key until the next mouse press: focused controls then
  // mark their focus.
  bool ShowsFocusMarks() const { return m_bFocusMarks; }
  void SetFocus(CControlUI* control);
  // Focuses the control now when the window is active, else when it becomes so.
  void SetFocusNeeded(CControlUI* control);
  bool SetNextTabControl(bool forward = true);
  void SetCapture();
  void ReleaseCapture();
  bool IsCaptured() const { return m_bMouseCapture; }
  CControlUI* GetHoverControl() const { return m_pEventHover; }
  POINT GetMousePos() const { return m_ptLastMousePos; }
  // How long the pointer must rest on a control before "hover" (milliseconds).
  void SetHoverTime(UINT ms) { m_uHoverTime = ms; }

  // Timers per control; they fire as UIEVENT_TIMER with wParam = id.
  bool SetTimer(CControlUI* control, UINT id, UINT elapse);
  bool KillTimer(CControlUI* control, UINT id);
  void KillTimer(CControlUI* control);
  void RemoveAllTimers();

  // Notifications.
  void SendNotify(TNotifyUI& msg, bool async = false);
  void SendNotify(CControlUI* control, const wchar_t* type, WPARAM wParam = 0, LPARAM lParam = 0,
                  bool async = false);
  bool AddNotifier(INotifyUI* notifier);
  bool RemoveNotifier(INotifyUI* notifier);
  bool AddPreMessageFilter(IMessageFilterUI* filter);
  bool RemovePreMessageFilter(IMessageFilterUI* filter);
  bool AddMessageFilter(IMessageFilterUI* filter);
  bool RemoveMessageFilter(IMessageFilterUI* filter);

  // Layout and painting.
  void NeedUpdate();
  bool IsUpdateNeeded() const { return m_bUpdateNeeded; }
  // Lays the tree out now when something asked for it.
  void UpdateLayout();
  void Invalidate();
  void Invalidate(const RECT& rect);
  void Paint(Orvo::GraphicsContext& context, const RECT& dirty);

  // Message handling: the pre-filters (input messages, before the window
  // handles them) and the main handler. True when handled (result in `result`).
  bool PreMessageHandler(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  bool MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

 private:
  // Offers the message to each filter still in `filters` (a filter may remove
  // others, or end the window, while it runs); true once one handled it or
  // the window went.
  bool RunMessageFilters(const std::vector<IMessageFilterUI*>& filters, UINT message, WPARAM wParam,
                         LPARAM lParam, LRESULT& result);
  class DispatchScope;
  struct TimerInfo {
    CControlUI* control;
    UINT localId;
  };

  void DispatchEvent(CControlUI* control, TEventUI& event);
  TEventUI MakeEvent(int type, CControlUI* sender, POINT point, WPARAM wParam = 0,
                     LPARAM lParam = 0);
  void OnMouseMove(POINT point, WPARAM keys);
  void OnHover();
  void OnMouseLeaveWindow();
  bool OnButtonDown(UINT message, POINT point, WPARAM keys);
  void OnButtonUp(UINT message, POINT point, WPARAM keys);
  void OnSetCursor();
  struct DelayedControl {
    CControlUI* control;
    // Deleted once the dispatch depth is below this (at once for 0).
    int level;
  };
  // Deletes the delayed controls whose dispatches have ended.
  static void FlushDelayedCleanup();
  static int& DispatchDepth();
  static std::vector<DelayedControl>& DelayedCleanup();
  void DeliverAsyncNotifications();

  HWND m_hWndPaint = nullptr;
  int m_nRenderDeviceType = 0;
  std::wstring m_sResourceGroup;
  CControlUI* m_pRoot = nullptr;
  CControlUI* m_pFocus = nullptr;
  CControlUI* m_pFocusNeeded = nullptr;
  CControlUI* m_pEventHover = nullptr;
  CControlUI* m_pEventClick = nullptr;
  CControlUI* m_pEventRClick = nullptr;
  bool m_bMouseCapture = false;
  bool m_bUpdateNeeded = false;
  bool m_bFirstLayout = true;
  POINT m_ptLastMousePos{-1, -1};
  UINT m_uHoverTime = 400;
  // Counts notifications: a key-down that changes it was used by the focus.
  unsigned m_uNotifyCount = 0;
  bool m_bFocusMarks = false;
  SIZE m_szInitWindowSize;
  SIZE m_szRoundCorner;
  SIZE m_szMinWindow;
  SIZE m_szMaxWindow;
  RECT m_rcCaption;
  RECT m_rcSizeBox;
  CShadowUI m_shadow;
  ITextMeasurer* m_pTextMeasurer = nullptr;
  std::vector<INotifyUI*> m_aNotifiers;
  std::vector<IMessageFilterUI*> m_aPreMessageFilters;
  std::vector<IMessageFilterUI*> m_aMessageFilters;
  std::map<std::wstring, std::vector<CControlUI*>> m_mOptionGroups;
  std::map<UINT_PTR, TimerInfo> m_mTimers;
  UINT_PTR m_nNextTimerId = 0x1000;
  std::deque<TNotifyUI> m_aAsyncNotify;
  std::map<std::wstring, std::shared_ptr<Orvo::Image>> m_mImages;
  std::shared_ptr<bool> m_alive;
  // The dispatch depth of this window's outermost dispatch still running; 0
  // while it dispatches nothing.
  int m_dispatchFloor = 0;
};

}  // namespace DuiLib
