// The align, grid and child layouts: where children land (tables of skins
// and rectangles), what stays out of sight, the scroll extents, and the
// child skins built with the factory that made their container.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ZLUtils/CommonUI/AlignLayout.h"
#include "ZLUtils/CommonUI/ChildContainerUI.h"
#include "ZLUtils/CommonUI/OwnGridLayout.h"
#include "platform/fundo/logging.h"
#include "platform/skindo/controls/scroll_bar.h"
#include "tests/ZLUtils/CommonUI/common_ui_test_util.h"

namespace zl::test {
namespace {

// Lines captured by the log handler, kept in a function-local static that every test shares and
// SetUp clears.
std::vector<std::string>& Logged() {
  static std::vector<std::string> lines;
  return lines;
}

// Stores each message without the prefix that ends at start, and returns false.
bool CaptureLog(int, const char*, int, std::size_t start, const std::string& line) {
  Logged().push_back(line.substr(start));
  return false;
}

// One skin and the rectangles its children "c0", "c1", ... must get,
// relative to the window.
struct Case {
  // Label shown through SCOPED_TRACE when a row fails.
  const char* name;
  std::wstring layout;  // the layout element with its children
  // expected[i] is the rectangle of the child named "c<i>"; children with other names are not
  // checked.
  std::vector<RECT> expected;
};

class LayoutsTest : public CommonUiTest {
 protected:
  // The capture handler is installed after the base SetUp, and TearDown removes it.
  void SetUp() override {
    CommonUiTest::SetUp();
    Logged().clear();
    logging::SetLogMessageHandler(&CaptureLog);
  }
  void TearDown() override { logging::SetLogMessageHandler(nullptr); }

  // A window of `size` whose root is `layout`.
  FactoryWindow* ShowLayout(const std::wstring& layout, const std::wstring& size) {
    return ShowSkin(L"<Window size=\"" + size + L"\">" + layout + L"</Window>");
  }
  // Builds a window of the given size from the row and compares each child's GetPos with the row's
  // rectangle.
  void Check(const Case& row, const std::wstring& size) {
    SCOPED_TRACE(row.name);
    FactoryWindow* window = ShowLayout(row.layout, size);
    for (size_t i = 0; i < row.expected.size(); ++i) {
      const std::wstring name = L"c" + std::to_wstring(i);
      DuiLib::CControlUI* child = window->Find<DuiLib::CControlUI>(name);
      ASSERT_TRUE(child) << i;
      EXPECT_EQ(child->GetPos(), row.expected[i]) << "child " << i;
    }
  }
};

TEST_F(LayoutsTest, AlignLayoutStacksChildrenAndCentresThemAcross) {
  // Checks the 100-wide window: 51 wide centres at floor(49/2) = 24; two auto children share 200 -
  // 50 - 2*10 = 130, or 65 each; with no room left c1 is raised to its minimum 7 and c2 runs past
  // the bottom to 237; c1's width 300 is capped at 60 and centred at 20, and its top 22 is c0's
  // bottom 14 plus margin 6 plus padding 2.
  const Case cases[] = {
      {"fixed heights, padding 5: tops 0, 25, 60; 50 wide at 25, 51 wide at 24",
       LR"(<AlignCenterLayout childpadding="5">
             <Control name="c0" width="50" height="20" /><Control name="c1" width="51" height="30" />
             <Control name="c2" height="40" /></AlignCenterLayout>)",
       {{25, 0, 75, 20}, {24, 25, 75, 55}, {0, 60, 100, 100}}},
      {"two auto heights share floor((200 - 70) / 2)",
       LR"(<AlignCenterLayout childpadding="10">
             <Control name="c0" /><Control name="c1" height="50" /><Control name="c2" /></AlignCenterLayout>)",
       {{0, 0, 100, 65}, {0, 75, 100, 125}, {0, 135, 100, 200}}},
      {"no room left: auto children get 0, then their minimum",
       LR"(<AlignCenterLayout>
             <Control name="c0" height="150" /><Control name="c1" minheight="7" />
             <Control name="c2" height="80" /></AlignCenterLayout>)",
       {{0, 0, 100, 150}, {0, 150, 100, 157}, {0, 157, 100, 237}}},
      {"margins: inside the line, not added across; min and max",
       LR"(<AlignCenterLayout childpadding="2">
             <Control name="c0" padding="3,4,5,6" height="10" />
             <Control name="c1" width="300" maxwidth="60" height="500" maxheight="20" minwidth="10" />
             <Control name="c2" width="4" minwidth="30" height="10" /></AlignCenterLayout>)",
       {{4, 4, 96, 14}, {20, 22, 80, 42}, {35, 44, 65, 54}}},
      {"hidden children take no room, floating ones go to their place",
       LR"(<AlignCenterLayout childpadding="5">
             <Control name="c0" height="20" width="20" />
             <Control name="hidden" height="50" visible="false" />
             <Control name="c1" float="true" pos="7,8,17,28" />
             <Control name="c2" height="20" width="40" /></AlignCenterLayout>)",
       {{40, 0, 60, 20}, {7, 8, 17, 28}, {30, 25, 70, 45}}},
      {"inset: the content box",
       LR"(<AlignCenterLayout inset="10,20,10,20"><Control name="c0" width="20" height="30" /></AlignCenterLayout>)",
       {{40, 20, 60, 50}}},
  };
  // Every table uses the same 100x200 window, the size the expected rectangles were worked out
  // for.
  for (const Case& row : cases) Check(row, L"100,200");
}

TEST_F(LayoutsTest, AlignLayoutInARowCentresDown) {
  // In a 100-high row, 51 high centres at floor(49/2) = 24 and the last auto child fills x
  // 60..200; an unrecognised value such as "Vert" falls back to stacking down, so 20 wide centres
  // at (200 - 20) / 2 = 90.
  const Case cases[] = {
      {"widths 20 and 30, padding 5; heights 50 and 51 centred",
       LR"(<AlignCenterLayout center="vertical" childpadding="5">
             <Control name="c0" width="20" height="50" /><Control name="c1" width="30" height="51" />
             <Control name="c2" /></AlignCenterLayout>)",
       {{0, 25, 20, 75}, {25, 24, 55, 75}, {60, 0, 200, 100}}},
      {"\"vert\" is enough; margins inside the line",
       LR"(<AlignCenterLayout center="vert">
             <Control name="c0" padding="3,0,5,0" width="20" height="10" /><Control name="c1" width="10" height="10" />
             </AlignCenterLayout>)",
       {{3, 45, 23, 55}, {28, 45, 38, 55}}},
      {"\"Vert\" is not vertical centring",
       LR"(<AlignCenterLayout center="Vert">
             <Control name="c0" width="20" height="10" /><Control name="c1" width="10" height="10" />
             </AlignCenterLayout>)",
       {{90, 0, 110, 10}, {95, 10, 105, 20}}},
  };
  for (const Case& row : cases) Check(row, L"200,100");
}

TEST_F(LayoutsTest, AlignLayoutScrollsOverItsContentExtent) {
  // Three 100-high children with two gaps of 10 make 320 of content in 200, so the range is 120;
  // children centre within the width the bar leaves, and scrolling by 70 moves c1's top from 110
  // to 40.
  FactoryWindow* window = ShowLayout(
      LR"(<AlignCenterLayout name="align" vscrollbar="true" childpadding="10">
            <Control name="c0" height="100" width="20" /><Control name="c1" height="100" width="20" />
            <Control name="c2" height="100" width="20" /></AlignCenterLayout>)",
      L"100,200");
  auto* align = window->Find<AlignLayout>(L"align");
  ASSERT_TRUE(align);
  DuiLib::CScrollBarUI* bar = align->GetVerticalScrollBar();
  ASSERT_TRUE(bar && bar->IsVisible());
  EXPECT_EQ(align->GetScrollRange().cy, 3 * 100 + 2 * 10 - 200);
  const int room = 100 - bar->GetFixedWidth();
  EXPECT_EQ(window->Find<DuiLib::CControlUI>(L"c0")->GetPos().left, (room - 20) / 2)
      << "centred in what the bar leaves";
  align->SetScrollPos(SIZE{0, 70});
  EXPECT_EQ(window->Find<DuiLib::CControlUI>(L"c1")->GetPos().top, 110 - 70);
}

TEST_F(LayoutsTest, OwnGridLayoutFillsRowsAndShiftsThemByTheFirstRowsOffset) {
  // In 300 wide with three 50-wide cells the first row spans 150 and starts at (300 - 150) / 2 =
  // 75, and later rows keep that offset; the second row is 30 high because of c3; c6 finds no slot
  // and keeps an empty rectangle; without a height a child is 200 / 2 = 100 high less its margins
  // 3 and 1; hidden and floating children use up slots 1 and 2, so c2 lands in the second row.
  const Case cases[] = {
      {"2 x 3 with seven children: six placed, rows as high as their children",
       LR"(<OwnGridLayout rowcount="2" colcount="3">
             <Control name="c0" width="50" height="20" /><Control name="c1" width="50" height="20" />
             <Control name="c2" width="50" height="20" /><Control name="c3" width="50" height="30" />
             <Control name="c4" width="50" height="20" /><Control name="c5" width="50" height="20" />
             <Control name="c6" width="50" height="20" /></OwnGridLayout>)",
       {{75, 0, 125, 20},
        {125, 0, 175, 20},
        {175, 0, 225, 20},
        {75, 20, 125, 50},
        {125, 20, 175, 40},
        {175, 20, 225, 40},
        {0, 0, 0, 0}}},
      {"a narrower later row keeps the first row's offset",
       LR"(<OwnGridLayout rowcount="3" colcount="3">
             <Control name="c0" width="50" height="20" /><Control name="c1" width="50" height="20" />
             <Control name="c2" width="50" height="20" /><Control name="c3" width="50" height="20" />
             </OwnGridLayout>)",
       {{75, 0, 125, 20}, {125, 0, 175, 20}, {175, 0, 225, 20}, {75, 20, 125, 40}}},
      {"without a height a child is half the content high; widths within the cell",
       LR"(<OwnGridLayout rowcount="1" colcount="2" childpadding="4">
             <Control name="c0" width="400" padding="2,3,2,1" /><Control name="c1" width="30" maxheight="40" />
             </OwnGridLayout>)",
       {{62, 3, 208, 99}, {214, 0, 244, 40}}},
      {"hidden and floating children take their grid slots",
       LR"(<OwnGridLayout rowcount="2" colcount="2">
             <Control name="c0" width="50" height="20" /><Control name="hidden" visible="false" />
             <Control name="c1" float="true" pos="1,2,11,12" /><Control name="c2" width="50" height="20" />
             </OwnGridLayout>)",
       {{125, 0, 175, 20}, {1, 2, 11, 12}, {125, 20, 175, 40}}},
      {"\"autohideitem\" other than \"true\" hides nothing",
       LR"(<OwnGridLayout rowcount="1" colcount="4" autohideitem="TRUE">
             <Control name="c0" width="100" height="20" /><Control name="c1" width="100" height="20" />
             <Control name="c2" width="100" height="20" /><Control name="c3" width="100" height="20" />
             </OwnGridLayout>)",
       {{0, 0, 75, 20}, {75, 0, 150, 20}, {150, 0, 225, 20}, {225, 0, 300, 20}}},
  };
  // All grid tables use a 300x200 window.
  for (const Case& row : cases) Check(row, L"300,200");
}

TEST_F(LayoutsTest, OwnGridLayoutHidesWhatDoesNotFitOutOfSightAndReach) {
  // Cells 75 wide: the fourth child of a row would reach 300; a third row
  // of 40 would pass the bottom at 100.
  std::wstring children;
  // Twelve 100-wide, 40-high red children fill a 3x4 grid; in 300x100 each cell is 75 wide, so
  // only the first two rows of three cells fit.
  for (int i = 0; i < 12; ++i)
    children += L"<Control name=\"c" + std::to_wstring(i) +
                L"\" width=\"100\" height=\"40\" bkcolor=\"#FFFF0000\" />";
  FactoryWindow* window = ShowLayout(
      L"<OwnGridLayout name=\"grid\" rowcount=\"3\" colcount=\"4\" autohideitem=\"true\" "
      L"bkcolor=\"#FFFFFFFF\">" +
          children + L"</OwnGridLayout>",
      L"300,100");
  // Three 75-wide cells span 225, so the row starts at (300 - 225) / 2 = 37 after integer
  // division.
  const std::vector<int> placed_left{37, 112, 187};
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    const RECT pos = window->Find<DuiLib::CControlUI>(L"c" + std::to_wstring(i))->GetPos();
    const int row = i / 4;
    const int col = i % 4;
    if (row < 2 && col < 3)
      EXPECT_EQ(pos, (RECT{placed_left[col], row * 40, placed_left[col] + 75, row * 40 + 40}));
    else
      EXPECT_TRUE(IsRectEmpty(pos));
  }
  // Pixels show that hidden children are not painted: left of x 37, the fourth column, and the
  // third row stay white.
  auto image = Shot(window);
  EXPECT_EQ(image->pixel(30, 20), 0xFFFFFFFFu) << "left of the shifted row";
  EXPECT_EQ(image->pixel(50, 20), 0xFFFF0000u);
  EXPECT_EQ(image->pixel(270, 20), 0xFFFFFFFFu) << "the hidden fourth column";
  EXPECT_EQ(image->pixel(150, 90), 0xFFFFFFFFu) << "the third row";
  auto* grid = window->Find<OwnGridLayout>(L"grid");
  // Hit tests where hidden children would be reach the grid itself, so those children can no
  // longer be clicked.
  EXPECT_EQ(window->GetPaintManager()->FindControl(POINT{270, 20}), grid);
  EXPECT_EQ(window->GetPaintManager()->FindControl(POINT{5, 5}), grid);
}

TEST_F(LayoutsTest, OwnGridLayoutWithoutRowsOrColumnsPlacesNothing) {
  // Zero or negative row or column counts must leave every child, sized or not, with an empty
  // rectangle.
  for (const wchar_t* counts : {L"rowcount=\"0\" colcount=\"2\"", L"rowcount=\"2\" colcount=\"0\"",
                                L"rowcount=\"-1\" colcount=\"-3\""}) {
    SCOPED_TRACE(base::WideToUTF8(counts));
    FactoryWindow* window = ShowLayout(std::wstring(L"<OwnGridLayout ") + counts +
                                           L"><Control name=\"c0\" width=\"10\" height=\"10\" />"
                                           L"<Control name=\"c1\" /></OwnGridLayout>",
                                       L"100,100");
    EXPECT_TRUE(IsRectEmpty(window->Find<DuiLib::CControlUI>(L"c0")->GetPos()));
    EXPECT_TRUE(IsRectEmpty(window->Find<DuiLib::CControlUI>(L"c1")->GetPos()));
  }
}

TEST_F(LayoutsTest, OwnGridLayoutScrollsOverItsRows) {
  // Three 80-high rows make 240 in a 200-high window, so the range is 40, and scrolling by 30
  // moves c2's top from 160 to 130.
  FactoryWindow* window = ShowLayout(
      LR"(<OwnGridLayout name="grid" rowcount="3" colcount="1" vscrollbar="true">
            <Control name="c0" width="20" height="80" /><Control name="c1" width="20" height="80" />
            <Control name="c2" width="20" height="80" /></OwnGridLayout>)",
      L"100,200");
  auto* grid = window->Find<OwnGridLayout>(L"grid");
  ASSERT_TRUE(grid->GetVerticalScrollBar()->IsVisible());
  EXPECT_EQ(grid->GetScrollRange().cy, 240 - 200);
  grid->SetScrollPos(SIZE{0, 30});
  EXPECT_EQ(window->Find<DuiLib::CControlUI>(L"c2")->GetPos().top, 160 - 30);
}

TEST_F(LayoutsTest, ChildLayoutBuildsItsFileWithTheFactoryAtEveryDepth) {
  // The skin files are written before the window is built, so each ChildLayout finds its file when
  // it is created.
  WriteSkin(
      L"", "outer.xml",
      R"(<VerticalLayout name="outer_root"><ChildLayout name="inner_holder" xmlfile="inner.xml" /></VerticalLayout>)");
  WriteSkin(
      L"", "inner.xml",
      R"(<HorizontalLayout><PlayerProgress name="deep" /><ChildLayout name="empty" xmlfile="" /></HorizontalLayout>)");
  // The window itself knows only "ChildLayout": deeper tags come from the
  // factory that made the container.
  auto window = std::make_unique<TestWindow>(
      LR"(<Window size="200,100"><ChildLayout name="top" xmlfile="outer.xml" /></Window>)");
  // The window registers only this one creator; PlayerProgress and the nested ChildLayout can be
  // built only by the factory that made the container.
  window->creators[L"ChildLayout"] = [] {
    return get_default_control_creator()->CreateControl(L"ChildLayout");
  };
  ASSERT_TRUE(window->CreateTopLevel());
  DuiLib::CControlUI* deep = window->Find<DuiLib::CControlUI>(L"deep");
  ASSERT_TRUE(deep);
  EXPECT_STREQ(deep->GetClass(), L"PlayerProgressUI");
  auto* top = window->Find<CChildContainerUI>(L"top");
  ASSERT_TRUE(top);
  EXPECT_EQ(top->GetCount(), 1);
  EXPECT_EQ(top->GetInterface(L"ChildLayout"), top);
  // An empty xmlfile leaves the container with no children and logs nothing.
  EXPECT_EQ(window->Find<CChildContainerUI>(L"empty")->GetCount(), 0);
  EXPECT_TRUE(Logged().empty()) << "an empty file name is no failure";
  ::DestroyWindow(window->GetHWND());
}

TEST_F(LayoutsTest, ChildLayoutWithAMissingFileLogsAndStaysEmpty) {
  FactoryWindow* window = ShowSkin(
      LR"(<Window size="200,100"><VerticalLayout><ChildLayout name="holder" xmlfile="missing.xml" />
        </VerticalLayout></Window>)");
  auto* holder = window->Find<CChildContainerUI>(L"holder");
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->GetCount(), 0);
  const auto& lines = Logged();
  // Exactly one matching line is expected, so a missing or repeated failure message both fail the
  // test.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.find("ChildLayout create fail: missing.xml") !=
                                   std::string::npos;
                          }),
            1);
}

}  // namespace
}  // namespace zl::test
