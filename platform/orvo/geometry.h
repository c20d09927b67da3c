// Float geometry of the render layer: points, sizes and rectangles in pixels.
#pragma once

#include <algorithm>

namespace Orvo {

struct SkPoint {
  float fX = 0;
  float fY = 0;

  static constexpr SkPoint Make(float x, float y) { return SkPoint{x, y}; }
  constexpr float x() const { return fX; }
  constexpr float y() const { return fY; }
  constexpr bool operator==(const SkPoint&) const = default;
};

struct SkSize {
  float fWidth = 0;
  float fHeight = 0;

  static constexpr SkSize Make(float w, float h) { return SkSize{w, h}; }
  constexpr float width() const { return fWidth; }
  constexpr float height() const { return fHeight; }
  constexpr bool operator==(const SkSize&) const = default;
};

// Stored as edges; width and height are derived and go negative when an edge pair is inverted.
struct SkRect {
  float fLeft = 0;
  float fTop = 0;
  float fRight = 0;
  float fBottom = 0;

  static constexpr SkRect MakeLTRB(float l, float t, float r, float b) {
    return SkRect{l, t, r, b};
  }
  static constexpr SkRect MakeXYWH(float x, float y, float w, float h) {
    // Example: (10, 20, 30, 40) gives right 40 and bottom 60.
    return SkRect{x, y, x + w, y + h};
  }
  static constexpr SkRect MakeWH(float w, float h) { return SkRect{0, 0, w, h}; }

  constexpr float x() const { return fLeft; }
  constexpr float y() const { return fTop; }
  constexpr float width() const { return fRight - fLeft; }
  constexpr float height() const { return fBottom - fTop; }
  // Written as a negation so that inverted, zero-size and NaN edges all count as empty.
  constexpr bool isEmpty() const { return !(fLeft < fRight && fTop < fBottom); }
  constexpr bool contains(float x, float y) const {
    // Half-open: the left and top edges are inside, the right and bottom ones outside.
    return x >= fLeft && x < fRight && y >= fTop && y < fBottom;
  }
  constexpr void offset(float dx, float dy) {
    fLeft += dx;
    fRight += dx;
    fTop += dy;
    fBottom += dy;
  }
  // Positive amounts shrink the rectangle on both sides and negative ones grow it; the result may
  // become inverted.
  constexpr void inset(float dx, float dy) {
    fLeft += dx;
    fRight -= dx;
    fTop += dy;
    fBottom -= dy;
  }
  // Shrinks this to the overlap with `other`; false (and empty) when none.
  constexpr bool intersect(const SkRect& other) {
    fLeft = std::max(fLeft, other.fLeft);
    fTop = std::max(fTop, other.fTop);
    fRight = std::min(fRight, other.fRight);
    fBottom = std::min(fBottom, other.fBottom);
    // Example: {0,0,10,10} with {5,5,20,20} keeps {5,5,10,10}; with {20,20,30,30} it goes inverted
    // and is reset to all zeros.
    if (isEmpty()) {
      *this = SkRect{};
      return false;
    }
    return true;
  }
  constexpr bool intersects(const SkRect& other) const {
    // Works on a copy, so this rectangle is left unchanged.
    SkRect copy = *this;
    return copy.intersect(other);
  }
  constexpr bool operator==(const SkRect&) const = default;
};

}  // namespace Orvo
