// The base of the flat seek bars (the player progress bar and the enhanced
// slider): the value under a mouse x, a rounded track painted in the image
// step (the colour step paints nothing) and the hand cursor. A bar whose
// maximum is not above its minimum has no range: every x gives the minimum
// and nothing of it is played.
#pragma once

#include "platform/skindo/controls/slider.h"

class FlatSliderUI : public DuiLib::CSliderUI {
 public:
  // The hand cursor; every other event goes to the base dispatch.
  void Event(DuiLib::TEventUI& event) override;
  void paintBackgroundColor(DuiLib::PaintInfo& info, const DuiLib::SkPoint& offset) override;

 protected:
  bool HasRange() const { return m_nMax > m_nMin; }
  // The ends (half a thumb in from each edge) give the maximum and the
  // minimum; the track between them is linear.
  int ValueAt(int x) const;
  // The played part from the left edge up to the value and the unplayed
  // rest, between a quarter and three quarters of the height, with corners
  // of `radius`.
  void PaintTrack(DuiLib::PaintInfo& info, const DuiLib::SkPoint& offset, float radius) const;
};
