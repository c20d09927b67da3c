// The time spinner driven like a user: clicks on its parts, typing into
// them and its spin buttons, before and after the window is resized and the
// spinner has moved. Text is measured at ten pixels a character, so the
// parts lie at fixed places: hours 5..35 (digits 5..25), minutes 35..65,
// seconds 65..95, milliseconds 95..135 (digits 95..125) from the left edge;
// the buttons are the right 15 pixels, up over down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZLUtils/CommonUI/TimeSpinUI.h"
#include "platform/orvo/graphics_context.h"
#include "platform/skindo/controls/edit.h"
#include "tests/ZLUtils/CommonUI/common_ui_test_util.h"

namespace zl::test {
namespace {

// Times are in milliseconds. kDefaultMax, 99:59:59.999, is 356,400,000 + 3,540,000 + 59,000 + 999
// = 359,999,999.
constexpr int64_t kHour = 3600000;
constexpr int64_t kMinute = 60000;
constexpr int64_t kSecond = 1000;
constexpr int64_t kDefaultMax = 99 * kHour + 59 * kMinute + 59 * kSecond + 999;

// Gives every string a width of ten pixels a character and a height of 16, so the part positions
// used by ClickPart hold whatever fonts are installed.
class SpinMetrics : public DuiLib::ITextMeasurer {
 public:
  SIZE MeasureText(const std::wstring& text, const std::wstring&, UINT, int) override {
    return SIZE{static_cast<LONG>(text.size() * 10), 16};
  }
};

enum class Button { kUp, kDown };

// One button step: the spinner is set to start under max, part (1 for hours to 4 for milliseconds)
// is clicked, button is pressed, and shown is the whole text expected afterwards.
struct StepCase {
  const char* name;
  int64_t start;
  int64_t max;
  int part;
  Button button;
  const wchar_t* shown;
};

// The milliseconds step by 100, so 59,950 + 100 = 60,050 ms shows 00:01:00.050, and 60,050 - 100 =
// 59,950. A minute up from 9:30 passes the ten-minute maximum and is clamped to it. A 100 ms step
// up from 9:59.950 would also pass it, and that step leaves the time as it was. An hour up from
// 99:00:01 gives the default maximum.
const StepCase kSteps[] = {
    {"seconds up carries", 59 * kSecond, kDefaultMax, 3, Button::kUp, L" 00:01:00.000"},
    {"milliseconds up carries", 59 * kSecond + 950, kDefaultMax, 4, Button::kUp, L" 00:01:00.050"},
    {"minutes down borrows", kHour, kDefaultMax, 2, Button::kDown, L" 00:59:00.000"},
    {"seconds down at zero", 0, kDefaultMax, 3, Button::kDown, L" 00:00:00.000"},
    {"milliseconds down borrows", kMinute + 50, kDefaultMax, 4, Button::kDown, L" 00:00:59.950"},
    {"minutes up stops at the maximum", 9 * kMinute + 30 * kSecond, 10 * kMinute, 2, Button::kUp,
     L" 00:10:00.000"},
    {"milliseconds up past the maximum changes nothing", 9 * kMinute + 59 * kSecond + 950,
     10 * kMinute, 4, Button::kUp, L" 00:09:59.950"},
    {"hours up", 98 * kHour, kDefaultMax, 1, Button::kUp, L" 99:00:00.000"},
    {"hours up past the maximum gives it", 99 * kHour + kSecond, kDefaultMax, 1, Button::kUp,
     L" 99:59:59.999"},
};

class TimeSpinTest : public CommonUiTest {
 protected:
  void SetUp() override {
    CommonUiTest::SetUp();
    // The window is built here rather than through ShowSkin so that the text measurer can be set
    // between creating the window and showing it.
    window_ = std::make_unique<FactoryWindow>(
        LR"(<Window size="300,60"><HorizontalLayout bkcolor="#FFFFFFFF" inset="0,10,0,10">
              <Control /><TimeSpin name="spin" width="200" /></HorizontalLayout></Window>)");
    ASSERT_TRUE(window_->CreateTopLevel());
    // Set before the first layout, so the spinner measures its parts at ten pixels a character;
    // the spinner keeps the widths it measures then.
    window_->GetPaintManager()->SetTextMeasurer(&metrics_);
    window_->ShowWindow(true, true);
    window_->GetPaintManager()->UpdateLayout();
    hwnd_ = window_->GetHWND();
    spin_ = window_->Find<CTimeSpinUI>(L"spin");
    ASSERT_TRUE(spin_);
    // The empty Control takes the first 100 of the 300 pixels, and the inset leaves rows 10..50.
    ASSERT_EQ(spin_->GetPos(), (RECT{100, 10, 300, 50}));
  }
  // Widens the window by 100 pixels: the spinner moves right by as much.
  void WidenWindow() {
    ::SetWindowPos(hwnd_, nullptr, 0, 0, 400, 60, SWP_NOMOVE | SWP_NOZORDER);
    window_->GetPaintManager()->UpdateLayout();
    ASSERT_EQ(spin_->GetPos(), (RECT{200, 10, 400, 50}));
  }
  // A click on part 1 (hours) to 4 (milliseconds).
  bool ClickPart(int part) {
    // These are the centres of each part's digits: 5..25 gives 15, 35..55 gives 45, 65..85 gives
    // 75 and 95..125 gives 110. top + 20 is the middle of the 40-pixel height.
    const int centres[] = {15, 45, 75, 110};
    const RECT r = spin_->GetPos();
    return UiDriver::ClickAt(hwnd_, POINT{r.left + centres[part - 1], r.top + 20});
  }
  bool ClickButton(Button button) {
    const RECT r = spin_->GetPos();
    // x = right - 7 is the middle of the 15-pixel button column; top + 5 falls in the up button
    // and bottom - 5 in the down button.
    return UiDriver::ClickAt(hwnd_,
                             POINT{r.right - 7, button == Button::kUp ? r.top + 5 : r.bottom - 5});
  }
  // Item 0 shows the whole time as text; the tests reach the hours and minutes edits as items 1
  // and 2.
  std::wstring Shown() const { return spin_->GetItemAt(0)->GetText(); }
  void RunSteps() {
    for (const StepCase& row : kSteps) {
      SCOPED_TRACE(row.name);
      // The maximum is set before the time, so each row starts from its own limits rather than
      // those the previous row left.
      spin_->SetMaxTime(row.max);
      spin_->SetTime(row.start);
      ASSERT_TRUE(ClickPart(row.part));
      EXPECT_EQ(spin_->GetSelectedKind(), row.part);
      // Cleared after the part click, so the check below sees only what the button press sent.
      window_->notifications.clear();
      ASSERT_TRUE(ClickButton(row.button));
      EXPECT_EQ(Shown(), row.shown);
      // Rows whose text stays the same, such as seconds down at zero, must still send timechanged.
      EXPECT_FALSE(window_->Of(L"timechanged").empty());
    }
  }

  SpinMetrics metrics_;
  std::unique_ptr<FactoryWindow> window_;
  HWND hwnd_ = nullptr;
  CTimeSpinUI* spin_ = nullptr;
};

TEST_F(TimeSpinTest, SpinButtonsStepTheSelectedPartWithCarryAndBorrowWhereverTheSpinnerIs) {
  // The second pass runs after the spinner has moved 100 pixels right, and shows that parts and
  // buttons are hit-tested at the spinner's current place.
  RunSteps();
  WidenWindow();
  RunSteps();
}

TEST_F(TimeSpinTest, ButtonsDoNothingBeforeAPartIsSelected) {
  spin_->SetTime(5 * kSecond);
  window_->notifications.clear();
  // With no part selected, neither button changes the time or sends timechanged.
  ASSERT_TRUE(ClickButton(Button::kUp));
  ASSERT_TRUE(ClickButton(Button::kDown));
  EXPECT_EQ(Shown(), L" 00:00:05.000");
  EXPECT_TRUE(window_->Of(L"timechanged").empty());
}

TEST_F(TimeSpinTest, TypingIntoAPartSetsItThenTheSelectionStaysForTheButtons) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "in place" : "after the window was resized");
    // Only the second round widens the window; each round resets the maximum and the time, so both
    // rounds start alike.
    if (round == 1) WidenWindow();
    spin_->SetMaxTime(kDefaultMax);
    spin_->SetTime(0);
    ASSERT_TRUE(ClickPart(2));
    auto* edit = static_cast<DuiLib::CEditUI*>(spin_->GetItemAt(2));
    ASSERT_TRUE(edit->IsVisible());
    ASSERT_TRUE(edit->IsFocused());
    const RECT r = spin_->GetPos();
    // The edit covers only the two minute digits, 20 pixels wide, and not the separator after
    // them.
    EXPECT_EQ(edit->GetPos(), (RECT{r.left + 35, r.top, r.left + 55, r.bottom}))
        << "over the minutes' digits";
    EXPECT_EQ(edit->GetText(), L"00");
    window_->notifications.clear();
    // Only two of the three typed digits are kept, giving 75.
    ASSERT_TRUE(UiDriver::TypeText(hwnd_, L"759"));
    ASSERT_TRUE(UiDriver::PressKey(hwnd_, VK_RETURN));
    EXPECT_FALSE(edit->IsVisible());
    EXPECT_EQ(Shown(), L" 00:75:00.000") << "two digits at most, no range check of its own";
    // The text is not brought into range, but the time holds 75 minutes, which is 4,500,000 ms.
    EXPECT_EQ(spin_->GetTime(), 75 * kMinute);
    EXPECT_FALSE(window_->Of(L"timechanged").empty());

    // The part stays selected and highlighted; the buttons step it.
    auto image = Shot(window_.get());
    // After the edit closes, the selected part's digits keep the highlight colour, while the
    // separator 60 pixels in stays white.
    EXPECT_EQ(image->pixel(r.left + 36, r.top + 2), 0xFF3399FFu);
    EXPECT_EQ(image->pixel(r.left + 60, r.top + 2), 0xFFFFFFFFu) << "the separator is not";
    ASSERT_TRUE(ClickButton(Button::kUp));
    // One minute up gives 76 minutes, which is shown normalised as 1 hour 16 minutes.
    EXPECT_EQ(Shown(), L" 01:16:00.000");

    // Leaving the edit by a click elsewhere applies the value too.
    spin_->SetMaxTime(10 * kMinute);
    ASSERT_TRUE(ClickPart(3));
    ASSERT_TRUE(UiDriver::TypeText(hwnd_, L"42"));
    // The time is still 1:16:00 when 42 is typed into the seconds, which makes 1:16:42. The click
    // at (10, 30) lands on the empty control left of the spinner in both rounds; it applies that
    // value, and since the value is past the new ten-minute maximum it is clamped to it.
    ASSERT_TRUE(UiDriver::ClickAt(hwnd_, POINT{10, 30}));
    EXPECT_EQ(Shown(), L" 00:10:00.000") << "past the maximum: the maximum";
  }
}

TEST_F(TimeSpinTest, NineHundredNinetyNineHoursAreRefusedUnderAHundredHourMaximum) {
  spin_->SetMaxTime(100 * kHour);
  spin_->SetTime(kHour);
  ASSERT_TRUE(ClickPart(1));
  auto* hours = static_cast<DuiLib::CEditUI*>(spin_->GetItemAt(1));
  // Under a 100-hour maximum the hours part is three digits wide, so one hour shows as 001.
  EXPECT_EQ(hours->GetText(), L"001") << "three hour digits from 100 hours up";
  ASSERT_TRUE(UiDriver::TypeText(hwnd_, L"999"));
  ASSERT_TRUE(UiDriver::PressKey(hwnd_, VK_RETURN));
  // The typed 999 hours are clamped to the 100-hour maximum.
  EXPECT_EQ(spin_->GetTime(), 100 * kHour) << "3,596,400,000 ms is past the maximum";
  EXPECT_EQ(Shown(), L"100:00:00.000");
  // The widths measured before stay two digits wide: 45 is still the minutes.
  ASSERT_TRUE(ClickPart(2));
  EXPECT_EQ(spin_->GetSelectedKind(), 2);

  // With a 1000-hour maximum, the same 999 hours are kept.
  spin_->SetMaxTime(1000 * kHour);
  spin_->SetTime(999 * kHour);
  EXPECT_EQ(spin_->GetTime(), 999 * kHour);
  EXPECT_EQ(Shown(), L"999:00:00.000");
}

TEST_F(TimeSpinTest, SpinButtonsShowTheirHoverImageUnderThePointer) {
  // Writes a 4 by 4 PNG of one colour into the skin folder, where the image attributes below find
  // it by name.
  const auto write = [this](const char* name, Orvo::ARGB color) {
    auto image = Orvo::Image::Create(4, 4);
    Orvo::GraphicsContext(*image).fillRect(Orvo::SkRect::MakeWH(4, 4), color);
    ASSERT_TRUE(image->writePng((skin_folder() / name).string()));
  };
  write("up.png", 0xFFFF0000);
  write("up_hot.png", 0xFF00FF00);
  write("down.png", 0xFF0000FF);
  spin_->SetAttribute(L"up_normal_image", L"up.png");
  spin_->SetAttribute(L"up_hover_image", L"up_hot.png");
  spin_->SetAttribute(L"down_normal_image", L"down.png");
  const RECT r = spin_->GetPos();
  const POINT up{r.right - 7, r.top + 5};
  const POINT down{r.right - 7, r.bottom - 5};
  // Before any hover, each button shows its normal image.
  EXPECT_EQ(Shot(window_.get())->pixel(up.x, up.y), 0xFFFF0000u);
  EXPECT_EQ(Shot(window_.get())->pixel(down.x, down.y), 0xFF0000FFu);
  ASSERT_TRUE(UiDriver::MoveTo(hwnd_, up));
  // With the pointer over the up button, its hover image shows.
  EXPECT_EQ(Shot(window_.get())->pixel(up.x, up.y), 0xFF00FF00u);
  ASSERT_TRUE(UiDriver::MoveTo(hwnd_, down));
  // Moving the pointer to the down button takes the hover away from the up button.
  EXPECT_EQ(Shot(window_.get())->pixel(up.x, up.y), 0xFFFF0000u);
  EXPECT_EQ(Shot(window_.get())->pixel(down.x, down.y), 0xFF0000FFu) << "no hover image set";
}

}  // namespace
}  // namespace zl::test
