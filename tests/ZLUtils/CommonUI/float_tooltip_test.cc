// The floating tooltip: sizing by its lines, placement, markup, self-hiding.
#include <gtest/gtest.h>

#include "ZLUtils/CommonUI/FloatTooltipUI.h"
#include "tests/platform/skindo/skin_test_util.h"

namespace zl::test {
namespace {

// Ten pixels per character, sixteen per line: exact numbers for the rules.
class FixedMetrics : public DuiLib::ITextMeasurer {
 public:
  // Each character counts as 10 pixels wide and each line as 16 pixels high. Every measured string
  // is recorded, which shows the lines after markup is removed.
  SIZE MeasureText(const std::wstring& text, const std::wstring&, UINT, int) override {
    measured.push_back(text);
    return SIZE{static_cast<LONG>(text.size() * 10), 16};
  }
  std::vector<std::wstring> measured;
};

class FloatTooltipTest : public SkinTest {
 protected:
  // Builds a new window for each call and keeps it in windows_ for cleanup. The textpadding of
  // 4,2,4,2 adds 8 to the width and 4 to the height, and the measurer is installed before layout
  // so that sizes use its numbers.
  CFloatTooltipUI* ShowWith(const std::wstring& attributes) {
    window_ = new TestWindow(
        L"<Window size=\"300,200\"><VerticalLayout name=\"root\"><Control/>"
        L"<FloatTooltip name=\"tip\" textpadding=\"4,2,4,2\" " +
        attributes + L"/></VerticalLayout></Window>");
    windows_.emplace_back(window_);
    window_->creators[L"FloatTooltip"] = [] { return new CFloatTooltipUI; };
    EXPECT_TRUE(window_->CreateTopLevel());
    window_->ShowWindow();
    window_->GetPaintManager()->SetTextMeasurer(&metrics_);
    window_->GetPaintManager()->UpdateLayout();
    return window_->Find<CFloatTooltipUI>(L"tip");
  }

  TestWindow* window_ = nullptr;
  FixedMetrics metrics_;
};

TEST_F(FloatTooltipTest, InitMakesAHiddenFloatingMultiLineMarkupLabelWhateverTheSkinSaid) {
  CFloatTooltipUI* tip =
      ShowWith(L"visible=\"true\" float=\"false\" showhtml=\"false\" singleline=\"true\"");
  EXPECT_FALSE(tip->IsVisible());
  EXPECT_TRUE(tip->IsFloat());
  EXPECT_TRUE(tip->IsShowHtml());
  // Init overrides the skin's visible, float, showhtml and singleline settings.
  EXPECT_FALSE(tip->GetTextStyle() & DuiLib::DT_SINGLELINE);
}

TEST_F(FloatTooltipTest, SizesToItsLinesMeasuredWithoutMarkup) {
  CFloatTooltipUI* tip = ShowWith(L"");
  tip->ShowTip(L"<n><n>ab<n><b>cde</b>f<n>");
  EXPECT_EQ(metrics_.measured, (std::vector<std::wstring>{L"ab", L"cdef"}));
  // The widest line, cdef, is 4 × 10 = 40 wide; padding adds 8 and a further 2 follows. The height
  // is 2 lines × 16 + 4 + 2; empty lines are neither measured nor counted.
  EXPECT_EQ(tip->GetFixedWidth(), 40 + 8 + 2);
  EXPECT_EQ(tip->GetFixedHeight(), 2 * 16 + 4 + 2);
  EXPECT_TRUE(tip->IsVisible());
  EXPECT_EQ(tip->GetText(), L"<n><n>ab<n><b>cde</b>f<n>") << "the markup stays in the text";
  metrics_.measured.clear();
  // The colour tag is removed before measuring, while a '<' with no closing '>' is kept as text.
  tip->ShowTip(L"a <c #F15A24>3</c> b<x");
  EXPECT_EQ(metrics_.measured, (std::vector<std::wstring>{L"a 3 b<x"})) << "an unclosed '<' stays";
}

TEST_F(FloatTooltipTest, PlainLineBreaksCountAsLinesLikeTheMarker) {
  struct Case {
    const wchar_t* text;
    std::vector<std::wstring> lines;
  };
  const Case cases[] = {
      {L"ab\n<b>cde</b>f", {L"ab", L"cdef"}},
      {L"\nab\n\ncdef\n", {L"ab", L"cdef"}},
      {L"ab<n>cd\nef", {L"ab", L"cd", L"ef"}},
  };
  CFloatTooltipUI* tip = ShowWith(L"");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lines.size() << " lines");
    metrics_.measured.clear();
    tip->ShowTip(c.text);
    EXPECT_EQ(metrics_.measured, c.lines);
    EXPECT_EQ(tip->GetFixedHeight(), static_cast<int>(c.lines.size()) * 16 + 4 + 2);
  }
}

TEST_F(FloatTooltipTest, LongLinesWrapAtTheMaximumWidthAndTheMinimumWidthHolds) {
  CFloatTooltipUI* tip = ShowWith(L"maxwidth=\"108\" minwidth=\"60\"");
  // A maxwidth of 108 leaves 100 pixels for text after padding, so 250 pixels of text wrap into
  // three lines of 100, 100 and 50, giving a height of 3 × 16 + 6 and a width of 110.
  tip->ShowTip(std::wstring(25, L'x').c_str());  // 250 wide, 100 of room
  EXPECT_EQ(tip->GetFixedWidth(), 100 + 8 + 2);
  EXPECT_EQ(tip->GetFixedHeight(), 3 * 16 + 4 + 2);
  tip->ShowTip(L"ab");
  // "ab" would be 20 + 8 + 2 = 30 wide, so the minwidth of 60 applies.
  EXPECT_EQ(tip->GetFixedWidth(), 60);
}

TEST_F(FloatTooltipTest, PlacesItselfAtItsOffsetOrCentredInItsParent) {
  CFloatTooltipUI* tip = ShowWith(L"xoffset=\"5\" yoffset=\"7\" centerparent=\"true\"");
  tip->ShowTip(L"abc");
  // Explicit offsets take precedence over centerparent.
  EXPECT_EQ(tip->GetFixedXY(), (SIZE{5, 7}));
  window_->GetPaintManager()->UpdateLayout();
  EXPECT_EQ(tip->GetPos().left, 5);

  CFloatTooltipUI* centred = ShowWith(L"yoffset=\"9\" centerparent=\"true\"");
  centred->ShowTip(L"abc");  // 40 wide in a 300 wide parent
  // "abc" gives 30 + 8 + 2 = 40 pixels of width, and (300 − 40) / 2 = 130.
  EXPECT_EQ(centred->GetFixedXY(), (SIZE{130, 9}));
  centred->ShowTip(std::wstring(40, L'x').c_str());
  // Forty characters give 400 + 10 = 410 pixels, wider than the 300-pixel parent, so the negative
  // centred x is clamped to 0.
  EXPECT_EQ(centred->GetFixedXY(), (SIZE{0, 9})) << "never left of the parent";

  CFloatTooltipUI* still = ShowWith(L"pos=\"11,12,20,20\"");
  still->ShowTip(L"abc");
  EXPECT_EQ(still->GetFixedXY(), (SIZE{11, 12})) << "no offset and no centring: it stays";
}

TEST_F(FloatTooltipTest, AutoHideHidesAfterTheDelayAndOnlyTimerOneDoesIt) {
  CFloatTooltipUI* tip = ShowWith(L"autohide=\"true\" delayms=\"30\"");
  tip->ShowTip(L"soon gone");
  // A timer event with id 2 reaches the tip but does not hide it; only timer 1 does.
  DuiLib::TEventUI other;
  other.Type = DuiLib::UIEVENT_TIMER;
  other.wParam = 2;
  tip->Event(other);
  EXPECT_TRUE(tip->IsVisible());
  EXPECT_TRUE(UiDriver::PumpUntil([&] { return !tip->IsVisible(); }));
  // An empty text shows the tip again as it was and starts the timer again.
  const int width = tip->GetFixedWidth();
  tip->ShowTip(L"");
  EXPECT_TRUE(tip->IsVisible());
  EXPECT_EQ(tip->GetText(), L"soon gone");
  EXPECT_EQ(tip->GetFixedWidth(), width);
  EXPECT_TRUE(UiDriver::PumpUntil([&] { return !tip->IsVisible(); }));
}

TEST_F(FloatTooltipTest, AutoHideIsOnOnlyForExactlyTrue) {
  // "TRUE" in capitals does not switch auto-hide on, so the tip is still shown after waiting four
  // times the delay.
  CFloatTooltipUI* tip = ShowWith(L"autohide=\"TRUE\" delayms=\"10\"");
  EXPECT_FALSE(tip->IsAutoHide());
  tip->ShowTip(L"stays");
  UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(40));
  EXPECT_TRUE(tip->IsVisible());
}

}  // namespace
}  // namespace zl::test
