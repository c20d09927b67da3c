// The player progress bar, the enhanced slider and the enhanced progress bar:
// what a press, a drag and the space key send, and what they paint.
#include <gtest/gtest.h>

#include <vector>

#include "ZLUtils/CommonUI/PlayerProgressUI.h"
#include "ZLUtils/CommonUI/UIEnhanceProgress.h"
#include "ZLUtils/CommonUI/UIEnhanceSlider.h"
#include "tests/ZLUtils/CommonUI/common_ui_test_util.h"
#include "tests/support/colours.h"

namespace zl::test {
namespace {

// Opaque ARGB colours the bars paint for the part up to the value, the rest of the track and a
// selected range; the tests compare single pixels against them exactly.
constexpr Orvo::ARGB kPlayed = 0xFF5AA704;
constexpr Orvo::ARGB kUnplayed = 0xFFE1E1E1;
constexpr Orvo::ARGB kRange = 0xFFF0B6DD;

// Each bar is 200 x 20 at (50, 20) with a 10 pixel thumb.
const wchar_t kSkin[] =
    LR"(<Window size="300,160"><VerticalLayout bkcolor="#FFFFFFFF" inset="50,20,50,0" childpadding="20">
      <PlayerProgress name="player" width="200" height="20" thumbsize="10,10" max="1000" />
      <EnhanceSlider name="slider" width="200" height="20" thumbsize="10,10" max="100" />
      <EnhanceProgress name="progress" width="200" height="20" thumbsize="0,0" value="50" />
      <Control />
    </VerticalLayout></Window>)";

// Shows the skin afresh for each test and keeps typed pointers to the three bars. SetUp stops the
// test if a lookup fails or the player bar is not at (50, 20)-(250, 40), because every pixel
// offset below relies on that layout.
class SliderControlsTest : public CommonUiTest {
 protected:
  void SetUp() override {
    CommonUiTest::SetUp();
    window_ = ShowSkin(kSkin);
    hwnd_ = window_->GetHWND();
    player_ = window_->Find<PlayerProgressUI>(L"player");
    slider_ = window_->Find<UIEnhanceSlider>(L"slider");
    progress_ = window_->Find<UIEnhanceProgress>(L"progress");
    ASSERT_TRUE(player_ && slider_ && progress_);
    ASSERT_EQ(player_->GetPos(), (RECT{50, 20, 250, 40}));
  }
  // Turns an offset from a bar's left edge into a window point on the bar's vertical centre, so x
  // = 0 is the bar's first pixel and x = 199 its last.
  POINT At(const DuiLib::CControlUI* control, int x) const {
    return POINT{control->GetPos().left + x, Center(control).y};
  }

  FactoryWindow* window_ = nullptr;
  HWND hwnd_ = nullptr;
  PlayerProgressUI* player_ = nullptr;
  UIEnhanceSlider* slider_ = nullptr;
  UIEnhanceProgress* progress_ = nullptr;
};

TEST_F(SliderControlsTest, PlayerProgressAsksToSeekToTheValueUnderThePointer) {
  std::vector<LPARAM> values;
  window_->onNotify = [&](DuiLib::TNotifyUI& msg) {
    // Only seek requests are kept, and lParam carries the value the bar asks for.
    if (msg.sType == L"OnSeek") values.push_back(msg.lParam);
  };
  // Half a thumb in from either edge is an end; the track between is linear.
  for (int x : {0, 5, 6, 100, 194, 195, 199}) ASSERT_TRUE(UiDriver::ClickAt(hwnd_, At(player_, x)));
  // The 10-pixel thumb leaves 190 pixels, from 5 to 195, for the range 0..1000, and the value is
  // cut down to a whole number. For example, x = 6 gives 1000 / 190 = 5.26, so 5; x = 194 gives
  // 189 * 1000 / 190 = 994.7, so 994; x = 100 gives exactly 500.
  EXPECT_EQ(values, (std::vector<LPARAM>{0, 0, 5, 500, 994, 1000, 1000}));
  values.clear();
  // The double click lands on the bar's centre, x = 100, so each of its presses asks for 500.
  ASSERT_TRUE(UiDriver::DoubleClick(hwnd_, L"player"));
  EXPECT_EQ(values, (std::vector<LPARAM>{500, 500})) << "the second press of a double click too";
  EXPECT_EQ(player_->GetValue(), 0) << "the page sets the value, not the bar";
  EXPECT_TRUE(window_->Of(L"valuechanged").empty());
}

TEST_F(SliderControlsTest, PlayerProgressSeeksOncePerMoveWhileHeldAndSpacePlaysOrPauses) {
  std::vector<LPARAM> values;
  window_->onNotify = [&](DuiLib::TNotifyUI& msg) {
    if (msg.sType == L"OnSeek") values.push_back(msg.lParam);
  };
  // The press at x = 5 asks for 0, the move halfway to x = 100 asks for 500, and the move to x =
  // 195 asks for 1000.
  ASSERT_TRUE(UiDriver::Drag(hwnd_, At(player_, 5), At(player_, 195)));
  EXPECT_EQ(values, (std::vector<LPARAM>{0, 500, 1000})) << "the press and each of two moves";
  // These moves come after the button is up, so they must send nothing, and the bar must have
  // released the mouse capture.
  ASSERT_TRUE(UiDriver::MoveTo(hwnd_, At(player_, 100)));
  ASSERT_TRUE(UiDriver::MoveTo(hwnd_, At(player_, 50)));
  EXPECT_EQ(values.size(), 3u) << "nothing after the release";
  EXPECT_FALSE(window_->GetPaintManager()->IsCaptured());

  // The drag's press left the keyboard focus on the bar, and that focus is what sends the keys
  // below to it.
  ASSERT_EQ(window_->GetPaintManager()->GetFocus(), player_);
  ASSERT_TRUE(UiDriver::PressKey(hwnd_, VK_SPACE));
  // Return is pressed as well, so the single OnPlayPause shows that only the space key plays or
  // pauses.
  ASSERT_TRUE(UiDriver::PressKey(hwnd_, VK_RETURN));
  EXPECT_EQ(window_->Of(L"OnPlayPause"), (std::vector<std::wstring>{L"OnPlayPause:player"}));
  EXPECT_TRUE(window_->Of(L"valuechanged").empty());
}

TEST_F(SliderControlsTest, TracksPaintThePlayedPartUpToTheValue) {
  player_->SetValue(500);
  slider_->SetValue(25);
  auto image = Shot(window_);
  ASSERT_TRUE(image);
  // The track lies between a quarter and three quarters of the height.
  const int mid = 30;
  // The played part ends 5 + 190 * 500 / 1000 = 100 pixels in, at x = 150, so x = 70 lies before
  // it and x = 200 after it. Rows 22 and 38 lie outside the track band of 25..35, where the white
  // background shows.
  EXPECT_EQ(image->pixel(70, mid), kPlayed);
  EXPECT_EQ(image->pixel(200, mid), kUnplayed);
  EXPECT_EQ(image->pixel(70, 22), kWhite);
  EXPECT_EQ(image->pixel(70, 38), kWhite);
  // The slider's played part ends at 190 * 0.25 + 5 = 52.5 pixels in.
  const int slider_mid = Center(slider_).y;
  // A point 45 pixels in lies inside the 52.5-pixel played part, and a point 60 pixels in lies
  // past it.
  EXPECT_EQ(image->pixel(50 + 45, slider_mid), kPlayed);
  EXPECT_EQ(image->pixel(50 + 60, slider_mid), kUnplayed);
}

TEST_F(SliderControlsTest, ABarWithoutARangePaintsEmptyAndEveryClickGivesTheMinimum) {
  // A maximum of zero, or one below zero, leaves no span between the minimum and the maximum.
  for (int max : {0, -5}) {
    SCOPED_TRACE(max);
    player_->SetMaxValue(max);
    slider_->SetMaxValue(max);
    progress_->SetMaxValue(max);
    std::vector<LPARAM> values;
    window_->onNotify = [&](DuiLib::TNotifyUI& msg) {
      if (msg.sType == L"OnSeek") values.push_back(msg.lParam);
    };
    std::vector<int> seeks;
    slider_->SetSeekCall(base::Callback<void(int)>([&](int value) { seeks.push_back(value); }));
    // A range is set so that the top-edge pixel checked below can show that no range is painted
    // when there is no span.
    slider_->SetSelect(0, 10);
    for (int x : {0, 100, 199}) {
      ASSERT_TRUE(UiDriver::ClickAt(hwnd_, At(player_, x)));
      ASSERT_TRUE(UiDriver::ClickAt(hwnd_, At(slider_, x)));
    }
    // The minimum is read back rather than assumed, so the test holds whatever the bars' minimum
    // is.
    const LPARAM low = player_->GetMinValue();
    // The three clicks, at the start, the middle and the end, each give the minimum.
    EXPECT_EQ(values, (std::vector<LPARAM>{low, low, low}));
    EXPECT_EQ(seeks, (std::vector<int>{static_cast<int>(low), static_cast<int>(low),
                                       static_cast<int>(low)}));
    auto image = Shot(window_);
    ASSERT_TRUE(image);
    for (const DuiLib::CControlUI* bar :
         {static_cast<DuiLib::CControlUI*>(player_), static_cast<DuiLib::CControlUI*>(slider_)}) {
      // A point 40 pixels in would be played for any positive value, but with no span it shows the
      // unplayed colour.
      EXPECT_EQ(image->pixel(bar->GetPos().left + 40, Center(bar).y), kUnplayed);
      EXPECT_EQ(image->pixel(bar->GetPos().left + 2, bar->GetPos().top + 1), kWhite) << "no range";
    }
    // The progress bar still holds its value of 50, yet with no span it paints its empty colour
    // where the fill would be.
    EXPECT_EQ(image->pixel(progress_->GetPos().left + 40, Center(progress_).y), 0xFFF0F2F5u);
  }
}

TEST_F(SliderControlsTest, EnhanceSliderReportsAPressOnlyThroughItsCallback) {
  std::vector<int> seeks;
  // A press before any callback exists is allowed; the test checks only that the driver succeeded.
  ASSERT_TRUE(UiDriver::ClickAt(hwnd_, At(slider_, 100))) << "no callback set yet";
  slider_->SetSeekCall(base::Callback<void(int)>([&](int value) { seeks.push_back(value); }));
  ASSERT_TRUE(UiDriver::ClickAt(hwnd_, At(slider_, 5)));
  ASSERT_TRUE(UiDriver::ClickAt(hwnd_, At(slider_, 195)));
  ASSERT_TRUE(UiDriver::Drag(hwnd_, At(slider_, 100), At(slider_, 150)));
  // x = 5 gives 0, x = 195 gives 100, and the drag's press at x = 100 gives 50. Its move to x =
  // 150 sends nothing, unlike the player bar, which seeks on every move.
  EXPECT_EQ(seeks, (std::vector<int>{0, 100, 50})) << "a drag seeks once, at the press";
  // The slider does not move itself to the value it asked for, and it sends no valuechanged.
  EXPECT_EQ(slider_->GetValue(), 0);
  EXPECT_TRUE(window_->Of(L"valuechanged").empty());
}

TEST_F(SliderControlsTest, EnhanceSliderHighlightsOnlyAProperRange) {
  struct Row {
    int start, end;
    bool shown;
  };
  // A range is painted only when it starts at zero or above and ends after its start. An empty
  // range (5..5), a negative start and a reversed range are not painted.
  for (const Row row : {Row{0, 10, true}, Row{5, 5, false}, Row{-1, 10, false}, Row{8, 3, false}}) {
    SCOPED_TRACE(testing::Message() << row.start << ".." << row.end);
    slider_->SetSelect(row.start, row.end);
    auto image = Shot(window_);
    ASSERT_TRUE(image);
    const RECT r = slider_->GetPos();
    // A tenth of 200 pixels, over the whole height.
    EXPECT_EQ(image->pixel(r.left + 10, r.top + 1) == kRange, row.shown);
    EXPECT_EQ(image->pixel(r.left + 10, r.bottom - 2) == kRange, row.shown);
    // A point 25 pixels in lies past the range, so the highlight must not spread there in any row.
    EXPECT_NE(image->pixel(r.left + 25, r.top + 1), kRange);
  }
}

TEST_F(SliderControlsTest, EnhanceProgressIsAPillAndIgnoresClicks) {
  ASSERT_TRUE(UiDriver::ClickAt(hwnd_, Center(progress_)));
  ASSERT_TRUE(UiDriver::Drag(hwnd_, At(progress_, 10), At(progress_, 190)));
  // Neither the click nor the drag changes the value, takes the focus or sends a notification.
  EXPECT_EQ(progress_->GetValue(), 50);
  EXPECT_NE(window_->GetPaintManager()->GetFocus(), progress_);
  EXPECT_TRUE(window_->Of(L"valuechanged").empty());
  EXPECT_TRUE(window_->Of(L"setfocus").empty());
  auto image = Shot(window_);
  ASSERT_TRUE(image);
  const RECT r = progress_->GetPos();
  const int mid = Center(progress_).y;
  // With the value at 50, the fill covers a point 60 pixels in but not one 140 pixels in.
  EXPECT_EQ(image->pixel(r.left + 60, mid), 0xFF23D41Eu);
  EXPECT_EQ(image->pixel(r.left + 140, mid), 0xFFF0F2F5u);
  // The top-left corner pixel lies outside the rounded end, so the white background shows there.
  EXPECT_EQ(image->pixel(r.left, r.top), kWhite) << "round ends";
}

TEST_F(SliderControlsTest, EnhanceProgressTakesItsColoursFromTheSkin) {
  FactoryWindow* window = ShowSkin(
      LR"(<Window size="200,40"><VerticalLayout bkcolor="#FFFFFFFF">
        <EnhanceProgress name="p" height="20" thumbsize="0,0" value="25" bkcolor="#FF0000FF" forecolor="#FF00FF00" />
        <Control /></VerticalLayout></Window>)");
  auto* progress = window->Find<UIEnhanceProgress>(L"p");
  ASSERT_TRUE(progress);
  // The skin's bkcolor goes to the bar's empty part, not to the control's own background, which
  // reads back as zero.
  EXPECT_EQ(progress->GetBkColor(), 0u) << "the control's own background stays unset";
  auto image = Shot(window);
  ASSERT_TRUE(image);
  // The 200-pixel bar at value 25 is filled at x = 25 and empty at x = 150, in the skin's
  // forecolor and bkcolor.
  EXPECT_EQ(image->pixel(25, 10), 0xFF00FF00u);
  EXPECT_EQ(image->pixel(150, 10), 0xFF0000FFu);
}

}  // namespace
}  // namespace zl::test
