// The page manager: page kinds, the page tree, close order and ownership.
#include <gtest/gtest.h>

#include "ZLMain/IMainOperation.h"
#include "platform/fundo/location.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/run_loop.h"
#include "platform/skindo/controls/list.h"
#include "platform/skindo/core/container.h"
#include "platform/skindo/layouts/window_layout.h"
#include "platform/skindo/window/window_api.h"
#include "tests/ZLMain/page_test_support.h"

namespace zl::test {
namespace {

// Looks a control up by name under the page's root and returns it as a list, or null when the page
// has no root yet, the name is not found or the control is not a list.
DuiLib::CListUI* ListOf(TestPage* page, const wchar_t* name) {
  return dynamic_cast<DuiLib::CListUI*>(page->Find(name));
}

// Adds three tabs to the main window and checks where they stand. It then hangs a sub page and two
// rows under maker and checks that closing the main window closes every page before deleting any.
TEST_F(PageFrameworkTest, TabsTakeTheirPlacesAndTheTreeClosesChildrenFirst) {
  TestPage* main = OpenMain();
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(::IsWindowVisible(main->hwnd()));

  TestPage* mine = NewPage("mine");
  TestPage* upload = NewPage("upload");
  TestPage* maker = NewPage("maker");
  // Only maker gets a tab container, so of the three pages loaded from test_tab.xml it alone
  // offers a mount point for the sub page added below.
  maker->tabContainer = L"sub_tab";
  // The third TabInfo field is the order: mine is added first with 100, upload and maker with 0.
  ASSERT_TRUE(op_->AddTabPage(L"ZLTest", L"test_tab.xml", mine, {L"我的", L"my", 100}));
  ASSERT_TRUE(op_->AddTabPage(L"ZLTest", L"test_tab.xml", upload, {L"上传", L"up", 0}));
  ASSERT_TRUE(op_->AddTabPage(L"ZLTest", L"test_tab.xml", maker, {L"相册", L"mv", 0}));

  // Order-0 tabs stand first in the order they were added, the last tab last.
  auto* tabs = dynamic_cast<DuiLib::CContainerUI*>(main->Find(L"main_tab"));
  ASSERT_EQ(tabs->GetCount(), 3);
  // Each tab item is a WindowLayout control hosting a page's window; this returns that handle so
  // tab positions can be matched to pages.
  const auto hostOf = [&](int index) {
    return static_cast<DuiLib::CWindowLayoutUI*>(
               tabs->GetItemAt(index)->GetInterface(L"WindowLayout"))
        ->GetHWND();
  };
  // Expected places: upload at 0 and maker at 1, as added; mine, though added first, at 2 because
  // of its order of 100.
  EXPECT_EQ(hostOf(0), upload->hwnd());
  EXPECT_EQ(hostOf(1), maker->hwnd());
  EXPECT_EQ(hostOf(2), mine->hwnd());
  EXPECT_EQ(tabs->GetItemAt(0)->GetName(), L"ZLTest");
  auto* bar = dynamic_cast<DuiLib::CContainerUI*>(main->Find(L"toolbar"));
  // Main's CreateTabButton puts one button per tab into its toolbar, at the index it is given, and
  // tags the button with that index.
  ASSERT_EQ(bar->GetCount(), 3);
  EXPECT_EQ(bar->GetItemAt(0)->GetText(), L"上传");
  EXPECT_EQ(bar->GetItemAt(0)->GetTag(), 0u);
  EXPECT_EQ(bar->GetItemAt(1)->GetTag(), 1u);
  EXPECT_EQ(bar->GetItemAt(2)->GetText(), L"我的");
  EXPECT_EQ(bar->GetItemAt(2)->GetTag(), 2u);  // raised once per order-0 tab

  TestPage* sub = NewPage("sub");
  ASSERT_TRUE(op_->AddSubPage(L"ZLTest", L"test_sub.xml", sub, L"test_tab.xml", {L"子页", L"", 0}));
  TestPage* row1 = NewPage("row1");
  TestPage* row2 = NewPage("row2");
  // Rows go into maker's list, and each call adds one item, so the list ends with two.
  ASSERT_TRUE(op_->AddListItemPage(L"ZLTest", L"test_row.xml", row1, L"test_tab.xml",
                                   ListOf(maker, L"list")));
  ASSERT_TRUE(op_->AddListItemPage(L"ZLTest", L"test_row.xml", row2, L"test_tab.xml",
                                   ListOf(maker, L"list")));
  EXPECT_EQ(ListOf(maker, L"list")->GetCount(), 2);
  // Parents are looked up by skin file name: the sub page sits under the tab page, the tab page
  // under the main window, and an unknown name gives an empty string.
  EXPECT_EQ(op_->GetParentPageName(L"test_sub.xml"), L"test_tab.xml");
  EXPECT_EQ(op_->GetParentPageName(L"test_tab.xml"), L"test_main.xml");
  EXPECT_EQ(op_->GetParentPageName(L"nobody.xml"), L"");
  EXPECT_EQ(op_->GetPage(L"test_sub.xml"), sub);
  EXPECT_FALSE(op_->HasModalPage());
  // Rows get OnInit only; every other kind OnInit then OnAttach.
  EXPECT_FALSE(journal_.Has("attach row1"));
  EXPECT_LT(journal_.IndexOf("init sub"), journal_.IndexOf("attach sub"));

  const HWND mainWnd = main->hwnd();
  // The fixture stores minOnClose as false, so closing with code 2 destroys the main window
  // instead of minimising it.
  UiDriver::Close(mainWnd, 2);
  ASSERT_TRUE(WaitGone(mainWnd));

  // Every OnClose runs before any destructor: mine and upload in the order they were added, then
  // maker's children (sub, row1, row2) ahead of maker, and main last; the deletes follow the same
  // order.
  const std::vector<std::string> closing = {"close mine", "close upload", "close sub", "close row1",
                                            "close row2", "close maker",  "close main"};
  const std::vector<std::string> deleting = {"delete mine", "delete upload", "delete sub",
                                             "delete row1", "delete row2",   "delete maker",
                                             "delete main"};
  // The last 14 journal lines are the 7 close lines followed by the 7 delete lines; earlier lines
  // hold the init and attach entries.
  std::vector<std::string> tail(journal_.lines.end() - 14, journal_.lines.end());
  std::vector<std::string> expected = closing;
  expected.insert(expected.end(), deleting.begin(), deleting.end());
  EXPECT_EQ(tail, expected);
  EXPECT_EQ(op_->GetPage(L"test_main.xml"), nullptr);
  // The captured log must name a deleted row page, and no framework assertion may have fired
  // during the close.
  EXPECT_TRUE(LogHas("delete page: test_row.xml"));
  EXPECT_FALSE(LogHas("Assert failed"));
}

// Each add or show that fails must neither call the page nor take it, so the page stays in a
// unique_ptr held by the test.
TEST_F(PageFrameworkTest, FailedAddsLeaveThePageWithItsCaller) {
  TestPage* main = OpenMain();
  ASSERT_NE(main, nullptr);

  auto orphan = std::make_unique<TestPage>(&journal_, "orphan");
  EXPECT_FALSE(op_->AddSubPage(L"ZLTest", L"test_sub.xml", orphan.get(), L"nobody.xml", {}));
  EXPECT_TRUE(LogHas("no parent page named as (nobody.xml), plugin: ZLTest"));
  // This page has an empty tabContainer, so GetTabContainer returns null: it is found as a parent
  // by name but has no place for a sub page.
  ASSERT_TRUE(op_->ShowModeless(L"ZLTest", L"test_popup.xml", NewPage("plain")));
  EXPECT_FALSE(op_->AddSubPage(L"ZLTest", L"test_sub.xml", orphan.get(), L"test_popup.xml", {}));
  EXPECT_TRUE(LogHas("no mount point for sub page(test_sub.xml), plugin: ZLTest"));
  // The parent exists this time; the null list alone makes the row add fail.
  EXPECT_FALSE(
      op_->AddListItemPage(L"ZLTest", L"test_row.xml", orphan.get(), L"test_main.xml", nullptr));
  EXPECT_TRUE(LogHas("no list for list item(test_row.xml), plugin: ZLTest"));
  EXPECT_EQ(op_->ShowModal(L"ZLTest", L"missing.xml", orphan.get()), -1);
  EXPECT_FALSE(op_->ShowModeless(L"ZLTest", L"missing.xml", orphan.get()));
  // Nothing was called on it, and it is still ours to delete.
  EXPECT_EQ(journal_.Count("init orphan"), 0);
  EXPECT_EQ(journal_.Count("attach orphan"), 0);
  // Resetting logs exactly one delete, which also shows the manager never deleted the page itself.
  orphan.reset();
  EXPECT_EQ(journal_.Count("delete orphan"), 1);
}

// Opens a modal dialog and, from inside its loop, a second modal on top of it; each ShowModal must
// return its own close code only after its page has been deleted.
TEST_F(PageFrameworkTest, ModalInsideModalReturnsAfterEachPageIsDeleted) {
  TestPage* main = OpenMain();
  ASSERT_NE(main, nullptr);
  // Starts at -5 so an inner ShowModal that never returned leaves a value no dialog closes with.
  int inner = -5;
  // The handler runs while the outer ShowModal below is still inside its loop: it sees the dialog
  // open and finally ends it with code 6.
  UiDriver::WhenWindow([] { return UiDriver::FindWindowByTitle(L"test_dialog.xml"); },
                       [&](HWND outer) {
                         EXPECT_TRUE(op_->HasModalPage());
                         EXPECT_EQ(op_->GetParentPageName(L"test_dialog.xml"), L"test_main.xml");
                         EXPECT_FALSE(::IsWindowEnabled(main->hwnd()));
                         // Registered before the inner ShowModal so that it fires inside the inner
                         // loop and clicks the button that closes the second dialog.
                         UiDriver::WhenWindow(
                             [] { return UiDriver::FindWindowByTitle(L"test_dialog2.xml"); },
                             [&](HWND second) {
                               EXPECT_EQ(op_->GetParentPageName(L"test_dialog2.xml"),
                                         L"test_dialog.xml");
                               EXPECT_TRUE(UiDriver::Click(second, L"btn_close"));
                             });
                         // Returns once the inner page is deleted, while the outer dialog is still
                         // open and not yet closed.
                         inner = op_->ShowModal(L"ZLTest", L"test_dialog2.xml", NewPage("inner"));
                         EXPECT_TRUE(journal_.Has("delete inner"));
                         EXPECT_FALSE(journal_.Has("close outer"));
                         UiDriver::Close(outer, 6);
                       });
  const int outer = op_->ShowModal(L"ZLTest", L"test_dialog.xml", NewPage("outer"));
  EXPECT_EQ(inner, 2);  // "btn_close" closes with 2
  EXPECT_EQ(outer, 6);
  EXPECT_TRUE(journal_.Has("delete outer"));
  EXPECT_LT(journal_.IndexOf("init outer"), journal_.IndexOf("attach outer"));
  EXPECT_LT(journal_.IndexOf("close outer"), journal_.IndexOf("delete outer"));
  EXPECT_FALSE(op_->HasModalPage());
  EXPECT_TRUE(::IsWindowEnabled(main->hwnd()));
  EXPECT_FALSE(LogHas("Assert failed"));
}

// Destroys the outer dialog's window from inside the inner modal's loop; the outer page must not
// be deleted until the outer ShowModal has returned.
TEST_F(PageFrameworkTest, AnOuterModalDestroyedUnderAnInnerOneIsDeletedWhenItsLoopEnds) {
  ASSERT_NE(OpenMain(), nullptr);
  TestPage* outer = NewPage("outer");
  bool outerAliveAfterInner = false;
  int inner = -5;
  // Runs from the outer page's Notify on a click of btn_open, so the whole inner modal lives
  // inside the outer page's own code.
  outer->onOpen = [&] {
    UiDriver::WhenWindow([] { return UiDriver::FindWindowByTitle(L"test_dialog2.xml"); },
                         [&](HWND) { ::DestroyWindow(outer->hwnd()); });
    inner = op_->ShowModal(L"ZLTest", L"test_dialog2.xml", NewPage("inner"));
    // Checked after the inner ShowModal returns: the outer window is gone by then, yet its page
    // must not have been deleted.
    outerAliveAfterInner = !journal_.Has("delete outer");
  };
  UiDriver::WhenWindow([] { return UiDriver::FindWindowByTitle(L"test_dialog.xml"); },
                       [](HWND hwnd) { UiDriver::Click(hwnd, L"btn_open"); });
  // Both ShowModal calls return 0, since neither dialog was closed with a code.
  EXPECT_EQ(op_->ShowModal(L"ZLTest", L"test_dialog.xml", outer), 0);
  EXPECT_EQ(inner, 0);
  EXPECT_TRUE(outerAliveAfterInner);
  EXPECT_LT(journal_.IndexOf("close inner"), journal_.IndexOf("close outer"));
  EXPECT_EQ(journal_.Count("delete outer"), 1);
  EXPECT_EQ(journal_.Count("delete inner"), 1);
  EXPECT_FALSE(op_->HasModalPage());
  EXPECT_FALSE(LogHas("Assert failed"));
}

// A nested loop marked as a modal frame: the main window destroyed during it
// keeps its page until the loop has ended and the page's code has returned.
TEST_F(PageFrameworkTest, APageClosedDuringAMarkedNestedLoopOutlivesTheLoop) {
  TestPage* main = OpenMain();
  ASSERT_NE(main, nullptr);
  const HWND hwnd = main->hwnd();
  bool aliveAfterLoop = false;
  main->onOpen = [&] {
    base::RunLoop wait;
    // Posted before wait.Run, so it runs inside the nested loop: it destroys the main window there
    // and then ends the loop.
    base::MessageLoop::current()->task_runner()->PostTask(FROM_HERE, base::Closure([&] {
                                                            ::DestroyWindow(hwnd);
                                                            wait.Quit();
                                                          }));
    {
      // Marks the loop as a modal frame for the manager while this scope lasts; the scope ends
      // before the check below.
      const ScopedNestedLoop nested(op_.get());
      wait.Run();
    }
    // True when the page was closed during the loop but its destructor has not yet run, although
    // its window is gone.
    aliveAfterLoop = journal_.Has("close main") && !journal_.Has("delete main");
  };
  ASSERT_TRUE(UiDriver::Click(hwnd, L"btn_open"));
  EXPECT_TRUE(aliveAfterLoop);
  EXPECT_TRUE(UiDriver::PumpUntil([&] { return journal_.Has("delete main"); }));
  EXPECT_FALSE(LogHas("Assert failed"));
}

// Adds two rows inside the modal's loop and then closes the dialog with 1; the rows must close
// first, then the dialog, and only then are all three deleted.
TEST_F(PageFrameworkTest, ClosingAModalClosesItsRowsThenItselfThenDeletesAll) {
  ASSERT_NE(OpenMain(), nullptr);
  TestPage* dialog = NewPage("dialog");
  UiDriver::WhenWindow(
      [] { return UiDriver::FindWindowByTitle(L"test_dialog.xml"); },
      [&](HWND hwnd) {
        for (const char* id : {"row1", "row2"})
          ASSERT_TRUE(op_->AddListItemPage(L"ZLTest", L"test_row.xml", NewPage(id),
                                           L"test_dialog.xml", ListOf(dialog, L"list")));
        UiDriver::Close(hwnd, 1);
      });
  EXPECT_EQ(op_->ShowModal(L"ZLTest", L"test_dialog.xml", dialog), 1);
  const std::vector<std::string> tail(journal_.lines.end() - 6, journal_.lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"close row1", "close row2", "close dialog",
                                            "delete row1", "delete row2", "delete dialog"}));
  EXPECT_TRUE(LogHas("delete page: test_dialog.xml"));
  EXPECT_TRUE(LogHas("close page: test_row.xml"));
}

TEST_F(PageFrameworkTest, RemovingRowsClosesThemWhileTheirControlsExistAndEmptiesTheirLists) {
  ASSERT_NE(OpenMain(), nullptr);
  TestPage* owner = NewPage("owner");
  ASSERT_TRUE(op_->ShowModeless(L"ZLTest", L"test_tab.xml", owner));
  DuiLib::CListUI* list = ListOf(owner, L"list");
  DuiLib::CListUI* list2 = ListOf(owner, L"list2");
  std::vector<TestPage*> rows;
  for (int i = 0; i < 3; ++i) {
    rows.push_back(NewPage("row" + std::to_string(i)));
    ASSERT_TRUE(op_->AddListItemPage(L"ZLTest", L"test_row.xml", rows.back(), L"test_tab.xml",
                                     i < 2 ? list : list2));
  }
  int closedWithControls = 0;
  for (TestPage* row : rows) {
    // Taken before any removal and captured by value, so the check still has the row's root when
    // OnClose runs.
    DuiLib::CControlUI* layout = row->root();
    row->onClose = [&, layout, list, list2] {
      // The row's list element is the root's parent; it counts only while that element is still an
      // item of one of the two lists.
      DuiLib::CControlUI* element = layout->GetParent();
      if (element && (list->GetItemIndex(element) >= 0 || list2->GetItemIndex(element) >= 0))
        ++closedWithControls;
    };
  }
  // A control inside a row belongs to the page that holds the list.
  EXPECT_EQ(op_->FindPageByControl(owner, rows[0]->Find(L"row_btn")), owner);
  EXPECT_EQ(op_->FindPageByControl(owner, nullptr), nullptr);
  EXPECT_FALSE(op_->RemoveListItemPage(owner));  // not a row

  EXPECT_TRUE(op_->RemoveListItemPage(rows[2]));
  EXPECT_EQ(list2->GetCount(), 0);
  EXPECT_EQ(closedWithControls, 1);
  TestPage* row3 = NewPage("row3");
  ASSERT_TRUE(op_->AddListItemPage(L"ZLTest", L"test_row.xml", row3, L"test_tab.xml", list2));
  row3->onClose = [&, layout = row3->root()] {
    if (list2->GetItemIndex(layout->GetParent()) >= 0) ++closedWithControls;
  };

  // Called with list, yet row3 in list2 goes too, as checked below: the count rises by 3 to 4,
  // each row is deleted once, and the owner stays open.
  op_->RemoveListItemPages(owner, list);
  EXPECT_EQ(closedWithControls, 4);
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(list2->GetCount(), 0);  // its row went as well
  for (const char* id : {"row0", "row1", "row2", "row3"})
    EXPECT_EQ(journal_.Count(std::string("delete ") + id), 1);
  EXPECT_FALSE(journal_.Has("close owner"));
  EXPECT_EQ(op_->GetPage(L"test_tab.xml"), owner);
}

// Two modeless windows from the same skin file: lookup by name returns the newer page, closing the
// older one leaves that answer unchanged, and closing the newer one clears it.
TEST_F(PageFrameworkTest, DeletingARecordKeepsANewerRecordOfTheSameName) {
  ASSERT_NE(OpenMain(), nullptr);
  TestPage* first = NewPage("first");
  TestPage* second = NewPage("second");
  ASSERT_TRUE(op_->ShowModeless(L"ZLTest", L"test_popup.xml", first));
  ASSERT_TRUE(op_->ShowModeless(L"ZLTest", L"test_popup.xml", second));
  const HWND firstWnd = first->hwnd();
  const HWND secondWnd = second->hwnd();
  EXPECT_EQ(op_->GetPage(L"test_popup.xml"), second);
  UiDriver::Close(firstWnd, 2);
  ASSERT_TRUE(WaitGone(firstWnd));
  EXPECT_EQ(op_->GetPage(L"test_popup.xml"), second);
  UiDriver::Close(secondWnd, 2);
  ASSERT_TRUE(WaitGone(secondWnd));
  EXPECT_EQ(op_->GetPage(L"test_popup.xml"), nullptr);
}

}  // namespace
}  // namespace zl::test
