// A bar showing value between min and max: "foreimage" (an image
// description; "isstretchfore" stretches it instead of cutting it) or a
// "forecolor" fill, horizontal ("hor", the default) or vertical.
#pragma once

#include <string>

#include "platform/skindo/controls/label.h"

namespace DuiLib {

class CProgressUI : public CLabelUI {
 public:
  CProgressUI();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;

  bool IsHorizontal() const { return m_bHorizontal; }
  void SetHorizontal(bool horizontal = true);
  int GetMinValue() const { return m_nMin; }
  void SetMinValue(int min);
  int GetMaxValue() const { return m_nMax; }
  void SetMaxValue(int max);
  int GetValue() const { return m_nValue; }
  // Clamped to [min, max].
  virtual void SetValue(int value);
  void SetForeImage(const std::wstring& image);
  void SetForeColor(ARGB color);

  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void paintStatusImage(PaintInfo& info, const SkPoint& offset) override;

 protected:
  // The filled part for the current value (window coordinates).
  RECT ForeRect() const;

  bool m_bHorizontal = true;
  bool m_bStretchForeImage = true;
  int m_nMin = 0;
  int m_nMax = 100;
  int m_nValue = 0;
  std::wstring m_sForeImage;
  ARGB m_dwForeColor = 0;
};

}  // namespace DuiLib
