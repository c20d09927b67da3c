// Text editing: the edit model's limits, filters and history; the input
// both text boxes share; the one-line edit's clipboard keys; the rich edit's
// lines, selection and undo.
#include "platform/skindo/controls/edit.h"
#include "platform/skindo/controls/rich_edit.h"
#include "platform/skindo/controls/scroll_bar.h"
#include "platform/skindo/controls/text_edit_input.h"
#include "platform/skindo/controls/text_edit_model.h"
#include "tests/platform/skindo/skin_test_util.h"

namespace zl::test {
namespace {

using DuiLib::TextEditModel;

TEST(TextEditModelTest, LimitCountsUtf16UnitsAndCutsInsertions) {
  TextEditModel model;
  model.SetMaxLength(4);
  // Four UTF-16 units fit "ab" plus the surrogate pair; "cd" is cut, yet Insert returns true
  // because some text went in.
  EXPECT_TRUE(model.Insert(L"ab\U0001F600cd"));  // the emoji takes two units
  EXPECT_EQ(model.text(), L"ab\U0001F600");
  // The text is full, so nothing is inserted and Insert returns false.
  EXPECT_FALSE(model.Insert(L"x"));
  model.SetSelection(0, 1);
  // Replacing the one-unit selection frees one unit, so only the x of "xyz" fits.
  EXPECT_TRUE(model.Insert(L"xyz"));
  EXPECT_EQ(model.text(), L"xb\U0001F600") << "the selection's room is free again";
}

TEST(TextEditModelTest, FiltersLineBreaksAndNonDigits) {
  TextEditModel model;
  // Single-line mode drops the CR LF, turns the tab into a space and drops the control character,
  // giving "ab c".
  EXPECT_TRUE(model.Insert(L"a\r\nb\tc\x01"));
  EXPECT_EQ(model.text(), L"ab c");
  model.SetMultiLine(true);
  // Multi-line mode keeps the break, but as a single newline.
  model.Insert(L"\r\nd");
  EXPECT_EQ(model.text(), L"ab c\nd");
  TextEditModel digits;
  digits.SetDigitsOnly(true);
  // Nothing survives the digit filter, so Insert reports false; "4a2" keeps only 42.
  EXPECT_FALSE(digits.Insert(L"abc"));
  EXPECT_TRUE(digits.Insert(L"4a2"));
  EXPECT_EQ(digits.text(), L"42");
}

TEST(TextEditModelTest, TypedRunsUndoAsOneStepAndRedoComesBack) {
  TextEditModel model;
  // Single-character inserts typed in a row merge into one undo step; the six-character insert and
  // the deletion are separate steps, giving three undos.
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

// A box that records what the shared input asks of it; a point's x is its
// text position.
class RecordingBox final : public DuiLib::TextEditInput::Box {
 public:
  // The x coordinate is taken directly as the text position, so events built with x = 3 hit index
  // 3.
  size_t HitTest(POINT point) override { return static_cast<size_t>(point.x); }
  void CaretMoved() override { ++moved; }
  void Changed() override { ++changed; }

  int moved = 0;
  int changed = 0;
};

// chKey mirrors wParam so one helper builds both key-down and character events.
DuiLib::TEventUI Event(int type, WPARAM key = 0, WORD keys = 0, LONG x = 0) {
  DuiLib::TEventUI event;
  event.Type = type;
  event.wParam = key;
  event.chKey = static_cast<wchar_t>(key);
  event.wKeyState = keys;
  event.ptMouse = POINT{x, 0};
  return event;
}

DuiLib::TEventUI Key(WPARAM key, WORD keys = 0) {
  return Event(DuiLib::UIEVENT_KEYDOWN, key, keys);
}

class TextEditInputTest : public SkinTest {
 protected:
  TextEditModel model;
  RecordingBox box;
  DuiLib::TextEditInput input{model, box};
};

TEST_F(TextEditInputTest, CaretKeysMoveCollapseAndExtendTheSelection) {
  struct Case {
    size_t anchor, caret;
    WPARAM key;
    WORD keys;
    size_t want_anchor, want_caret;
  };
  // With a selection, plain Left and Right collapse to its start or end whatever its direction;
  // Shift moves the caret and keeps the anchor; edges clamp; Ctrl+A selects 0..5.
  const Case cases[] = {
      {1, 3, VK_LEFT, 0, 1, 1},        {1, 3, VK_RIGHT, 0, 3, 3},        {3, 1, VK_RIGHT, 0, 3, 3},
      {2, 2, VK_LEFT, MK_SHIFT, 2, 1}, {2, 3, VK_RIGHT, MK_SHIFT, 2, 4}, {0, 0, VK_LEFT, 0, 0, 0},
      {5, 5, VK_RIGHT, 0, 5, 5},       {2, 2, VK_HOME, MK_SHIFT, 2, 0},  {1, 3, VK_END, 0, 5, 5},
      {2, 2, 'A', MK_CONTROL, 0, 5},
  };
  model.SetText(L"hello");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key << " from " << c.anchor << "," << c.caret);
    model.SetSelection(c.anchor, c.caret);
    const int moved = box.moved;
    EXPECT_TRUE(input.DoKey(Key(c.key, c.keys), {}));
    EXPECT_EQ(model.anchor(), c.want_anchor);
    EXPECT_EQ(model.caret(), c.want_caret);
    // Every handled caret key reports one caret move, even when the caret stays put at an edge.
    EXPECT_EQ(box.moved, moved + 1);
  }
  EXPECT_EQ(model.text(), L"hello");
  EXPECT_EQ(box.changed, 0);
  // Keys the input does not handle return false so the box can act on them.
  EXPECT_FALSE(input.DoKey(Key(VK_UP), {})) << "the box handles its own keys";
  EXPECT_FALSE(input.DoKey(Key('A'), {}));
  EXPECT_FALSE(input.DoKey(Key('B', MK_CONTROL), {}));
}

TEST_F(TextEditInputTest, RightsDecideWhatKeysMayChangeOrCopy) {
  model.SetText(L"secret");
  model.SelectAll();
  DuiLib::SetClipboardText(L"before");
  // No typing or commands but copying allowed: editing keys are still consumed yet change nothing.
  const DuiLib::TextEditInput::Rights read_only{.type = false, .command = false, .copy = true};
  for (WPARAM key : {WPARAM{'X'}, WPARAM{'V'}, WPARAM{'Z'}})
    EXPECT_TRUE(input.DoKey(Key(key, MK_CONTROL), read_only));
  EXPECT_TRUE(input.DoKey(Key(VK_BACK), read_only));
  EXPECT_TRUE(input.DoKey(Key(VK_DELETE), read_only));
  EXPECT_EQ(model.text(), L"secret");
  EXPECT_EQ(box.changed, 0);
  EXPECT_EQ(DuiLib::GetClipboardText(), L"secret") << "a read-only cut still copies";

  // Without the copy right (a password) Ctrl+C and Ctrl+X do nothing at all.
  DuiLib::SetClipboardText(L"before");
  // Only copy is named here, and the rest of the test shows that typing and commands still work
  // under these rights.
  const DuiLib::TextEditInput::Rights password{.copy = false};
  EXPECT_TRUE(input.DoKey(Key('C', MK_CONTROL), password));
  EXPECT_TRUE(input.DoKey(Key('X', MK_CONTROL), password));
  EXPECT_EQ(DuiLib::GetClipboardText(), L"before");
  EXPECT_EQ(model.text(), L"secret");

  // Each edit is reported once; a key that changes nothing is not.
  EXPECT_TRUE(input.DoKey(Key(VK_BACK), password));
  EXPECT_EQ(model.text(), L"");
  // Backspace on empty text changes nothing and is not reported.
  EXPECT_TRUE(input.DoKey(Key(VK_BACK), password));
  EXPECT_TRUE(input.DoKey(Key('V', MK_CONTROL), password));
  EXPECT_EQ(model.text(), L"before");
  EXPECT_TRUE(input.DoKey(Key('Z', MK_CONTROL), password));
  EXPECT_EQ(model.text(), L"");
  EXPECT_TRUE(input.DoKey(Key('Y', MK_CONTROL), password));
  EXPECT_EQ(model.text(), L"before");
  // Four changes: the deleting backspace, the paste, the undo and the redo.
  EXPECT_EQ(box.changed, 4);
}

TEST_F(TextEditInputTest, APointerDragSelectsUntilReleaseAndTypingReplacesTheSelection) {
  using namespace DuiLib;
  model.SetText(L"hello");
  // The first bool lets the box take presses and the second lets it take typed text, as the
  // disabled and read-only cases below show.
  EXPECT_TRUE(input.DoEvent(Event(UIEVENT_BUTTONDOWN, 0, 0, 1), true, true));
  // Dragging from 1 to 4 selects positions 1..4, which is "ell".
  EXPECT_TRUE(input.DoEvent(Event(UIEVENT_MOUSEMOVE, 0, 0, 4), true, true));
  EXPECT_EQ(model.SelectedText(), L"ell");
  EXPECT_TRUE(input.DoEvent(Event(UIEVENT_BUTTONUP, 0, 0, 4), true, true));
  EXPECT_TRUE(input.DoEvent(Event(UIEVENT_MOUSEMOVE, 0, 0, 5), true, true));
  EXPECT_EQ(model.SelectedText(), L"ell") << "the release ends the drag";
  // With Shift the anchor stays at 1 and the caret goes to 5, selecting "ello".
  EXPECT_TRUE(input.DoEvent(Event(UIEVENT_BUTTONDOWN, 0, MK_SHIFT, 5), true, true));
  EXPECT_EQ(model.SelectedText(), L"ello") << "Shift extends from the anchor";
  // Focus loss returns false so the box also sees it, and it ends the drag.
  EXPECT_FALSE(input.DoEvent(Event(UIEVENT_KILLFOCUS), true, true)) << "the box sees focus loss";
  EXPECT_TRUE(input.DoEvent(Event(UIEVENT_MOUSEMOVE, 0, 0, 0), true, true));
  EXPECT_EQ(model.SelectedText(), L"ello") << "focus loss ends the drag";

  EXPECT_TRUE(input.DoEvent(Event(UIEVENT_CHAR, L'y'), true, false));
  EXPECT_TRUE(input.DoEvent(Event(UIEVENT_CHAR, VK_BACK), true, true));
  EXPECT_EQ(model.text(), L"hello") << "a read-only box and control characters type nothing";
  EXPECT_EQ(box.changed, 0);
  // Typing replaces the selected "ello" with y, leaving "hy" and one change report.
  EXPECT_TRUE(input.DoEvent(Event(UIEVENT_CHAR, L'y'), true, true));
  EXPECT_EQ(model.text(), L"hy");
  EXPECT_EQ(box.changed, 1);

  EXPECT_TRUE(input.DoEvent(Event(UIEVENT_DBLCLICK, 0, 0, 1), false, true));
  EXPECT_FALSE(model.HasSelection()) << "a disabled box takes no presses";
  // The double-click selects the text under x = 1, which is the whole of "hy".
  EXPECT_TRUE(input.DoEvent(Event(UIEVENT_DBLCLICK, 0, 0, 1), true, true));
  EXPECT_EQ(model.SelectedText(), L"hy");
}

class EditTest : public SkinTest {};

TEST_F(EditTest, ClipboardKeysCopyCutAndPasteButNotFromPasswords) {
  // maxchar="8" limits the first edit; the password edit must never put its text on the clipboard.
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
  // The first paste fits all six characters, the second only two before the limit of eight.
  EXPECT_EQ(edit->GetText(), L"abcdefab") << "pasting stops at the limit";
  UiDriver::PressKey(hwnd, 'Z', MK_CONTROL);
  // Undo removes only the second, shortened paste.
  EXPECT_EQ(edit->GetText(), L"abcdef");
  ASSERT_TRUE(UiDriver::Click(hwnd, L"secret"));
  UiDriver::TypeText(hwnd, L"pw");
  UiDriver::PressKey(hwnd, 'A', MK_CONTROL);
  UiDriver::PressKey(hwnd, 'C', MK_CONTROL);
  // Copying from the password edit leaves the earlier clipboard text in place.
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
  // In the multi-line rich edit Enter inserts a line break and reports nothing.
  EXPECT_TRUE(window->Of(L"return").empty());
  rich->SetSel(0, 3);
  EXPECT_EQ(rich->GetSelText(), L"第一行");
  rich->ReplaceSel(L"1st");
  EXPECT_EQ(rich->GetText(), L"1st\nsecond");
  long start = 0, end = 0;
  rich->GetSel(start, end);
  // After ReplaceSel the caret sits right after the three inserted characters, with nothing
  // selected.
  EXPECT_EQ(start, 3);
  EXPECT_EQ(end, 3);
  ASSERT_TRUE(rich->Undo());
  EXPECT_EQ(rich->GetText(), L"第一行\nsecond");
  ASSERT_TRUE(rich->Redo());
  rich->SetSelAll();
  rich->Copy();
  rich->SetSel(-1, 0);
  rich->Paste();
  // The 10-unit text copied and pasted back gives 20 units, still under maxchar 40.
  EXPECT_EQ(rich->GetText().size(), 20u);
  // Enough lines to overflow the box bring the scroll bar.
  for (int i = 0; i < 6; ++i) UiDriver::PressKey(hwnd, VK_RETURN);
  window->GetPaintManager()->UpdateLayout();
  EXPECT_TRUE(rich->GetVerticalScrollBar()->IsVisible());
  ASSERT_TRUE(UiDriver::Click(hwnd, L"single"));
  UiDriver::PressKey(hwnd, VK_RETURN);
  // With wantreturn="false" Enter adds no line and is reported as a return notification instead.
  EXPECT_EQ(window->Of(L"return"), (std::vector<std::wstring>{L"return:single"}));
}

}  // namespace
}  // namespace zl::test
