/*
 * Converts between packed 0xFFRRGGBB colours and HSL, and implements a picker control that lays a
 * hue-saturation square and a lightness bar out once, turns presses and drags on them into HSL,
 * and paints both with markers. Layout computes the rectangles, the square's pixels and the marker
 * positions from hsl_ the first time the control has room. HitTest picks a target on press,
 * UpdateFromPoint turns the pointer position into hsl_ and notifies, and DoPaint redraws the
 * square image, the crosshair and the bar, whose rows are rebuilt each paint from the current hue
 * and saturation.
 */
#include "ZLMV/UI/HSLColorPickerUI.h"

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "ZLMV/UI/ImageUtils.h"
#include "platform/orvo/image.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/window/window_api.h"

namespace {

// Hue offset between the channels: red reads the wheel at hue + 1/3 and blue at hue - 1/3.
constexpr double kThird = 1.0 / 3;
// Half length of each crosshair arm, so the cross spans 20 pixels.
constexpr float kCrossArm = 10;

// Channel value at wheel position t, between p (bottom) and q (top): t is wrapped once into 0..1,
// rises over the first sixth, holds q up to one half, falls until two thirds and stays p after.
// With p 0 and q 1, t 1/12 gives 0.5, t 0.4 gives 1 and t 0.75 gives 0.
double Channel(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

// Clamped into 0..1 and truncated, so 1.0 gives 255 and 0.999 gives 254.
uint32_t Byte(double channel) { return static_cast<uint32_t>(std::clamp(channel, 0.0, 1.0) * 255); }

}  // namespace

uint32_t HSLToRGB(double hue, double saturation, double lightness) {
  double red = lightness;
  double green = lightness;
  double blue = lightness;
  // Zero saturation leaves every channel at the lightness, a grey. Otherwise, at hue 0, saturation
  // 1, lightness 0.5: q is 1 and p is 0, red reads t 1/3 and gets 1, green t 0 gets 0, blue wraps
  // to 2/3 and gets 0, giving 0xFFFF0000.
  if (saturation != 0) {
    const double q = lightness < 0.5 ? lightness * (1 + saturation)
                                     : lightness + saturation - lightness * saturation;
    const double p = 2 * lightness - q;
    red = Channel(p, q, hue + kThird);
    green = Channel(p, q, hue);
    blue = Channel(p, q, hue - kThird);
  }
  // Alpha is always fully opaque.
  return 0xFF000000u | Byte(red) << 16 | Byte(green) << 8 | Byte(blue);
}

HSL RGBToHSL(uint8_t red, uint8_t green, uint8_t blue) {
  const double r = red / 255.0;
  const double g = green / 255.0;
  const double b = blue / 255.0;
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  HSL hsl;
  hsl.lightness = (max + min) / 2;
  // Greys return hue and saturation 0, which also keeps d = 0 out of the divisions below.
  if (max == min) return hsl;
  const double d = max - min;
  hsl.saturation = hsl.lightness < 0.5 ? d / (max + min) : d / (2 - max - min);
  double hue = 0;
  // The hue sector follows the largest channel, red tested first on ties; blue starts at 4, green
  // at 2. Pure blue 0,0,255 gives d 1, hue 4, divided by 6 into 2/3.
  if (r == max)
    hue = (g - b) / d;
  else if (g != max)
    hue = 4 + (r - g) / d;
  else
    hue = 2 + (b - r) / d;
  hue /= 6;
  // A red maximum with green below blue gives a negative hue, wrapped into 0..1.
  if (hue < 0) hue += 1;
  hsl.hue = hue;
  return hsl;
}

HSLColorPickerUI::HSLColorPickerUI() = default;
HSLColorPickerUI::~HSLColorPickerUI() = default;

const wchar_t* HSLColorPickerUI::GetClass() const { return L"HSLColorPickerUI"; }

void* HSLColorPickerUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"ColorPickerHSL") == 0) return this;
  return CLabelUI::GetInterface(name);
}

UINT HSLColorPickerUI::GetControlFlags() const { return DuiLib::UIFLAG_SETCURSOR; }

void HSLColorPickerUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  if (name && std::wcscmp(name, L"markercolor") == 0) {
    const std::wstring text = value ? value : L"";
    if (text.size() > 1)
      markerColor_ = static_cast<uint32_t>(std::wcstoul(text.c_str() + 1, nullptr, 16));
    return;
  }
  CLabelUI::SetAttribute(name, value);
}

void HSLColorPickerUI::SetColor(uint32_t argb) {
  hsl_ = RGBToHSL(static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                  static_cast<uint8_t>(argb));
  Invalidate();
}

uint32_t HSLColorPickerUI::GetColor() const {
  return HSLToRGB(hsl_.hue, hsl_.saturation, hsl_.lightness);
}

bool HSLColorPickerUI::Layout() {
  // Once laid out, later size changes of the control are not followed.
  if (laidOut_) return true;
  const RECT padding = GetPadding();
  const int x0 = m_rcItem.left + padding.left;
  const int y0 = m_rcItem.top + padding.top;
  const int x1 = m_rcItem.right - padding.right;
  const int y1 = m_rcItem.bottom - padding.bottom;
  // Side of the square: the smaller of the content height and the width left after the bar's room.
  const int n = std::min(y1 - y0, x1 - kBarRoom - x0);
  // No room yet (no layout, or a control too small): try again next paint.
  if (n <= 0) return false;
  const ImageUtils::Placement square = ImageUtils::Fit(
      float(n), float(n),
      Orvo::SkRect::MakeLTRB(float(x0), float(y0), float(x1 - kBarRoom), float(y1)));
  if (!square.valid()) return false;
  area_ = square.rect;
  bar_ = Orvo::SkRect::MakeLTRB(float(x1 - 25), float(y0), float(x1 - 5), float(y1));
  std::vector<uint32_t> pixels(static_cast<std::size_t>(n) * n);
  // Column i takes hue i/n and row j saturation (n-j)/n, so the top row is fully saturated and the
  // bottom nears grey; with n 200, pixel (50, 150) has hue 0.25 and saturation 0.25.
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      pixels[static_cast<std::size_t>(j) * n + i] = HSLToRGB(double(i) / n, double(n - j) / n, 0.5);
  areaImage_ = Orvo::Image::FromPixels(pixels.data(), n, n, n);
  // Markers start at the colour held now: lightness 1 at the top of the bar, hue 0 at the square's
  // left, saturation 1 at its top.
  barMarker_ = int(bar_.fTop + bar_.height() * (1 - hsl_.lightness));
  areaMarker_ = {float(area_.fLeft + area_.width() * hsl_.hue),
                 float(area_.fTop + area_.height() * (1 - hsl_.saturation))};
  laidOut_ = true;
  return true;
}

int HSLColorPickerUI::HitTest(POINT point) const {
  if (bar_.contains(float(point.x), float(point.y))) return kBar;
  if (area_.contains(float(point.x), float(point.y))) return kArea;
  return kNone;
}

void HSLColorPickerUI::UpdateFromPoint(int x, int y) {
  if (target_ == kBar && bar_.height() > 0) {
    const int top = int(bar_.fTop);
    // The pointer is clamped to the bar's rows: with top 0 and height 100, y 25 gives lightness
    // 0.75, and a pointer above the bar gives 1.
    barMarker_ = ImageUtils::Clamp(y, top, int(bar_.fBottom) - 1);
    hsl_.lightness = 1 - (barMarker_ - bar_.fTop) / bar_.height();
  } else if (target_ == kArea && area_.width() > 0 && area_.height() > 0) {
    const int cx = ImageUtils::Clamp(x, int(area_.fLeft), int(area_.fRight) - 1);
    const int cy = ImageUtils::Clamp(y, int(area_.fTop), int(area_.fBottom) - 1);
    areaMarker_ = {float(cx), float(cy)};
    // The clamp stops at the last pixel row and column, so hue and saturation stay in 0..1.
    hsl_.hue = (cx - area_.fLeft) / area_.width();
    hsl_.saturation = 1 - (cy - area_.fTop) / area_.height();
  }
  // Sent even when target_ is kNone, as on a release away from the square and bar.
  Notify(kNotifyColor, static_cast<WPARAM>(GetColor()));
  Invalidate();
}

void HSLColorPickerUI::DoEvent(DuiLib::TEventUI& event) {
  switch (event.Type) {
    case DuiLib::UIEVENT_MOUSEMOVE:
      // Without a drag, moves only update target_, which the cursor case below reads.
      if (dragging_)
        UpdateFromPoint(event.ptMouse.x, event.ptMouse.y);
      else
        target_ = HitTest(event.ptMouse);
      return;
    case DuiLib::UIEVENT_BUTTONDOWN:
      // Laid out here so HitTest has rectangles even when no paint has laid the control out yet.
      Layout();
      target_ = HitTest(event.ptMouse);
      if (target_ == kNone) {
        // Only presses on the square or the bar hold the pointer.
        if (m_pManager) m_pManager->ReleaseCapture();
        return;
      }
      dragging_ = true;
      UpdateFromPoint(event.ptMouse.x, event.ptMouse.y);
      return;
    case DuiLib::UIEVENT_BUTTONUP:
      dragging_ = false;
      if (m_pManager) m_pManager->ReleaseCapture();
      // The release applies the final point and notifies once more.
      UpdateFromPoint(event.ptMouse.x, event.ptMouse.y);
      return;
    case DuiLib::UIEVENT_SETCURSOR:
      if (target_ == kBar)
        ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
      else if (target_ == kArea)
        ::SetCursor(::LoadCursor(nullptr, IDC_CROSS));
      else
        CLabelUI::DoEvent(event);
      return;
    default:
      CLabelUI::DoEvent(event);
  }
}

void HSLColorPickerUI::DoPaint(DuiLib::PaintInfo& info, const DuiLib::SkPoint& offset) {
  Layout();
  Orvo::GraphicsContext& gc = info.context;
  const Orvo::SkRect item =
      Orvo::SkRect::MakeLTRB(float(m_rcItem.left) + offset.fX, float(m_rcItem.top) + offset.fY,
                             float(m_rcItem.right) + offset.fX, float(m_rcItem.bottom) + offset.fY);
  if (m_dwBackColor) gc.fillRect(item, m_dwBackColor);
  // Until the first successful layout only the background is painted.
  if (!laidOut_) return;
  Orvo::SkRect area = area_;
  area.offset(offset.fX, offset.fY);
  if (areaImage_) gc.drawImage(*areaImage_, area);
  const float mx = areaMarker_.fX + offset.fX;
  const float my = areaMarker_.fY + offset.fY;
  gc.save();
  // The clip keeps a crosshair near the edge inside the control.
  gc.clipRect(item);
  gc.drawLine({mx - kCrossArm, my}, {mx + kCrossArm, my}, markerColor_, 1);
  gc.drawLine({mx, my - kCrossArm}, {mx, my + kCrossArm}, markerColor_, 1);
  const float left = bar_.fLeft + offset.fX;
  const float right = bar_.fRight + offset.fX;
  const int height = int(bar_.height());
  // One row per pixel, top row lightness 1, using the current hue and saturation, so the bar
  // follows the square's choice.
  for (int i = 0; i < height; ++i) {
    const uint32_t colour = HSLToRGB(hsl_.hue, hsl_.saturation, 1 - double(i) / height);
    gc.fillRect(Orvo::SkRect::MakeLTRB(left, bar_.fTop + offset.fY + i, right,
                                       bar_.fTop + offset.fY + i + 1),
                colour);
  }
  const float y = float(barMarker_) + offset.fY;
  // Marker box 6 pixels tall around barMarker_, reaching 3 pixels left and 2 right of the bar.
  gc.strokeRect(Orvo::SkRect::MakeLTRB(left - 3, y - 3, right + 2, y + 3), markerColor_, 1);
  gc.restore();
}
