// A scroll bar of a container: a track with a thumb that can be dragged;
// clicks on the track page, the wheel scrolls by lines. Painted flat (thumb
// colours) unless thumb images are given.
#pragma once

#include "platform/skindo/core/control.h"

namespace DuiLib {

class CContainerUI;

class CScrollBarUI : public CControlUI {
 public:
  static constexpr int kDefaultSize = 8;

  CScrollBarUI();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;

  CContainerUI* GetOwner() const { return m_pOwner; }
  void SetOwner(CContainerUI* owner) { m_pOwner = owner; }
  bool IsHorizontal() const { return m_bHorizontal; }
  void SetHorizontal(bool horizontal = true);
  int GetScrollRange() const { return m_nRange; }
  void SetScrollRange(int range);
  int GetScrollPos() const { return m_nScrollPos; }
  // Clamps to [0, range]; the owner scrolls with it unless told otherwise.
  void SetScrollPos(int pos, bool updateOwner = true);
  int GetLineSize() const { return m_nLineSize; }
  void SetLineSize(int size) { m_nLineSize = size > 0 ? size : 1; }
  RECT GetThumbRect() const;

  void SetThumbColor(ARGB color) { m_dwThumbColor = color; }
  void SetThumbHotColor(ARGB color) { m_dwThumbHotColor = color; }
  void SetThumbPushedColor(ARGB color) { m_dwThumbPushedColor = color; }

  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void DoEvent(TEventUI& event) override;
  void paintStatusImage(PaintInfo& info, const SkPoint& offset) override;

 private:
  int TrackLength() const;
  int ThumbLength() const;

  CContainerUI* m_pOwner = nullptr;
  bool m_bHorizontal = false;
  int m_nRange = 100;
  int m_nScrollPos = 0;
  int m_nLineSize = 8;
  UINT m_uThumbState = 0;
  POINT m_ptLastMouse;
  int m_nLastScrollPos = 0;
  ARGB m_dwThumbColor = 0xFFC8C8C8;
  ARGB m_dwThumbHotColor = 0xFFAAAAAA;
  ARGB m_dwThumbPushedColor = 0xFF8C8C8C;
  std::wstring m_sThumbNormalImage;
  std::wstring m_sThumbHotImage;
  std::wstring m_sThumbPushedImage;
};

}  // namespace DuiLib
