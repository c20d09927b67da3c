// The playback position bar of a preview player, drawn as a flat rounded
// track. A press (or a double click) and a drag with the button held ask the
// page to seek ("OnSeek", lParam the value under the pointer); a space
// key-up asks it to play or pause ("OnPlayPause"). The bar never changes its
// own value on a press: the page sets it. Skin tag "PlayerProgress"; the
// attributes are the slider's.
#pragma once

#include "ZLUtils/CommonUI/FlatSliderUI.h"

class PlayerProgressUI : public FlatSliderUI {
 public:
  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;

  void Event(DuiLib::TEventUI& event) override;
  void paintBackgroundImage(DuiLib::PaintInfo& info, const DuiLib::SkPoint& offset) override;
};
