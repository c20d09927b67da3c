// A colour chooser (skin tag "ColorPickerHSL"): a square of hue (left to
// right) and saturation (top to bottom) at lightness 0.5, and a bar of
// lightness at its right. A press and a drag in either choose; every change
// and every release sends "OnColorChange" with the colour (0xFFRRGGBB) in
// wParam. Attribute "markercolor" ("#AARRGGBB": the text after its first
// character in hexadecimal) colours the markers; the rest is the label's.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/orvo/geometry.h"
#include "platform/skindo/controls/label.h"

namespace Orvo {
class Image;
}

// Hue, saturation and lightness in 0..1.
struct HSL {
  double hue = 0;
  double saturation = 0;
  double lightness = 0;
};

// 0xFF000000 | red << 16 | green << 8 | blue.
uint32_t HSLToRGB(double hue, double saturation, double lightness);
HSL RGBToHSL(uint8_t red, uint8_t green, uint8_t blue);

class HSLColorPickerUI : public DuiLib::CLabelUI {
 public:
  static constexpr wchar_t kNotifyColor[] = L"OnColorChange";
  // Room at the right of the square for the bar (20 wide, 5 from the edge).
  static constexpr int kBarRoom = 45;

  // Drag targets and HitTest answers.
  enum Target { kNone = 0, kBar = 1, kArea = 2 };

  HSLColorPickerUI();
  ~HSLColorPickerUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  UINT GetControlFlags() const override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void DoEvent(DuiLib::TEventUI& event) override;
  void DoPaint(DuiLib::PaintInfo& info, const DuiLib::SkPoint& offset) override;

  // Takes the colour's hue, saturation and lightness (alpha ignored). Markers
  // already laid out stay where they are.
  void SetColor(uint32_t argb);
  uint32_t GetColor() const;
  const HSL& hsl() const { return hsl_; }

  // Lays the square and the bar out in the content rectangle, once it has a
  // size; true when laid out.
  bool Layout();
  int HitTest(POINT point) const;
  // Takes the colour under a point of the drag target, notifies, repaints.
  void UpdateFromPoint(int x, int y);

  const Orvo::SkRect& area() const { return area_; }
  const Orvo::SkRect& bar() const { return bar_; }

 private:
  int target_ = kNone;
  bool dragging_ = false;
  bool laidOut_ = false;
  Orvo::SkRect area_;
  Orvo::SkRect bar_;
  Orvo::SkPoint areaMarker_;
  int barMarker_ = 0;
  uint32_t markerColor_ = 0xFF000000;
  HSL hsl_;
  std::shared_ptr<Orvo::Image> areaImage_;
};
