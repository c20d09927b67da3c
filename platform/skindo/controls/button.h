// A push button: state images ("normalimage", "hotimage", "pushedimage",
// "focusedimage", "disabledimage", each an image description) or colours,
// state text colours, and "seqimages" (one image cut into cells per state).
// A press and release over the button, or Space or Return while it has the
// focus, activates it: it sends "click". "hover" is sent when the pointer
// rests on it and "leave" when the pointer leaves it.
#pragma once

#include <string>

#include "platform/skindo/controls/label.h"

namespace DuiLib {

class CButtonUI : public CLabelUI {
 public:
  CButtonUI();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  UINT GetControlFlags() const override;

  // Sends "click"; false when hidden or disabled.
  bool Activate() override;
  void SetEnabled(bool enabled = true) override;
  UINT GetButtonState() const { return m_uButtonState; }

  const std::wstring& GetNormalImage() const { return m_sNormalImage; }
  void SetNormalImage(const std::wstring& image);
  const std::wstring& GetHotImage() const { return m_sHotImage; }
  void SetHotImage(const std::wstring& image);
  const std::wstring& GetPushedImage() const { return m_sPushedImage; }
  void SetPushedImage(const std::wstring& image);
  const std::wstring& GetFocusedImage() const { return m_sFocusedImage; }
  void SetFocusedImage(const std::wstring& image);
  const std::wstring& GetDisabledImage() const { return m_sDisabledImage; }
  void SetDisabledImage(const std::wstring& image);
  void SetForeImage(const std::wstring& image);
  void SetHotTextColor(ARGB color) { m_dwHotTextColor = color; }
  ARGB GetHotTextColor() const { return m_dwHotTextColor; }
  void SetPushedTextColor(ARGB color) { m_dwPushedTextColor = color; }
  void SetFocusedTextColor(ARGB color) { m_dwFocusedTextColor = color; }
  void SetHotBkColor(ARGB color) { m_dwHotBkColor = color; }
  void SetPushedBkColor(ARGB color) { m_dwPushedBkColor = color; }
  void SetDisabledBkColor(ARGB color) { m_dwDisabledBkColor = color; }

  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void DoEvent(TEventUI& event) override;
  void paintBackgroundColor(PaintInfo& info, const SkPoint& offset) override;
  void paintStatusImage(PaintInfo& info, const SkPoint& offset) override;
  void paintText(PaintInfo& info, const SkPoint& offset) override;
  // The border, and while the keyboard moves the focus, a focus mark inside
  // it on the focused button (check boxes, options and links included).
  void paintBorder(PaintInfo& info, const SkPoint& offset) override;

 protected:
  // Applies "file='…' cellsize='w,h' cellseq='normal,hot:pushed' celldirection='h|v'
  // dest='…'": cell i of the sequence is the image of the states named there.
  void ApplySequenceImages(const std::wstring& description);
  // The text colour for the current state (0: the label's colour).
  virtual ARGB StateTextColor() const;

  UINT m_uButtonState = 0;
  std::wstring m_sNormalImage;
  std::wstring m_sHotImage;
  std::wstring m_sPushedImage;
  std::wstring m_sFocusedImage;
  std::wstring m_sDisabledImage;
  std::wstring m_sForeImage;
  ARGB m_dwHotTextColor = 0;
  ARGB m_dwPushedTextColor = 0;
  ARGB m_dwFocusedTextColor = 0;
  ARGB m_dwHotBkColor = 0;
  ARGB m_dwPushedBkColor = 0;
  ARGB m_dwDisabledBkColor = 0;
};

}  // namespace DuiLib
