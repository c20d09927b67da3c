// A button with a selected state. Options of the same group (within one
// window) are exclusive: selecting one unselects the others silently. A
// click sends "click" first and then changes the selection, which sends
// "selectchanged" with lParam 1 (lParam 0 for changes made by code).
#pragma once

#include <string>

#include "platform/skindo/controls/button.h"

namespace DuiLib {

class COptionUI : public CButtonUI {
 public:
  COptionUI();
  ~COptionUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;

  bool Activate() override;

  const std::wstring& GetGroup() const { return m_sGroupName; }
  void SetGroup(const std::wstring& group);
  bool IsSelected() const { return m_bSelected; }
  // Sends "selectchanged" when the state changes and triggerEvent is set.
  virtual void Selected(bool selected, bool triggerEvent = true);

  void SetSelectedImage(const std::wstring& image);
  void SetSelectedHotImage(const std::wstring& image);
  void SetSelectedTextColor(ARGB color) { m_dwSelectedTextColor = color; }
  ARGB GetSelectedTextColor() const { return m_dwSelectedTextColor; }
  void SetSelectedBkColor(ARGB color) { m_dwSelectedBkColor = color; }

  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void paintBackgroundColor(PaintInfo& info, const SkPoint& offset) override;
  void paintStatusImage(PaintInfo& info, const SkPoint& offset) override;

 protected:
  ARGB StateTextColor() const override;

 private:
  bool m_bSelected = false;
  bool m_bUserChange = false;
  std::wstring m_sGroupName;
  std::wstring m_sSelectedImage;
  std::wstring m_sSelectedHotImage;
  ARGB m_dwSelectedTextColor = 0;
  ARGB m_dwSelectedBkColor = 0;
};

}  // namespace DuiLib
