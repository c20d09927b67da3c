// The rich edit with a placeholder and its right-click menu, driven through
// the headless window layer with the shipped menu skin.
#include <gtest/gtest.h>

#include <filesystem>

#include "ZLUtils/CommonUI/MenuRichEdit.h"
#include "ZLUtils/CommonUI/ZLEditUI.h"
#include "platform/skindo/window/window_system.h"
#include "tests/ZLUtils/CommonUI/common_ui_test_util.h"

namespace zl::test {
namespace {

// Both colours are greys with equal channels, so comparing red channels is enough to tell them
// apart.
constexpr Orvo::ARGB kPlaceholderColor = 0xFF999999;
constexpr Orvo::ARGB kTextColor = 0xFF333333;

const wchar_t kSkin[] =
    LR"(<Window size="300,200"><Font id="0" name="微软雅黑" size="14" default="true" />
      <VerticalLayout bkcolor="#FFFFFFFF" inset="10,10,10,10" childpadding="10">
      <ZLEdit name="edit" height="60" defaulttext="请输入简介" defaulttextcolor="#FF999999" textcolor="#FF333333" />
      <Button name="other" height="30" text="other" />
      <Control />
    </VerticalLayout></Window>)";

class ZLEditTest : public CommonUiTest {
 protected:
  void SetUp() override {
    CommonUiTest::SetUp();
    // Links the shipped skin folder into the test's skin folder before the window appears, so the
    // menu opened later loads its real layout.
    std::filesystem::create_directory_symlink(std::filesystem::path(ZL_SOURCE_DIR) / "skin/ZLMain",
                                              skin_folder() / "ZLMain");
    window_ = ShowSkin(kSkin);
    hwnd_ = window_->GetHWND();
    edit_ = window_->Find<ZLEditUI>(L"edit");
    ASSERT_TRUE(edit_);
  }
  // Text pixels of the edit: all of them (ink), and those darker than the
  // placeholder colour can be (dark).
  struct Pixels {
    int ink = 0;
    int dark = 0;
  };
  // Counts pixels over the edit's rectangle in a fresh screenshot. Any non-white pixel counts as
  // ink, and a red channel below the placeholder's marks the darker text colour. Antialiased
  // placeholder text blends from its colour toward white, so it never counts as dark.
  Pixels Look() {
    auto image = Shot(window_);
    const RECT r = edit_->GetPos();
    Pixels pixels;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        const Orvo::ARGB c = image->pixel(x, y);
        pixels.ink += c != 0xFFFFFFFF ? 1 : 0;
        pixels.dark += Orvo::RedOf(c) < Orvo::RedOf(kPlaceholderColor) ? 1 : 0;
      }
    return pixels;
  }
  static HWND Menu() { return UiDriver::FindWindowByClass(L"MenuRichEdit"); }
  // True only if the menu window exists right after the right click.
  bool OpenMenu() { return UiDriver::RightClick(hwnd_, L"edit") && Menu(); }
  static bool MenuCloses() {
    // The menu closes some time after the click that closes it, so the loop is pumped until the
    // menu is gone.
    return UiDriver::PumpUntil([] { return !Menu(); });
  }

  FactoryWindow* window_ = nullptr;
  HWND hwnd_ = nullptr;
  ZLEditUI* edit_ = nullptr;
};

TEST_F(ZLEditTest, PlaceholderShowsInItsColourWhileEmptyAndUnfocused) {
  EXPECT_EQ(edit_->GetText(), L"");
  // While the placeholder shows, the edit reports the placeholder's colour as its text colour.
  EXPECT_EQ(edit_->GetTextColor(), kPlaceholderColor);
  Pixels shown = Look();
  EXPECT_GT(shown.ink, 100);
  EXPECT_EQ(shown.dark, 0);

  ASSERT_TRUE(UiDriver::Click(hwnd_, L"edit"));
  // The base class's GetText reads the raw contents, without the placeholder handling that
  // ZLEditUI::GetText adds.
  EXPECT_EQ(edit_->DuiLib::CRichEditUI::GetText(), L"") << "focus clears the placeholder";
  EXPECT_LT(Look().ink, 30) << "only the caret";
  ASSERT_TRUE(UiDriver::TypeText(hwnd_, L"abc"));
  EXPECT_EQ(edit_->GetText(), L"abc");
  Pixels typed = Look();
  EXPECT_GT(typed.ink, 40);
  EXPECT_EQ(typed.dark, 0) << "typed text keeps the placeholder colour";
  ASSERT_TRUE(UiDriver::Click(hwnd_, L"other"));
  EXPECT_EQ(edit_->GetText(), L"abc");
  // Losing the focus while the edit holds text brings back the text colour.
  EXPECT_EQ(edit_->GetTextColor(), kTextColor);
  EXPECT_GT(Look().dark, 10) << "leaving with text brings the normal colour back";

  // Setting empty text while the edit is unfocused shows the placeholder at once, with no dark
  // pixels.
  edit_->SetText(L"");
  EXPECT_EQ(edit_->GetText(), L"");
  EXPECT_EQ(Look().dark, 0);
  EXPECT_GT(Look().ink, 100);
  edit_->SetText(L"请输入简介");
  EXPECT_EQ(edit_->GetText(), L"") << "the placeholder's own text counts as empty";
  edit_->SetText(L"xyz");
  EXPECT_EQ(edit_->GetText(), L"xyz");
  EXPECT_EQ(edit_->GetTextColor(), kTextColor);

  // Leaving empty shows the placeholder again.
  edit_->SetText(L"");
  ASSERT_TRUE(UiDriver::Click(hwnd_, L"edit"));
  ASSERT_TRUE(UiDriver::Click(hwnd_, L"other"));
  EXPECT_EQ(edit_->GetText(), L"");
  // When the edit is unfocused and empty, its raw contents are the placeholder itself, which
  // GetText hides.
  EXPECT_EQ(edit_->DuiLib::CRichEditUI::GetText(), L"请输入简介");
  EXPECT_EQ(edit_->GetTextColor(), kPlaceholderColor);
}

TEST_F(ZLEditTest, ThePlaceholderIsNoUndoStep) {
  ASSERT_TRUE(UiDriver::Click(hwnd_, L"edit"));
  // Clearing the placeholder on focus leaves nothing to undo.
  EXPECT_FALSE(edit_->CanUndo());
  ASSERT_TRUE(UiDriver::TypeText(hwnd_, L"x"));
  EXPECT_TRUE(edit_->Undo());
  // A second undo must not bring the placeholder back into the contents.
  edit_->Undo();
  EXPECT_EQ(edit_->DuiLib::CRichEditUI::GetText(), L"");
}

TEST_F(ZLEditTest, RightClickOpensTheMenuAtThePointerAndItsItemsActOnTheEdit) {
  // The clipboard is filled first, so the paste has a known text.
  DuiLib::SetClipboardText(L"剪贴板里的文字");
  ASSERT_TRUE(OpenMenu());
  const HWND menu = Menu();
  EXPECT_NE(edit_->GetMenu(), nullptr);
  // The right click lands on the edit's centre, so that point in screen coordinates is where the
  // menu's top-left corner must be.
  POINT expected = *UiDriver::CenterOf(hwnd_, L"edit");
  ::ClientToScreen(hwnd_, &expected);
  RECT place;
  ASSERT_TRUE(::GetWindowRect(menu, &place));
  EXPECT_EQ(place.left, expected.x);
  EXPECT_EQ(place.top, expected.y);
  EXPECT_EQ(place.right - place.left, 100) << "the skin's size";
  EXPECT_TRUE(DuiLib::WindowSystem::Get().IsTopmost(menu));
  EXPECT_EQ(::GetActiveWindow(), menu);

  ASSERT_TRUE(UiDriver::Click(menu, L"paste"));
  EXPECT_EQ(edit_->GetText(), L"剪贴板里的文字");
  EXPECT_TRUE(MenuCloses());
  // The edit lets go of its menu once the menu closes.
  EXPECT_EQ(edit_->GetMenu(), nullptr);

  ASSERT_TRUE(OpenMenu());
  // Undo takes back the paste, and the redo below puts it back.
  ASSERT_TRUE(UiDriver::Click(Menu(), L"undo"));
  EXPECT_EQ(edit_->GetText(), L"");
  EXPECT_TRUE(MenuCloses());
  ASSERT_TRUE(OpenMenu());
  ASSERT_TRUE(UiDriver::Click(Menu(), L"redo"));
  EXPECT_EQ(edit_->GetText(), L"剪贴板里的文字");
  EXPECT_TRUE(MenuCloses());

  edit_->SetSel(0, 3);
  // The clipboard is cleared so the check after the cut shows that the cut itself wrote it.
  DuiLib::SetClipboardText(L"");
  ASSERT_TRUE(OpenMenu());
  ASSERT_TRUE(UiDriver::Click(Menu(), L"cut"));
  EXPECT_TRUE(MenuCloses());
  // The cut removes the three selected characters and puts them on the clipboard.
  EXPECT_EQ(edit_->GetText(), L"里的文字");
  EXPECT_EQ(DuiLib::GetClipboardText(), L"剪贴板");
  // Copying the first remaining character leaves the text as it is and fills the clipboard.
  edit_->SetSel(0, 1);
  ASSERT_TRUE(OpenMenu());
  ASSERT_TRUE(UiDriver::Click(Menu(), L"copy"));
  EXPECT_TRUE(MenuCloses());
  EXPECT_EQ(DuiLib::GetClipboardText(), L"里");
}

TEST_F(ZLEditTest, OnlyARightClickOnAVisibleEnabledEditOpensTheMenu) {
  ASSERT_TRUE(UiDriver::RightClick(hwnd_, L"other"));
  // The loop is pumped until idle, so a menu that would open late has had its chance to appear.
  UiDriver::PumpUntilIdle();
  EXPECT_FALSE(Menu());
  const POINT on_edit = *UiDriver::CenterOf(hwnd_, L"edit");
  for (int step = 0; step < 2; ++step) {
    SCOPED_TRACE(step == 0 ? "disabled" : "mouse disabled");
    // In step 0 the edit is disabled but still takes the mouse; in step 1 it is enabled but does
    // not take the mouse.
    edit_->SetEnabled(step != 0);
    edit_->SetMouseEnabled(step == 0);
    ASSERT_TRUE(UiDriver::MoveTo(hwnd_, on_edit));
    ::SendMessage(hwnd_, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(on_edit.x, on_edit.y));
    ::SendMessage(hwnd_, WM_RBUTTONUP, 0, MAKELPARAM(on_edit.x, on_edit.y));
    UiDriver::PumpUntilIdle();
    EXPECT_FALSE(Menu());
  }
}

TEST_F(ZLEditTest, APressOutsideClosesTheMenu) {
  ASSERT_TRUE(OpenMenu());
  ASSERT_TRUE(UiDriver::Click(hwnd_, L"other"));
  EXPECT_TRUE(MenuCloses());
  EXPECT_EQ(edit_->GetMenu(), nullptr);
  // The press outside both closes the menu and counts as exactly one click on the other button.
  EXPECT_EQ(window_->Of(L"click"), (std::vector<std::wstring>{L"click:other"}));
}

TEST_F(ZLEditTest, TheMenuClosesWhenItsEditGoes) {
  ASSERT_TRUE(OpenMenu());
  const HWND menu = Menu();
  const POINT where = *UiDriver::CenterOf(hwnd_, L"edit");
  auto* parent = static_cast<DuiLib::CContainerUI*>(edit_->GetParent());
  ASSERT_TRUE(parent->Remove(edit_));
  // The removed edit is not touched again in this test.
  edit_ = nullptr;
  // A click that comes before the close was handled reaches no edit.
  ASSERT_TRUE(UiDriver::Click(menu, L"paste"));
  EXPECT_TRUE(MenuCloses());

  // The edit filters no messages of the window any more.
  ASSERT_TRUE(UiDriver::MoveTo(hwnd_, where));
  ::SendMessage(hwnd_, WM_RBUTTONUP, 0, MAKELPARAM(where.x, where.y));
  UiDriver::PumpUntilIdle();
  EXPECT_FALSE(Menu());
}

TEST_F(ZLEditTest, AnEditTakenOutOfItsWindowStopsFilteringAndClosesItsMenu) {
  ASSERT_TRUE(OpenMenu());
  auto* parent = static_cast<DuiLib::CContainerUI*>(edit_->GetParent());
  // Passing true leaves the edit alive, and the test takes ownership of it.
  ASSERT_TRUE(parent->Remove(edit_, true));
  std::unique_ptr<ZLEditUI> kept(edit_);
  EXPECT_TRUE(MenuCloses());
  // Once out of its window, the kept edit drops its menu pointer.
  EXPECT_EQ(kept->GetMenu(), nullptr);
  // Back into the window, it opens menus again.
  parent->AddAt(kept.release(), 0);
  // The layout is updated so the edit has a position again before the right click.
  window_->GetPaintManager()->UpdateLayout();
  EXPECT_TRUE(OpenMenu());
  ::DestroyWindow(hwnd_);
  factory_windows_.clear();
  EXPECT_TRUE(MenuCloses()) << "the window and its edit are gone";
}

}  // namespace
}  // namespace zl::test
