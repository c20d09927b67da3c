// A duration editor: the time as one text (hours, minutes, seconds and
// milliseconds, " %02d:%02d:%02d.%03d" by default), a click on a part
// selects it and opens a small edit over its digits (Return or leaving the
// edit applies the typed value), and two spin buttons at the right edge
// step the selected part up or down with carry and borrow, never beyond the
// maximum (99:59:59.999 by default). Every change sends "timechanged".
// Times are 64-bit milliseconds throughout. The parts' widths are measured
// once, at the first layout, in the skin font "12"; their places follow the
// control when it moves. Skin tag "TimeSpin"; attributes "up_normal_image",
// "up_hover_image", "down_normal_image", "down_hover_image" (image
// descriptions of the spin buttons, 15 pixels wide, half the height each);
// the rest are the horizontal layout's.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/skindo/layouts/horizontal_layout.h"

namespace DuiLib {
class CEditUI;
class CLabelUI;
}  // namespace DuiLib

class CTimeSpinUI : public DuiLib::CHorizontalLayoutUI {
 public:
  struct TimeInfo {
    int64_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
    int32_t milliseconds = 0;
  };
  // The parts and the spin buttons, in the order they are hit-tested.
  enum Kind { kHours = 1, kMinutes, kSeconds, kMilliseconds, kUp, kDown };

  CTimeSpinUI();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;

  // Sets the time without checking it against the maximum.
  void SetTime(int64_t ms);
  int64_t GetTime() const;
  // The maximum; from 100 hours up the text shows three hour digits. The
  // current time and the measured widths stay as they are.
  void SetMaxTime(int64_t ms);
  int64_t GetMaxTime() const { return max_total_; }
  // A wide printf format taking hours, minutes, seconds and milliseconds.
  void SetTimeFormat(const std::wstring& format);
  const TimeInfo& GetTimeInfo() const { return time_; }
  // The selected part (kHours .. kMilliseconds), or 0.
  int GetSelectedKind() const { return selected_; }
  // Where a part or button lies now (window coordinates); empty before the
  // first layout.
  RECT GetArea(Kind kind) const;
  RECT GetDigits(Kind kind) const;

  void Init() override;
  void DoEvent(DuiLib::TEventUI& event) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  // The layout's colour, then the selected part's digits highlighted.
  void paintBackgroundColor(DuiLib::PaintInfo& info, const DuiLib::SkPoint& offset) override;
  // The layout's image, then the spin buttons.
  void paintBackgroundImage(DuiLib::PaintInfo& info, const DuiLib::SkPoint& offset) override;

 private:
  // A part's horizontal extent relative to the control's left edge: with
  // the separator that follows it (area) and of its digits alone.
  struct Span {
    int area_left = 0;
    int area_right = 0;
    int digits_right = 0;
  };

  bool OnLabelTextChanged(void* param);
  bool OnSizeChanged(void* param);
  bool OnEditSetFocus(void* param);
  bool OnEditKillFocus(void* param);
  bool OnEditReturn(void* param);

  void MeasureParts();
  void UpdateText();
  void OnLButtonDown(POINT point);
  void Increase();
  void Decrease();
  // Within the maximum.
  bool CheckTime(const TimeInfo& time) const;
  void SetEditAttributes(DuiLib::CEditUI* edit);
  // The minutes, seconds or milliseconds.
  int32_t& Part(int kind);
  DuiLib::CEditUI* EditOf(int kind) const;
  void Changed();
  bool ShowsThreeHourDigits() const { return max_.hours > 99; }
  void PaintButton(DuiLib::PaintInfo& info, const DuiLib::SkPoint& offset, Kind kind,
                   const std::wstring& hover, const std::wstring& normal);

  std::wstring format_ = L" %02d:%02d:%02d.%03d";
  TimeInfo time_;
  TimeInfo max_{99, 59, 59, 999};
  int64_t max_total_ = 359999999;
  DuiLib::CLabelUI* label_ = nullptr;
  std::array<DuiLib::CEditUI*, 4> edits_{};
  std::array<Span, 4> spans_{};
  bool measured_ = false;
  int selected_ = 0;
  bool up_hot_ = false;
  bool down_hot_ = false;
  std::wstring up_normal_image_;
  std::wstring up_hover_image_;
  std::wstring down_normal_image_;
  std::wstring down_hover_image_;
};
