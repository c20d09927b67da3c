// Children one after another along one axis, each centred on the other.
// By default they stack top to bottom and are centred horizontally; with
// "center" beginning with "vert" (case-sensitive: "vert", "vertical") they
// run left to right and are centred vertically. A child without a size of
// its own along the line gets an equal share of what the others leave
// (never below 0, then within its min and max); across the line it fills
// the room less its padding (the margins) unless it has a size of its own.
// Skin tag "AlignCenterLayout"; every other attribute is the container's.
#pragma once

#include "platform/skindo/core/container.h"

class AlignLayout : public DuiLib::CContainerUI {
 public:
  bool IsVerticalCenter() const { return vertical_center_; }

  void SetAttribute(const wchar_t* name, const wchar_t* value) override;

 protected:
  SIZE LayoutChildren(const RECT& rect) override;

 private:
  // Children top to bottom, centred across (`vertical_center_` false), or
  // left to right, centred down, with the axes exchanged.
  SIZE LayoutLine(const RECT& rect, bool down);

  bool vertical_center_ = false;
};
