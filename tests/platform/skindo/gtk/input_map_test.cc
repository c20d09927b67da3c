// Key codes and file dialog filters of the GTK backend.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include "platform/skindo/window/gtk/gtk_input_map.h"

namespace DuiLib::gtk {
namespace {

// Both letter cases map to the uppercase code. F5 is VK_F1 + 4, keypad Enter and Return share
// VK_RETURN, and either Shift gives VK_SHIFT. ISO_Left_Tab, the keyval GDK reports for Shift+Tab,
// gives VK_TAB, and a dead key gives 0.
TEST(GtkInputMapTest, KeyvalsBecomeVirtualKeys) {
  const struct {
    unsigned keyval;
    WPARAM vk;
  } cases[] = {
      {GDK_KEY_a, 'A'},
      {GDK_KEY_Z, 'Z'},
      {GDK_KEY_7, '7'},
      {GDK_KEY_F5, VK_F1 + 4},
      {GDK_KEY_Return, VK_RETURN},
      {GDK_KEY_KP_Enter, VK_RETURN},
      {GDK_KEY_BackSpace, VK_BACK},
      {GDK_KEY_Delete, VK_DELETE},
      {GDK_KEY_Left, VK_LEFT},
      {GDK_KEY_Page_Down, VK_NEXT},
      {GDK_KEY_Shift_R, VK_SHIFT},
      {GDK_KEY_Control_L, VK_CONTROL},
      {GDK_KEY_ISO_Left_Tab, VK_TAB},
      {GDK_KEY_Escape, VK_ESCAPE},
      {GDK_KEY_dead_acute, 0},
  };
  // Prints the keyval on failure, so the failing row can be identified.
  for (const auto& c : cases) EXPECT_EQ(VirtualKeyFromKeyval(c.keyval), c.vk) << c.keyval;
}

TEST(GtkInputMapTest, StateBecomesMouseKeys) {
  EXPECT_EQ(MouseKeysFromState(GDK_BUTTON1_MASK | GDK_SHIFT_MASK), MK_LBUTTON | MK_SHIFT);
  EXPECT_EQ(MouseKeysFromState(GDK_BUTTON3_MASK | GDK_CONTROL_MASK), MK_RBUTTON | MK_CONTROL);
  // Alt (MOD1) has no MK flag, so it maps to 0.
  EXPECT_EQ(MouseKeysFromState(GDK_MOD1_MASK), 0u);
}

TEST(GtkInputMapTest, FilterPatternsIgnoreLetterCase) {
  // The filter alternates a name and a pattern list. Patterns are split at ';' with spaces
  // dropped, and each letter becomes a bracket of both cases. The trailing name has no patterns,
  // so only 2 entries result.
  const auto entries = ParseDialogFilter(L"视频文件|*.mp4; *.MKV|All|*.*|Dangling");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "视频文件");
  EXPECT_EQ(entries[0].patterns, (std::vector<std::string>{"*.[mM][pP]4", "*.[mM][kK][vV]"}));
  EXPECT_EQ(entries[1].patterns, (std::vector<std::string>{"*.*"}));
  EXPECT_TRUE(ParseDialogFilter(L"").empty());
  EXPECT_TRUE(ParseDialogFilter(L"Name only").empty());
}

TEST(GtkInputMapTest, StandardCursorsHaveNames) {
  EXPECT_STREQ(CursorNameForId(IDC_HAND), "pointer");
  EXPECT_STREQ(CursorNameForId(IDC_IBEAM), "text");
  // An id with no known cursor gives null rather than a default name.
  EXPECT_EQ(CursorNameForId(12345), nullptr);
}

}  // namespace
}  // namespace DuiLib::gtk
