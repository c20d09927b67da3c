// A slider that reports its value while it is pressed and dragged (skin tag
// "ValueSlider"): a press or a drag sets the value under the pointer on the
// track (the control's rectangle less its padding) and sends
// "FontSizeChanged" with it in wParam. The range is the slider's own
// ("min", "max"); everything else is the slider's.
#pragma once

#include "platform/skindo/controls/slider.h"

class ValueSliderUI : public DuiLib::CSliderUI {
 public:
  static constexpr wchar_t kNotifyChanged[] = L"FontSizeChanged";

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  void DoEvent(DuiLib::TEventUI& event) override;
  void DoPaint(DuiLib::PaintInfo& info, const DuiLib::SkPoint& offset) override;

  // The value for a pointer x: minimum at the track's left end, maximum at its
  // right end; the minimum on a track of no width.
  int ValueAt(int x) const;

 private:
  // The track: the control's rectangle less its padding.
  Orvo::SkRect Track() const;
  void SetFromPointer(int x);

  Orvo::SkRect track_;
  bool dragging_ = false;
};
