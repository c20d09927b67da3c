// Text editing: the edit model's limits, filters and history; the one-line
// edit's clipboard keys; the rich edit's lines, selection and undo.
#include "platform/skindo/controls/edit.h"
#include "platform/skindo/controls/rich_edit.h"
#include "platform/skindo/controls/scroll_bar.h"
#include "platform/skindo/controls/text_edit_model.h"
#include "tests/platform/skindo/skin_test_util.h"

namespace zl::test {
namespace {

using DuiLib::TextEditModel;

TEST(TextEditModelTest, LimitCountsUtf16UnitsAndCutsInsertions) {
  TextEditModel model;
  model.SetMaxLength(4);
  EXPECT_TRUE(model.Insert(L"ab\U0001F600cd"));  // the emoji takes two units
  EXPECT_EQ(model.text(), L"ab\U0001F600");
  EXPECT_FALSE(model.Insert(L"x"));
  model.SetSelection(0, 1);
  EXPECT_TRUE(model.Insert(L"xyz"));
  EXPECT_EQ(model.text(), L"xb\U0001F600") << "the selection's room is free again";
}

TEST(TextEditModelTest, FiltersLineBreaksAndNonDigits) {
  TextEditModel model;
  EXPECT_TRUE(model.Insert(L"a\r\nb\tc\x01"));
  EXPECT_EQ(model.text(), L"ab c");
  model.SetMultiLine(true);
  model.Insert(L"\r\nd");
  EXPECT_EQ(model.text(), L"ab c\nd");
  TextEditModel digits;
  digits.SetDigitsOnly(true);
  EXPECT_FALSE(digits.Insert(L"abc"));
  EXPECT_TRUE(digits.Insert(L"4a2"));
  EXPECT_EQ(digits.text(), L"42");
}

TEST(TextEditModelTest, TypedRunsUndoAsOneStepAndRedoComesBack) {
  TextEditModel model;
  for (wchar_t c : std::wstring(L"hello")) model.Insert(std::wstring(1, c));
  model.Insert(L" world");
  model.DeleteBackward();
  EXPECT_EQ(model.text(), L"hello worl");
  ASSERT_TRUE(model.Undo());
  EXPECT_EQ(model.text(), L"hello world");
  ASSERT_TRUE(model.Undo());
  EXPECT_EQ(model.text(), L"hello");
  ASSERT_TRUE(model.Undo());
  EXPECT_EQ(model.text(), L"");
  EXPECT_FALSE(model.Undo());
  ASSERT_TRUE(model.Redo());
  EXPECT_EQ(model.text(), L"hello");
  model.Insert(L"!");
  EXPECT_FALSE(model.CanRedo()) << "a new edit ends the redo history";
}

class EditTest : public SkinTest {};

TEST_F(EditTest, ClipboardKeysCopyCutAndPasteButNotFromPasswords) {
  TestWindow* window = Show(
      LR"(<Window size="300,100"><VerticalLayout>
        <Edit name="edit" height="24" maxchar="8" /><Edit name="secret" height="24" password="true" />
      </VerticalLayout></Window>)");
  const HWND hwnd = window->GetHWND();
  auto* edit = window->Find<DuiLib::CEditUI>(L"edit");
  ASSERT_TRUE(UiDriver::Click(hwnd, L"edit"));
  UiDriver::TypeText(hwnd, L"abcdef");
  UiDriver::PressKey(hwnd, 'A', MK_CONTROL);
  UiDriver::PressKey(hwnd, 'X', MK_CONTROL);
  EXPECT_EQ(edit->GetText(), L"");
  EXPECT_EQ(DuiLib::GetClipboardText(), L"abcdef");
  UiDriver::PressKey(hwnd, 'V', MK_CONTROL);
  UiDriver::PressKey(hwnd, 'V', MK_CONTROL);
  EXPECT_EQ(edit->GetText(), L"abcdefab") << "pasting stops at the limit";
  UiDriver::PressKey(hwnd, 'Z', MK_CONTROL);
  EXPECT_EQ(edit->GetText(), L"abcdef");
  ASSERT_TRUE(UiDriver::Click(hwnd, L"secret"));
  UiDriver::TypeText(hwnd, L"pw");
  UiDriver::PressKey(hwnd, 'A', MK_CONTROL);
  UiDriver::PressKey(hwnd, 'C', MK_CONTROL);
  EXPECT_EQ(DuiLib::GetClipboardText(), L"abcdef");
  EXPECT_EQ(window->Find<DuiLib::CEditUI>(L"secret")->GetText(), L"pw");
}

TEST_F(EditTest, RichEditTakesLinesSelectionsAndItsHistory) {
  TestWindow* window = Show(
      LR"(<Window size="200,200"><VerticalLayout>
        <RichEdit name="rich" height="60" vscrollbar="true" maxchar="40" />
        <RichEdit name="single" height="30" wantreturn="false" />
      </VerticalLayout></Window>)");
  const HWND hwnd = window->GetHWND();
  auto* rich = window->Find<DuiLib::CRichEditUI>(L"rich");
  ASSERT_TRUE(UiDriver::Click(hwnd, L"rich"));
  UiDriver::TypeText(hwnd, L"第一行");
  UiDriver::PressKey(hwnd, VK_RETURN);
  UiDriver::TypeText(hwnd, L"second");
  EXPECT_EQ(rich->GetText(), L"第一行\nsecond");
  EXPECT_EQ(rich->GetLineCount(), 2);
  EXPECT_TRUE(window->Of(L"return").empty());
  rich->SetSel(0, 3);
  EXPECT_EQ(rich->GetSelText(), L"第一行");
  rich->ReplaceSel(L"1st");
  EXPECT_EQ(rich->GetText(), L"1st\nsecond");
  long start = 0, end = 0;
  rich->GetSel(start, end);
  EXPECT_EQ(start, 3);
  EXPECT_EQ(end, 3);
  ASSERT_TRUE(rich->Undo());
  EXPECT_EQ(rich->GetText(), L"第一行\nsecond");
  ASSERT_TRUE(rich->Redo());
  rich->SetSelAll();
  rich->Copy();
  rich->SetSel(-1, 0);
  rich->Paste();
  EXPECT_EQ(rich->GetText().size(), 20u);
  // Enough lines to overflow the box bring the scroll bar.
  for (int i = 0; i < 6; ++i) UiDriver::PressKey(hwnd, VK_RETURN);
  window->GetPaintManager()->UpdateLayout();
  EXPECT_TRUE(rich->GetVerticalScrollBar()->IsVisible());
  ASSERT_TRUE(UiDriver::Click(hwnd, L"single"));
  UiDriver::PressKey(hwnd, VK_RETURN);
  EXPECT_EQ(window->Of(L"return"), (std::vector<std::wstring>{L"return:single"}));
}

}  // namespace
}  // namespace zl::test
