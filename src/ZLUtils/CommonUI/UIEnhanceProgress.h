// A pill-shaped progress bar in two colours that takes no mouse input (it
// is disabled when made). Skin tag "EnhanceProgress"; attributes "bkcolor"
// (the track, default #FFF0F2F5) and "forecolor" (the filled part, default
// #FF23D41E), in the toolkit's colour notations; the rest are the slider's.
#pragma once

#include "platform/skindo/controls/slider.h"

class UIEnhanceProgress : public DuiLib::CSliderUI {
 public:
  UIEnhanceProgress();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  // The track, then the filled part up to the value, both with round ends.
  void paintBackgroundColor(DuiLib::PaintInfo& info, const DuiLib::SkPoint& offset) override;

  DuiLib::ARGB GetTrackColor() const { return track_color_; }
  DuiLib::ARGB GetBarColor() const { return bar_color_; }

 private:
  DuiLib::ARGB track_color_ = 0xFFF0F2F5;
  DuiLib::ARGB bar_color_ = 0xFF23D41E;
};
