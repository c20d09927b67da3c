// The playback position bar of a preview player, drawn as a flat rounded
// track. A press or a drag with the button held asks the page to seek
// ("OnSeek", lParam the value under the pointer); a space key-up asks it to
// play or pause ("OnPlayPause"). The bar never changes its own value: the
// page sets it. Skin tag "PlayerProgress"; the attributes are the slider's.
#pragma once

#include "platform/skindo/controls/slider.h"

class PlayerProgressUI : public DuiLib::CSliderUI {
 public:
  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;

  void Event(DuiLib::TEventUI& event) override;
  // Nothing: the track is painted in the image step.
  void paintBackgroundColor(DuiLib::PaintInfo& info, const DuiLib::SkPoint& offset) override;
  void paintBackgroundImage(DuiLib::PaintInfo& info, const DuiLib::SkPoint& offset) override;
};
