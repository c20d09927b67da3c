// A drop-down list box: items are text items (CListLabelElementUI, each with
// a tag) added with Add; the box shows the selected item's text. A click (or
// Return, Space) opens the items in a pop-up window below the box (above it
// when the screen has no room); a click on an item selects it and closes
// the pop-up, as do Return, Escape and deactivation. A change of selection
// sends "itemselect" (wParam the new index, lParam the old one).
#pragma once

#include <string>

#include "platform/skindo/controls/list_owner_base.h"

namespace DuiLib {

class CComboWnd;

class CComboUI : public CListOwnerBaseUI<CContainerUI> {
 public:
  CComboUI();
  ~CComboUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  UINT GetControlFlags() const override;

  // The selected item's text (empty without selection).
  std::wstring GetText() const override;
  // Opens the drop-down list.
  bool Activate() override;
  bool IsDropped() const { return m_pWindow != nullptr; }
  // The pop-up window while the list is open, else null.
  HWND GetDropWindow() const;
  void SetEnabled(bool enabled = true) override;

  bool RemoveAt(int index, bool doNotDestroy = false) override;
  void RemoveAll() override;

  bool SelectItem(int index, bool takeFocus = false, bool triggerEvent = true) override;

  // Pop-up size; 0 width means the box's width, the height shrinks to the items.
  SIZE GetDropBoxSize() const { return m_szDropBox; }
  void SetDropBoxSize(SIZE size) { m_szDropBox = size; }
  const std::wstring& GetDropBoxAttributeList() const { return m_sDropBoxAttributes; }
  void SetDropBoxAttributeList(const std::wstring& list) { m_sDropBoxAttributes = list; }
  RECT GetTextPadding() const { return m_rcTextPadding; }
  void SetTextPadding(RECT padding);

  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void DoEvent(TEventUI& event) override;
  void DoPaint(PaintInfo& info, const SkPoint& offset) override;
  CControlUI* FindControl(FINDCONTROLPROC proc, void* data, UINT flags) override;
  void paintStatusImage(PaintInfo& info, const SkPoint& offset) override;
  void paintText(PaintInfo& info, const SkPoint& offset) override;

 protected:
  // The items are shown in the pop-up only.
  SIZE LayoutChildren(const RECT& rect) override;

 private:
  friend class CComboWnd;
  void OnDropClosed();

  CComboWnd* m_pWindow = nullptr;
  SIZE m_szDropBox{0, 150};
  std::wstring m_sDropBoxAttributes;
  RECT m_rcTextPadding{6, 0, 24, 0};
  UINT m_uButtonState = 0;
  std::wstring m_sNormalImage;
  std::wstring m_sHotImage;
  std::wstring m_sPushedImage;
  std::wstring m_sFocusedImage;
  std::wstring m_sDisabledImage;
};

}  // namespace DuiLib
