// A seek bar drawn as a flat rounded track with an optional highlighted
// range. A press (or a double click) runs the seek callback with the value
// under the pointer (the bar never changes its own value on a press); it
// does not drag. Skin tag "EnhanceSlider"; the attributes are the slider's.
#pragma once

#include "ZLUtils/CommonUI/FlatSliderUI.h"
#include "platform/fundo/callback.h"

class UIEnhanceSlider : public FlatSliderUI {
 public:
  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;

  // Called with the value under the pointer when the bar is pressed.
  void SetSeekCall(const base::Callback<void(int)>& seek);
  // Highlights the values [start, end) over the whole height; nothing is
  // highlighted unless 0 <= start < end.
  void SetSelect(int start, int end);
  int GetSelectStart() const { return range_start_; }
  int GetSelectEnd() const { return range_end_; }

  void Event(DuiLib::TEventUI& event) override;
  void paintBackgroundImage(DuiLib::PaintInfo& info, const DuiLib::SkPoint& offset) override;

 private:
  base::Callback<void(int)> seek_;
  int range_start_ = 0;
  int range_end_ = 0;
};
