// Layouts: fixed and shared sizes, min and max, padding, child padding,
// inset, floating children, tabs, tiles, scrolling.
#include "platform/skindo/controls/label.h"
#include "platform/skindo/controls/scroll_bar.h"
#include "platform/skindo/layouts/tab_layout.h"
#include "tests/platform/skindo/skin_test_util.h"

namespace zl::test {
namespace {

class LayoutTest : public SkinTest {
 protected:
  // Runs a layout before reading, so the position reflects any change made since. Find must return
  // a control, or the call dereferences null.
  RECT Pos(TestWindow* window, const std::wstring& name) {
    window->GetPaintManager()->UpdateLayout();
    return window->Find<DuiLib::CControlUI>(name)->GetPos();
  }
};

TEST_F(LayoutTest, VerticalLayoutGivesFixedHeightsAndSharesTheRest) {
  TestWindow* window = Show(
      LR"(<Window size="200,300"><VerticalLayout inset="10,10,10,10" childpadding="5">
        <Control name="fixed" height="50" />
        <Control name="auto1" />
        <Control name="padded" height="30" width="80" padding="4,6,0,2" />
        <Control name="auto2" />
        <Control name="hidden" height="40" visible="false" />
      </VerticalLayout></Window>)");
  // 280 inside; fixed 50 + 30 + paddings 8 + child padding 3 * 5 = 103; autos share 177.
  EXPECT_EQ(Pos(window, L"fixed"), (RECT{10, 10, 190, 60}));
  // Each auto child gets 177 / 2 = 88, so auto1 runs from 60 + 5 to 153. The hidden control adds
  // neither height nor a child gap.
  EXPECT_EQ(Pos(window, L"auto1"), (RECT{10, 65, 190, 153}));
  // The padding order is left, top, right, bottom: 153 + 5 + 6 = 164 for the top, and 10 + 4 = 14
  // for the left with width 80. The bottom padding of 2 plus the gap of 5 puts auto2 at 201.
  EXPECT_EQ(Pos(window, L"padded"), (RECT{14, 164, 94, 194}));
  EXPECT_EQ(Pos(window, L"auto2"), (RECT{10, 201, 190, 290}))
      << "the last shared child takes the odd pixel";
}

TEST_F(LayoutTest, MinAndMaxSizesBoundSharedSpace) {
  TestWindow* window = Show(
      LR"(<Window size="300,100"><HorizontalLayout>
        <Control name="small" maxwidth="40" />
        <Control name="large" minwidth="200" />
        <Control name="rest" />
      </HorizontalLayout></Window>)");
  EXPECT_EQ(Pos(window, L"small"), (RECT{0, 0, 40, 100}));
  EXPECT_EQ(Pos(window, L"large"), (RECT{40, 0, 240, 100}));
  // The bounds take 40 and 200, so rest gets 300 - 240 = 60.
  EXPECT_EQ(Pos(window, L"rest"), (RECT{240, 0, 300, 100}))
      << "the others share what the bounds leave";
}

TEST_F(LayoutTest, HorizontalLayoutPlacesWidthsAndKeepsFixedHeights) {
  TestWindow* window = Show(
      LR"(<Window size="300,100"><HorizontalLayout childpadding="10">
        <Control name="a" width="50" height="20" />
        <Control name="b" />
        <Control name="c" width="60" padding="5,5,5,5" />
      </HorizontalLayout></Window>)");
  EXPECT_EQ(Pos(window, L"a"), (RECT{0, 0, 50, 20}));
  // b gets 300 - 50 - (60 + 5 + 5) - 2 * 10 = 160, starting after a's 50 and the 10 gap. c starts
  // at 220 + 10 + 5 = 235, with its height cut by 5 at the top and bottom.
  EXPECT_EQ(Pos(window, L"b"), (RECT{60, 0, 220, 100}));
  EXPECT_EQ(Pos(window, L"c"), (RECT{235, 5, 295, 95}));
}

TEST_F(LayoutTest, FloatingChildrenSitAtTheirOffsetAndTakeNoSpace) {
  TestWindow* window = Show(
      LR"(<Window size="200,200"><VerticalLayout inset="20,20,0,0">
        <Control name="flow" height="30" />
        <Control name="float" float="true" pos="10,15,60,40" />
        <Control name="after" height="30" />
      </VerticalLayout></Window>)");
  EXPECT_EQ(Pos(window, L"float"), (RECT{10, 15, 60, 40}))
      << "relative to the parent, inset ignored";
  // flow occupies 20..50, and after follows it directly because the floating child takes no space;
  // the right inset is 0.
  EXPECT_EQ(Pos(window, L"after"), (RECT{20, 50, 200, 80}));
  auto* floating = window->Find<DuiLib::CControlUI>(L"float");
  floating->SetFixedXY(SIZE{100, 120});
  // SetFixedXY moves the control and keeps its 50 by 25 size.
  EXPECT_EQ(Pos(window, L"float"), (RECT{100, 120, 150, 145}));
}

TEST_F(LayoutTest, LabelsCanTakeTheWidthOfTheirText) {
  struct FixedMetrics : DuiLib::ITextMeasurer {
    SIZE MeasureText(const std::wstring& text, const std::wstring&, UINT, int) override {
      return SIZE{static_cast<LONG>(text.size() * 7), 14};
    }
  } metrics;
  TestWindow* window = Show(
      LR"(<Window size="300,40"><HorizontalLayout>
        <Label name="fit" autocalcwidth="true" textpadding="3,0,5,0" text="abcd" showhtml="true" />
        <Control name="rest" />
      </HorizontalLayout></Window>)");
  // The measurer gives 7 px per character. It is set after Show, so the label is measured with it
  // at the next layout.
  window->GetPaintManager()->SetTextMeasurer(&metrics);
  window->Find<DuiLib::CLabelUI>(L"fit")->SetText(L"<b>abc</b>def");
  // 6 characters times 7 is 42, plus the text padding of 3 and 5, which makes 50.
  EXPECT_EQ(Pos(window, L"fit"), (RECT{0, 0, 50, 40}))
      << "6 characters without markup, plus padding";
  EXPECT_EQ(Pos(window, L"rest").left, 50);
}

TEST_F(LayoutTest, TabLayoutShowsOnlyTheSelectedPageAndReportsChanges) {
  TestWindow* window = Show(
      LR"(<Window size="100,100"><TabLayout name="tabs" inset="5,5,5,5">
        <Control name="p0" /><Control name="p1" /><Control name="p2" />
      </TabLayout></Window>)");
  auto* tabs = window->Find<DuiLib::CTabLayoutUI>(L"tabs");
  EXPECT_EQ(tabs->GetCurSel(), 0);
  EXPECT_TRUE(tabs->SelectItem(2));
  EXPECT_FALSE(window->Find<DuiLib::CControlUI>(L"p0")->IsVisible());
  EXPECT_TRUE(window->Find<DuiLib::CControlUI>(L"p2")->IsVisible());
  // The page fills the tab layout minus its inset of 5 on every side.
  EXPECT_EQ(Pos(window, L"p2"), (RECT{5, 5, 95, 95}));
  EXPECT_EQ(window->last.sType, L"tabselect");
  EXPECT_EQ(window->last.wParam, 2u);
  EXPECT_EQ(window->last.lParam, 0);
  tabs->RemoveAt(2);
  // Removing the selected page at index 2 leaves index 1 selected.
  EXPECT_EQ(tabs->GetCurSel(), 1) << "removing the selected page selects a neighbour";
  EXPECT_TRUE(window->Find<DuiLib::CControlUI>(L"p1")->IsVisible());
}

TEST_F(LayoutTest, TileLayoutFillsRowsOfColumns) {
  TestWindow* window = Show(
      LR"(<Window size="300,200"><TileLayout columns="3" childpadding="6">
        <Control name="t0" height="40" /><Control name="t1" /><Control name="t2" />
        <Control name="t3" height="30" />
      </TileLayout></Window>)");
  // Each column is (300 - 2 * 6) / 3 = 96 wide.
  EXPECT_EQ(Pos(window, L"t0"), (RECT{0, 0, 96, 40}));
  EXPECT_EQ(Pos(window, L"t1"), (RECT{102, 0, 198, 40}))
      << "rows are as high as their highest child";
  // The second row starts below the first row's 40 plus the gap of 6, and t3 keeps its own height
  // of 30.
  EXPECT_EQ(Pos(window, L"t3"), (RECT{0, 46, 96, 76}));
}

TEST_F(LayoutTest, ScrollBarAppearsWhenTheContentOverflowsAndScrollingMovesTheChildren) {
  TestWindow* window = Show(
      LR"(<Window size="120,100"><VerticalLayout name="list" vscrollbar="true">
        <Control name="c0" height="40" /><Control name="c1" height="40" /><Control name="c2" height="40" />
        <Control name="c3" height="40" />
      </VerticalLayout></Window>)");
  auto* list = window->Find<DuiLib::CContainerUI>(L"list");
  window->GetPaintManager()->UpdateLayout();
  ASSERT_TRUE(list->GetVerticalScrollBar()->IsVisible());
  // Four children of 40 make 160 in a 100 high view, which leaves a range of 60.
  EXPECT_EQ(list->GetScrollRange().cy, 60);
  EXPECT_EQ(Pos(window, L"c0").right, 120 - DuiLib::CScrollBarUI::kDefaultSize)
      << "the bar takes its width";
  EXPECT_TRUE(UiDriver::Wheel(window->GetHWND(), L"c1", 1));
  EXPECT_EQ(list->GetScrollPos().cy, 30);
  // One wheel step scrolls 30, so c1's top moves from 40 to 10.
  EXPECT_EQ(Pos(window, L"c1").top, 10);
  list->EndDown();
  // EndDown scrolls to 60, which places c3 at 120 - 60 = 60. The right edge of 112 shows that the
  // bar takes 8.
  EXPECT_EQ(Pos(window, L"c3"), (RECT{0, 60, 112, 100}));
  list->EnsureVisible(window->Find<DuiLib::CControlUI>(L"c0"));
  EXPECT_EQ(list->GetScrollPos().cy, 0);
  // Without overflow the bar goes away again.
  list->RemoveAt(3);
  list->RemoveAt(2);
  window->GetPaintManager()->UpdateLayout();
  // Two children of 40 fit in 100, so the bar hides and the children take the full width again.
  EXPECT_FALSE(list->GetVerticalScrollBar()->IsVisible());
  EXPECT_EQ(Pos(window, L"c0").right, 120);
}

}  // namespace
}  // namespace zl::test
