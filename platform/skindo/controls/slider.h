// A progress bar with a thumb that the pointer drags or the wheel steps:
// "thumbsize", "thumbimage", "thumbhotimage", "thumbpushedimage" (or a flat
// thumb), "step", "sendmove". "valuechanged" follows a change by the user;
// with "sendmove" the drag also sends "movevaluechanged".
#pragma once

#include <string>

#include "platform/skindo/controls/progress.h"

namespace DuiLib {

class CSliderUI : public CProgressUI {
 public:
  CSliderUI();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  UINT GetControlFlags() const override;
  void SetEnabled(bool enabled = true) override;

  int GetChangeStep() const { return m_nStep; }
  void SetChangeStep(int step) { m_nStep = step; }
  SIZE GetThumbSize() const { return m_szThumb; }
  void SetThumbSize(SIZE size);
  RECT GetThumbRect() const;
  void SetThumbImage(const std::wstring& image);
  void SetThumbHotImage(const std::wstring& image);
  void SetThumbPushedImage(const std::wstring& image);
  bool IsSendMove() const { return m_bSendMove; }
  void SetSendMove(bool send) { m_bSendMove = send; }
  // The value under a point on the track (thumb centred on it).
  int ValueFromPoint(POINT point) const;

  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void DoEvent(TEventUI& event) override;
  void paintStatusImage(PaintInfo& info, const SkPoint& offset) override;

 protected:
  UINT m_uButtonState = 0;
  SIZE m_szThumb{10, 10};
  int m_nStep = 1;
  bool m_bSendMove = false;
  std::wstring m_sThumbImage;
  std::wstring m_sThumbHotImage;
  std::wstring m_sThumbPushedImage;
};

}  // namespace DuiLib
