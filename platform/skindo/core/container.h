// A control holding child controls, which it owns and deletes. The plain
// container lays every child over its inner rectangle (position minus the
// inset); the layouts of layouts/ arrange them in rows, columns, tiles or
// tabs. Vertical and horizontal scroll bars appear when enabled and the
// content does not fit.
//
// A child removed while its paint manager dispatches an event or
// notification is detached at once and deleted when the dispatch returns.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "platform/skindo/core/control.h"

namespace DuiLib {

class CScrollBarUI;

class CContainerUI : public CControlUI {
 public:
  CContainerUI();
  ~CContainerUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;

  virtual CControlUI* GetItemAt(int index) const;
  virtual int GetItemIndex(CControlUI* control) const;
  // Moves a child to another index.
  virtual bool SetItemIndex(CControlUI* control, int index);
  virtual int GetCount() const;
  virtual bool Add(CControlUI* control);
  virtual bool AddAt(CControlUI* control, int index);
  // Removes and deletes the child (unless doNotDestroy: the caller owns it).
  virtual bool Remove(CControlUI* control, bool doNotDestroy = false);
  virtual bool RemoveAt(int index, bool doNotDestroy = false);
  virtual void RemoveAll();

  virtual RECT GetInset() const { return m_rcInset; }
  virtual void SetInset(RECT inset);
  virtual int GetChildPadding() const { return m_iChildPadding; }
  virtual void SetChildPadding(int padding);
  virtual bool IsMouseChildEnabled() const { return m_bMouseChildEnabled; }
  virtual void SetMouseChildEnabled(bool enabled = true) { m_bMouseChildEnabled = enabled; }
  // The inner rectangle: position minus inset minus visible scroll bars.
  RECT GetClientRect() const;

  // Scrolling.
  virtual void EnableScrollBar(bool enableVertical = true, bool enableHorizontal = false);
  virtual CScrollBarUI* GetVerticalScrollBar() const { return m_pVerticalScrollBar.get(); }
  virtual CScrollBarUI* GetHorizontalScrollBar() const { return m_pHorizontalScrollBar.get(); }
  virtual SIZE GetScrollPos() const;
  virtual SIZE GetScrollRange() const;
  virtual void SetScrollPos(SIZE pos);
  virtual void LineUp();
  virtual void LineDown();
  virtual void LineLeft();
  virtual void LineRight();
  virtual void PageUp();
  virtual void PageDown();
  virtual void HomeUp();
  virtual void EndDown();
  // Scrolls so that a child is inside the visible part.
  void EnsureVisible(CControlUI* control);

  void SetVisible(bool visible = true) override;
  void SetInternVisible(bool visible = true) override;
  void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void SetPos(RECT rect, bool needInvalidate = true) override;
  void Move(SIZE offset, bool needInvalidate = true) override;
  void DoEvent(TEventUI& event) override;
  void DoPaint(PaintInfo& info, const SkPoint& offset) override;
  CControlUI* FindControl(FINDCONTROLPROC proc, void* data, UINT flags) override;

  // Places a floating child at its fixed offset from this control's corner.
  virtual void SetFloatPos(int index);

 protected:
  // Arranges the children inside `rect` (the inner rectangle, scroll bars
  // already taken out, not yet scrolled) and gives the space the content
  // needs; layouts override it.
  virtual SIZE LayoutChildren(const RECT& rect);
  // Splits `space` among children without a size of their own, equally but
  // within each child's {min, max}; whatever rounding leaves goes to the last.
  static std::vector<int> ShareSpace(int space, const std::vector<std::pair<int, int>>& limits);
  // Lays the children out in one line, left to right (`horizontal`) or top
  // to bottom: a child with a size of its own along the line keeps it, the
  // others share what is left (ShareSpace); across the line each child fills
  // the room unless it has a size of its own. Child padding separates them,
  // each child's padding surrounds it, floating children go to their fixed
  // offsets. Gives the space the content needs.
  SIZE LayoutInLine(const RECT& rect, bool horizontal);
  // Shows or hides the scroll bars for the content size and places them;
  // true when their visibility changed (the children are then laid out again).
  bool ProcessScrollBar(const RECT& rect, int cxRequired, int cyRequired);

  std::vector<CControlUI*> m_items;
  RECT m_rcInset;
  int m_iChildPadding = 0;
  bool m_bMouseChildEnabled = true;
  int m_nScrollStepSize = 30;
  std::unique_ptr<CScrollBarUI> m_pVerticalScrollBar;
  std::unique_ptr<CScrollBarUI> m_pHorizontalScrollBar;

 private:
  void ReleaseChild(CControlUI* control, bool doNotDestroy);
  // Lays the children out in the current rectangle at the current scroll offset.
  void Relayout();
};

}  // namespace DuiLib
